# bytes.replace over the first 16 MiB of data/letters_64m.bin: every "ab" becomes "XYZ".
with open("data/letters_64m.bin", "rb") as f:
    data = f.read(16 << 20)
print(len(data.replace(b"ab", b"XYZ")))
