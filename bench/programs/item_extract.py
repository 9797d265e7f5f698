# Every item in turn of a comma-separated list of 10^4 six-letter items (data/words_10k.txt),
# each found by walking the list from its start, as ItemExtract does.
def main():
    with open("data/words_10k.txt") as f:
        items = ",".join(f.read().splitlines())
    total = 0
    for i in range(10000):
        start = 0
        for _ in range(i):
            start = items.index(",", start) + 1
        end = items.find(",", start)
        item = items[start:] if end < 0 else items[start:end]
        total += item.find("a") + 1
    return total


print(main())
