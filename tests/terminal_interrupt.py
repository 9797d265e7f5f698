#!/usr/bin/env python3
"""Ctrl+C while a box waits for its answer in the terminal: the box is cancelled (9999), and the
cancel handler of the script receives it, as for the end of input.

The box's question is awaited on stdout with a deadline; stdin stays open and empty, so only the
interrupt can end the wait.
"""
import argparse
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

DEADLINE_S = 20

SCRIPT = """IntControl(38, 0, "", 0, 0)
IntControl(72, 2, "", 0, 0)
answer = AskLine("Waiting", "Press Ctrl+C", "")
after = 1
Exit
:CANCEL
cancelled = qlerrorarray[0]
Return
"""


def read_until(stream, text, deadline):
    seen = b""
    while text not in seen:
        left = deadline - time.monotonic()
        if left <= 0:
            return seen, False
        ready, _, _ = select.select([stream], [], [], left)
        if ready:
            chunk = os.read(stream.fileno(), 4096)
            if not chunk:
                return seen, False
            seen += chunk
    return seen, True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tav", required=True)
    tav = parser.parse_args().tav
    with tempfile.TemporaryDirectory() as scratch:
        script = os.path.join(scratch, "interrupt.tav")
        with open(script, "w") as f:
            f.write(SCRIPT)
        env = dict(os.environ, TAV_SETTINGS_DIR=scratch)
        p = subprocess.Popen([tav, "--vars", script], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        failures = []
        try:
            deadline = time.monotonic() + DEADLINE_S
            shown, asked = read_until(p.stdout, b"Press Ctrl+C", deadline)
            if not asked:
                failures.append("the box never asked: %r" % shown)
            p.send_signal(signal.SIGINT)
            # Standard input stays open: only the interrupt may end the wait.
            try:
                p.wait(timeout=DEADLINE_S)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
                failures.append("the interrupt did not end the wait")
            rest = p.stdout.read()
            err = p.stderr.read()
            p.stdin.close()
            out = (shown + rest).decode("latin-1")
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        lines = out.splitlines()
        for want in ("cancelled\tINT\t9999", "after\tINT\t1", "answer\tUNINITIALIZED\t"):
            if want not in lines:
                failures.append("no line %r" % want)
        if p.returncode != 0:
            failures.append("exit status %d" % p.returncode)
    for f in failures:
        print("FAIL " + f)
    if failures:
        print("stdout:\n" + out + "\nstderr:\n" + err.decode("latin-1"))
        return 1
    print("ok: Ctrl+C cancels the box and the cancel handler runs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
