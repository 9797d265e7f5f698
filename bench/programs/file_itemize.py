# os.scandir of a folder of 10^5 files (data/files_100k); prints the number of files.
import os

with os.scandir("data/files_100k") as entries:
    print("\t".join(e.name for e in entries if e.is_file()).count("\t") + 1)
