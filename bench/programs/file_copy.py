# shutil.copy2 of 10^4 small files (data/files_10k) into a new folder, which is removed again;
# prints the number of files copied.
import os
import shutil

os.mkdir("data/copy_out")
with os.scandir("data/files_10k") as entries:
    for e in entries:
        if e.is_file():
            shutil.copy2(e.path, "data/copy_out")
print(len(os.listdir("data/copy_out")))
shutil.rmtree("data/copy_out")
