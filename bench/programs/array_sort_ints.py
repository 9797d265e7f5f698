# Sorting 10^6 random integers below 2^31, read from data/ints_1m.txt.
def main():
    with open("data/ints_1m.txt") as f:
        a = [int(line) for line in f]
    a.sort()
    return "%d %d %d" % (a[0], a[500000], a[999999])


print(main())
