#!/usr/bin/env python3
"""Generates the built-in keyword table from resources/keywords.tsv.

Emits, into the output folder:
  keyword_table.inc   one initializer per record, sorted by name in byte order
  keyword_index.h     a named constant for the position of every entry
  keyword_families.inc  FAMILY(name) for every family that implements functions

Fails (exit 1, nothing written) when the table is not exactly 767 records, when two names are
equal, when a column is malformed, or when a position that other code relies on has moved.
"""
import os
import sys

KINDS = {"op": 0, "unop": 1, "func": 2, "const": 3, "cmd": 4, "cmp": 5, "varfunc": 6,
         "struct": 8}
TABLE_SIZE = 767
FLOAT_SENTINEL = 0xF0F0F000
STRING_SENTINEL = 0xFFF0F000
MAX_ARGS = 16

# Positions that the engine and stored structure codes rely on.
ANCHORS = {
    "!": 0, "!=": 1, "&": 2, "&&": 3, "&=": 4, "(": 5, ")": 6, "*": 7, "**": 8, "*=": 9,
    "+": 10, "+=": 11, ",": 12, "-": 13, "-=": 14, "/": 15, "/=": 16, ":": 17, "::": 18,
    ":=": 19, "<": 20, "<<": 21, "<<=": 22, "<=": 23, "<>": 24, "=": 25, "==": 26, ">": 27,
    ">=": 28, ">>": 29, ">>=": 30, "?oleobject": 34, "[": 237, "]": 238, "^": 239, "^=": 240,
    "by": 337, "call": 338, "for": 490, "foreach": 491, "mod": 541, "mod=": 542,
    "switch": 684, "while": 716, "|": 763, "|=": 764, "||": 765, "~": 766,
}

OPERATOR_NAMES = {
    "!": "Not", "!=": "NotEqual", "&": "Amp", "&&": "AndAnd", "&=": "AmpAssign",
    "(": "LParen", ")": "RParen", "*": "Star", "**": "Power", "*=": "StarAssign", "+": "Plus",
    "+=": "PlusAssign", ",": "Comma", "-": "Minus", "-=": "MinusAssign", "/": "Slash",
    "/=": "SlashAssign", ":": "Colon", "::": "ColonColon", ":=": "ColonAssign", "<": "Less",
    "<<": "Shl", "<<=": "ShlAssign", "<=": "LessEqual", "<>": "LessGreater", "=": "Assign",
    "==": "Equal", ">": "Greater", ">=": "GreaterEqual", ">>": "Shr", ">>=": "ShrAssign",
    "[": "LBracket", "]": "RBracket", "^": "Caret", "^=": "CaretAssign", "|": "Bar",
    "|=": "BarAssign", "||": "OrOr", "~": "Tilde", "mod=": "ModAssign",
}


class TableError(Exception):
    pass


def constant_name(name):
    if name in OPERATOR_NAMES:
        return "k" + OPERATOR_NAMES[name]
    prefix = ""
    if name.startswith("?"):
        prefix, name = "Q", name[1:]
    elif name.startswith("@"):
        prefix, name = "At", name[1:]
    body = name[:1].upper() + name[1:]
    return "k" + prefix + body.replace("?", "Q").replace("@", "At")


def parse_count(text, what, line_no):
    if text == "-":
        return None
    try:
        n = int(text)
    except ValueError:
        raise TableError("line %d: %s is not a number: %r" % (line_no, what, text))
    if not 0 <= n <= 255:
        raise TableError("line %d: %s out of range: %d" % (line_no, what, n))
    return n


def parse_value(text, line_no):
    if text.startswith("float:"):
        return (FLOAT_SENTINEL + int(text[6:])) & 0xFFFFFFFF
    if text.startswith("string:"):
        return (STRING_SENTINEL + int(text[7:])) & 0xFFFFFFFF
    try:
        return int(text) & 0xFFFFFFFF
    except ValueError:
        raise TableError("line %d: constant value %r" % (line_no, text))


