#!/usr/bin/env python3
"""Fails when a source file under src/ includes a folder above its own.

The folders form one-way layers; a folder may include its own headers and
those of the folders below it, never one beside or above it:

    platform <- assets <- context <- core <- windows
             <- clipboard, shortcut, updater <- app <- main.cpp

and nothing outside platform/ includes a backend (platform/linux, gtk,
headless) but main.cpp, which picks the GTK one (its top, not its bridge).
Nor does anything outside platform/ and main.cpp include a header of the
system beneath (POSIX, Linux, GLib and the desktop's libraries): only the
platform knows where it runs.

Inside platform/ the rooms run one way too:

    platform/*.hpp (the interfaces) <- linux <- headless
                                             <- gtk/bridge <- gtk

The GTK bridge sees the interfaces, linux/ and itself; of gtk/ above it only
the backend's common ground (GTK_SHARED), since some of its files define the
window's and the platform's bridge members. The windows, tray, menus and
dialogs in gtk/ may include the bridge, never the other way round.
"""
import pathlib
import re
import sys

RANK = {
    "platform": 0,
    "assets": 1,
    "context": 2,
    "core": 3,
    "windows": 4,
    "clipboard": 5,
    "shortcut": 5,
    "updater": 5,
    "app": 6,
}
MAIN_RANK = 7
# Only the platform knows which system it runs on: its backends are included
# from inside platform/ and, for the GTK one, by main.cpp that picks it.
BACKENDS = ("platform/linux/", "platform/gtk/", "platform/headless/")
# Which rooms of platform/ each room may include.
PLATFORM_ROOMS = {
    "platform": {"platform"},
    "linux": {"platform", "linux"},
    "headless": {"platform", "linux", "headless"},
    "gtk/bridge": {"platform", "linux", "gtk/bridge"},
    "gtk": {"platform", "linux", "gtk/bridge", "gtk"},
}
# The gtk/ headers the bridge may include: the main thread's queue and the
# platform class, the GObject holder, the background thread, and the window
# whose script bridge and endpoints are defined in bridge/.
GTK_SHARED = {
    "platform/gtk/gtk_internal.hpp",
    "platform/gtk/gref.hpp",
    "platform/gtk/off_main.hpp",
    "platform/gtk/web_window.hpp",
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)
# Headers of the system beneath: POSIX and Linux, and the libraries of the
# desktop the backends are built on.
SYSTEM_HEADER = re.compile(
    r"^(unistd|fcntl|pthread|poll|pwd|grp|dlfcn|signal|spawn|termios|dirent|syslog|sched|semaphore|netdb|ifaddrs)\.h$"
    r"|^(sys|linux|arpa|netinet|net|asm|bits)/"
    r"|^(glib|gio|gtk|gdk|webkit2?|libsoup|X11|xcb|libsecret|curl)[-/.0-9]"
)


def platform_room(path: str) -> str:
    """The room of platform/ a path under src/ belongs to (tests count as their room)."""
    parts = path.split("/")
    if len(parts) > 3 and parts[1] == "gtk" and parts[2] == "bridge":
        return "gtk/bridge"
    if len(parts) > 2 and parts[1] in PLATFORM_ROOMS:
        return parts[1]
    return "platform"


def room_name(room: str) -> str:
    return "platform/" if room == "platform" else f"platform/{room}/"


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    src = root / "src"
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".cpp", ".hpp", ".in"} or not path.is_file():
            continue
        relative = path.relative_to(src)
        folder = relative.parts[0] if len(relative.parts) > 1 else None
        own_rank = RANK.get(folder, MAIN_RANK) if folder else MAIN_RANK
        text = path.read_text(encoding="utf-8", errors="replace")
        if folder not in (None, "platform"):
            for match in SYSTEM_INCLUDE.finditer(text):
                if SYSTEM_HEADER.search(match.group(1)):
                    line = text.count("\n", 0, match.start()) + 1
                    faults.append(
                        f"src/{relative}:{line}: includes <{match.group(1)}>: only platform/ knows the system beneath"
                    )
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            top = target.split("/", 1)[0]
            if "/" not in target or top not in RANK:
                continue  # a header beside the file, or a generated or outside one
            line = text.count("\n", 0, match.start()) + 1
            if target.startswith(BACKENDS) and folder != "platform":
                if not (folder is None and target.startswith("platform/gtk/")
                        and not target.startswith("platform/gtk/bridge/")):
                    faults.append(f"src/{relative}:{line}: includes {target}: a platform backend outside platform/")
                continue
            if folder == "platform" and top == "platform":
                room = platform_room(relative.as_posix())
                target_room = platform_room(target)
                if target_room not in PLATFORM_ROOMS[room] and not (room == "gtk/bridge" and target in GTK_SHARED):
                    faults.append(
                        f"src/{relative}:{line}: includes {target}: {room_name(target_room)} is not below {room_name(room)}"
                    )
                continue
            if top == folder:
                continue
            if RANK[top] >= own_rank:
                faults.append(f"src/{relative}:{line}: includes {target}: {top}/ is not below {folder or 'main.cpp'}/")
    for fault in faults:
        print(fault)
    if faults:
        print(f"layer check: {len(faults)} include(s) against the layers")
        return 1
    print("layer check: every include runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
