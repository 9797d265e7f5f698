#!/usr/bin/env python3
"""Turns resources/messages.inc into the string table resource of the Windows library.

Usage: gen_messages_rc.py MESSAGES_INC OUTPUT_RC

Every MSG(number, "C string literal") line becomes one STRINGTABLE entry of the same id. The
file is written in code page 1252 and says so, because windres takes the bytes of a string as
text of the code page the file names. Fails (exit 1, nothing written) on a line it cannot read,
on numbers that do not strictly increase or do not fit a string id, and on a text that code
page 1252 cannot hold.
"""
import os
import re
import sys

MSG_LINE = re.compile(r'^MSG\((\d+),\s*"((?:[^"\\]|\\.)*)"\)\s*$')
SIMPLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "?": "?",
                  "a": "\a", "b": "\b", "f": "\f", "v": "\v"}


def decode_c_literal(body, where):
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        i += 1
        e = body[i]
        if e in SIMPLE_ESCAPES:
            out.append(SIMPLE_ESCAPES[e])
            i += 1
        elif e in "01234567":
            digits = re.match(r"[0-7]{1,3}", body[i:]).group(0)
            out.append(chr(int(digits, 8)))
            i += len(digits)
        elif e == "x":
            digits = re.match(r"[0-9A-Fa-f]+", body[i + 1:])
            if not digits:
                raise ValueError(f"{where}: \\x without digits")
            out.append(chr(int(digits.group(0), 16)))
            i += 1 + len(digits.group(0))
        else:
            raise ValueError(f"{where}: unknown escape \\{e}")
    return "".join(out)


def rc_literal(text):
    # windres reads C escapes inside strings but wants a quote doubled, not escaped.
    out = []
    for c in text:
        if c == '"':
            out.append('""')
        elif c == "\\":
            out.append("\\\\")
        elif c == "\n":
            out.append("\\n")
        elif c == "\t":
            out.append("\\t")
        elif c == "\r":
            out.append("\\r")
        elif c == "?" and out and out[-1].endswith("?"):
            # The preprocessor that windres runs first would warn of a trigraph.
            out.append("\\077")
        elif ord(c) < 0x20:
            out.append("\\%03o" % ord(c))
        else:
            out.append(c)
    return '"' + "".join(out) + '"'


def read_messages(path):
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("//"):
                continue
            m = MSG_LINE.match(line)
            if not m:
                raise ValueError(f"{path}:{number}: not a MSG(number, \"text\") line")
            entries.append((int(m.group(1)), decode_c_literal(m.group(2), f"{path}:{number}")))
    for (a, _), (b, _) in zip(entries, entries[1:]):
        if b <= a:
            raise ValueError(f"{path}: message {b} follows {a}; numbers must increase")
    for n, text in entries:
        if not 0 < n <= 0xFFFF:
            raise ValueError(f"{path}: message {n} does not fit a string id")
        try:
            text.encode("cp1252")
        except UnicodeEncodeError as e:
            raise ValueError(f"{path}: message {n} has a character outside code page 1252") from e
    return entries


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    source, target = argv[1], argv[2]
    try:
        entries = read_messages(source)
    except ValueError as e:
        sys.stderr.write(f"gen_messages_rc: {e}\n")
        return 1
    lines = [
        "// Generated from messages.inc by gen_messages_rc.py: edit the source table instead.",
        "#pragma code_page(1252)",
        # Language-neutral, so that the lookup finds the table whatever the user's locale.
        "LANGUAGE 0, 0",
        "STRINGTABLE",
        "BEGIN",
    ]
    lines += [f"  {n}, {rc_literal(text)}" for n, text in entries]
    lines += ["END", ""]
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    temporary = target + ".tmp"
    with open(temporary, "w", encoding="cp1252", newline="\r\n") as f:
        f.write("\n".join(lines))
    os.replace(temporary, target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
