#!/usr/bin/env python3
"""Fails when a source file includes a header it may not use.

The folders build on each other: base; engine and xls on base; the domain folders in the
order storage, app, register, collections, documents, reports, yearend, each on the
ones before it; the windows (<folder>/ui) on every domain folder and on the windows of
app and of the folders before their own. Beside that:
- outside src/engine, the engine is reached through its public headers (src/engine/*.h
  and the server backend's): its storage, dBase-file and SQL internals are its own, and
  so is the server translator's face for a parsed statement; a public header includes
  none of them, so what it exposes holds none either;
- Qt is for the windows, the programs and the printed documents (<folder>/print, painter
  only): base, engine, xls and the headless domain code include no Qt header.
Both include forms ("..." and <...>) are checked. Prints every offending include.
The tests and benchmarks (each further folder given) reach the engine through its public
headers too, but for their engine folder, which tests the engine's insides.
Usage: check_includes.py SRC_DIR [TESTS_DIR ...]
"""
import pathlib
import re
import sys

DOMAIN = ["storage", "app", "register", "collections", "documents", "reports", "yearend"]
LOWER = ["base", "engine", "xls"]
# The translator's face for a parsed statement takes the SQL syntax tree: the engine's own.
ENGINE_INTERNALS = ("engine/storage/", "engine/dbf/", "engine/sql/", "engine/server/statement_translation.h")
INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)', re.M)
# Qt's headers: <QString>, <QtCore/QString>, <QtWidgets>, <qglobal.h>.
QT_HEADER = re.compile(r"^(Q[A-Za-z0-9_]+|Qt[A-Za-z0-9]*/.*|q[a-z0-9_]+\.h)$")


def allowed_layer(source_folder: str, source_is_ui: bool, target: str) -> bool:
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
    if source_folder in LOWER:
        return False
    if source_folder not in DOMAIN:
        return True  # the programs may use everything
    rank, own = DOMAIN.index(folder), DOMAIN.index(source_folder)
    if is_ui:
        return source_is_ui and (folder == "app" or rank <= own)
    return rank <= own if not source_is_ui else True


def is_public_engine_header(rel: tuple) -> bool:
    """Whether rel (path parts under src) is a header the other layers may include."""
    path = "/".join(rel)
    return rel[0] == "engine" and path.endswith(".h") and not path.startswith(ENGINE_INTERNALS)


def fault(rel: tuple, target: str, angle: bool) -> str | None:
    """Why rel (the including file's path parts under src) may not include target, or None."""
    source_folder = rel[0]
    source_is_ui = len(rel) > 2 and rel[1] == "ui"
    source_prints = len(rel) > 2 and rel[1] == "print"
    if QT_HEADER.match(target):
        if (source_folder in LOWER or source_folder in DOMAIN) and not source_is_ui and not source_prints:
            return "a Qt header in headless code"
        return None
    if angle and target.split("/")[0] not in LOWER + DOMAIN + ["cli"]:
        return None  # a system or library header
    if source_folder != "engine" and target.startswith(ENGINE_INTERNALS):
        return "an engine internal (use the engine's public headers)"
    if is_public_engine_header(rel) and target.startswith(ENGINE_INTERNALS):
        return "an engine internal in a public header (declare it, or keep it in the .cpp)"
    if not allowed_layer(source_folder, source_is_ui, target):
        return "a header of a layer above"
    return None


def includes(path: pathlib.Path) -> list[tuple[str, bool]]:
    """The file's included headers, each with whether it is in the <...> form."""
    found = INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace"))
    return [(quoted or angled, bool(angled)) for quoted, angled in found]


def sources(root: pathlib.Path) -> list[pathlib.Path]:
    return [p for p in sorted(root.rglob("*")) if p.suffix in (".h", ".cpp")]


def check(src: pathlib.Path) -> list[str]:
    faults = []
    for path in sources(src):
        rel = path.relative_to(src).parts  # a file directly under src is a program (main.cpp)
        for target, angle in includes(path):
            why = fault(rel, target, angle)
            if why:
                faults.append(f"{path.relative_to(src)}: includes {target}: {why}")
    return faults


def check_engine_users(root: pathlib.Path) -> list[str]:
    """Faults of a folder of tests or benchmarks: engine internals outside its engine folder."""
    faults = []
    for path in sources(root):
        rel = path.relative_to(root).parts
        if len(rel) > 1 and rel[0] == "engine":
            continue
        for target, _ in includes(path):
            if target.startswith(ENGINE_INTERNALS):
                faults.append(f"{root.name}/{path.relative_to(root)}: includes {target}:"
                              " an engine internal (use the engine's public headers)")
    return faults


def main() -> int:
    faults = check(pathlib.Path(sys.argv[1]))
    for folder in sys.argv[2:]:
        faults += check_engine_users(pathlib.Path(folder))
    for line in faults:
        print(line)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
