#!/usr/bin/env python3
"""What the command line does with a script argument that is not a readable script file.

Only a regular file of at most 32 MB is read as a script: a folder, a device, a pipe or a larger
file ends with exit status 2 and a message naming the problem, and never with an exception.
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile

LIMIT = 32 << 20


def limit_memory():
    # A command line that reads without end must fail here, not take the machine's memory.
    resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tav", required=True)
    tav = parser.parse_args().tav
    # The sanitizers reserve far more address space than any limit that would still be useful.
    with open(tav, "rb") as f:
        sanitized = b"__asan_init" in f.read()
    with tempfile.TemporaryDirectory() as scratch:
        script = os.path.join(scratch, "script.tav")
        with open(script, "w") as f:
            f.write("x = 1\n")
        at_limit = os.path.join(scratch, "at_limit.tav")
        with open(at_limit, "w") as f:
            f.write("x = 1\n")
            f.write(" " * (LIMIT - 6))
        over_limit = os.path.join(scratch, "over_limit.tav")
        with open(over_limit, "wb") as f:
            f.truncate(LIMIT + 1)
        pipe = os.path.join(scratch, "pipe")
        os.mkfifo(pipe)
        cases = [
            # (argument, exit status, text the error output must hold)
            (script, 0, ""),
            (at_limit, 0, ""),
            (scratch, 2, "is a folder, not a script file"),
            ("/dev/zero", 2, "is not a regular file"),
            ("/dev/null", 2, "is not a regular file"),
            (pipe, 2, "is not a regular file"),
            (over_limit, 2, "is larger than a script may be (32 MB)"),
            (os.path.join(scratch, "missing.tav"), 2, "cannot read"),
        ]
        failures = 0
        for argument, status, text in cases:
            try:
                run = subprocess.run([tav, argument], capture_output=True, timeout=60,
                                     preexec_fn=None if sanitized else limit_memory)
            except subprocess.TimeoutExpired:
                print(f"FAIL {argument}: still running after 60 s")
                failures += 1
                continue
            err = run.stderr.decode(errors="replace")
            wanted = f"tav: {argument} {text}" if status == 2 and text != "cannot read" else text
            if run.returncode != status or wanted not in err:
                print(f"FAIL {argument}: exit status {run.returncode} (want {status}), "
                      f"error output {err!r} (want {wanted!r})")
                failures += 1
            else:
                print(f"ok   {argument}")
    print(f"{len(cases) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
