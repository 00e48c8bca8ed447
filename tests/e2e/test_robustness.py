# SPDX-License-Identifier: MIT
"""Bad input at the program's edges: huge, control-laden or non-UTF-8 start addresses, a bus
address nobody can parse, a home folder that is missing, a web data folder that cannot be
written, and a hand-over call with 100,000 arguments. Each gives the documented behaviour or
a clear fatal report; nothing crashes or hangs. And a broken or hostile session: fault signals
sent from outside, no session bus at all, the session bus going away under the program, and a
session bus that stops answering, before the launch or while the program runs."""
import contextlib
import os
import signal
import socket
import subprocess
import threading
import time
from pathlib import Path

import gi
import pytest

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from harness.pages import wait_for_default_address
from harness.server import Response
from harness.services import _read_line, base_env
from harness.x11 import X11

OFFLINE_PAGE = "tavolo://localhost/index.html"
BUS_NAME = "br.com.tavolo.app.SingleInstance"
OBJECT_PATH = "/br/com/tavolo/app/SingleInstance"
INTERFACE = "org.SingleInstance.DBus"
MIB = 1 << 20

# The kernel refuses any single environment string above 128 KiB (MAX_ARG_STRLEN), so a
# 1 MiB TAVOLO_URL cannot come through exec. This preloaded getenv() answers for TAVOLO_URL
# from a file instead, exactly as if the environment had carried it, while the real
# environment (inherited by the engine's helper processes) stays small.
URL_SHIM = r"""
#include <stdio.h>
#include <string.h>
extern char** environ;
static char text[(1 << 20) + 4096];
static int loaded;
char* getenv(const char* name) {
  size_t length = strlen(name);
  if (strcmp(name, "TAVOLO_URL") == 0) {
    if (!loaded) {
      loaded = 1;
      const char* path = getenv("ROBUSTNESS_URL_FILE");
      FILE* file = path ? fopen(path, "rb") : NULL;
      if (file) {
        text[fread(text, 1, sizeof text - 1, file)] = 0;
        fclose(file);
        loaded = 2;
      }
    }
    if (loaded == 2) return text;
  }
  for (char** entry = environ; entry && *entry; ++entry)
    if (strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') return *entry + length + 1;
  return NULL;
}
"""


def use_huge_url(env, tmp_path, value: str):
    source = tmp_path / "url_shim.c"
    source.write_text(URL_SHIM)
    shim = tmp_path / "url_shim.so"
    subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", str(shim), str(source)], check=True)
    (tmp_path / "url.txt").write_bytes(value.encode())
    env["ROBUSTNESS_URL_FILE"] = str(tmp_path / "url.txt")
    env["LD_PRELOAD"] = str(shim)
    # An AddressSanitizer build wants its runtime first in the library list.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))


@pytest.mark.parametrize("shape", ["parses", "no scheme"])
def test_one_mebibyte_start_address(app_env, webdriver, server, wait_for, tmp_path, shape):
    if shape == "parses":
        # The fragment stays in the browser, so the fixture server still sees a normal request.
        prefix = server.url("/index.html") + "#"
        value = prefix + "a" * (MIB - len(prefix))
    else:
        value = "a" * MIB
    assert len(value) == MIB
    use_huge_url(app_env, tmp_path, value)
    session = webdriver(app_env)
    if shape == "parses":
        wait_for(lambda: session.title() == "Fixture Home", timeout=30, what="the fixture page")
        url = session.url()
        assert url.startswith(prefix) and len(url) == MIB
    else:
        wait_for(lambda: session.url() == OFFLINE_PAGE, timeout=30, what="the offline page")
    assert session.execute("return 1 + 1") == 2, "the page must stay responsive"


