# SPDX-License-Identifier: MIT
"""Process trees: find every descendant of a pid through /proc and end them all.

WebKit's helper processes (WebKitWebProcess, WebKitNetworkProcess) are children
of the application, so ending "the app" means ending its whole tree; killing only
the pid we started would leave them running on the machine.
"""
import os
import signal
import time
from pathlib import Path


def _parent_of(pid: int) -> int | None:
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    # The command name may hold spaces and parentheses; fields resume after the last ')'.
    fields = stat[stat.rfind(")") + 2:].split()
    return int(fields[1])


def children_map() -> dict[int, list[int]]:
    tree: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            parent = _parent_of(int(entry))
            if parent is not None:
                tree.setdefault(parent, []).append(int(entry))
    return tree


def descendants(pid: int) -> list[int]:
    """All live descendants of pid (not pid itself), parents before children."""
    tree = children_map()
    found, queue = [], list(tree.get(pid, []))
    while queue:
        child = queue.pop(0)
        found.append(child)
        queue.extend(tree.get(child, []))
    return found


def alive(pid: int) -> bool:
    try:
        state = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    return state[state.rfind(")") + 2] != "Z"


def command_name(pid: int) -> str:
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return ""


def pss_kib(pid: int) -> int:
    """Proportional set size of one process in KiB (0 when it is gone or unreadable)."""
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree_pss_kib(pid: int) -> int:
    return sum(pss_kib(p) for p in [pid, *descendants(pid)])


def end_tree(pid: int, grace: float = 3.0) -> None:
    """SIGTERM pid, its process group and every descendant; SIGKILL what is left after grace."""
    victims = [pid, *descendants(pid)]
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(pid, sig)  # we start every child in its own session, so pgid == pid
        except (ProcessLookupError, PermissionError):
            pass
        for victim in victims:
            try:
                os.kill(victim, sig)
            except (ProcessLookupError, PermissionError):
                pass
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline and any(alive(v) for v in victims):
            time.sleep(0.05)
        if not any(alive(v) for v in victims):
            return
