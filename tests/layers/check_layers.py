#!/usr/bin/env python3
"""Checks that every part of the program uses only what it may.

The allowed uses are the table in allowed_edges.txt beside this script:
which part (a top folder, or a folder of runtime/) may use which other
parts, and which system libraries its targets may link. Three kinds of use
are read:

  - #include "part/..." in every .h and .cpp of a part;
  - the links of every target defined in a part's CMakeLists.txt files
    (installer_library and installer_test LIBS, target_link_libraries);
  - forward declarations at namespace scope of a type that another part
    defines (namespace download { class DownloadTask; } inside state/).

Each use that the table does not allow is printed with its file and line,
and the exit code is 1. README.md at the root must show the table as
--table prints it, so the two cannot drift apart.

    check_layers.py SOURCE_ROOT
    check_layers.py --table SOURCE_ROOT
"""
import os
import re
import sys

TABLE = os.path.join("tests", "layers", "allowed_edges.txt")
# Beside the parts: they may use any part, and only test programs use tests/.
BESIDE = ("tools", "tests", "bench", "fuzz")

CMAKE_COMMAND = re.compile(
    r"\b(installer_library|installer_test|add_library|add_executable|target_link_libraries)\s*\(")
# Where each command's list of links ends.
LINK_LIST_END = {
    "installer_library": {"SOURCES", "WIN", "POSIX"},
    "installer_test": {"SOURCES", "WINDOWS_ONLY", "NATIVE_ONLY", "SERVER", "DISPLAY", "TIMEOUT"},
}
LINK_SCOPES = {"PUBLIC", "PRIVATE", "INTERFACE"}
TEST_FRAMEWORK = {"gtest", "gtest_main", "gmock", "gmock_main"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Comments, string and character literals and preprocessor lines, which hold
# no declaration (their newlines are kept, so line numbers stay right).
NOT_CODE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|^[ \t]*#[^\n]*',
                      re.S | re.M)
CODE_TOKEN = re.compile(r"\w+(?:::\w+)*|[{};\n]")


class TableError(Exception):
    pass


class Table:
    """allowed_edges.txt: the parts, lowest first, and what each may use."""

    def __init__(self, root):
        path = os.path.join(root, TABLE)
        self.order, self.uses, self.libraries = [], {}, {}
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.split("#", 1)[0].strip()
                if line:
                    self._add(line, f"{TABLE}:{number}")

    def _add(self, line, where):
        part, colon, rest = line.partition(":")
        part = part.strip()
        if not colon or not part:
            raise TableError(f"{where}: expected 'part: uses...'")
        if part in self.uses:
            raise TableError(f"{where}: {part} is named twice")
        uses = {n for n in rest.split() if not n.startswith("lib:")}
        # Lowest first: a part may only use one named above it, so the table
        # itself has no cycle.
        for used in sorted(uses - set(self.order)):
            raise TableError(f"{where}: {part} uses {used}, which is not named above it")
        self.order.append(part)
        self.uses[part] = uses
        self.libraries[part] = {n[len("lib:"):] for n in rest.split() if n.startswith("lib:")}

    def part_of(self, path):
        """The part a source path belongs to ("runtime/fs/files.h" -> runtime/fs)."""
        parts = path.replace("\\", "/").split("/")
        if parts[0] == "runtime" and len(parts) > 2:
            return "runtime/" + parts[1]
        return parts[0]

    def is_known(self, part):
        return part in self.uses or part in BESIDE or part == "runtime"

    def may_use(self, user, used, is_test):
        if used == user or user in BESIDE:
            return True
        if used == "tests":
            return is_test
        return used in self.uses.get(user, ())

    def may_link(self, user, library):
        return user in BESIDE or library in self.libraries.get(user, ())


def source_files(root, table):
    """Every .h and .cpp of the parts and of the folders beside them."""
    tops = sorted({p.split("/")[0] for p in table.order} | set(BESIDE))
    for top in tops:
        for folder, dirs, names in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith((".", "__")))
            for name in sorted(names):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def is_test_source(path):
    return os.path.basename(path).endswith(("_test.cpp", "_test.h"))


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def check_includes(root, table, files, problems):
    for path in files:
        if not path.endswith((".h", ".cpp")):
            continue
        user = table.part_of(path)
        for number, line in enumerate(read(root, path).split("\n"), 1):
            m = INCLUDE.match(line)
            if not m or "/" not in m.group(1):
                continue
            used = table.part_of(m.group(1))
            if table.is_known(used) and not table.may_use(user, used, is_test_source(path)):
                problems.append(f"{path}:{number}: {line.strip()} ({used}/)")


def cmake_commands(text):
    """(command, arguments, line) of the target commands of a CMakeLists."""
    # Quoted texts (where a '#' or a parenthesis is no syntax) and comments go.
    code = re.sub(r'"[^"\n]*"|#[^\n]*', lambda m: '""' if m.group().startswith('"') else "", text)
    for m in CMAKE_COMMAND.finditer(code):
        depth, end = 1, m.end()
        while depth and end < len(code):
            depth += {"(": 1, ")": -1}.get(code[end], 0)
            end += 1
        yield m.group(1), code[m.end():end - 1].split(), code.count("\n", 0, m.start()) + 1


