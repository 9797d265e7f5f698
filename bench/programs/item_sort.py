# Sorting a comma-separated list of 10^5 random six-letter items, joined from
# data/words_100k.txt, back into a list.
def main():
    with open("data/words_100k.txt") as f:
        items = ",".join(f.read().splitlines())
    ordered = ",".join(sorted(items.split(",")))
    parts = ordered.split(",")
    return " ".join((parts[0], parts[50000], parts[-1]))


print(main())
