# SPDX-License-Identifier: MIT
# A download folder on a file system without room for the file: where the response declares
# the file's length and the folder's file system cannot take it (too small, or full), the file
# is written in the working directory instead; where that cannot take it either, nothing is
# written anywhere. A download that fills the file system as it runs (no length declared)
# fails and leaves nothing behind. The small file systems are tmpfs mounts of the test's own.
import os
import socket
import subprocess
import threading
import time
from pathlib import Path

import pytest

SETTLE = 2.0  # seconds given to something that must NOT happen
STAGING = ".tavolo-download-"
PATTERN = b"tavolo-download\n"  # what the fixture server's /download/<name>?size=N sends


def _payload(size: int) -> bytes:
    return (PATTERN * (size // len(PATTERN) + 1))[:size]


def _free(folder: Path) -> int:
    info = os.statvfs(folder)
    return info.f_bavail * info.f_frsize


@pytest.fixture
def small_file_system(tmp_path):
    """mount(folder, size) mounts a tmpfs of `size` bytes on folder (made if missing), for this
    test only. Skips the test where this machine does not let the test mount one."""
    mounted: list[Path] = []

    def mount(folder: Path, size: int) -> Path:
        folder.mkdir(parents=True, exist_ok=True)
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs", str(folder)],
                                capture_output=True, text=True)
        if result.returncode != 0:
            pytest.skip(f"cannot mount a small file system here (mount needs root or CAP_SYS_ADMIN): "
                        f"{result.stderr.strip() or result.returncode}")
        mounted.append(folder)
        return folder

    yield mount
    for folder in reversed(mounted):  # after `launch` has ended every program it started
        if subprocess.run(["umount", str(folder)], capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", str(folder)], check=True)


def _sizes(folder: Path) -> dict[str, int]:
    while True:
        try:
            return {entry.name: (-1 if entry.is_dir() else entry.stat().st_size) for entry in folder.iterdir()}
        except FileNotFoundError:  # a staging folder went away while we looked
            continue


def _wait_sizes(folder: Path, expected: dict[str, int], wait_for, timeout: float = 60):
    try:
        wait_for(lambda: _sizes(folder) == expected, timeout=timeout, what=f"{expected} in {folder}")
    except TimeoutError:
        assert _sizes(folder) == expected  # shows what differs


MiB = 1 << 20


# 2 MiB file systems as the download folder; a filler file of the user's leaves `room` free.
@pytest.mark.parametrize("length, room, saved_in", [
    (20_000_000, 2 * MiB, "working directory"),
    (300_000, 64 << 10, "working directory"),
    (300_000, 2 * MiB, "download folder"),
], ids=["20 MB into 2 MiB", "300 KB into a full one", "300 KB that fits"])
def test_a_declared_length_without_room_goes_to_the_working_directory(small_file_system, launch, app_env, server,
                                                                      wait_for, length, room, saved_in):
    small_file_system(app_env.downloads, 2 * MiB)
    working = app_env.tmp / "working"
    working.mkdir()
    users_own = {}
    if room < 2 * MiB:
        (app_env.downloads / "filler").write_bytes(b"\0" * (2 * MiB - room))
        users_own = {"filler": 2 * MiB - room}
    assert _free(app_env.downloads) < length or saved_in == "download folder"

    app_env["TAVOLO_URL"] = server.url(f"/download/file.bin?size={length}")
    app = launch(app_env, cwd=str(working))
    server.wait_request("/download/file.bin", timeout=30)
    saved, other = (working, app_env.downloads) if saved_in == "working directory" else (app_env.downloads, working)
    other_expected = {} if other == working else users_own
    _wait_sizes(saved, {**({} if saved == working else users_own), "file.bin": length}, wait_for)
    assert (saved / "file.bin").read_bytes() == _payload(length)
    assert _sizes(other) == other_expected
    assert app.poll() is None, app.stderr()


class WireDownload:
    """An HTTP server whose one download is `total` bytes named `name`: chunked (no length
    declared), or with its Content-Length and then held open after `send` bytes until the client
    drops the connection or .close().
    .requested is set when the request has come, .ended once the body has gone out or the
    client has dropped the connection."""

    def __init__(self, name: str, total: int, chunked: bool = True, send: int | None = None):
        self.name, self.total, self.chunked = name, total, chunked
        self.send = total if send is None else send
        self.requested, self.ended = threading.Event(), threading.Event()
        self._release = threading.Event()
        self._listener = socket.create_server(("127.0.0.1", 0))
        threading.Thread(target=self._serve, daemon=True).start()

    @property
    def url(self) -> str:
        return f"http://127.0.0.1:{self._listener.getsockname()[1]}/{self.name}"

    def _serve(self):
        try:
            connection, _ = self._listener.accept()
        except OSError:
            return
        with connection:
            try:
                connection.recv(65536)
                self.requested.set()
                framing = "Transfer-Encoding: chunked" if self.chunked else f"Content-Length: {self.total}"
                connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                   + f'Content-Disposition: attachment; filename="{self.name}"\r\n'.encode()
                                   + f"{framing}\r\nConnection: close\r\n\r\n".encode())
                body, chunk = _payload(self.send), 64 << 10
                for start in range(0, self.send, chunk):
                    data = body[start:start + chunk]
                    connection.sendall(b"%x\r\n" % len(data) + data + b"\r\n" if self.chunked else data)
                if self.chunked:
                    connection.sendall(b"0\r\n\r\n")
                connection.settimeout(0.1)
                while self.send < self.total and not self._release.is_set():  # held until dropped
                    try:
                        if not connection.recv(65536):
                            break
                    except TimeoutError:
                        continue
            except OSError:
                pass
            finally:
                self.ended.set()

    def close(self):
        self._release.set()
        self._listener.close()


def test_no_room_anywhere_writes_nothing(small_file_system, launch, app_env, wait_for):
    small_file_system(app_env.downloads, 2 * MiB)
    working = small_file_system(app_env.tmp / "working", 1 * MiB)
    # 20 MB declared, of which 1 MiB arrives and the rest never does: a download written anyway
    # would sit in a staging folder of either file system while the connection is held.
    wire = WireDownload("file.bin", 20_000_000, chunked=False, send=1 * MiB)
    try:
        app_env["TAVOLO_URL"] = wire.url
        app = launch(app_env, cwd=str(working))
        assert wire.requested.wait(30), "the download was never asked for"
        deadline = time.monotonic() + 2 * SETTLE
        while time.monotonic() < deadline:
            assert _sizes(app_env.downloads) == {} and _sizes(working) == {}
            assert _free(app_env.downloads) == 2 * MiB and _free(working) == 1 * MiB
            time.sleep(0.05)
        assert wire.ended.is_set(), "the download was not given up"
        assert app.poll() is None, app.stderr()
    finally:
        wire.close()


def test_a_download_that_fills_the_file_system_leaves_nothing(small_file_system, launch, app_env, server, wait_for):
    small_file_system(app_env.downloads, 2 * MiB)
    working = app_env.tmp / "working"
    working.mkdir()
    chunked = WireDownload("endless.bin", 8 * MiB)
    try:
        app_env["TAVOLO_URL"] = chunked.url
        app = launch(app_env, cwd=str(working))
        assert chunked.ended.wait(60), "the download never ended"
        # The engine fails the download when a write finds the file system full; the staging
        # folder goes, and the file system has all of its room back.
        wait_for(lambda: _sizes(app_env.downloads) == {} and _free(app_env.downloads) == 2 * MiB, timeout=30,
                 what="the download folder empty again")
        time.sleep(SETTLE)
        assert _sizes(app_env.downloads) == {} and _sizes(working) == {}
        assert app.poll() is None, app.stderr()

        # The folder takes the next download that fits.
        app.kill()
        app.wait(timeout=10)
        app_env["TAVOLO_URL"] = server.url("/download/after.bin?size=300000")
        launch(app_env, cwd=str(working))
        _wait_sizes(app_env.downloads, {"after.bin": 300_000}, wait_for)
    finally:
        chunked.close()