def links_of(command, args):
    if command == "target_link_libraries":
        return [a for a in args[1:] if a not in LINK_SCOPES]
    if command not in LINK_LIST_END or "LIBS" not in args:
        return []
    links = []
    for a in args[args.index("LIBS") + 1:]:
        if a in LINK_LIST_END[command]:
            break
        links.append(a)
    return links


def read_targets(root, table, files):
    """Each target's part, whether it is a test program, and its links."""
    owner, is_test, links, libraries = {}, {}, [], {}
    for path in files:
        if os.path.basename(path) != "CMakeLists.txt":
            continue
        part = table.part_of(path)
        for command, args, line in cmake_commands(read(root, path)):
            if not args:
                continue
            name = args[0]
            if command != "target_link_libraries":
                owner.setdefault(name, part)
                is_test[name] = command == "installer_test" or name.endswith("_test")
                if command == "installer_library" or (command == "add_library" and
                                                      not {"SHARED", "MODULE"} & set(args)):
                    libraries.setdefault(part, []).append(name)
            links.extend((path, line, name, used) for used in links_of(command, args))
    return owner, is_test, links, libraries


def check_links(table, targets, problems):
    owner, is_test, links, _ = targets
    for path, line, target, used in links:
        if used.startswith(("$", "-")):
            continue  # a variable or an option, not a name
        user = owner.get(target, table.part_of(path))
        if used in owner:
            ok = table.may_use(user, owner[used], is_test.get(target, False))
            what = f"{used} is in {owner[used]}/"
        else:
            ok = table.may_link(user, used) or (is_test.get(target, False) and used in TEST_FRAMEWORK)
            what = f"{used} is a library {user}/ does not list"
        if not ok:
            problems.append(f"{path}:{line}: {target} links {used} ({what})")


def declarations(code):
    """(namespace, name, line, is_definition) of each class or struct at
    namespace scope; nested and file-local ones are left out."""
    tokens = [t.group() for t in CODE_TOKEN.finditer(code)]
    stack, next_namespace, line = [], None, 1
    for i, t in enumerate(tokens):
        if t == "\n":
            line += 1
        elif t == "{":
            stack.append(next_namespace)
            next_namespace = None
        elif t == "}":
            if stack:
                stack.pop()
        elif t == ";":
            next_namespace = None
        elif t == "namespace":
            following = next((x for x in tokens[i + 1:] if x != "\n"), "")
            next_namespace = "" if following == "{" else following
        elif t in ("class", "struct") and all(stack) and (i == 0 or tokens[i - 1] not in ("enum", "friend")):
            rest = [x for x in tokens[i + 1:i + 40] if x != "\n"]
            if not rest or "::" in rest[0]:
                continue
            ends = next((x for x in rest[1:] if x in ("{", ";")), None)
            if rest[1:2] == [";"]:
                yield "::".join(stack), rest[0], line, False
            elif ends == "{":
                yield "::".join(stack), rest[0], line, True


def check_forward_declarations(root, table, files, problems):
    defined, forward = {}, []
    for path in files:
        if not path.endswith((".h", ".cpp")):
            continue
        code = NOT_CODE.sub(lambda m: "\n" * m.group().count("\n"), read(root, path))
        for namespace, name, line, is_definition in declarations(code):
            if is_definition:
                defined.setdefault((namespace, name), set()).add(table.part_of(path))
            else:
                forward.append((path, line, namespace, name))
    for path, line, namespace, name in forward:
        user = table.part_of(path)
        owners = defined.get((namespace, name), set())
        if owners and not any(table.may_use(user, o, is_test_source(path)) for o in owners):
            qualified = f"{namespace}::{name}" if namespace else name
            problems.append(f"{path}:{line}: forward declaration of {qualified} "
                            f"({', '.join(sorted(o + '/' for o in owners))})")


def table_text(table, libraries):
    """The table as README.md shows it."""
    rows = ["| part | its targets | may use | may link |", "|---|---|---|---|"]
    for part in table.order:
        def listed(names):
            return ", ".join(f"`{n}`" for n in names) or "-"
        uses = [u for u in table.order if u in table.uses[part]]
        rows.append(f"| `{part}/` | {listed(libraries.get(part, []))} | {listed(uses)} | "
                    f"{listed(sorted(table.libraries[part]))} |")
    return "\n".join(rows)


def check(root):
    table = Table(root)
    files = list(source_files(root, table))
    problems = []
    check_includes(root, table, files, problems)
    targets = read_targets(root, table, files)
    check_links(table, targets, problems)
    check_forward_declarations(root, table, files, problems)
    readme = os.path.join(root, "README.md")
    if os.path.exists(readme) and table_text(table, targets[3]) not in read(root, "README.md"):
        problems.append(f"README.md: does not show {TABLE} as it is; --table prints it")
    return table, targets, problems


def main(argv):
    args = [a for a in argv if a != "--table"]
    root = args[0] if args else "."
    try:
        table, targets, problems = check(root)
    except TableError as e:
        print(f"bad table: {e}")
        return 2
    if "--table" in argv:
        print(table_text(table, targets[3]))
        return 0
    for p in problems:
        print("not allowed:", p)
    print(f"{len(table.order)} parts, {TABLE}: {len(problems)} uses not allowed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
