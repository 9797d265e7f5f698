-- Start-up: the interpreter starts, prints one value and exits.
print(1)
