#!/usr/bin/env python3
"""Fails when two resources of a resource script share type, id and language.

Usage: check_resids.py CC [-I dir]... SCRIPT [STAMP]
The script is preprocessed as the resource compiler does (CC -E -xc -DRC_INVOKED); every
resource and every string-table entry is keyed by type, id and language, and a key seen twice
is reported with both places. STAMP is written when the script is clean.
"""
import re
import subprocess
import sys

# Types by keyword; numbered and named user types are kept as written.
TYPES = {
    "CURSOR": 1, "BITMAP": 2, "ICON": 3, "MENU": 4, "MENUEX": 4, "DIALOG": 5, "DIALOGEX": 5,
    "FONT": 8, "ACCELERATORS": 9, "RCDATA": 10, "MESSAGETABLE": 11, "VERSIONINFO": 16,
    "DLGINCLUDE": 17, "PLUGPLAY": 19, "VXD": 20, "ANICURSOR": 21, "ANIICON": 22, "HTML": 23,
    "TOOLBAR": 241, "DLGINIT": 240,
}
OPTIONS = {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE", "PRELOAD", "LOADONCALL", "SHARED",
           "NONSHARED"}
TOKEN = re.compile(r'\s+|L?"(?:[^"]|"")*"|[A-Za-z_][A-Za-z0-9_]*|0[xX][0-9a-fA-F]+[lLuU]*|\d+[lLuU]*|.')
LINE_MARK = re.compile(r'#\s*(?:line\s+)?(\d+)\s+"([^"]*)"')


def tokens(text):
    """(token, file, line) of the .rc files in the preprocessed text, without directives and
    blanks; headers add declarations only."""
    out = []
    where, line = "?", 0
    for raw in text.split("\n"):
        line += 1
        stripped = raw.strip()
        if stripped.startswith("#"):
            mark = LINE_MARK.match(stripped)
            if mark:
                line, where = int(mark.group(1)) - 1, mark.group(2)
            continue
        if not where.lower().endswith(".rc"):
            continue
        for m in TOKEN.finditer(raw):
            t = m.group(0)
            if not t.isspace():
                out.append((t, where, line))
    return out


def number(expr):
    """Value of an id expression of numbers, + - | ( ); None when it is something else."""
    text = "".join(expr)
    text = re.sub(r"(\d)[lLuU]+", r"\1", text)
    if not re.fullmatch(r"[0-9xXa-fA-F+\-|() ]+", text or "x"):
        return None
    try:
        return eval(text, {"__builtins__": {}}) & 0xFFFF
    except Exception:
        return None


class Checker:
    def __init__(self):
        self.seen = {}
        self.errors = []

    def add(self, key, place):
        if key in self.seen:
            kind, ident, lang = key
            self.errors.append("duplicate resource id %s (type %s, language 0x%04x) at %s:%d, first at %s:%d"
                               % (ident, kind, lang, place[0], place[1], self.seen[key][0], self.seen[key][1]))
        else:
            self.seen[key] = place


def skip_block(toks, i):
    """Index after the BEGIN/END block that starts at toks[i]."""
    depth = 0
    while i < len(toks):
        t = toks[i][0].upper()
        if t in ("BEGIN", "{"):
            depth += 1
        elif t in ("END", "}"):
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def language(toks, i):
    """(language id, index after) of a LANGUAGE statement at toks[i]."""
    j = i + 1
    primary = []
    while j < len(toks) and toks[j][0] != ",":
        primary.append(toks[j][0])
        j += 1
    sub = [toks[j + 1][0]] if j + 1 < len(toks) else ["0"]
    p, s = number(primary) or 0, number(sub) or 0
    return (s << 10) | p, j + 2


def string_table(toks, i, lang, checker):
    """Index after the string table whose BEGIN is at or after toks[i]."""
    while i < len(toks) and toks[i][0].upper() not in ("BEGIN", "{"):
        if toks[i][0].upper() == "LANGUAGE":
            lang, i = language(toks, i)
            continue
        i += 1
    i += 1
    expr = []
    while i < len(toks) and toks[i][0].upper() not in ("END", "}"):
        t, where, line = toks[i]
        if t.startswith('"') or t.startswith('L"'):
            if expr:
                ident = number([e for e in expr if e != ","])
                checker.add(("STRING", ident if ident is not None else "".join(expr), lang), (where, line))
            expr = []
        else:
            expr.append(t)
        i += 1
    return i + 1


def check(toks):
    checker = Checker()
    lang = 0
    i = 0
    while i < len(toks):
        t, where, line = toks[i]
        upper = t.upper()
        if upper == "LANGUAGE":
            lang, i = language(toks, i)
            continue
        if upper == "STRINGTABLE":
            i = string_table(toks, i + 1, lang, checker)
            continue
        if i + 1 >= len(toks):
            break
        name, kind = t, toks[i + 1][0]
        kind = TYPES.get(kind.upper(), number([kind]) if number([kind]) is not None else kind)
        ident = number([name])
        resource_lang = lang
        j = i + 2
        while j < len(toks) and toks[j][0].upper() in OPTIONS:
            j += 1
        if j < len(toks) and (toks[j][0].startswith('"') or toks[j][0].startswith('L"')):
            end = j + 1  # from a file
        else:
            while j < len(toks) and toks[j][0].upper() not in ("BEGIN", "{"):
                if toks[j][0].upper() == "LANGUAGE":
                    resource_lang, j = language(toks, j)
                    continue
                j += 1
            end = skip_block(toks, j)
        checker.add((kind, ident if ident is not None else name, resource_lang), (where, line))
        i = end
    return checker.errors


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    cc = argv[1]
    includes = []
    rest = argv[2:]
    while rest and rest[0] == "-I":
        includes += ["-I", rest[1]]
        rest = rest[2:]
    script, stamp = rest[0], rest[1] if len(rest) > 1 else None
    pre = subprocess.run([cc, "-E", "-xc", "-DRC_INVOKED"] + includes + [script],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
    if pre.returncode != 0:
        sys.stderr.write(pre.stderr)
        return 1
    errors = check(tokens(pre.stdout))
    for e in errors:
        print("check_resids: " + e, file=sys.stderr)
    if errors:
        return 1
    if stamp:
        with open(stamp, "w") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
