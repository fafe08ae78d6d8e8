#!/usr/bin/env python3
"""Fails when a source file includes a header of a folder above its own.

The folders build on each other: base; engine and xls on base; the domain folders in the
order storage, app, register, collections, documents, reports, yearend, each on the
ones before it; the windows (<folder>/ui) on every domain folder and on the windows of
app and of the folders before their own. Prints every offending include.
Usage: check_includes.py SRC_DIR
"""
import pathlib
import re
import sys

DOMAIN = ["storage", "app", "register", "collections", "documents", "reports", "yearend"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def allowed(source_folder: str, source_is_ui: bool, target: str) -> bool:
    parts = target.split("/")
    if len(parts) < 2:
        return True  # a header beside the file
    folder, is_ui = parts[0], len(parts) > 2 and parts[1] == "ui"
    if folder == source_folder and is_ui == source_is_ui:
        return True
    if folder == "base":
        return True
    if folder in ("engine", "xls"):
        return source_folder not in ("base",) and not (source_folder in ("engine", "xls") and folder != source_folder)
    if folder not in DOMAIN:
        return False  # the programs (cli, main) are included by nobody
    if source_folder in ("base", "engine", "xls"):
        return False
    if source_folder not in DOMAIN:
        return True  # the programs may use everything
    rank, own = DOMAIN.index(folder), DOMAIN.index(source_folder)
    if is_ui:
        return source_is_ui and (folder == "app" or rank <= own)
    return rank <= own if not source_is_ui else True


def main() -> int:
    src = pathlib.Path(sys.argv[1])
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        rel = path.relative_to(src).parts
        if len(rel) < 2:
            continue  # main.cpp
        source_folder, source_is_ui = rel[0], len(rel) > 2 and rel[1] == "ui"
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if not allowed(source_folder, source_is_ui, target):
                faults.append(f"{path.relative_to(src)}: includes {target}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
