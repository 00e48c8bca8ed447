# SPDX-License-Identifier: MIT
# Downloads stay inside the download folder and never show a partial file under their final
# name: links planted in the folder are never written through, unusable and overlong suggested
# names still save the file, an interrupted download leaves nothing behind once the program
# starts again, a body the engine shows to be cut short is not saved, a download folder that
# cannot be written gives way to the working directory, and the web data directory is the
# user's alone.
import gzip
import os
import socket
import stat
import threading
import time
import urllib.parse
from pathlib import Path

import pytest

from harness.server import Response

SETTLE = 2.0  # seconds given to something that must NOT happen
STAGING = ".tavolo-download-"  # the hidden folders running downloads are written in


def _entries(folder: Path) -> dict[str, str]:
    """Every entry of folder: a link's target, a regular file's content, or "<dir>"."""
    def describe(entry: Path) -> str:
        if entry.is_symlink():
            return "-> " + os.readlink(entry)
        if entry.is_dir():
            return "<dir>"
        return entry.read_bytes().decode("utf-8", "replace")
    while True:
        try:
            return {entry.name: describe(entry) for entry in folder.iterdir()}
        except FileNotFoundError:  # a download ended while we looked: look again
            continue


def _wait_entries(folder: Path, expected: dict[str, str], wait_for, timeout: float = 30):
    try:
        wait_for(lambda: _entries(folder) == expected, timeout=timeout, what=f"{sorted(expected)} in {folder}")
    except TimeoutError:
        assert _entries(folder) == expected  # shows what differs


def _snapshot(folder: Path) -> dict[str, tuple]:
    """Names, kinds, contents and modification times of everything below folder."""
    return {str(path.relative_to(folder)): (path.is_symlink(), path.is_file() and path.read_bytes(),
                                            path.lstat().st_mtime_ns)
            for path in sorted(folder.rglob("*"))}


def _attachment(name: str) -> str:
    return "attachment; filename*=UTF-8''" + urllib.parse.quote(name, safe="")


def _frames_page(server, downloads: list[tuple[str, str, bytes]]) -> str:
    """A page with one frame per download, (last address segment, Content-Disposition, body):
    one navigation each, so that all of them start."""
    def serve(request):
        _, disposition, body = downloads[int(request.path.split("/")[2])]
        return Response(body=body, content_type="application/octet-stream",
                        headers=[("Content-Disposition", disposition)])
    server.route("/payload/*", serve)
    frames = "".join(f'<iframe src="/payload/{i}/{segment}"></iframe>' for i, (segment, _, _) in enumerate(downloads))
    server.route("/frames.html", lambda r: f"<!doctype html><title>Downloads</title>{frames}")
    return server.url("/frames.html")


# ---- links planted in the download folder -------------------------------------------------

def test_planted_links_are_never_written_through(launch, app_env, server, wait_for):
    outside = app_env.tmp / "outside"
    autostart = outside / "autostart"
    autostart.mkdir(parents=True)
    victim = outside / "victim.txt"
    victim.write_bytes(b"the user's own file\n")
    plants = {
        "existing.bin.wkdownload": victim,                   # the working file, toward a file elsewhere
        "dangling.bin.wkdownload": autostart / "x.desktop",  # the working file, toward nothing yet
        "taken.bin": autostart / "taken.desktop",            # the final name itself, dangling
    }
    for name, target in plants.items():
        (app_env.downloads / name).symlink_to(target)
    before = _snapshot(outside)
    bodies = {name: f"body of {name}\n".encode() * 1000 for name in ("existing.bin", "dangling.bin", "taken.bin")}

    app_env["TAVOLO_URL"] = _frames_page(server, [("f", _attachment(name), body) for name, body in bodies.items()])
    launch(app_env)

    expected = {name: "-> " + str(target) for name, target in plants.items()}
    expected.update({"existing.bin": bodies["existing.bin"].decode(), "dangling.bin": bodies["dangling.bin"].decode(),
                     "taken (1).bin": bodies["taken.bin"].decode()})
    _wait_entries(app_env.downloads, expected, wait_for)
    assert _snapshot(outside) == before, "a file outside the download folder changed or appeared"


# ---- suggested names the file system cannot take as they are ---------------------------------

LONG_ASCII = "a" * 300 + ".txt"
LONG_UTF8 = "ação-" * 60 + ".pdf"  # 7 bytes per "ação-": 424 bytes


