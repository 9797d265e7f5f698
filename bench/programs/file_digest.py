# hashlib SHA-1 of a 256 MiB file (data/letters_256m.bin), read in 1 MiB blocks.
import hashlib

h = hashlib.sha1()
with open("data/letters_256m.bin", "rb") as f:
    for block in iter(lambda: f.read(1 << 20), b""):
        h.update(block)
print(h.hexdigest().upper())
