# 10^5 reads of a key from one INI file of 10 sections of 10 keys (data/profile.ini), each a
# different section and key in turn; the file is read and scanned again for every read, section
# and key compared ignoring case, as a profile read without a cache does.
def read_key(path, section, key):
    section, key = section.lower(), key.lower()
    inside = False
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                inside = line[1:line.find("]")].strip().lower() == section
            elif inside and "=" in line:
                name, _, value = line.partition("=")
                if name.strip().lower() == key:
                    return value.strip()
    return ""


def main():
    total = 0
    for i in range(100000):
        total += len(read_key("data/profile.ini", "section%d" % (i % 10), "KEY%d" % (i // 10 % 10))) // 8
    return total


print(main())
