#!/usr/bin/env python3
"""Finds file-local names that two source files of one target both define.

The build compiles the files of a folder in batches (unity build), so a name in an anonymous
namespace or a static at file level is shared with every file of its batch. Two files that
define one name either stop the build or, worse, overload each other and change which
function a call picks. Batches shift whenever a file is added, so the check looks at every
pair of files of a target, not only today's batches. What else a file puts at file level
counts too: a using-declaration or alias (two that name one thing agree), the names of a
namespace a using-directive opens, and the functions and types of the project headers the
files include. It also reports macros a source file defines without undefining them: they
would reach the files after it, and the tests of a file-local fixture that stand outside its
anonymous namespace: gcc warns of them in a batch.

    python3 scripts/check-unity-names.py [folder...] [--except folder...]

Exits 1 and prints each clash as "<target>: <name> in <file>, <file>".
"""
import glob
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
USING_DIRECTIVE = re.compile(r"^using\s+namespace\s+([\w:]+)\s*;")
NAMESPACE_ALIAS = re.compile(r"^namespace\s+(\w+)\s*=\s*((?:::)?[\w:]+)\s*;")
USING_DECL = re.compile(r"^using\s+((?:::)?(?:\w+::)+)(\w+)\s*;")
BY_TYPE = {"PrintTo"}
FIXTURE_TESTS = {"TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P"}
DEFINE = re.compile(r"^#\s*define\s+([A-Za-z_]\w*)")
UNDEF = re.compile(r"^#\s*undef\s+([A-Za-z_]\w*)")


LEXEMES = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def strip_comments(text):
    """The text without comments, and with string and character literals emptied, so that
    braces inside them do not count; line breaks stay where they were."""
    def blank(m):
        lexeme = m.group(0)
        if lexeme.startswith("/"):
            return "\n" * lexeme.count("\n")
        quote = '"' if '"' in lexeme[:3] else "'"
        return quote + "\n" * lexeme.count("\n") + quote
    return LEXEMES.sub(blank, text)


