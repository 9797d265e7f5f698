# hashlib's MD5 of 64 MiB (data/letters_64m.bin), in the grouped form BinaryChecksum gives.
import hashlib

with open("data/letters_64m.bin", "rb") as f:
    data = f.read()
h = hashlib.md5(data).hexdigest()
print("-".join(h[i:i + 8] for i in range(0, 32, 8)))
