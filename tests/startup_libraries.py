#!/usr/bin/env python3
"""Which shared libraries a run of tav loads, as the dynamic linker reports them (LD_DEBUG).

The crypto library is loaded only when a digest is first asked for: a run that computes none
never maps it, and a run that does computes its digests as before, after start-up, from the
library loaded then.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

# The digests of "abc" (the HMAC one keyed with "key", given as a plain-text key blob).
DIGEST_SCRIPT = """\
first = 1
text = "after start-up"
b = BinaryAlloc(8)
BinaryPokeStr(b, 0, "abc")
md5 = BinaryChecksum(b, 0)
sha = FileDigest("abc.txt", "SHA")
hmd5 = FileDigest("abc.txt", "HMAC-MD5", 0, "0802000002660000030000006B6579", 16)
"""
DIGESTS = [
    "md5\tSTRING\t90015098-3cd24fb0-d6963f7d-28e17f72",
    "sha\tSTRING\tA9993E364706816ABA3E25717850C26C9CD0D89D",
    "hmd5\tSTRING\tD2FE98063F876B03193AFB49B4979591",
]
# One line of every kind a run without digests commonly has.
PLAIN_SCRIPT = """\
x = 1
s = StrCat("a", "b") : x
n = StrLen(s) + 2
"""


def run(tav, folder, name, text):
    script = os.path.join(folder, name)
    with open(script, "w") as f:
        f.write(text)
    env = dict(os.environ, LD_DEBUG="files", TAV_SETTINGS_DIR=folder)
    p = subprocess.run([tav, "--quiet=" + os.path.join(folder, "quiet.log"), "--vars", script],
                       capture_output=True, timeout=60, env=env, cwd=folder)
    out = p.stdout.decode("latin-1")
    err = p.stderr.decode("latin-1")
    loaded = re.findall(r"file=(\S+) \[\d+\];\s+(needed by|dynamically loaded by) (\S+)", err)
    return p.returncode, out.split("\n"), loaded


def crypto(loaded):
    return [l for l in loaded if "libcrypto" in os.path.basename(l[0])]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tav", required=True)
    tav = os.path.abspath(ap.parse_args().tav)
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "abc.txt"), "w") as f:
            f.write("abc")
        for name, text in [("empty.tav", ""), ("plain.tav", PLAIN_SCRIPT)]:
            status, _, loaded = run(tav, folder, name, text)
            if status != 0:
                problems.append("%s: exit status %d" % (name, status))
            # Without the C library in the report, the linker reported nothing to judge by.
            if not any(os.path.basename(l[0]).startswith("libc.so") for l in loaded):
                problems.append("%s: the dynamic linker reported no libraries" % name)
            if crypto(loaded):
                problems.append("%s: the crypto library was loaded: %s" % (name, crypto(loaded)))
        status, lines, loaded = run(tav, folder, "digests.tav", DIGEST_SCRIPT)
        if status != 0:
            problems.append("digests.tav: exit status %d" % status)
        for want in DIGESTS:
            if want not in lines:
                problems.append("digests.tav: no variable line %r in %r" % (want, lines))
        found = crypto(loaded)
        if not found or any(how != "dynamically loaded by" for _, how, _ in found):
            problems.append("digests.tav: the crypto library was not loaded on first use: %s"
                            % found)
    for p in problems:
        print(p)
    print("%d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
