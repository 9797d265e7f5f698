# Substring, search, replace and case conversion, 10^5 passes over a short lower-case text.
# Positions count from 1 as in TAV: find() gives -1 for "not there", so 1 + find() gives 0.
def main():
    text = "the quick brown fox jumps over the lazy dog"
    total = 0
    r = ""
    for i in range(1, 100001):
        start = i % 39
        w = text[start:start + 4]
        p = text.find(w) + 1
        big = w.upper()
        r = text.replace(w, big)
        q = r.find(big) + 1
        l = r.lower()
        total = total + p + q + (l.find(big) + 1) + len(l)
    return str(total) + " " + r


print(main())
