# zlib's CRC-32 of 64 MiB (data/letters_64m.bin).
import zlib

with open("data/letters_64m.bin", "rb") as f:
    data = f.read()
print("%08x" % zlib.crc32(data))
