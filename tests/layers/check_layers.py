#!/usr/bin/env python3
"""Checks that the program's folders only point down.

The layers, bottom first (each may use the ones before it, never one after):

    runtime < skin < state < ui < download < manifest < install < app

Every product source (#include "folder/...") and every folder's CMakeLists
(LIBS of installer_library/installer_test, target_link_libraries) is read; a
use of a higher folder is printed with its file and line, and the exit code
is 1. Tests inside a folder may also use the shared helpers of tests/.
tools/, tests/, bench/ and fuzz/ sit beside the layers and may use anything.

    check_layers.py SOURCE_ROOT
"""
import os
import re
import sys

LAYERS = ["runtime", "skin", "state", "ui", "download", "manifest", "install", "app"]
RANK = {name: i for i, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/')
LIBRARY = re.compile(r"\b(?:installer_library|add_library|add_executable)\(\s*([\w-]+)")
LINKS = re.compile(r"\b(?:LIBS|target_link_libraries\(\s*[\w-]+\s+(?:PUBLIC|PRIVATE|INTERFACE)?)\s+([^)\n]*)")


def layer_files(root, layer):
    for folder, _, names in os.walk(os.path.join(root, layer)):
        for name in sorted(names):
            yield os.path.join(folder, name)


def allowed(own, used, is_test):
    if used in RANK:
        return RANK[used] <= RANK[own]
    return is_test and used == "tests"


def check_includes(root, problems):
    for layer in LAYERS:
        for path in layer_files(root, layer):
            if not path.endswith((".h", ".cpp")):
                continue
            is_test = path.endswith("_test.cpp")
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m and (m.group(1) in RANK or m.group(1) == "tests"):
                        if not allowed(layer, m.group(1), is_test):
                            problems.append(f"{os.path.relpath(path, root)}:{number}: {line.strip()}")


def cmake_files(root, layer):
    return [p for p in layer_files(root, layer) if os.path.basename(p) == "CMakeLists.txt"]


def target_folders(root):
    """Which layer defines each library or program."""
    owner = {}
    for layer in LAYERS:
        for path in cmake_files(root, layer):
            with open(path, encoding="utf-8") as f:
                for name in LIBRARY.findall(f.read()):
                    owner[name] = layer
    for folder in ("tests", "tools", "bench", "fuzz"):
        for path in cmake_files(root, folder):
            with open(path, encoding="utf-8") as f:
                for name in LIBRARY.findall(f.read()):
                    owner.setdefault(name, folder)
    return owner


def check_links(root, problems):
    owner = target_folders(root)
    for layer in LAYERS:
        for path in cmake_files(root, layer):
            with open(path, encoding="utf-8") as f:
                lines = f.read().split("\n")
            for number, line in enumerate(lines, 1):
                code = line.split("#", 1)[0]
                for names in LINKS.findall(code):
                    for name in names.split():
                        used = owner.get(name)
                        if used is None or used == layer:
                            continue
                        # Only test programs link the shared test helpers.
                        if not allowed(layer, used, is_test=True):
                            problems.append(f"{os.path.relpath(path, root)}:{number}: {line.strip()} ({name} is in {used}/)")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    problems = []
    check_includes(root, problems)
    check_links(root, problems)
    for p in problems:
        print("upward use:", p)
    print(f"layers: {' < '.join(LAYERS)}: {len(problems)} upward uses")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
