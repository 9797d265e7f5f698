#!/usr/bin/env python3
"""Runs the golden .tav scripts of a folder with a tav host and checks what each one expects.

Directives are comment lines of the script:
  ; args: WORDS...              command-line arguments (shell quoting); {tmp} in a word stands
                                for a scratch folder of this run alone, as the host names it;
                                {bin} for the folder given with --bin (test programs)
  ; expect-exit: N              exit status (default 0)
  ; expect-var: NAME TYPE VALUE a line of the --vars listing (VALUE may be empty)
  ; expect-no-var: NAME         the variable does not exist after the run
  ; expect-stderr: TEXT         stderr contains TEXT
  ; expect-stdout: TEXT         stdout contains TEXT (what a box showed in the terminal)
  ; expect-log: TEXT            the quiet-mode log contains TEXT
  ; only-on: windows|native     the script checks what one build alone does; the other skips it
  ; stdin: TEXT                 one line of standard input (TEXT and a line feed); the lines of
                                all such directives in order. Without any, standard input is
                                empty, so a run never waits for an answer
A script that cannot hold comments (a byte-order mark alone) keeps them in NAME.tav.expect.
Every script runs in quiet mode, so no message box ever waits for a click.
"""
import argparse
import os
import shlex
import subprocess
import sys
import tempfile


def directives(path):
    found = {"args": [], "exit": 0, "vars": [], "no_vars": [], "stderr": [], "stdout": [], "log": [],
             "only_on": None, "stdin": []}
    if os.path.exists(path + ".expect"):
        path = path + ".expect"
    with open(path, "rb") as f:
        for raw in f.read().decode("latin-1").splitlines():
            line = raw.strip()
            if not line.startswith(";"):
                continue
            body = line[1:].strip()
            key, _, value = body.partition(":")
            value = value.strip()
            if key == "args":
                found["args"] = shlex.split(value)
            elif key == "only-on":
                found["only_on"] = value
            elif key == "expect-exit":
                found["exit"] = int(value)
            elif key == "expect-var":
                parts = value.split(" ", 2)
                while len(parts) < 3:
                    parts.append("")
                found["vars"].append("\t".join(parts))
            elif key == "expect-no-var":
                found["no_vars"].append(value.lower())
            elif key == "expect-stderr":
                found["stderr"].append(value)
            elif key == "expect-stdout":
                found["stdout"].append(value)
            elif key == "expect-log":
                found["log"].append(value)
            elif key == "stdin":
                # The directive's own text up to the line end: blanks after the colon count.
                found["stdin"].append(body.partition(":")[2][1:] if body.startswith("stdin: ")
                                      else value)
    return found


def host_path(path, wine):
    path = os.path.abspath(path)
    return "Z:" + path.replace("/", "\\") if wine else path


def run_one(tav, wine, script, timeout, bin_dir=None):
    d = directives(script)
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "quiet.log")
        cmd = ([wine] if wine else []) + [tav, "--quiet=" + host_path(log, wine), "--vars",
                                             host_path(script, wine)]
        bin_path = host_path(bin_dir, wine) if bin_dir else ""
        cmd += [a.replace("{tmp}", host_path(tmp, wine)).replace("{bin}", bin_path)
                for a in d["args"]]
        env = dict(os.environ)
        env.setdefault("TAV_SETTINGS_DIR", tmp)
        try:
            answers = "".join(line + "\n" for line in d["stdin"]).encode("latin-1")
            p = subprocess.run(cmd, capture_output=True, timeout=timeout, env=env, input=answers,
                               cwd=os.path.dirname(os.path.abspath(script)))
        except subprocess.TimeoutExpired:
            return ["timed out after %d s" % timeout], False
        out = p.stdout.decode("latin-1").replace("\r\n", "\n")
        err = p.stderr.decode("latin-1").replace("\r\n", "\n")
        log_text = ""
        if os.path.exists(log):
            with open(log, "rb") as f:
                log_text = f.read().decode("latin-1")
    problems = []
    silent = not out and not err and not log_text
    if p.returncode != d["exit"]:
        problems.append("exit status %d, expected %d" % (p.returncode, d["exit"]))
    lines = out.split("\n")
    names = {l.split("\t", 1)[0] for l in lines if "\t" in l}
    for want in d["vars"]:
        if want not in lines:
            problems.append("no variable line %r" % want)
    for name in d["no_vars"]:
        if name in names:
            problems.append("variable %s exists" % name)
    for text in d["stderr"]:
        if text not in err:
            problems.append("stderr lacks %r" % text)
    for text in d["stdout"]:
        if text not in out:
            problems.append("stdout lacks %r" % text)
    for text in d["log"]:
        if text not in log_text:
            problems.append("quiet log lacks %r" % text)
    if problems:
        problems.append("stdout:\n" + out + "stderr:\n" + err + "quiet log:\n" + log_text)
    return problems, silent


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tav", required=True, help="the host to run")
    ap.add_argument("--wine", metavar="LOADER",
                    help="run the host under this Wine loader (wine, or wine64 for 64-bit hosts)")
    ap.add_argument("--timeout", type=int, default=60)
    ap.add_argument("--bin", metavar="DIR", help="the folder that {bin} in arguments stands for")
    ap.add_argument("folder")
    a = ap.parse_args()
    scripts = sorted(f for f in os.listdir(a.folder) if f.endswith(".tav"))
    passed = failed = skipped = 0
    build = "windows" if a.wine else "native"
    for name in scripts:
        script = os.path.join(a.folder, name)
        only_on = directives(script)["only_on"]
        if only_on and only_on != build:
            skipped += 1
            print("skip %s (%s only)" % (name, only_on))
            continue
        problems, silent = run_one(os.path.abspath(a.tav), a.wine, script, a.timeout, a.bin)
        if problems and silent and a.wine:
            # A run that printed nothing, logged nothing and still failed never reached the
            # engine's error reporting: the Wine process itself did not run. Say so and try once
            # more, so that such a hiccup of the loader is visible but does not pass as a fault.
            print("note %s: the Wine run printed nothing and failed; run again" % name)
            for pr in problems:
                print("    " + pr.replace("\n", "\n    "))
            problems, silent = run_one(os.path.abspath(a.tav), a.wine, script, a.timeout, a.bin)
        if problems:
            failed += 1
            print("FAIL %s" % name)
            for pr in problems:
                print("    " + pr.replace("\n", "\n    "))
        else:
            passed += 1
            print("ok   %s" % name)
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed or not scripts else 0


if __name__ == "__main__":
    sys.exit(main())
