# Reading a 50 MB file whole and writing its text to another file; the bytes written.
def main():
    with open("data/text_50m.txt", encoding="latin-1", newline="") as f:
        text = f.read()
    with open("data/copy_50m.txt", "w", encoding="latin-1", newline="") as f:
        return f.write(text)


print(main())
