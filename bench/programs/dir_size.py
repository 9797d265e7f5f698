# The sizes of a tree of 10^5 files in 100 folders (data/tree_100k) added up with os.scandir.
import os


def size(path):
    total = 0
    with os.scandir(path) as entries:
        for e in entries:
            if e.is_dir(follow_symlinks=False):
                if not e.name.startswith("."):
                    total += size(e.path)
            elif e.is_file(follow_symlinks=False):
                total += e.stat(follow_symlinks=False).st_size
    return total


print(size("data/tree_100k"))