def test_unusable_and_overlong_names_still_save_the_file(launch, app_env, server, wait_for):
    # The engine turns names made only of dots into an empty suggestion, and suggests the last
    # segment of the address when the response names no file.
    downloads = [("x", 'attachment; filename=""'), ("...", "attachment"), ("..%2e", "attachment"),
                 ("f", _attachment(LONG_ASCII)), ("f", _attachment(LONG_ASCII)), ("f", _attachment(LONG_UTF8))]
    bodies = [f"download {i}\n".encode() * 100 for i in range(len(downloads))]
    app_env["TAVOLO_URL"] = _frames_page(server, [(segment, disposition, body) for (segment, disposition), body
                                                  in zip(downloads, bodies)])
    launch(app_env)

    def saved_bodies():
        return sorted(p.read_bytes() for p in app_env.downloads.iterdir() if p.is_file())
    try:
        wait_for(lambda: saved_bodies() == sorted(bodies), timeout=30, what="every download saved")
    except TimeoutError:
        pass  # the assertion below shows what is there
    saved = sorted(p.name for p in app_env.downloads.iterdir())
    assert saved_bodies() == sorted(bodies), saved
    assert not [name for name in saved if name.startswith(".")], saved

    fallback = [name for name in saved if name.startswith("Unknown")]
    assert sorted(fallback) == ["Unknown", "Unknown (1)", "Unknown (2)"], saved

    ascii_names = sorted(name for name in saved if name.startswith("aaa"))
    assert len(ascii_names) == 2, saved
    for name in ascii_names:
        assert len(name.encode()) <= 255 and name.endswith(".txt"), name
    assert ascii_names[0].endswith(" (1).txt") or ascii_names[1].endswith(" (1).txt"), ascii_names

    (utf8_name,) = [name for name in saved if name.startswith("ação")]
    assert len(utf8_name.encode()) <= 255 and utf8_name.endswith(".pdf"), utf8_name
    assert LONG_UTF8.startswith(utf8_name[:-len(".pdf")]), "cut inside a character or changed"


# ---- no partial file under the final name ---------------------------------------------------

class StalledDownload:
    """An HTTP server whose one download sends its headers and a first part of the body, then
    waits until the test ends it: by dropping the connection, or never."""

    def __init__(self, name: str, total: int = 4 << 20, first: int = 256 << 10):
        self.name, self.total, self.first = name, total, first
        self.sent_first = threading.Event()
        self.drop = threading.Event()
        self._listener = socket.create_server(("127.0.0.1", 0))
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    @property
    def url(self) -> str:
        return f"http://127.0.0.1:{self._listener.getsockname()[1]}/{self.name}"

    def _serve(self):
        while True:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            with connection:
                connection.recv(65536)
                connection.sendall(
                    b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                    + f'Content-Disposition: attachment; filename="{self.name}"\r\n'.encode()
                    + f"Content-Length: {self.total}\r\nConnection: close\r\n\r\n".encode()
                    + b"x" * self.first)
                self.sent_first.set()
                self.drop.wait()

    def close(self):
        self.drop.set()
        self._listener.close()


@pytest.fixture
def stalled_download():
    server = StalledDownload("slow.bin")
    yield server
    server.close()


@pytest.mark.parametrize("ending", ["connection cut short", "program killed"])
def test_a_download_shows_under_its_name_only_when_complete(launch, app_env, wait_for, stalled_download, ending):
    # The user's own entries, which no clean-up may touch: a hidden file, and a folder named
    # like a staging folder that is not one (its mode is not ours).
    (app_env.downloads / ".keep").write_text("mine")
    decoy = app_env.downloads / (STAGING + "abcdef")
    decoy.mkdir()
    decoy.chmod(0o755)
    (decoy / "inside").write_text("mine too")
    users_own = _entries(app_env.downloads)

    app_env["TAVOLO_URL"] = stalled_download.url
    app = launch(app_env)
    assert stalled_download.sent_first.wait(30), "the download never started"
    wait_for(lambda: _entries(app_env.downloads) != users_own, timeout=10, what="the download being written")
    time.sleep(SETTLE)  # time for the engine to create whatever it creates at the start
    running = _entries(app_env.downloads)
    assert "slow.bin" not in running, f"a partial file sits under the final name: {sorted(running)}"
    assert not [name for name in running if not name.startswith(".")], sorted(running)

    if ending == "connection cut short":  # the engine takes the short body for a finished one
        stalled_download.drop.set()
    else:
        app.kill()
        left = set(_entries(app_env.downloads)) - set(users_own)
        assert left and all(name.startswith(STAGING) for name in left), sorted(left)
        app_env["TAVOLO_URL"] = "about:blank"
        launch(app_env)
    _wait_entries(app_env.downloads, users_own, wait_for)
    assert _entries(decoy) == {"inside": "mine too"}


# ---- bodies cut short --------------------------------------------------------------------

BODY = b"".join(b"line %07d of the file\n" % (i * 7919 % 1000003) for i in range(50000))[:1 << 20]