@pytest.mark.parametrize("shape", ["around and inside", "only controls"])
def test_control_characters_in_the_start_address(app_env, webdriver, server, wait_for, shape):
    address = server.url("/index.html")
    if shape == "around and inside":
        # Leading and trailing C0 controls are trimmed; tab and newline inside are dropped.
        cut = address.index("/index.html") + 4
        app_env["TAVOLO_URL"] = "\x01\x1b\x07" + address[:cut] + "\t\n\r" + address[cut:] + "\x1f "
        session = webdriver(app_env)
        wait_for(lambda: session.title() == "Fixture Home", timeout=20, what="the fixture page")
        assert session.url() == address
    else:
        app_env["TAVOLO_URL"] = "".join(chr(c) for c in range(1, 32)) + "\x7f"
        session = webdriver(app_env)
        wait_for(lambda: session.url() == OFFLINE_PAGE, timeout=20, what="the offline page")


def test_start_address_that_is_not_utf8_gives_the_default(app_env, webdriver, server, wait_for):
    # A valid address with one stray byte: not UTF-8, so it must be ignored as a whole.
    app_env["TAVOLO_URL"] = os.fsdecode(server.url("/index.html").encode() + b"?\xff\xfe")
    session = webdriver(app_env)
    wait_for_default_address(session)
    assert not server.seen("/index.html")


@pytest.mark.parametrize("address", ["unix:path", "unix:path=/tmp/x,unknown=%zz", "\x01;;==,,",
                                     "tcp:host=127.0.0.1,port=notaport"])
def test_unparsable_bus_address_runs_without_the_service_silently(app_env, launch, tavolo_bin, x11, address):
    app_env["DBUS_SESSION_BUS_ADDRESS"] = address
    app_env["TAVOLO_URL"] = ""
    app = launch(app_env)
    x11.find_window(app.pid, timeout=30)
    time.sleep(1)
    assert app.poll() is None
    assert app.stdout() == "" and app.stderr() == ""


def test_missing_home_is_created_with_the_data_directory(app_env, launch, tavolo_bin, x11, wait_for):
    home = app_env.tmp / "gone" / "home"
    app_env["HOME"] = str(home)
    app_env["TAVOLO_URL"] = ""
    app = launch(app_env)
    x11.find_window(app.pid, timeout=30)
    data_dir = home / ".local" / "share" / "br.com.tavolo.app"
    wait_for(data_dir.is_dir, timeout=10, what="the data directory")
    assert app.poll() is None


def test_home_that_cannot_be_created_is_a_clear_fatal_report(app_env, launch, tavolo_bin, x11):
    app_env["HOME"] = "/proc/tavolo-no-such-home"  # nobody may create folders here, root included
    app_env["TAVOLO_URL"] = ""
    app = launch(app_env)
    assert app.wait(timeout=30) == 70
    err = app.stderr()
    assert "Failed to setup app: error encountered during setup hook: " in err
    assert x11.windows_of(app.pid) == []


def test_read_only_data_directory_still_opens_the_window(app_env, launch, tavolo_bin, server, x11):
    data_dir = app_env.web_data_dir()
    data_dir.mkdir(parents=True)
    data_dir.chmod(0o555)
    app_env["TAVOLO_URL"] = server.url("/cookie?name=session&value=1&max_age=600")
    if os.geteuid() == 0:
        # Root writes anywhere; without its capabilities the folder's mode holds.
        app = launch(app_env, binary="/usr/bin/setpriv",
                     args=["--inh-caps=-all", "--bounding-set=-all", "--", str(tavolo_bin)])
    else:
        app = launch(app_env)
    x11.find_window(app.pid, timeout=30)
    server.wait_request("/cookie", lambda request: True, timeout=20)
    time.sleep(2)
    assert app.poll() is None, app.stderr()
    assert list(data_dir.iterdir()) == []
    data_dir.chmod(0o755)


def bus_connection(address):
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def execute_callback(connection, argv, cwd="/", timeout_ms=60_000):
    """(True, reply) or (False, error text)."""
    try:
        reply = connection.call_sync(BUS_NAME, OBJECT_PATH, INTERFACE, "ExecuteCallback",
                                     GLib.Variant("(ass)", (argv, cwd)), None,
                                     Gio.DBusCallFlags.NONE, timeout_ms, None)
        return True, reply
    except GLib.Error as error:
        return False, error.message


