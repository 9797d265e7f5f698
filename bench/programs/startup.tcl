# Start-up: the interpreter starts, prints one value and exits.
puts 1
