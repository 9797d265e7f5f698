# Sorting 10^6 random strings of 8 lower-case letters, read from data/strings_1m.txt.
def main():
    with open("data/strings_1m.txt") as f:
        a = f.read().splitlines()
    a.sort()
    return " ".join((a[0], a[500000], a[999999]))


print(main())
