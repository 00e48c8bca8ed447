# SPDX-License-Identifier: MIT
"""The desktop a test session runs on: Xvfb on a free display, openbox on it and a
private session bus. Nothing touches the machine's own display or bus, and stop()
ends every process it started.
"""
import os
import shutil
import socket
import subprocess
import tempfile
import time
from dataclasses import dataclass, field

from . import procs

SCREEN = "1920x1080x24"


def free_port() -> int:
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def base_env() -> dict[str, str]:
    """The little of the caller's environment a child should see."""
    keep = ("PATH", "LANG", "LC_ALL", "TZ", "TAVOLO_BACKTRACE",
            "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS")
    env = {k: os.environ[k] for k in keep if k in os.environ}
    env.setdefault("PATH", "/usr/local/bin:/usr/bin:/bin")
    env.setdefault("LANG", "C.UTF-8")
    return env


def _read_line(fd: int, timeout: float, what: str) -> str:
    """One line from a pipe, or RuntimeError after timeout (a child that never answers)."""
    import select
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise RuntimeError(f"{what} did not report in {timeout} s")
        chunk = os.read(fd, 256)
        if not chunk:
            raise RuntimeError(f"{what} exited before reporting")
        data += chunk
    return data.decode().strip()


def start_xvfb(stderr=subprocess.DEVNULL) -> tuple[subprocess.Popen, str]:
    """Xvfb on a free display, in a session of its own: the process and its display (":N"),
    once it accepts clients. The caller ends it."""
    read_end, write_end = os.pipe()
    try:
        # -displayfd: Xvfb picks a free display itself and writes its number once it accepts clients.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
                                 "-nolisten", "tcp", "-noreset"],
                                env=base_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=stderr, pass_fds=(write_end,), start_new_session=True)
        os.close(write_end)
        write_end = -1
        try:
            return xvfb, ":" + _read_line(read_end, 20, "Xvfb")
        except BaseException:
            xvfb.kill()
            xvfb.wait()
            raise
    finally:
        os.close(read_end)
        if write_end >= 0:
            os.close(write_end)


def start_bus_daemon(stderr=subprocess.DEVNULL) -> tuple[subprocess.Popen, str]:
    """A session bus daemon in a session of its own: the process and its address, once it
    accepts connections. The caller ends it (kill, wait, and close its stdout)."""
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--print-address=1", "--nofork"], env=base_env(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr,
                              start_new_session=True)
    try:
        return daemon, _read_line(daemon.stdout.fileno(), 20, "dbus-daemon")
    except BaseException:
        daemon.kill()
        daemon.wait()
        daemon.stdout.close()
        raise


@dataclass
class Desktop:
    """Display, window manager and session bus of one test session."""
    display: str = ""
    bus_address: str = ""
    workdir: str = ""
    _children: list = field(default_factory=list)

    def env(self) -> dict[str, str]:
        # Xvfb has no GPU and no DRI3: Mesa draws in software there whatever it is told, and from
        # Mesa 25 (Debian testing) it first tries DRI3 and writes two "libEGL warning" lines on
        # every start, which the tests that expect a silent program would take for the program's.
        # Asking for the software path at once draws the same and keeps those lines out.
        return {"DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
                "LIBGL_ALWAYS_SOFTWARE": "1"}

    def start(self) -> "Desktop":
        self.workdir = tempfile.mkdtemp(prefix="tavolo-e2e-desktop-")
        try:
            self._start_xvfb()
            self._start_bus()
            self._start_openbox()
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self) -> None:
        for child in reversed(self._children):
            procs.end_tree(child.pid)
            try:
                child.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        self._children.clear()
        if self.workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)

    def _log(self, name: str):
        return open(os.path.join(self.workdir, name + ".log"), "wb")

    def _spawn(self, argv, env, **kwargs) -> subprocess.Popen:
        with self._log(os.path.basename(argv[0])) as log:
            child = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stderr=log,
                                     start_new_session=True, **kwargs)
        self._children.append(child)
        return child

    def _start_xvfb(self) -> None:
        with self._log("Xvfb") as log:
            xvfb, self.display = start_xvfb(stderr=log)
        self._children.append(xvfb)

    def _start_bus(self) -> None:
        with self._log("dbus-daemon") as log:
            bus, self.bus_address = start_bus_daemon(stderr=log)
        bus.stdout.close()
        self._children.append(bus)

    def _start_openbox(self) -> None:
        env = {**base_env(), **self.env(), "HOME": self.workdir,
               "XDG_CONFIG_HOME": os.path.join(self.workdir, "config"),
               "XDG_CACHE_HOME": os.path.join(self.workdir, "cache")}
        self._spawn(["openbox", "--sm-disable"], env, stdout=subprocess.DEVNULL)
        # The window manager is up once it names itself on the root window.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            check = subprocess.run(["wmctrl", "-m"], env=env, capture_output=True, text=True)
            if check.returncode == 0 and "Openbox" in check.stdout:
                return
            time.sleep(0.05)
        raise RuntimeError("openbox did not start in 20 s")