def has_owner(connection) -> bool:
    reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "NameHasOwner", GLib.Variant("(s)", (BUS_NAME,)), None,
                                 Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def test_hand_over_call_with_100000_arguments(app_env, launch, tavolo_bin, server, x11, wait_for, bus):
    app_env["TAVOLO_URL"] = server.url("/index.html")
    owner = launch(app_env)
    window = x11.find_window(owner.pid, timeout=30)
    connection = bus_connection(bus)
    wait_for(lambda: has_owner(connection), timeout=10, what="the owner to hold the bus name")

    for argv in (["tavolo"] + [f"argument-{i}" for i in range(100_000)],
                 [""] * 100_000, ["\u00e9" * 64] * 100_000):
        x11.minimise(window)
        wait_for(lambda: x11.is_minimised(window), what="the window to be minimised")
        ok, reply = execute_callback(connection, argv)
        if ok:
            assert reply.unpack() == ()
            wait_for(lambda: not x11.is_minimised(window), timeout=10, what="the window to be restored")
        else:
            assert "Error" in reply, reply  # a bus or owner error reply, not a broken connection
        assert owner.poll() is None

    # The owner still serves ordinary calls afterwards.
    x11.minimise(window)
    wait_for(lambda: x11.is_minimised(window), what="the window to be minimised")
    ok, reply = execute_callback(connection, ["tavolo"])
    assert ok, reply
    wait_for(lambda: not x11.is_minimised(window), timeout=10, what="the window to be restored")
    connection.close_sync(None)


@pytest.mark.parametrize("fault", [signal.SIGSEGV, signal.SIGBUS], ids=["SIGSEGV", "SIGBUS"])
def test_fault_signal_sent_from_outside_ends_the_program(app_env, launch, tavolo_bin, x11, fault):
    app_env["TAVOLO_URL"] = ""
    app = launch(app_env, cwd=str(app_env.tmp))  # a core file, where enabled, lands there
    x11.find_window(app.pid, timeout=30)
    os.kill(app.pid, fault)
    assert app.wait(timeout=10) == -fault, "the signal's default action must end the program"
    assert "overflowed its stack" not in app.stderr()


@pytest.fixture
def display_of_its_own():
    """An X display no other test uses: a bus daemon autolaunched for it is a new one, never
    one that an earlier test left registered on the shared display."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], env=base_env(), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,),
                            start_new_session=True)
    try:
        os.close(write_end)
        yield ":" + _read_line(read_end, 20, "Xvfb")
    finally:
        os.close(read_end)
        xvfb.kill()
        xvfb.wait()


def bus_programs_started_for(home) -> list[str]:
    """Bus daemons, autolaunchers and accessibility-bus launchers whose environment has this
    HOME, wherever they now hang in the process tree (an autolaunched daemon detaches)."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            name = (entry / "comm").read_text().strip()
            if not name.startswith(("dbus-daemon", "dbus-launch", "at-spi")):
                continue
            if f"HOME={home}".encode() in (entry / "environ").read_bytes().split(b"\0"):
                found.append(f"{entry.name} {name}")
        except OSError:
            continue  # gone meanwhile
    return found


def test_no_session_bus_starts_no_bus_daemon(app_env, launch, tavolo_bin, server, display_of_its_own):
    app_env["DISPLAY"] = display_of_its_own
    app_env.pop("DBUS_SESSION_BUS_ADDRESS")  # and XDG_RUNTIME_DIR holds no "bus" socket
    app_env.pop("NO_AT_BRIDGE")  # the toolkit's accessibility bridge looks for a bus too
    app_env["TAVOLO_URL"] = server.url("/index.html")
    app = launch(app_env)
    X11(display_of_its_own).find_window(app.pid, timeout=30)
    server.wait_beacon("load", timeout=30)  # the engine's helper processes are up as well
    time.sleep(2)
    app.terminate()
    time.sleep(1)
    left = bus_programs_started_for(app_env.home)
    for process in left:
        os.kill(int(process.split()[0]), signal.SIGKILL)
    assert left == []
    assert app.own_stderr() == "", "no bus means no theme and no single-instance service, silently"


def cpu_seconds(pid: int) -> float:
    """User and system time of one process (its own threads, not its children)."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


CLICK_PAGE = """<!doctype html><title>click</title><script src="/beacon.js"></script>
<body style="margin:0;height:100vh" onclick="fetch('/clicked').then(r => r.text())
  .then(() => fetch('/answered')).then(r => r.text()).then(() => document.body.style.background = '#1e7f3c')"></body>"""