def read_table(path):
    records = []
    with open(path, encoding="utf-8") as f:
        for line_no, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            cols = line.split("\t")
            if len(cols) != 7:
                raise TableError("line %d: expected 7 columns, found %d" % (line_no, len(cols)))
            name, kind, required, optional, codes, value, family = cols
            if name != name.lower() or not name or len(name) > 33:
                raise TableError("line %d: bad name %r" % (line_no, name))
            if kind not in KINDS:
                raise TableError("line %d: unknown kind %r" % (line_no, kind))
            rec = {"name": name, "kind": KINDS[kind], "family": family if family != "-" else "",
                   "types_lo": 0, "types_hi": 0, "count": 0, "declared": False}
            if kind in ("func", "varfunc"):
                req = parse_count(required, "required", line_no)
                opt = parse_count(optional, "optional", line_no)
                if (req is None) != (opt is None):
                    raise TableError("line %d: give both counts or neither" % line_no)
                if codes != "-":
                    if len(codes) > MAX_ARGS or any(c not in "0123456789abcdefABCDEF" for c in codes):
                        raise TableError("line %d: bad argument codes %r" % (line_no, codes))
                    for i, c in enumerate(codes):
                        if i < 8:
                            rec["types_lo"] |= int(c, 16) << (4 * i)
                        else:
                            rec["types_hi"] |= int(c, 16) << (4 * (i - 8))
                if req is not None:
                    rec["count"] = req | (opt << 8)
                    rec["declared"] = True
                if not rec["family"]:
                    raise TableError("line %d: function %s has no family" % (line_no, name))
            elif kind == "const":
                rec["count"] = parse_value(value, line_no)
            records.append(rec)
    return records


def check(records):
    names = [r["name"] for r in records]
    if len(set(names)) != len(names):
        dup = sorted({n for n in names if names.count(n) > 1})
        raise TableError("duplicate names: %s" % ", ".join(dup))
    if len(records) != TABLE_SIZE:
        raise TableError("the table has %d entries, not %d" % (len(records), TABLE_SIZE))
    records.sort(key=lambda r: r["name"].encode("latin-1"))
    for name, pos in ANCHORS.items():
        if name not in names:
            raise TableError("anchored name %r is missing" % name)
        actual = [r["name"] for r in records].index(name)
        if actual != pos:
            raise TableError("%r sits at position %d, not %d" % (name, actual, pos))
    consts = {}
    for r in records:
        c = constant_name(r["name"])
        if c in consts:
            raise TableError("names %r and %r give the same constant %s" % (consts[c], r["name"], c))
        consts[c] = r["name"]


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def emit(records, out_dir):
    families = sorted({r["family"] for r in records if r["family"]})
    table = ["// Generated from resources/keywords.tsv by tools/gen_keywords.py. Do not edit."]
    for i, r in enumerate(records):
        table.append("{{%d, 0x%08Xu, 0x%08Xu, 0x%08Xu, %d, %s, %d}, Family::k_%s, %s}," % (
            r["kind"], r["types_lo"], r["types_hi"], r["count"], len(r["name"]),
            c_string(r["name"]), i + 1, r["family"] or "none",
            "true" if r["declared"] else "false"))
    index = ["// Generated from resources/keywords.tsv by tools/gen_keywords.py. Do not edit.",
             "#pragma once", "", "namespace tav::kw {", "",
             "inline constexpr int kTableSize = %d;" % TABLE_SIZE]
    for i, r in enumerate(records):
        index.append("inline constexpr int %s = %d;  // %s" % (constant_name(r["name"]), i,
                                                            r["name"]))
    index += ["", "}  // namespace tav::kw", ""]
    fams = ["// Generated from resources/keywords.tsv by tools/gen_keywords.py. Do not edit.",
            "FAMILY(none)"] + ["FAMILY(%s)" % f for f in families]
    os.makedirs(out_dir, exist_ok=True)
    for name, lines in (("keyword_table.inc", table), ("keyword_index.h", index),
                        ("keyword_families.inc", fams)):
        path = os.path.join(out_dir, name)
        text = "\n".join(lines) + "\n"
        old = open(path).read() if os.path.exists(path) else None
        if old != text:  # keep the timestamp when nothing changed
            with open(path, "w") as f:
                f.write(text)


def main():
    if len(sys.argv) != 3:
        print("usage: gen_keywords.py keywords.tsv OUTPUT_DIR", file=sys.stderr)
        return 2
    try:
        records = read_table(sys.argv[1])
        check(records)
    except (TableError, OSError) as e:
        print("gen_keywords.py: %s" % e, file=sys.stderr)
        return 1
    emit(records, sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
