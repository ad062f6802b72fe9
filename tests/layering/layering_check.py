#!/usr/bin/env python3
"""Pins the room graph: which folder's code may include which folder's headers.

Every `#include "room/..."` of a file in a room must name the room itself or one the table
allows; an include of a room above (core including ui/, say) fails with the file and line.
The Qt-free rooms may not include a Qt header. A new folder of code fails until it has its
row here, so the graph changes only on purpose.

    layering_check.py SOURCE_DIR
"""
import pathlib
import re
import sys

# Each room and the rooms it may include, lowest first. sources/qt is the Qt side of sources.
ALLOWED = {
    "core": set(),
    "config": {"core"},
    "sources": {"core", "config"},
    "export": {"core"},
    "navigation": {"core"},
    "chart": {"core"},
    "trends": {"core", "export"},
    "limits": {"core", "export"},
    "forwarding": {"core", "config", "sources", "export"},
    "archive": {"core", "sources", "export"},
    "cli": {"core", "config", "sources", "export", "forwarding", "limits", "trends", "archive"},
    "ui": {"core", "config", "sources", "export", "navigation", "chart", "trends", "limits",
           "forwarding", "archive"},
    "app": {"config", "ui"},
}
QT_ROOMS = {"ui", "app"}
QT_SUBFOLDERS = {("sources", "qt")}  # Qt code inside a Qt-free room, kept apart
NOT_ROOMS = {"tests", "bench", "fuzz", "data", "cmake", "scripts"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
CODE = {".h", ".hpp", ".cpp", ".cc"}


def is_qt_header(name: str) -> bool:
    return name.startswith("Q") or name.startswith("qcustomplot") or name.startswith("Qt")


def check(root: pathlib.Path) -> list[str]:
    faults = []
    for folder in sorted(p for p in root.iterdir() if p.is_dir()):
        name = folder.name
        if name.startswith(".") or name.startswith("build") or name in NOT_ROOMS:
            continue
        files = [f for f in folder.rglob("*") if f.suffix in CODE]
        if not files:
            continue
        if name not in ALLOWED:
            faults.append(f"{name}/ holds code but is no room of the table in {__file__}: "
                          "add its row (the rooms it may include)")
            continue
        for f in sorted(files):
            rel = f.relative_to(root)
            qt_allowed = name in QT_ROOMS or tuple(rel.parts[:2]) in QT_SUBFOLDERS
            for number, line in enumerate(f.read_text(errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, target = m.groups()
                if kind == "<":
                    if not qt_allowed and is_qt_header(target):
                        faults.append(f"{rel}:{number}: a Qt header <{target}> in the Qt-free "
                                      f"room {name}/")
                    continue
                room = target.split("/")[0] if "/" in target else None
                if room is None or room == name or room not in ALLOWED:
                    continue
                if room not in ALLOWED[name]:
                    faults.append(f"{rel}:{number}: {name}/ may not include {target} "
                                  f"({name}/ may include: "
                                  f"{', '.join(sorted(ALLOWED[name])) or 'nothing'})")
    return faults


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    faults = check(pathlib.Path(sys.argv[1]))
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        return 1
    print("room graph as pinned")
    return 0


if __name__ == "__main__":
    sys.exit(main())