def test_session_bus_going_away_leaves_the_window_working(app_env, launch, tavolo_bin, server, x11, wait_for,
                                                          tmp_path):
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--print-address=1", "--nofork"], env=base_env(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    try:
        address = _read_line(daemon.stdout.fileno(), 20, "dbus-daemon")
        app_env["DBUS_SESSION_BUS_ADDRESS"] = address
        server.route("/click-page", lambda request: Response(body=CLICK_PAGE))
        app_env["TAVOLO_URL"] = server.url("/click-page")
        app = launch(app_env)
        window = x11.find_window(app.pid, timeout=30)
        server.wait_beacon("load", timeout=30)
        connection = bus_connection(address)
        wait_for(lambda: has_owner(connection), timeout=10, what="the owner to hold the bus name")
        connection.close_sync(None)
    finally:
        daemon.kill()
        daemon.wait()
        daemon.stdout.close()

    time.sleep(1)
    assert app.poll() is None, "losing the session bus must not end the program"
    # What watched the bus has stopped, rather than spinning on a hung-up socket.
    before = cpu_seconds(app.pid)
    time.sleep(3)
    assert cpu_seconds(app.pid) - before < 0.5
    assert x11.windows_of(app.pid) == [window]
    x11.click(window, 300, 300)
    # The page still runs and reaches the network, both answers included: it turns green once the
    # second has arrived.
    shot = tmp_path / "window.png"
    wait_for(lambda: x11.corner_colour(window, shot) == "1E7F3C", timeout=15,
             what=f"the page's second answer (see {shot})")
    x11.close(window)
    assert app.wait(timeout=15) == 0
    # After a bus loss, the engine's web process now and then reports at the close, in two lines
    # of its own ("WebKit encountered an internal error" and the place in its loader), a load it
    # could not hand to its network process; seen in about one run in five, with every fetch of
    # the page answered. That report is the engine's; any other line fails the test.
    lines = app.own_stderr().splitlines(keepends=True)
    if lines[:1] == [ENGINE_LOAD_REPORT[0]] and lines[1:2] and lines[1].startswith(ENGINE_LOAD_REPORT[1]):
        lines = lines[2:]
    assert "".join(lines) == ""


ENGINE_LOAD_REPORT = ("ERROR: WebKit encountered an internal error. This is a WebKit bug.\n",
                      "Source/WebKit/WebProcess/Network/WebLoaderStrategy.cpp(")


@pytest.fixture
def own_bus_daemon(app_env):
    """A bus daemon of this test alone, which it may stop: the session's shared bus serves other
    tests. app_env points at it; it is let go on again and ended whatever happens."""
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--print-address=1", "--nofork"], env=base_env(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    try:
        app_env["DBUS_SESSION_BUS_ADDRESS"] = _read_line(daemon.stdout.fileno(), 20, "dbus-daemon")
        yield daemon
    finally:
        daemon.send_signal(signal.SIGCONT)
        daemon.kill()
        daemon.wait()
        daemon.stdout.close()


@contextlib.contextmanager
def bus_socket(app_env, path: Path, upstream: str | None = None, served: int = 0):
    """A socket where a bus would be (app_env points at it) that takes every connection and
    never says a word, except that the first `served` connections are passed through to the
    bus socket `upstream`."""
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(str(path))
    listener.listen(64)
    held = []
    stop = threading.Event()

    def accept():
        listener.settimeout(0.2)
        clients = 0
        while not stop.is_set():
            try:
                client = listener.accept()[0]
            except OSError:
                continue
            held.append(client)
            clients += 1
            if clients <= served:
                bus = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                bus.connect(upstream)
                held.append(bus)
                for source, target in ((client, bus), (bus, client)):
                    threading.Thread(target=_pump, args=(source, target), daemon=True).start()

    acceptor = threading.Thread(target=accept, daemon=True)
    acceptor.start()
    app_env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={path}"
    try:
        yield path
    finally:
        stop.set()
        acceptor.join()
        for connection in held:
            connection.close()
        listener.close()


