# SPDX-License-Identifier: MIT
"""A Wayland session for the tests: Debian's weston with its headless backend (pixman
renderer, so the output can be captured) and its debug protocol, through which the
tests read what the compositor itself knows of each surface (role, client pid, title,
app_id, position) and take screenshots. Nothing here touches an X display.

    session = Weston().start()
    env = {**app_env, **session.env()}; env.pop("DISPLAY")
    session.toplevels(pid) -> [Toplevel(pid, title, app_id, x, y, width, height)]
    session.screenshot(path)
    session.stop()
"""
import os
import re
import shutil
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path

from . import procs
from .polling import wait_for
from .services import base_env

WIDTH, HEIGHT = 1920, 1080

# The debug protocol is what lets weston-debug and weston-screenshooter in; the
# config keeps the machine's own weston.ini out, the session from ever blanking or
# locking, and screenshots free of fades.
CONFIG = """\
[core]
idle-time=0

[shell]
locking=false
startup-animation=none
close-animation=none
"""

# One view of the scene graph, as weston up to 14 writes it (Debian 12 and 13)
#   View 0 (role xdg_toplevel, PID 812, surface ID 13, top-level window 'Tavolo' of tavolo, 0x55...):
#       position: (343, 318) -> (543, 518)
# and as weston 16 does (Debian testing): a path of ids, the label quoted, no surface id or address
#   View 7-3-1 (role xdg_toplevel, PID 812, 'top-level window 'Tavolo' of tavolo'):
_VIEW = re.compile(r"^\s*View [\d-]+ \(role (?P<role>[^,]*), PID (?P<pid>-?\d+), "
                   r"(?:surface ID \d+, (?P<label>.*), 0x[0-9a-f]+|'(?P<quoted_label>.*)')\):$")
_TOPLEVEL = re.compile(r"^top-level window '(?P<title>.*)'(?: of (?P<app_id>.*))?$")
_POSITION = re.compile(r"^\s*position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)$")


@dataclass(frozen=True)
class Toplevel:
    pid: int
    title: str
    app_id: str | None
    x: int
    y: int
    width: int
    height: int


def parse_toplevels(scene_graph: str) -> list[Toplevel]:
    """The xdg_toplevel views of a weston scene-graph dump, in stacking order (top first)."""
    found: list[Toplevel] = []
    pending = None
    for line in scene_graph.splitlines():
        view = _VIEW.match(line)
        if view:
            text = view["label"] if view["label"] is not None else view["quoted_label"]
            label = _TOPLEVEL.match(text) if view["role"] == "xdg_toplevel" else None
            pending = (int(view["pid"]), label["title"], label["app_id"]) if label else None
            continue
        position = _POSITION.match(line)
        if position and pending:
            x1, y1, x2, y2 = (int(v) for v in position.groups())
            found.append(Toplevel(*pending, x1, y1, x2 - x1, y2 - y1))
            pending = None
    return found


@dataclass
class Weston:
    """One headless weston with its own runtime folder; stop() ends it and removes the folder."""
    socket: str = ""
    workdir: str = ""
    _process: subprocess.Popen | None = None
    _log: Path | None = None

    def env(self) -> dict[str, str]:
        """What a client needs to reach this compositor (and only it): an absolute socket path,
        so the client's own XDG_RUNTIME_DIR stays its own, and the toolkit held to Wayland."""
        return {"WAYLAND_DISPLAY": self.socket, "GDK_BACKEND": "wayland"}

    def start(self) -> "Weston":
        self.workdir = tempfile.mkdtemp(prefix="tavolo-e2e-weston-")
        os.chmod(self.workdir, 0o700)
        try:
            config = Path(self.workdir, "weston.ini")
            config.write_text(CONFIG)
            self._log = Path(self.workdir, "weston.log")
            self.socket = os.path.join(self.workdir, "wayland-tavolo")
            env = {**base_env(), "XDG_RUNTIME_DIR": self.workdir, "HOME": self.workdir}
            self._process = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", "--use-pixman", f"--width={WIDTH}",
                 f"--height={HEIGHT}", "--socket=wayland-tavolo", "--debug", f"--config={config}",
                 f"--log={self._log}"],
                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)
            # Up once the desktop shell has put its panel into the scene graph: from then
            # on the shell places new windows.
            wait_for(self._ready, 20, 0.05, "weston with its desktop shell")
        except BaseException:
            self.stop()
            raise
        return self

    def _ready(self) -> bool:
        if self._process.poll() is not None:
            raise RuntimeError(f"weston exited with {self._process.returncode}:\n{self.log()[-2000:]}")
        return os.path.exists(self.socket) and "panel for output" in self._debug_stream("scene-graph", check=False)

    def stop(self) -> None:
        if self._process is not None:
            procs.end_tree(self._process.pid)
            try:
                self._process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
            self._process = None
        if self.workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)

    def log(self) -> str:
        try:
            return self._log.read_text(errors="replace") if self._log else ""
        except OSError:
            return ""

    def _client_env(self) -> dict[str, str]:
        return {**base_env(), "XDG_RUNTIME_DIR": self.workdir, "WAYLAND_DISPLAY": self.socket}

    def _debug_stream(self, name: str, check: bool = True) -> str:
        result = subprocess.run(["weston-debug", name], env=self._client_env(),
                                capture_output=True, text=True, timeout=10)
        if check and result.returncode != 0:
            raise RuntimeError(f"weston-debug {name} failed ({result.returncode}): {result.stderr.strip()}")
        return result.stdout

    # ---- what the compositor sees ---------------------------------------------------
    def scene_graph(self) -> str:
        return self._debug_stream("scene-graph")

    def toplevels(self, pid: int | None = None) -> list[Toplevel]:
        """Mapped xdg_toplevel surfaces (of one client pid, if given), top of the stack first."""
        return [t for t in parse_toplevels(self.scene_graph()) if pid is None or t.pid == pid]

    def find_toplevel(self, pid: int, timeout: float = 20.0) -> Toplevel:
        """The first mapped top-level surface of pid, waiting up to timeout seconds."""
        try:
            return wait_for(lambda: next(iter(self.toplevels(pid)), None), timeout, 0.1,
                            f"a top-level surface of pid {pid}")
        except TimeoutError:
            raise TimeoutError(f"no top-level surface of pid {pid} within {timeout} s") from None

    def screenshot(self, path) -> Path:
        """The whole output as a PNG at path (weston-screenshooter names its own file in its cwd)."""
        path = Path(path)
        with tempfile.TemporaryDirectory(dir=self.workdir) as shots:
            subprocess.run(["weston-screenshooter"], env=self._client_env(), cwd=shots,
                           capture_output=True, timeout=20, check=True)
            taken = sorted(Path(shots).glob("*.png"))
            if not taken:
                raise RuntimeError("weston-screenshooter wrote no file")
            shutil.move(taken[-1], path)
        return path