def local_names(path, header=False):
    """What a file puts at file level that its batch neighbours see: the names it defines with
    internal linkage and the names its using-declarations and aliases bring in (name -> what
    it stands for: None for a definition of its own, else the name or type it stands for), the
    namespaces its using-directives open, the macros it leaves defined, and the file-local
    test fixtures whose tests stand outside the anonymous namespace. For a header, every
    function, type and variable it declares at namespace scope, standing for itself.

    A name is given with the named namespaces around it ("gf2m::Add"): names in different
    namespaces are different names, even inside an anonymous namespace, and lookup from
    inside a namespace finds its own name before one outside it."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = strip_comments(f.read()).split("\n")
    names, opened, macros = {}, set(), set()
    local_types, exposed = set(), set()
    scopes = []        # one entry per open brace: "" anonymous namespace, a name, or None for any other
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
        at_file_level = None not in scopes
        in_anon = at_file_level and "" in scopes
        prefix = "".join(s + "::" for s in scopes if s)
        if line and not line[0].isspace() and at_file_level:
            first = re.match(r"[A-Za-z_]\w*", line)
            word = first.group(0) if first else ""
            is_static = word == "static"
            found = None
            if header:
                if word not in DECL_KEYWORDS or word == "template":
                    for pattern in (TYPE, FUNC, VAR):
                        m = pattern.match(line)
                        if m and m.group(1) not in DECL_KEYWORDS:
                            names[prefix + m.group(1)] = prefix + m.group(1)
                            break
            elif (in_anon or is_static) and word not in DECL_KEYWORDS:
                for pattern in (TYPE, FUNC, VAR):
                    m = pattern.match(line)
                    if m and m.group(1) not in DECL_KEYWORDS:
                        found = m.group(1)
                        if pattern is TYPE:
                            local_types.add(prefix + found)
                        break
            elif word in FIXTURE_TESTS and not in_anon:
                # The test's class has linkage and derives from the fixture; in a batch (where
                # the file is not the main file) gcc warns of a base of internal linkage.
                m = re.match(r"\w+\(\s*(\w+)\s*,", line)
                if m and prefix + m.group(1) in local_types:
                    exposed.add(m.group(1))
            elif word == "using":
                m = ALIAS.match(line)
                if m and in_anon:
                    # Aliases of one type may be declared again; an alias the line does not
                    # finish is taken as a name of its own.
                    aliased = line[m.end():]
                    if aliased.endswith(";"):
                        names.setdefault(prefix + m.group(1), re.sub(r"\s+", " ", aliased[:-1]).strip().lstrip(":"))
                    else:
                        found = m.group(1)
                m = USING_DIRECTIVE.match(line)
                if m:
                    opened.add(prefix + m.group(1).lstrip(":"))
                m = USING_DECL.match(line)
                if m:
                    names.setdefault(prefix + m.group(2), m.group(1).lstrip(":") + m.group(2))
            elif word == "namespace":
                m = NAMESPACE_ALIAS.match(line)
                if m:
                    names.setdefault(prefix + m.group(1), m.group(2).lstrip(":"))
            elif in_anon and word == "template":
                for pattern in (TYPE, FUNC):
                    m = pattern.match(line)
                    if m:
                        found = m.group(1)
                        break
            if found in BY_TYPE:
                # gtest finds these by argument-dependent lookup on each file's own type: only
                # two for one type are the same function.
                m = re.search(r"\(\s*(?:const\s+)?([\w:<>, ]+?)\s*[&*]?\s*\w*\s*[,)]", line)
                found += f"({m.group(1)})" if m else ""
            if found:
                names[prefix + found] = None
        opening_anon = re.match(r"^namespace\s*\{", line)
        opening_named = re.match(r"^namespace\s+([\w:]+)\s*\{", line)
        for ch in line:
            if ch == "{":
                if opening_anon:
                    scopes.append("")
                    opening_anon = None
                elif opening_named:
                    scopes.append(opening_named.group(1))
                    opening_named = None
                else:
                    scopes.append(None)
            elif ch == "}" and scopes:
                scopes.pop()
    return names, opened, macros, exposed


def as_seen(name, opened):
    """The name as the files after a using-directive of its namespace see it."""
    for space in sorted(opened, key=len, reverse=True):
        if name.startswith(space + "::"):
            return name[len(space) + 2:]
    return name


def included_headers(files):
    """The project's headers that the files include, directly or through other headers: their
    names reach every file after the first that includes them."""
    roots = [TOP] + sorted({os.path.join(TOP, os.path.dirname(os.path.dirname(c)))
                            for c in glob.glob(os.path.join(TOP, "*", "*", "CMakeLists.txt"))}
                           | {os.path.join(TOP, os.path.dirname(c)) for c in glob.glob(os.path.join(TOP, "*", "CMakeLists.txt"))})
    seen, queue = [], list(files)
    while queue:
        rel = queue.pop()
        with open(os.path.join(TOP, rel), encoding="utf-8", errors="replace") as f:
            includes = re.findall(r'^#\s*include\s+"([^"]+\.h)"', f.read(), re.M)
        for inc in includes:
            for base in [os.path.join(TOP, os.path.dirname(rel))] + roots:
                path = os.path.normpath(os.path.join(base, inc))
                if os.path.isfile(path):
                    header = os.path.relpath(path, TOP)
                    if header not in seen:
                        seen.append(header)
                        queue.append(header)
                    break
    return sorted(seen)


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
        found, opened = {}, set()
        for rel in files:
            names, spaces, macros, exposed = local_names(os.path.join(TOP, rel))
            found[rel] = names
            opened |= spaces
            for m in sorted(macros):
                print(f"{target}: macro {m} stays defined after {rel} (#undef it at the end)")
                clashes += 1
            for fixture in sorted(exposed):
                print(f"{target}: the tests of {fixture} in {rel} stand outside the anonymous namespace of "
                      f"their fixture (keep them inside it)")
                clashes += 1
        # A using-directive at file level reaches the files after it in the batch, so the names
        # of the namespace it opens meet the file-level names of those files.
        # A header's names reach every file after the first that includes it; a file-local name
        # of the same spelling overloads or hides them there.
        for rel in included_headers(files):
            found[rel] = local_names(os.path.join(TOP, rel), header=True)[0]
        owners = defaultdict(list)
        for rel, names in found.items():
            for name, meaning in names.items():
                owners[as_seen(name, opened)].append((rel, meaning))
        for name, where in sorted(owners.items()):
            meanings = {meaning for _, meaning in where}
            # Using-declarations that all name one thing agree; anything else is two things.
            if len(where) > 1 and (None in meanings or len(meanings) > 1):
                print(f"{target}: {name} in {', '.join(rel for rel, _ in where)}")
                clashes += 1
    if clashes:
        print(f"{clashes} file-local names clash in a unity batch: give each its own name, or share one definition")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
