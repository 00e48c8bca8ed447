# SPDX-License-Identifier: MIT
"""A broken or hostile session bus: an address nobody can parse, no bus at all (no daemon is
autolaunched for us), the bus going away under the program, and a bus that stops answering,
before the launch or while the program runs. The window opens and works, silently, and the
end never waits on the bus."""
import os
import signal
import time
from pathlib import Path

import pytest

from harness.server import Response
from harness.services import start_xvfb
from harness.session_bus import (bus_connection, bus_programs_started_for, bus_socket, has_owner,
                                 unix_socket_path)
from harness.x11 import X11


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


@pytest.fixture
def display_of_its_own():
    """An X display no other test uses: a bus daemon autolaunched for it is a new one, never
    one that an earlier test left registered on the shared display."""
    xvfb, display = start_xvfb()
    try:
        yield display
    finally:
        xvfb.kill()
        xvfb.wait()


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


# After a bus loss, the engine's web process now and then reports at the close, in two lines
# of its own ("WebKit encountered an internal error" and the place in its loader), a load it
# could not hand to its network process; seen in about one run in five, with every fetch of
# the page answered. That report is the engine's; any other line fails the test.
ENGINE_LOAD_REPORT = ("ERROR: WebKit encountered an internal error. This is a WebKit bug.\n",
                      "Source/WebKit/WebProcess/Network/WebLoaderStrategy.cpp(")


def test_session_bus_going_away_leaves_the_window_working(app_env, own_bus_daemon, launch, tavolo_bin, server, x11,
                                                          wait_for, tmp_path):
    server.route("/click-page", lambda request: Response(body=CLICK_PAGE))
    app_env["TAVOLO_URL"] = server.url("/click-page")
    app = launch(app_env)
    window = x11.find_window(app.pid, timeout=30)
    server.wait_beacon("load", timeout=30)
    connection = bus_connection(app_env["DBUS_SESSION_BUS_ADDRESS"])
    wait_for(lambda: has_owner(connection), timeout=10, what="the owner to hold the bus name")
    connection.close_sync(None)
    own_bus_daemon.kill()
    own_bus_daemon.wait()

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
    lines = app.own_stderr().splitlines(keepends=True)
    if lines[:1] == [ENGINE_LOAD_REPORT[0]] and lines[1:2] and lines[1].startswith(ENGINE_LOAD_REPORT[1]):
        lines = lines[2:]
    assert "".join(lines) == ""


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
    daemon_socket = unix_socket_path(app_env["DBUS_SESSION_BUS_ADDRESS"])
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
