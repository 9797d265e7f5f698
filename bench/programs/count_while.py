# An empty counting loop: a while that only steps its counter, 10^6 passes.
def main():
    i = 0
    while i < 1000000:
        i = i + 1
    return i


print(main())
