# String concatenation: appends a 64-byte piece 4096 times to build a 256 KiB string with '+'.
def main():
    piece = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+-"
    s = ""
    for i in range(1, 4097):
        s = s + piece
    return len(s)


print(main())
