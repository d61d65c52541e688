#!/usr/bin/env python3
"""Finds file-local names that two source files of one target both define.

The build compiles the files of a folder in batches (unity build), so a name in an anonymous
namespace or a static at file level is shared with every file of its batch. Two files that
define one name either stop the build or, worse, overload each other and change which
function a call picks. Batches shift whenever a file is added, so the check looks at every
pair of files of a target, not only today's batches. It also reports macros a source file
defines without undefining them: they would reach the files after it.

    python3 scripts/check-unity-names.py [folder...] [--except folder...]

Exits 1 and prints each clash as "<target>: <name> in <file>, <file>".
"""
import os
import re
import sys
from collections import defaultdict

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIP_DIRS = {"build", ".git", "fuzz", "bench"}

DECL_KEYWORDS = {"return", "if", "for", "while", "switch", "case", "else", "do", "namespace", "using",
                 "template", "typedef", "public", "private", "protected", "friend", "operator",
                 "TEST", "TEST_F", "TEST_P", "TYPED_TEST", "INSTANTIATE_TEST_SUITE_P", "extern"}

FUNC = re.compile(r"^(?:template\s*<[^;{]*>\s*)?(?:(?:static|inline|constexpr|const|unsigned|signed|struct|"
                  r"class|typename|volatile)\s+)*[A-Za-z_][\w:]*(?:\s*<[^;{()]*>)?[\s\*&]+\s*"
                  r"(?:[\w]+::)*([A-Za-z_]\w*)\s*\(")
VAR = re.compile(r"^(?:(?:static|inline|constexpr|const|thread_local|unsigned|signed|struct)\s+)*"
                 r"[A-Za-z_][\w:]*(?:\s*<[^;{()]*>)?[\s\*&]+(?:const\s+)?([A-Za-z_]\w*)\s*(?:\[[^\]]*\])*\s*(?:=|\{|;)")
TYPE = re.compile(r"^(?:template\s*<[^;{]*>\s*)?(?:struct|class|union|enum(?:\s+class)?)\s+([A-Za-z_]\w*)\s*(?:[:{]|final)")
ALIAS = re.compile(r"^using\s+([A-Za-z_]\w*)\s*=")
DEFINE = re.compile(r"^#\s*define\s+([A-Za-z_]\w*)")
UNDEF = re.compile(r"^#\s*undef\s+([A-Za-z_]\w*)")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def local_names(path):
    """Names a file defines with internal linkage at file level, and macros it leaves defined."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = strip_comments(f.read()).split("\n")
    names, macros = set(), set()
    depth = 0          # brace depth
    anon_depth = []    # brace depths at which an anonymous namespace opened
    named = []         # brace depths of named namespaces
    pending_anon = False
    for raw in lines:
        line = raw.rstrip()
        m = DEFINE.match(line)
        if m and not m.group(1).endswith("_H"):
            macros.add(m.group(1))
        m = UNDEF.match(line)
        if m:
            macros.discard(m.group(1))
        if line.startswith("#"):
            continue
        in_anon = bool(anon_depth) and depth == anon_depth[-1] + 1 + len([d for d in named if d > anon_depth[-1]])
        at_file_level = depth == len(named) + len(anon_depth)
        if line and not line[0].isspace() and at_file_level:
            first = re.match(r"[A-Za-z_]\w*", line)
            word = first.group(0) if first else ""
            is_static = word == "static"
            if (in_anon or is_static) and word not in DECL_KEYWORDS:
                for pattern in (TYPE, ALIAS, FUNC, VAR):
                    m = pattern.match(line)
                    if m and m.group(1) not in DECL_KEYWORDS:
                        names.add(m.group(1))
                        break
            elif in_anon and word == "using":
                m = ALIAS.match(line)
                if m:
                    names.add(m.group(1))
            elif in_anon and word == "template":
                for pattern in (TYPE, FUNC):
                    m = pattern.match(line)
                    if m:
                        names.add(m.group(1))
                        break
        opening_anon = re.match(r"^namespace\s*\{", line)
        opening_named = re.match(r"^namespace\s+[\w:]+\s*\{", line)
        for ch in line:
            if ch == "{":
                if opening_anon:
                    anon_depth.append(depth)
                    opening_anon = None
                elif opening_named:
                    named.append(depth)
                    opening_named = None
                depth += 1
            elif ch == "}":
                depth -= 1
                if anon_depth and anon_depth[-1] == depth:
                    anon_depth.pop()
                elif named and named[-1] == depth:
                    named.pop()
    return names, macros


def targets(roots):
    """Source files by target: each folder with a CMakeLists.txt is a library, its tests/ another."""
    found = defaultdict(list)
    for root in roots:
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS)
            for name in sorted(filenames):
                if not name.endswith(".cpp"):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, name), TOP)
                parts = rel.split(os.sep)
                if parts[0] == "fuzz":
                    key = os.path.dirname(rel)  # fuzz/seedgen and fuzz/support; each target is one file
                elif "tests" in parts:
                    key = os.sep.join(parts[:parts.index("tests") + 1])
                else:
                    folder = os.path.dirname(rel)
                    while folder and not os.path.exists(os.path.join(TOP, folder, "CMakeLists.txt")):
                        folder = os.path.dirname(folder)
                    key = folder
                found[key].append(rel)
    return found


def main():
    args = sys.argv[1:]
    skipped = []
    if "--except" in args:
        at = args.index("--except")
        args, skipped = args[:at], args[at + 1:]
    roots = [os.path.join(TOP, a) for a in args] or [
        os.path.join(TOP, d) for d in ("platform", "core", "SessionManager", "app", "tools", "bridge",
                                       "fuzz/seedgen", "fuzz/support")
        if os.path.isdir(os.path.join(TOP, d))]
    clashes = 0
    for target, files in sorted(targets(roots).items()):
        if any(target == s or target.startswith(s.rstrip("/") + "/") for s in skipped):
            continue
        owners = defaultdict(list)
        for rel in files:
            names, macros = local_names(os.path.join(TOP, rel))
            for n in names:
                owners[n].append(rel)
            for m in sorted(macros):
                print(f"{target}: macro {m} stays defined after {rel} (#undef it at the end)")
                clashes += 1
        for name, where in sorted(owners.items()):
            if len(where) > 1:
                print(f"{target}: {name} in {', '.join(where)}")
                clashes += 1
    if clashes:
        print(f"{clashes} file-local names clash in a unity batch: give each its own name, or share one definition")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
