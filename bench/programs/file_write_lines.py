# Writing 10^6 lines, each ended by CR LF; the result is the size of the file read back.
def main():
    with open("data/out_lines.txt", "w", encoding="latin-1", newline="\r\n") as f:
        for i in range(1, 1000001):
            f.write("line %d\n" % i)
    with open("data/out_lines.txt", "rb") as f:
        return len(f.read())


print(main())
