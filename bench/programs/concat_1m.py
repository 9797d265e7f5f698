# String concatenation: appends a 64-byte piece 16384 times to build a 1 MiB string with '+'.
def main():
    piece = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+-"
    s = ""
    for i in range(1, 16385):
        s = s + piece
    return len(s)


print(main())