def _pump(source: socket.socket, target: socket.socket) -> None:
    try:
        while data := source.recv(65536):
            target.sendall(data)
    except OSError:
        pass
    finally:
        for end in (source, target):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def _unix_socket_path(address: str) -> str:
    """The socket of a "unix:path=…" or "unix:abstract=…" bus address, as socket.connect takes it."""
    fields = dict(part.split("=", 1) for part in address.removeprefix("unix:").split(","))
    return fields["path"] if "path" in fields else "\0" + fields["abstract"]


@pytest.fixture
def frozen_bus(request, kind, app_env, tmp_path):
    """Makes app_env's session bus one that takes connections and never answers, from the start
    ("stopped daemon", "silent socket") or once it has served the first N connections
    ("answers N connections": the name claim; then GLib's shared connection; then the question
    for the accessibility bus, or the theme's portal)."""
    if kind == "silent socket":
        with bus_socket(app_env, tmp_path / "silent-bus"):
            yield
        return
    daemon = request.getfixturevalue("own_bus_daemon")
    if kind == "stopped daemon":
        daemon.send_signal(signal.SIGSTOP)
        yield
        return
    served = int(kind.split()[1])
    daemon_socket = _unix_socket_path(app_env["DBUS_SESSION_BUS_ADDRESS"])
    with bus_socket(app_env, tmp_path / "bus-answering-first", daemon_socket, served):
        yield


def window_within(x11, app, limit: float) -> tuple[int, float]:
    """The program's window and the seconds from exec until it was mapped."""
    window = x11.find_window(app.pid, timeout=limit)
    return window, time.monotonic() - app.started


# A launch with a working private bus shows its window in 1-3 s here; the claim waits 2 s for
# the bus's answer. 12 s leaves room for a loaded machine, and is far from "never".
FROZEN_BUS_WINDOW_LIMIT = 12


@pytest.mark.parametrize("accessibility", [False, True], ids=["NO_AT_BRIDGE", "accessibility bridge"])
@pytest.mark.parametrize("kind", ["stopped daemon", "silent socket", "answers 1 connection", "answers 2 connections",
                                  "answers 3 connections"])
def test_session_bus_that_never_answers_before_launch_still_opens_the_window(
        frozen_bus, app_env, launch, tavolo_bin, server, x11, kind, accessibility):
    if accessibility:
        app_env.pop("NO_AT_BRIDGE")  # as for a real user: the toolkit asks the bus for the accessibility bus
    server.route("/frozen-bus", lambda request: Response(body='<!doctype html><title>frozen bus</title>'
                                                              '<script src="/beacon.js"></script>'))
    app_env["TAVOLO_URL"] = server.url("/frozen-bus")
    app = launch(app_env)
    window, seconds = window_within(x11, app, FROZEN_BUS_WINDOW_LIMIT)
    print(f"{kind}, accessibility {accessibility}: window after {seconds:.2f} s")
    server.wait_beacon("load", timeout=30)  # the page itself loads: the engine did not wait either
    # This copy runs on its own, and its end does not wait on the bus.
    x11.close(window)
    assert app.wait(timeout=5) == 0
    assert app.own_stderr() == "", "a bus that does not answer is no bus: silently"


def test_session_bus_stopped_while_running_does_not_hold_the_close(
        app_env, own_bus_daemon, launch, tavolo_bin, server, x11, wait_for):
    app_env["TAVOLO_URL"] = server.url("/index.html")
    app = launch(app_env)
    window = x11.find_window(app.pid, timeout=30)
    connection = bus_connection(app_env["DBUS_SESSION_BUS_ADDRESS"])
    wait_for(lambda: has_owner(connection), timeout=10, what="the owner to hold the bus name")
    connection.close_sync(None)

    own_bus_daemon.send_signal(signal.SIGSTOP)
    x11.close(window)
    closed = time.monotonic()
    assert app.wait(timeout=5) == 0, "the close must not wait on a bus that stopped answering"
    print(f"ended {time.monotonic() - closed:.2f} s after the close")
    assert not x11.windows_of(app.pid)
