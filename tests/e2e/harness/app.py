# SPDX-License-Identifier: MIT
"""Starting the program under test and collecting what it did.

Output goes to files (not pipes) so a chatty program can never block on a full
pipe; read it with .stdout() / .stderr() at any time.
"""
import os
import re
import subprocess
import tempfile
import time
from pathlib import Path

from . import procs


# "** (WebKitWebProcess:1234): WARNING **: ..." or "(tavolo:1234): Gtk-WARNING **: ...".
_LOG_RECORD = re.compile(r"^(?:\*\* )?\((?P<name>[^():\n]+):(?P<pid>\d+)\): ")


class AppProcess:
    def __init__(self, argv: list[str], env: dict[str, str], cwd: str | None = None,
                 logdir: str | None = None):
        self.argv = [str(a) for a in argv]
        self.env = dict(env)
        self._logdir = Path(logdir or tempfile.mkdtemp(prefix="tavolo-e2e-app-"))
        self._logdir.mkdir(parents=True, exist_ok=True)
        stem = f"{Path(self.argv[0]).name}-{time.monotonic_ns()}"
        self.stdout_path = self._logdir / f"{stem}.out"
        self.stderr_path = self._logdir / f"{stem}.err"
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.started = time.monotonic()
            self.popen = subprocess.Popen(self.argv, env=self.env, cwd=cwd, stdin=subprocess.DEVNULL,
                                          stdout=out, stderr=err, start_new_session=True)
        self.pid = self.popen.pid

    def stdout(self) -> str:
        return self.stdout_path.read_text(errors="replace")

    def stderr(self) -> str:
        return self.stderr_path.read_text(errors="replace")

    def own_stderr(self) -> str:
        """Standard error without the GLib log records that name another process (the engine's
        helper processes write to the same stream; the web process may warn about the
        accessibility bus) and without blank lines, which carry nothing (GLib puts them around
        records). Every other line is kept, whoever wrote it."""
        kept = [line for line in self.stderr().splitlines(keepends=True)
                if line.strip() and not ((record := _LOG_RECORD.match(line)) and int(record["pid"]) != self.pid)]
        return "".join(kept)

    def poll(self) -> int | None:
        return self.popen.poll()

    @property
    def returncode(self) -> int | None:
        return self.popen.poll()

    def wait(self, timeout: float = 15.0) -> int:
        """The exit status; raises TimeoutError (with the output so far) if still running."""
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"{self.argv[0]} still running after {timeout} s\n"
                               f"stderr:\n{self.stderr()[-2000:]}") from None

    def descendants(self) -> list[int]:
        return procs.descendants(self.pid)

    def tree_pss_kib(self) -> int:
        return procs.tree_pss_kib(self.pid)

    def terminate(self, timeout: float = 5.0) -> int | None:
        """SIGTERM only the program (as a session would), then wait for it."""
        if self.popen.poll() is None:
            self.popen.terminate()
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self) -> None:
        """End the program and every process it started, whatever state they are in."""
        procs.end_tree(self.pid)
        try:
            self.popen.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass

    def describe(self) -> str:
        return (f"$ {' '.join(self.argv)}\nexit: {self.popen.poll()}\n"
                f"--- stdout ---\n{self.stdout()[-3000:]}\n--- stderr ---\n{self.stderr()[-3000:]}")


class Launcher:
    """Starts programs for one test and ends every leftover when the test is over."""

    def __init__(self, logdir: str):
        self.logdir = logdir
        self.started: list[AppProcess] = []

    def __call__(self, env: dict[str, str], binary: str | os.PathLike | None = None,
                 args: list[str] = (), cwd: str | None = None) -> AppProcess:
        from .paths import tavolo_bin
        program = Path(binary) if binary is not None else tavolo_bin()
        if not program.exists():
            raise FileNotFoundError(f"{program} does not exist: build it first "
                                    "(cmake -S . -B build && cmake --build build)")
        process = AppProcess([str(program), *args], env, cwd=cwd, logdir=self.logdir)
        self.started.append(process)
        return process

    def cleanup(self) -> None:
        for process in self.started:
            process.kill()
        self.started.clear()
