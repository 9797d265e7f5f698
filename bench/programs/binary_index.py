# bytes.find over 64 MiB of letters (data/letters_64m.bin) for the marker at its very end.
with open("data/letters_64m.bin", "rb") as f:
    data = f.read()
print(data.find(b"ENDMARK"))
