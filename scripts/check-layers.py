#!/usr/bin/env python3
"""Fails when a folder includes a header of a layer above it, or when a layer below the player's
windows reads the process's settings record.

foundation < platform < engine; foundation < client; engine and client do not see each other; the
tool windows (windows, CWndCommentList, CWndDownload) stand on all of them and may include each
other; app stands on everything, and nothing but app and the tests includes app. The updater
(CWndMain) is a program of its own on the foundation only. Tests may include anything.

Only the application and the tool windows know the settings record: no layer below them names
AppSettings or calls GetAppSettings(); they take the values they need as arguments or as copies the
application makes for them.
"""
import os
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TOOL_WINDOWS = {"windows", "CWndCommentList", "CWndDownload"}
# What each folder may include besides itself.
ALLOWED = {
    "foundation": set(),
    "platform": {"foundation"},
    "engine": {"foundation", "platform"},
    "client": {"foundation"},
    "CWndMain": {"foundation"},
}
for folder in TOOL_WINDOWS:
    ALLOWED[folder] = {"foundation", "platform", "engine", "client"} | TOOL_WINDOWS
ALLOWED["app"] = {"foundation", "platform", "engine", "client"} | TOOL_WINDOWS
KNOWN = set(ALLOWED) | {"tests"}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"]+)"|<([^>]+)>)', re.MULTILINE)
BELOW_SETTINGS_READERS = ("foundation", "platform", "engine", "client", "CWndMain")
SETTINGS_RECORD = re.compile(r"\b(?:Get)?AppSettings\b")


def settings_record_faults():
    """Every mention of AppSettings or GetAppSettings in a source file of a layer below the player's windows."""
    faults = []
    for folder in BELOW_SETTINGS_READERS:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix not in {".h", ".c", ".cpp", ".rc"}:
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for match in SETTINGS_RECORD.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{path.relative_to(ROOT)}:{line}: {folder}/ names {match.group(0)}")
    return faults


def included_folder(path, quoted, spelled):
    """The project folder whose file the include names, or None for a header outside the project.

    A quoted name is looked for beside the including file first and then from the root, as the compiler
    does ("../app/X.h" is app/); an angle-bracket name only from the root, the project's include path
    (<app/X.h> is app/, <windows.h> is no folder of ours)."""
    candidates = [path.parent / spelled] if quoted else []
    candidates.append(ROOT / spelled)
    resolved = None
    for candidate in candidates:
        candidate = pathlib.Path(os.path.normpath(candidate))
        if candidate.exists():
            resolved = candidate
            break
    if resolved is None:
        # A file that is not there is read as written: a relative name against the including file.
        base = path.parent if quoted and spelled.startswith(".") else ROOT
        resolved = pathlib.Path(os.path.normpath(base / spelled))
    try:
        parts = resolved.relative_to(ROOT).parts
    except ValueError:
        return None
    return parts[0] if len(parts) > 1 else None


def main():
    faults = []
    for folder, allowed in sorted(ALLOWED.items()):
        base = ROOT / folder
        if not base.is_dir():
            faults.append(f"{folder}/: the folder is missing")
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in {".h", ".c", ".cpp", ".rc"}:
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                quoted = match.group(1) is not None
                target = included_folder(path, quoted, match.group(1) if quoted else match.group(2))
                # The updater's own sub-folders (CWndMain/unzip) belong to it.
                if target is None or target == folder or target not in KNOWN:
                    continue
                if target not in allowed:
                    line = text.count("\n", 0, match.start(1 if quoted else 2)) + 1
                    faults.append(f"{path.relative_to(ROOT)}:{line}: {folder}/ includes {target}/")
    faults += settings_record_faults()
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-layers: {len(faults)} include(s) point up a layer or name the settings record below the windows",
              file=sys.stderr)
        return 1
    print("check-layers: every include points down or sideways as allowed; no layer below the windows names "
          "the settings record")
    return 0


if __name__ == "__main__":
    sys.exit(main())