class WireServer:
    """An HTTP server on 127.0.0.1 whose paths answer with fixed bytes (status line, headers and
    body as sent on the wire), after which the connection is closed."""

    def __init__(self, replies: dict[str, bytes]):
        self.replies = replies
        self._listener = socket.create_server(("127.0.0.1", 0))
        threading.Thread(target=self._serve, daemon=True).start()

    def url(self, path: str) -> str:
        return f"http://127.0.0.1:{self._listener.getsockname()[1]}{path}"

    def _serve(self):
        while True:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _answer(self, connection):
        with connection:
            request = b""
            while b"\r\n\r\n" not in request:
                data = connection.recv(65536)
                if not data:
                    return
                request += data
            path = request.split(b" ")[1].decode()
            connection.sendall(self.replies.get(path, b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"))
            connection.shutdown(socket.SHUT_WR)

    def close(self):
        self._listener.close()


def _reply(name: str, fields: str, body: bytes, close: bool = True) -> bytes:
    return (f"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            f'Content-Disposition: attachment; filename="{name}"\r\n{fields}'
            + ("Connection: close\r\n" if close else "") + "\r\n").encode() + body


def _chunk(data: bytes) -> bytes:
    return b"%x\r\n" % len(data) + data + b"\r\n"


def test_bodies_cut_short_are_not_saved_and_whole_ones_are(launch, app_env, server, wait_for):
    coded = gzip.compress(BODY)
    chunked = "Transfer-Encoding: chunked\r\n"
    coded_length = f"Content-Encoding: gzip\r\nContent-Length: {len(coded)}\r\n"
    wire = WireServer({
        "/chunked.bin": _reply("chunked.bin", chunked, _chunk(BODY[:300000]) + _chunk(BODY[300000:]) + b"0\r\n\r\n"),
        "/gzip.bin": _reply("gzip.bin", coded_length, coded),
        # A chunk that declares the whole megabyte (100000 in hex), of which 300,000 bytes arrive.
        "/chunked-cut.bin": _reply("chunked-cut.bin", chunked, b"100000\r\n" + BODY[:300000]),
        # A third of the coded body, then the connection ends although it was to be kept open.
        "/gzip-cut.bin": _reply("gzip-cut.bin", coded_length, coded[:len(coded) // 3], close=False),
        # With "Connection: close" the engine itself takes the end of the connection for the end
        # of the body; a declared length that did not arrive still tells it.
        "/length-cut.bin": _reply("length-cut.bin", f"Content-Length: {len(BODY)}\r\n", BODY[:len(BODY) // 3]),
    })
    try:
        frames = "".join(f'<iframe src="{wire.url(path)}"></iframe>' for path in wire.replies)
        server.route("/cut.html", lambda r: f"<!doctype html><title>Cut short</title>{frames}")
        app_env["TAVOLO_URL"] = server.url("/cut.html")
        launch(app_env)
        # Every download has ended once nothing but the whole files is left (each running
        # download has a staging folder).
        whole = {"chunked.bin": BODY.decode(), "gzip.bin": BODY.decode()}
        _wait_entries(app_env.downloads, whole, wait_for)
        time.sleep(SETTLE)  # in case a cut download had not yet begun
        assert _entries(app_env.downloads) == whole
    finally:
        wire.close()


# ---- a download folder that cannot be written ---------------------------------------------

def _launch_without_root_powers(launch, app_env, tavolo_bin, cwd):
    if os.geteuid() == 0:  # root writes anywhere; without its capabilities a folder's mode holds
        return launch(app_env, binary="/usr/bin/setpriv", cwd=str(cwd),
                      args=["--inh-caps=-all", "--bounding-set=-all", "--", str(tavolo_bin)])
    return launch(app_env, cwd=str(cwd))


@pytest.mark.parametrize("working_writable", [True, False], ids=["working directory takes it", "nowhere to go"])
def test_a_read_only_download_folder_gives_way_to_the_working_directory(launch, app_env, server, tavolo_bin,
                                                                        wait_for, working_writable):
    working = app_env.tmp / "working"
    working.mkdir()
    app_env.downloads.chmod(0o555)
    if not working_writable:
        working.chmod(0o555)
    try:
        app_env["TAVOLO_URL"] = server.url("/download/notes.txt")
        app = _launch_without_root_powers(launch, app_env, tavolo_bin, working)
        server.wait_request("/download/notes.txt", timeout=30)
        notes = (Path(__file__).parent / "fixtures" / "files" / "notes.txt").read_text()
        if working_writable:
            _wait_entries(working, {"notes.txt": notes}, wait_for)
        else:
            time.sleep(SETTLE)
            assert _entries(working) == {}
        assert _entries(app_env.downloads) == {}
        assert app.poll() is None, app.stderr()
    finally:
        working.chmod(0o755)
        app_env.downloads.chmod(0o755)


# ---- web data directory -------------------------------------------------------------------

@pytest.mark.parametrize("existing", [False, True], ids=["created", "existing 0755"])
def test_web_data_is_the_users_alone(launch, app_env, server, wait_for, existing):
    data_dir = app_env.web_data_dir()
    if existing:
        data_dir.mkdir(parents=True)
        data_dir.chmod(0o755)
    previous = os.umask(0o022)
    try:
        app_env["TAVOLO_URL"] = server.url("/cookie?name=session&value=abc")
        launch(app_env)
    finally:
        os.umask(previous)
    cookies = data_dir / "cookies"
    wait_for(lambda: cookies.is_file() and b"session" in cookies.read_bytes(), timeout=30, what="the cookie stored")
    assert stat.S_IMODE(data_dir.stat().st_mode) == 0o700
    if not existing:  # only the data directory is private: the data home made with it is not
        assert stat.S_IMODE(data_dir.parent.stat().st_mode) == 0o755
