# Reading a 50 MB text file line by line, counting the lines.
def main():
    n = 0
    with open("data/text_50m.txt", encoding="latin-1") as f:
        for _ in f:
            n += 1
    return n


print(main())
