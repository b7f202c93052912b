#!/usr/bin/env python3
"""The resource id check on two-part scripts: which repeats fail the build and which do not."""
import os
import subprocess
import sys
import tempfile

HEAD = "#include <windows.h>\n#include \"ids_res.h\"\n"
ENGLISH = "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n"
GERMAN = "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n"
DIALOG = "%s DIALOGEX 0, 0, 40, 20\nSTYLE WS_POPUP\nCAPTION \"Box\"\nBEGIN\n    LTEXT \"x\", 100, 1, 1, 10, 8\nEND\n"
STRINGS = "STRINGTABLE\nBEGIN\n    %s \"text\"\nEND\n"
IDS = "#define IDS_A 2000\n#define IDS_B 2000\n#define IDD_A 300\n#define IDD_B 300\n#define IDS_C 2001\n"

# name, first part, second part, whether the check passes, text the failure names
CASES = [
    ("two strings, one id", ENGLISH + STRINGS % "IDS_A", ENGLISH + STRINGS % "IDS_B", False, "2000"),
    ("one string id per language", ENGLISH + STRINGS % "IDS_A", GERMAN + STRINGS % "IDS_B", True, ""),
    ("different string ids", ENGLISH + STRINGS % "IDS_A", ENGLISH + STRINGS % "IDS_C", True, ""),
    ("two dialogs, one id", ENGLISH + DIALOG % "IDD_A", ENGLISH + DIALOG % "IDD_B", False, "part2.rc"),
    ("a dialog and a string of one number", ENGLISH + DIALOG % "300", ENGLISH + STRINGS % "300", True, ""),
    ("control ids repeat across dialogs", ENGLISH + DIALOG % "301", ENGLISH + DIALOG % "302", True, ""),
    ("language inside the dialog", ENGLISH + DIALOG % "IDD_A",
     ENGLISH + (DIALOG % "IDD_B").replace("STYLE", GERMAN + "STYLE"), True, ""),
    ("one file each", ENGLISH + "7 ICON \"a.ico\"\n", ENGLISH + "7 ICON \"b.ico\"\n", False, "7"),
]


def main():
    checker, cc = sys.argv[1], sys.argv[2]
    failed = 0
    for name, first, second, passes, named in CASES:
        with tempfile.TemporaryDirectory() as d:
            for file, text in (("ids_res.h", IDS), ("part1.rc", HEAD + first), ("part2.rc", HEAD + second)):
                with open(os.path.join(d, file), "w") as f:
                    f.write(text)
            with open(os.path.join(d, "all.rc"), "w") as f:
                f.write("#include \"part1.rc\"\n#include \"part2.rc\"\n")
            stamp = os.path.join(d, "stamp")
            run = subprocess.run([sys.executable, checker, cc, "-I", d, os.path.join(d, "all.rc"), stamp],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            ok = (run.returncode == 0) == passes and os.path.exists(stamp) == passes
            if not ok or (named and named not in run.stdout):
                failed += 1
                print("FAILED: %s (exit %d)\n%s" % (name, run.returncode, run.stdout))
    print("%d of %d cases failed" % (failed, len(CASES)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
