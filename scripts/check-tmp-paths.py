#!/usr/bin/env python3
"""Finds test and fuzz sources that name the system's /tmp.

Tests run with TMPDIR pointed at a folder of the build tree, and a run that leaves anything
there fails (scripts/test.sh); fuzz targets run with a home of their own. A source that
writes below /tmp itself escapes both, so what it leaves goes unseen. Scratch folders come
from platform::test::TempDir or TempHome (platform/testsupport), which honour TMPDIR.

    python3 scripts/check-tmp-paths.py

Checks every file under a "tests" folder and under fuzz/; prints each "<file>:<line>: <text>"
that names /tmp and exits 1.
"""
import os
import re
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIP_DIRS = {"build", ".git"}
SUFFIXES = (".cpp", ".h", ".c", ".py", ".sh", ".txt", ".cmake")
# "/tmp" as a path of its own: not the tail of a longer path ("home/tmp", "etrade/tmp/").
TMP = re.compile(r"(?<![\w.~/-])/tmp(?![\w.-])")


def checked(rel):
    parts = rel.split(os.sep)
    return parts[0] == "fuzz" or "tests" in parts[:-1]


def main():
    found = []
    for root, dirs, files in os.walk(TOP):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("build"))
        for name in sorted(files):
            path = os.path.join(root, name)
            rel = os.path.relpath(path, TOP)
            if not name.endswith(SUFFIXES) or not checked(rel):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    if TMP.search(line):
                        found.append(f"{rel}:{number}: {line.strip()}")
    if found:
        print("test and fuzz sources name /tmp, which escapes the check that tests leave nothing behind;")
        print("use platform::test::TempDir or TempHome (platform/testsupport), which honour TMPDIR:")
        for line in found:
            print("  " + line)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
