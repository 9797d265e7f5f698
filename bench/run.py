#!/usr/bin/env python3
"""Runs the benchmarks: each TAV program and its Python, Tcl and Lua equivalents.

Builds the native release `tav` first (cmake --preset native, target tav), then runs every
program of bench/programs/ --repeat times, the languages in turn within each round so that a
slow drift of the machine touches them all alike. Prints one table: the median wall time of
each program, TAV's median as a ratio to each reference (below 1.0: TAV is faster) and the
peak resident memory of the process.

Every program produces one result value. The TAV script assigns it to `result`; the runner
reads it from `tav --vars` ("result<TAB>TYPE<TAB>value") and compares type and value with the
script's `; expect-result: TYPE VALUE` line. The other programs print the value on stdout.
A program that fails or gives another value reports why, never a time.

A reference language that is not installed shows "n/a"; the runner installs nothing.
Nothing here asserts a time, and nothing here is part of the test suite.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

BENCH_DIR = Path(__file__).resolve().parent
ROOT = BENCH_DIR.parent
PROGRAMS = BENCH_DIR / "programs"
TAV = ROOT / "build" / "native" / "host" / "tav"
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None

# The order of the table; programs not listed here follow in name order.
ORDER = [
    "startup",
    "count_while",
    "count_for",
    "int_arith",
    "concat_256k",
    "concat_1m",
    "string_ops",
    "udf_calls",
    "fib_recursive",
    "subst_dispatch",
    "array_sort_strings",
    "array_sort_ints",
    "item_sort",
    "item_extract",
    "math_calls",
    "time_add",
    "binary_index",
    "binary_replace",
    "binary_md5",
    "binary_crc32",
    "binary_compress",
    "file_read_lines",
    "file_write_lines",
    "file_get_put",
    "file_itemize",
    "file_copy",
    "dir_size",
    "file_digest",
]

# Inputs that programs read from data/ (beside them), the same bytes for every language. They
# are made by the runner when missing, from a fixed linear congruential sequence, so every
# machine sorts the same data; they are not kept in the repository.
DATA = PROGRAMS / "data"


def lcg(seed: int):
    x = seed
    while True:
        x = (x * 1103515245 + 12345) % 2147483648
        yield x


def random_words(count: int, letters: int, seed: int) -> list[str]:
    steps = lcg(seed)
    return ["".join(chr(97 + (next(steps) >> 16) % 26) for _ in range(letters))
            for _ in range(count)]


def text_lines(count: int, seed: int) -> list[str]:
    """Lines of five words of nine letters: 50 bytes a line with its line feed."""
    words = random_words(4096, 9, seed)
    steps = lcg(seed + 1)
    return [" ".join(words[(next(steps) >> 12) % 4096] for _ in range(5)) for _ in range(count)]


INPUTS = {
    "strings_1m.txt": lambda: random_words(1000000, 8, 42),
    "ints_1m.txt": lambda: [str(x) for x, _ in zip(lcg(7), range(1000000))],
    "words_100k.txt": lambda: random_words(100000, 6, 99),
    "words_10k.txt": lambda: random_words(10000, 6, 5),
    "letters_64m.bin": lambda: random_letters(64 << 20, 11),
    "text_50m.txt": lambda: text_lines(1000000, 23),
    "profile.ini": lambda: [line for sec in range(10) for line in
                            [f"[Section{sec}]"] + [f"Key{k}={w}" for k, w in
                                                   enumerate(random_words(10, 8, sec + 1))]],
    "letters_256m.bin": lambda: random_letters(256 << 20, 13),
}

# Folders of small files for the file-list programs: (subfolders, files in each, bytes in each).
# A count of 0 subfolders puts the files in the folder itself.
FOLDERS = {
    "files_100k": (0, 100000, 16),
    "files_10k": (0, 10000, 64),
    "tree_100k": (100, 1000, 32),
}


def make_folder(path: Path, subfolders: int, files: int, size: int) -> None:
    path.mkdir()
    for d in range(max(subfolders, 1)):
        where = path / f"d{d:03}" if subfolders else path
        where.mkdir(exist_ok=True)
        for i in range(files):
            (where / f"f{i:06}.dat").write_bytes(bytes([97 + (i + d) % 26]) * size)


def random_letters(size: int, seed: int) -> bytes:
    """Lower-case letters: one MiB from the sequence, repeated, then a marker at the very end
    that occurs nowhere else (upper-case), so that a search for it reads every byte."""
    steps = lcg(seed)
    block = bytes(97 + (next(steps) >> 16) % 26 for _ in range(1 << 20))
    marker = b"ENDMARK"
    return (block * (size // len(block)))[:size - len(marker)] + marker


def make_inputs() -> None:
    DATA.mkdir(exist_ok=True)
    for name, lines in INPUTS.items():
        path = DATA / name
        if not path.exists():
            print(f"making {path}", file=sys.stderr, flush=True)
            content = lines()
            if isinstance(content, bytes):
                path.write_bytes(content)
            else:
                path.write_text("\n".join(content) + "\n", encoding="ascii")
    for name, shape in FOLDERS.items():
        path = DATA / name
        if not path.exists():
            print(f"making {path}", file=sys.stderr, flush=True)
            make_folder(path, *shape)


@dataclass
class Language:
    label: str
    ext: str
    exe: str | None  # None: not installed
    version: str = ""

    def command(self, program: Path, show_result: bool = True) -> list[str]:
        if self.ext == "tav" and show_result:
            return [self.exe, "--vars", str(program)]
        return [self.exe, str(program)]


@dataclass
class Outcome:
    times: list[float] = field(default_factory=list)
    peak_rss_kb: int | None = None  # None: not measured (no GNU time)
    failure: str | None = None
    missing: str | None = None  # why there is no row: not installed, or no such program


# ---- running one program -----------------------------------------------------------------


def run_once(cmd: list[str], timeout: float):
    """Runs cmd with stdin closed; returns (seconds, exit status, max RSS in KB or None, stdout,
    stderr).

    The max RSS comes from GNU time, which forks the program from its own small process. The
    usage that wait4 or RUSAGE_CHILDREN give for a child of this runner is no good: a process
    keeps the high-water mark of the process it was forked from across exec, so every program
    would seem to be at least as large as this Python. Output goes to files, not pipes, so a
    large output cannot stall the child.
    """
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile(mode="r") as rss_file:
        if GNU_TIME:
            cmd = [GNU_TIME, "-f", "%M", "-o", rss_file.name] + cmd
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                start_new_session=True, cwd=PROGRAMS)
        try:
            proc.wait(timeout)
            timed_out = False
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            timed_out = True
        elapsed = time.perf_counter() - start
        out.seek(0)
        err.seek(0)
        stdout = out.read().decode("utf-8", "replace")
        stderr = err.read().decode("utf-8", "replace")
        # GNU time writes "Command exited with non-zero status N" before the figure when the
        # program fails, and nothing when it was killed.
        lines = rss_file.read().split()
        rss_kb = int(lines[-1]) if GNU_TIME and lines and lines[-1].isdigit() else None
    if timed_out:
        stderr = f"killed after {timeout:g} s\n" + stderr
    return elapsed, proc.returncode, rss_kb, stdout, stderr


def expected_result(tav_program: Path) -> tuple[str, str]:
    for line in tav_program.read_text(encoding="utf-8").splitlines():
        if line.startswith("; expect-result:"):
            kind, _, value = line[len("; expect-result:"):].strip().partition(" ")
            return kind, value
    raise SystemExit(f"{tav_program}: no '; expect-result: TYPE VALUE' line")


def first_line(text: str) -> str:
    for line in text.splitlines():
        if line.strip():
            return line.strip()
    return ""


def check(lang: Language, expected: tuple[str, str], rc: int, stdout: str, stderr: str):
    """None when the run gave the expected result, else a one-line reason."""
    kind, value = expected
    if lang.ext == "tav":
        # tav reports a stopping error as "tav: error NNNN: MESSAGE" on stderr.
        errors = [l for l in stderr.splitlines() if l.startswith("tav: error")]
        if rc != 0:
            return (errors[0] if errors else first_line(stderr)) or f"exit status {rc}"
        for line in stdout.splitlines():
            if line.startswith("result\t"):
                parts = line.split("\t", 2)
                got = (parts[1], parts[2] if len(parts) > 2 else "")
                if got != (kind, value):
                    return f"result is {got[0]} {got[1]!r}, expected {kind} {value!r}"
                return None
        return "no variable named result after the run"
    if rc != 0:
        return first_line(stderr) or f"exit status {rc}"
    got = stdout.rstrip("\r\n")
    if got != value:
        return f"printed {got!r}, expected {value!r}"
    return None


# ---- the languages -----------------------------------------------------------------------


def version_of(cmd: list[str], stdin: str | None = None) -> str:
    try:
        done = subprocess.run(cmd, input=stdin, capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return "?"
    return first_line(done.stdout) or first_line(done.stderr) or "?"


def find_languages(args) -> list[Language]:
    # Debian's own python3 first: a python3 earlier on PATH may be a version manager's shim,
    # a shell script whose start-up would be measured with the interpreter's.
    python = args.python or next(
        (p for p in ("/usr/bin/python3", shutil.which("python3")) if p and os.access(p, os.X_OK)),
        sys.executable)
    tcl = args.tclsh or shutil.which("tclsh") or shutil.which("tclsh8.6")
    lua = args.lua or shutil.which("lua5.4")
    if lua is None and shutil.which("lua") and "5.4" in version_of(["lua", "-v"]):
        lua = shutil.which("lua")
    langs = [
        Language("TAV", "tav", str(TAV)),
        Language("Python", "py", python),
        Language("Tcl", "tcl", tcl),
        Language("Lua", "lua", lua),
    ]
    for lang in langs:
        if lang.exe is None:
            continue
        if lang.ext == "tav":
            lang.version = version_of([lang.exe, "--version"])
        elif lang.ext == "py":
            lang.version = version_of([lang.exe, "--version"])
        elif lang.ext == "tcl":
            lang.version = "Tcl " + version_of([lang.exe], "puts [info patchlevel]\n")
        else:
            lang.version = " ".join(version_of([lang.exe, "-v"]).split()[:2])
    return langs


# ---- building, measuring, reporting ------------------------------------------------------


def build() -> None:
    for cmd in (["cmake", "--preset", "native"],
                ["cmake", "--build", "--preset", "native", "--target", "tav"]):
        print("$ " + " ".join(cmd), file=sys.stderr, flush=True)
        done = subprocess.run(cmd, cwd=ROOT, capture_output=True, text=True)
        if done.returncode != 0:
            sys.stderr.write(done.stdout[-4000:] + done.stderr[-4000:])
            raise SystemExit(f"build failed: {' '.join(cmd)}")


def benchmark_names() -> list[str]:
    found = sorted(p.stem for p in PROGRAMS.glob("*.tav"))
    return [n for n in ORDER if n in found] + [n for n in found if n not in ORDER]


def measure(name: str, langs: list[Language], repeat: int, timeout: float) -> dict[str, Outcome]:
    expected = expected_result(PROGRAMS / f"{name}.tav")
    outcomes: dict[str, Outcome] = {}
    for lang in langs:
        outcome = Outcome()
        if lang.exe is None:
            outcome.missing = "not installed"
        elif not (PROGRAMS / f"{name}.{lang.ext}").exists():
            outcome.missing = "no program"
        outcomes[lang.label] = outcome
    for round_no in range(repeat):
        print(f"  {name}: round {round_no + 1}/{repeat}", file=sys.stderr, flush=True)
        for lang in langs:
            outcome = outcomes[lang.label]
            if outcome.missing or outcome.failure:
                continue
            seconds, rc, rss, stdout, stderr = run_once(
                lang.command(PROGRAMS / f"{name}.{lang.ext}"), timeout)
            outcome.failure = check(lang, expected, rc, stdout, stderr)
            if outcome.failure:
                outcome.times.clear()
                continue
            outcome.times.append(seconds)
            if rss is not None:
                outcome.peak_rss_kb = max(outcome.peak_rss_kb or 0, rss)
    return outcomes


def format_seconds(s: float) -> str:
    if s < 0.1:
        return f"{s * 1000:.1f} ms"
    return f"{s:.3f} s"


def format_ratio(r: float) -> str:
    return f"{r:.2f}" if r < 100 else f"{r:.0f}"


def report(results: dict[str, dict[str, Outcome]], langs: list[Language], repeat: int) -> None:
    print(f"median of {repeat} runs; ratio = TAV's median / the language's median "
          "(below 1.0: TAV is faster)")
    print("peak RSS: the largest resident set of any run, from " +
          (GNU_TIME if GNU_TIME else "nowhere (install GNU time for it)"))
    for lang in langs:
        print(f"  {lang.label:<7} {lang.exe + '  (' + lang.version + ')' if lang.exe else 'n/a'}")
    print()
    header = f"{'benchmark':<15} {'language':<8} {'median':>10} {'TAV ratio':>10} {'peak RSS':>10}"
    print(header)
    print("-" * len(header))
    for name, outcomes in results.items():
        tav = outcomes["TAV"]
        tav_median = statistics.median(tav.times) if tav.times else None
        for i, lang in enumerate(langs):
            o = outcomes[lang.label]
            label = name if i == 0 else ""
            if o.missing:
                print(f"{label:<15} {lang.label:<8} {'n/a':>10}   ({o.missing})")
                continue
            if o.failure:
                print(f"{label:<15} {lang.label:<8} {'FAILED':>10}   {o.failure}")
                continue
            median = statistics.median(o.times)
            if lang.label == "TAV":
                ratio = "-"
            elif tav_median is None:
                ratio = "n/a"
            else:
                ratio = format_ratio(tav_median / median)
            rss = "n/a" if o.peak_rss_kb is None else f"{o.peak_rss_kb / 1024:.1f} MB"
            print(f"{label:<15} {lang.label:<8} {format_seconds(median):>10} {ratio:>10} {rss:>10}")


# ---- instructions per operation under callgrind ---------------------------------------------
#
# Each operation is one program written at two sizes; the difference of the two instruction
# counts divided by the difference of the sizes is the cost of one operation, with start-up,
# parsing and the program's fixed part cancelled out. Both languages run under the same
# valgrind, so the counts compare like with like.


@dataclass
class Operation:
    name: str
    what: str
    sizes: tuple[int, int]
    tav: str  # the TAV program; {n} is the size
    py: str   # the Python program; {n} is the size, {n1} the size plus one

    def units(self, n: int) -> int:
        if self.name == "fib_call":
            return fib_calls(n)
        if self.name == "skipped_line":
            return n * SKIPPED_PASSES
        return n

    def program(self, ext: str, n: int) -> str:
        text = self.tav if ext == "tav" else self.py
        body = skipped_lines(n, "    " if ext == "tav" else "            ")
        # Braces in the programs are doubled for format(); the skipped lines have none.
        return text.format(n=n, n1=n + 1, passes=SKIPPED_PASSES, lines=body)


def fib_calls(n: int) -> int:
    a, b = 1, 1  # the calls made by fib(0) and fib(1)
    for _ in range(n - 1):
        a, b = b, a + b + 1
    return b if n > 0 else a


SKIPPED_PASSES = 1000


def skipped_lines(n: int, indent: str) -> str:
    return "".join(f"{indent}acc = acc + {k}\n" for k in range(n))


OPERATIONS = [
    Operation("loop_pass", "For pass doing total = total + i mod 7", (2000, 4000),
              "total = 0\nFor i = 1 To {n}\n  total = total + i mod 7\nNext\n",
              "def main():\n    total = 0\n    for i in range(1, {n1}):\n"
              "        total = total + i % 7\n    return total\nmain()\n"),
    Operation("for_pass", "empty For/Next pass", (4000, 8000),
              "For i = 1 To {n}\nNext\n",
              "def main():\n    for i in range(1, {n1}):\n        pass\nmain()\n"),
    Operation("while_pass", "While pass doing i = i + 1", (2000, 4000),
              "i = 0\nWhile i < {n}\n  i = i + 1\nEndWhile\n",
              "def main():\n    i = 0\n    while i < {n}:\n        i = i + 1\nmain()\n"),
    Operation("fib_call", "recursive fib call (per call)", (12, 14),
              "#DefineFunction fib(n)\n  If n < 2 Then Return n\n"
              "  Return fib(n - 1) + fib(n - 2)\n#EndFunction\nresult = fib({n})\n",
              "def fib(n):\n    if n < 2:\n        return n\n"
              "    return fib(n - 1) + fib(n - 2)\nfib({n})\n"),
    Operation("udf_call_pass", "For pass doing acc = mix(acc, i)", (1000, 2000),
              "#DefineFunction mix(a, b)\n  Return (a * 3 + b) mod 1009\n#EndFunction\n"
              "acc = 0\nFor i = 1 To {n}\n  acc = mix(acc, i)\nNext\n",
              "def mix(a, b):\n    return (a * 3 + b) % 1009\n"
              "def main():\n    acc = 0\n    for i in range(1, {n1}):\n"
              "        acc = mix(acc, i)\n    return acc\nmain()\n"),
    Operation("append", "s = s : piece, 64 bytes onto 128-256 KiB", (2048, 4096),
              'piece = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+-"\n'
              's = ""\nFor i = 1 To {n}\n  s = s : piece\nNext\n',
              'def main():\n    piece = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+-"\n'
              '    s = ""\n    for i in range(1, {n1}):\n        s = s + piece\n'
              '    return len(s)\nmain()\n'),
    Operation("strings_pass", "string_ops pass: substring, 3 searches, replace, 2 cases",
              (500, 1000),
              'text = "the quick brown fox jumps over the lazy dog"\ntotal = 0\n'
              "For i = 1 To {n}\n  w = StrSub(text, 1 + i mod 39, 4)\n"
              "  p = StrIndex(text, w, 0, 0)\n  big = StrUpper(w)\n"
              "  r = StrReplace(text, w, big)\n  q = StrIndex(r, big, 0, 0)\n"
              "  l = StrLower(r)\n"
              "  total = total + p + q + StrIndex(l, big, 0, 0) + StrLen(l)\nNext\n",
              'def main():\n    text = "the quick brown fox jumps over the lazy dog"\n'
              "    total = 0\n    for i in range(1, {n1}):\n        start = i % 39\n"
              "        w = text[start:start + 4]\n        p = text.find(w) + 1\n"
              "        big = w.upper()\n        r = text.replace(w, big)\n"
              "        q = r.find(big) + 1\n        l = r.lower()\n"
              "        total = total + p + q + (l.find(big) + 1) + len(l)\n"
              "    return total\nmain()\n"),
    Operation("skipped_line", "line skipped inside a false If (per line)", (10, 40),
              "acc = 0\nFor i = 1 To {passes}\n  If i < 0\n{lines}  EndIf\nNext\n",
              "def main():\n    acc = 0\n    for i in range({passes}):\n        if i < 0:\n"
              "{lines}    return acc\nmain()\n"),
    Operation("subst_pass", "%-substitution + If/Switch pass (subst_dispatch)", (500, 1000),
              'op0 = "+"\nop1 = "-"\nop2 = "*"\nop3 = "mod"\nacc = 0\n'
              "For i = 1 To {n}\n  k = i mod 4\n  op = op%k%\n  v = (i mod 97) %op% 7\n"
              "  If v > 300\n    acc = acc + 1\n  ElseIf v > 50\n    acc = acc + 2\n"
              "  Else\n    acc = acc + 3\n  EndIf\n  Switch k\n    Case 0\n      acc = acc + v\n"
              "      Break\n    Case 1\n      acc = acc - v\n      Break\n    Case 2\n"
              "      acc = acc + v / 2\n      Break\n    Case 3\n      acc = acc + v * 3\n"
              "      Break\n  EndSwitch\nNext\n",
              "import operator\n"
              'OPERATORS = {{"+": operator.add, "-": operator.sub, "*": operator.mul, '
              '"mod": operator.mod}}\n'
              "def main():\n"
              '    names = {{"op0": "+", "op1": "-", "op2": "*", "op3": "mod"}}\n'
              "    acc = 0\n    for i in range(1, {n1}):\n        k = i % 4\n"
              '        op = names["op%d" % k]\n        v = OPERATORS[op](i % 97, 7)\n'
              "        if v > 300:\n            acc = acc + 1\n        elif v > 50:\n"
              "            acc = acc + 2\n        else:\n            acc = acc + 3\n"
              "        if k == 0:\n            acc = acc + v\n        elif k == 1:\n"
              "            acc = acc - v\n        elif k == 2:\n            acc = acc + v // 2\n"
              "        elif k == 3:\n            acc = acc + v * 3\n    return acc\nmain()\n"),
]


def callgrind_total(cmd: list[str], workdir: Path) -> int:
    """The instructions callgrind counts for one run of cmd (the whole process)."""
    out = workdir / "callgrind.out"
    # A fixed hash seed keeps Python's start-up the same in both runs.
    env = dict(os.environ, PYTHONHASHSEED="0")
    done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + cmd,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env)
    if done.returncode != 0:
        raise RuntimeError(first_line(done.stderr.replace("==", "")) or
                           f"exit status {done.returncode}")
    for line in out.read_text().splitlines():
        if line.startswith(("summary:", "totals:")):
            return int(line.split()[1])
    raise RuntimeError("no instruction total in the callgrind output")


def per_operation(op: Operation, lang: Language, workdir: Path) -> float:
    counts = []
    for n in op.sizes:
        text = op.program(lang.ext, n)
        program = workdir / f"{op.name}_{n}.{lang.ext}"
        program.write_text(text, encoding="utf-8")
        # Without --vars: printing the variables would count the printing of every byte an
        # operation made (a whole string, for appends), which the Python program does not do.
        counts.append(callgrind_total(lang.command(program, show_result=False), workdir))
    units = op.units(op.sizes[1]) - op.units(op.sizes[0])
    return (counts[1] - counts[0]) / units


def callgrind_report(langs: list[Language], only: list[str] | None) -> int:
    if not shutil.which("valgrind"):
        raise SystemExit("valgrind is not installed (apt-get install -y valgrind)")
    wanted = [l for l in langs if l.ext in ("tav", "py") and l.exe]
    ops = [o for o in OPERATIONS if not only or o.name in only]
    print("instructions per operation (callgrind, whole process; the difference of two sizes "
          "divided by the difference in operations)")
    for lang in wanted:
        print(f"  {lang.label:<7} {lang.exe}  ({lang.version})")
    print()
    header = f"{'operation':<14} {'TAV':>10} {'Python':>10} {'ratio':>7}  what"
    print(header)
    print("-" * (len(header) + 40))
    with tempfile.TemporaryDirectory() as tmp:
        for op in ops:
            print(f"  {op.name}", file=sys.stderr, flush=True)
            cells = {}
            for lang in wanted:
                try:
                    cells[lang.ext] = per_operation(op, lang, Path(tmp))
                except RuntimeError as e:
                    cells[lang.ext] = None
                    print(f"  {op.name} {lang.label}: FAILED: {e}", file=sys.stderr)
            tav, py = cells.get("tav"), cells.get("py")
            ratio = f"{tav / py:.1f}" if tav is not None and py else "n/a"
            fmt = lambda x: "FAILED" if x is None else f"{x:,.0f}"
            print(f"{op.name:<14} {fmt(tav):>10} {fmt(py):>10} {ratio:>7}  {op.what}")
    return 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeat", type=int, default=5, help="runs of each program (default 5)")
    parser.add_argument("--only", action="append", metavar="NAME",
                        help="run only this benchmark (may be given more than once)")
    parser.add_argument("--list", action="store_true", help="list the benchmarks and stop")
    parser.add_argument("--no-build", action="store_true", help="use the tav already built")
    parser.add_argument("--tav", help="run this tav instead of the native build (implies --no-build)")
    parser.add_argument("--timeout", type=float, default=600,
                        help="seconds before one run is killed (default 600)")
    parser.add_argument("--python", help="the Python 3 to compare with (default: /usr/bin/python3)")
    parser.add_argument("--tclsh", help="the tclsh to compare with (default: tclsh on PATH)")
    parser.add_argument("--lua", help="the Lua 5.4 to compare with (default: lua5.4 on PATH)")
    parser.add_argument("--callgrind", action="store_true",
                        help="instead of timing the programs, count instructions per operation "
                             "(loop pass, call, append, skipped line, substituted line) under "
                             "valgrind's callgrind for TAV and Python")
    args = parser.parse_args()

    if args.callgrind:
        names = [o.name for o in OPERATIONS]
        if args.list:
            print("\n".join(names))
            return 0
    else:
        names = benchmark_names()
        if args.list:
            print("\n".join(names))
            return 0
    if args.only:
        wanted = [n for item in args.only for n in item.split(",") if n]
        unknown = [n for n in wanted if n not in names]
        if unknown:
            parser.error(f"no benchmark named {', '.join(unknown)}; there are: {', '.join(names)}")
        names = [n for n in names if n in wanted]
    if args.repeat < 1:
        parser.error("--repeat must be at least 1")

    global TAV
    if args.tav:
        TAV = Path(args.tav).resolve()
    elif not args.no_build:
        build()
    if not TAV.exists():
        raise SystemExit(f"{TAV} is missing: build it, or run without --no-build")
    langs = find_languages(args)
    if args.callgrind:
        return callgrind_report(langs, args.only and names)

    make_inputs()
    results = {}
    for name in names:
        results[name] = measure(name, langs, args.repeat, args.timeout)
    report(results, langs, args.repeat)
    return 0


if __name__ == "__main__":
    sys.exit(main())
