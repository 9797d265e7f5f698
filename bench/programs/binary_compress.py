# zlib.compress of 64 MiB (data/letters_64m.bin) at level 1; prints the compressed size.
import zlib

with open("data/letters_64m.bin", "rb") as f:
    data = f.read()
print(len(zlib.compress(data, 1)))
