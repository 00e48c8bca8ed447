# SPDX-License-Identifier: MIT
"""One running copy per session bus: a later launch hands over and ends silently, the running
copy brings its window back, malformed calls are refused, and without a bus every launch runs
on its own. Each test gets a session bus of its own, so no owner from another test lingers."""
import os
import signal
import subprocess
import time
from pathlib import Path

import pytest

from harness import session_bus
from harness.services import base_env
from harness.session_bus import BUS_NAME, INTERFACE, OBJECT_PATH


@pytest.fixture
def start_page(app_env, server):
    app_env["TAVOLO_URL"] = server.url("/index.html")


def bus_tool(address, *argv, timeout=10):
    return subprocess.run(list(argv), env={**base_env(), "DBUS_SESSION_BUS_ADDRESS": address},
                          capture_output=True, text=True, timeout=timeout)


def name_owner_pid(address):
    """The pid of the connection owning the bus name, or None."""
    result = bus_tool(address, "gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                      "--object-path", "/org/freedesktop/DBus",
                      "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", BUS_NAME)
    if result.returncode != 0:
        return None
    return int(result.stdout.strip().strip("(),").split()[-1])


def execute_callback(address, argv="['tool']", cwd="/"):
    return bus_tool(address, "gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path", OBJECT_PATH,
                    "--method", f"{INTERFACE}.ExecuteCallback", argv, cwd)


def start_owner(launch, app_env, x11, wait_for, bus):
    owner = launch(app_env)
    window = x11.find_window(owner.pid, timeout=30)
    wait_for(lambda: name_owner_pid(bus) == owner.pid, timeout=10, what="the owner to hold the bus name")
    return owner, window


def assert_silent_handover(process, timeout=10):
    assert process.wait(timeout) == 0
    assert process.stdout() == ""
    assert process.stderr() == ""


def stacking_order(x11):
    text = x11._run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
    return [int(w, 16) for w in text.split("#", 1)[1].replace(",", " ").split()] if "#" in text else []


def test_second_launch_restores_the_minimised_window_and_ends_silently(
        launch, app_env, x11, wait_for, bus, start_page, tmp_path):
    owner, window = start_owner(launch, app_env, x11, wait_for, bus)
    x11.minimise(window)
    wait_for(lambda: x11.is_minimised(window), what="the window to be minimised")

    second = launch(app_env, args=["https://elsewhere.example/", "--new-window", "arquivo.txt"],
                    cwd=str(tmp_path))
    assert_silent_handover(second)
    wait_for(lambda: not x11.is_minimised(window), timeout=5, what="the window to be restored")
    assert x11.windows_of(owner.pid) == [window]
    assert x11.windows_of(second.pid) == []
    assert owner.poll() is None


def test_second_launch_raises_a_covered_window(launch, app_env, x11, wait_for, bus, start_page):
    owner, window = start_owner(launch, app_env, x11, wait_for, bus)
    cover = launch({**base_env(), "DISPLAY": app_env["DISPLAY"]}, binary="/usr/bin/xmessage",
                   args=["-geometry", "1800x1000+0+0", "covering the window"])
    # xmessage does not name its pid on the window: find it by its class.
    cover_window = wait_for(lambda: int((x11._run(["xdotool", "search", "--onlyvisible", "--class", "Xmessage"],
                                                  check=False).split() or [0])[0]) or None,
                            what="the covering window")
    x11.activate(cover_window)
    wait_for(lambda: x11.active_window() == cover_window, what="the covering window in front")

    assert_silent_handover(launch(app_env))
    wait_for(lambda: stacking_order(x11)[-1:] == [window], timeout=5, what="the window raised to the top")
    wait_for(lambda: x11.active_window() == window, timeout=5, what="the window to take focus")


def test_external_call_and_introspection(launch, app_env, x11, wait_for, bus, start_page):
    owner, window = start_owner(launch, app_env, x11, wait_for, bus)
    introspection = bus_tool(bus, "gdbus", "introspect", "--session", "--dest", BUS_NAME,
                             "--object-path", OBJECT_PATH, "--xml")
    assert introspection.returncode == 0, introspection.stderr
    xml = introspection.stdout
    for expected in (f'<interface name="{INTERFACE}">', '<method name="ExecuteCallback">',
                     '<arg type="as" name="argv" direction="in"', '<arg type="s" name="cwd" direction="in"',
                     "org.freedesktop.DBus.Introspectable", "org.freedesktop.DBus.Peer",
                     "org.freedesktop.DBus.Properties"):
        assert expected in xml
    assert xml.count("<method") == 1 + 1 + 2 + 3  # ours, Introspect, Ping + GetMachineId, Get/GetAll/Set

    x11.minimise(window)
    wait_for(lambda: x11.is_minimised(window), what="the window to be minimised")
    reply = execute_callback(bus, "['any', 'https://elsewhere.example/']", "/nowhere")
    assert reply.returncode == 0, reply.stderr
    assert reply.stdout.strip() == "()"
    wait_for(lambda: not x11.is_minimised(window), timeout=5, what="the window to be restored")
    assert x11.windows_of(owner.pid) == [window]


@pytest.mark.parametrize("body", [
    ["array:string:a"],
    ["string:/"],
    ["string:/", "array:string:a"],
    ["array:string:a", "int32:7"],
    ["array:string:a", "string:/", "string:extra"],
], ids=["argv only", "cwd only", "swapped", "cwd as int", "extra argument"])
def test_malformed_calls_are_refused_and_change_nothing(launch, app_env, x11, wait_for, bus, start_page, body):
    owner, window = start_owner(launch, app_env, x11, wait_for, bus)
    x11.minimise(window)
    wait_for(lambda: x11.is_minimised(window), what="the window to be minimised")
    for member, arguments in ((f"{INTERFACE}.ExecuteCallback", body),
                              (f"{INTERFACE}.Activate", ["array:string:a", "string:/"])):
        result = bus_tool(bus, "dbus-send", "--session", "--print-reply", f"--dest={BUS_NAME}",
                          OBJECT_PATH, member, *arguments)
        assert result.returncode != 0
        assert "org.freedesktop.DBus.Error." in result.stderr
    time.sleep(1)
    assert x11.is_minimised(window), "a refused call must not touch the window"
    # The owner keeps answering well-formed calls.
    assert execute_callback(bus).returncode == 0
    wait_for(lambda: not x11.is_minimised(window), timeout=5, what="the window to be restored")


@pytest.mark.parametrize("address", [None, "this is no address", "unix:path=/nonexistent/tavolo/bus"],
                         ids=["no bus", "unparsable address", "nothing listening"])
def test_without_a_bus_every_launch_opens_its_own_window(launch, app_env, x11, wait_for, start_page, address):
    if address is None:
        app_env.pop("DBUS_SESSION_BUS_ADDRESS", None)  # and XDG_RUNTIME_DIR holds no socket
    else:
        app_env["DBUS_SESSION_BUS_ADDRESS"] = address
    first = launch(app_env)
    x11.find_window(first.pid, timeout=30)
    second = launch(app_env)
    x11.find_window(second.pid, timeout=30)
    assert first.poll() is None and second.poll() is None
    for process in (first, second):
        assert process.stdout() == ""
        assert process.stderr() == ""


@pytest.mark.parametrize("ending", ["closed", "killed"])
def test_next_launch_becomes_owner_when_the_owner_is_gone(launch, app_env, x11, wait_for, bus, start_page,
                                                          ending):
    owner, window = start_owner(launch, app_env, x11, wait_for, bus)
    if ending == "closed":
        x11.close(window)
        assert owner.wait(15) == 0
    else:
        os.kill(owner.pid, signal.SIGKILL)
        owner.wait(5)
    wait_for(lambda: name_owner_pid(bus) is None, timeout=5, what="the bus to free the name")
    next_owner, _ = start_owner(launch, app_env, x11, wait_for, bus)
    assert next_owner.poll() is None


def test_second_launch_waits_for_a_stopped_owner(launch, app_env, x11, wait_for, bus, start_page):
    owner, window = start_owner(launch, app_env, x11, wait_for, bus)
    os.kill(owner.pid, signal.SIGSTOP)
    try:
        second = launch(app_env)
        time.sleep(2)
        assert second.poll() is None, "the hand-over must wait for the owner's answer"
    finally:
        os.kill(owner.pid, signal.SIGCONT)
    assert_silent_handover(second)
    assert x11.windows_of(second.pid) == []


HAND_OVER_LIMIT = 25  # seconds


def test_second_launch_to_a_frozen_owner_ends_with_a_report_at_the_limit(launch, app_env, x11, wait_for, bus,
                                                                        start_page):
    owner, window = start_owner(launch, app_env, x11, wait_for, bus)
    os.kill(owner.pid, signal.SIGSTOP)
    try:
        started = time.monotonic()
        second = launch(app_env)
        status = second.wait(HAND_OVER_LIMIT + 20)
        waited = time.monotonic() - started
    finally:
        os.kill(owner.pid, signal.SIGCONT)
    assert status == 70
    assert waited >= HAND_OVER_LIMIT - 1, "a busy owner must get the whole limit to answer"
    assert second.stdout() == ""
    lines = second.stderr().splitlines()
    assert lines[0].startswith("thread 'main' (") and " panicked at src/" in lines[0], lines
    assert lines[1:] == [
        "não foi possível abrir a Tavolo: a Tavolo já aberta não respondeu em 25 segundos; encerre-a e abra de novo",
        "note: run with `TAVOLO_BACKTRACE=1` environment variable to display a backtrace"]
    assert x11.windows_of(second.pid) == []
    # The owner, woken, still holds the name and its window.
    assert owner.poll() is None
    assert name_owner_pid(bus) == owner.pid
    assert x11.windows_of(owner.pid) == [window]


def test_thirty_second_launches_at_once(launch, app_env, x11, wait_for, bus, start_page):
    owner, window = start_owner(launch, app_env, x11, wait_for, bus)
    started = time.monotonic()
    copies = [launch(app_env) for _ in range(30)]
    for copy in copies:
        left = max(0.1, 10 - (time.monotonic() - started))
        assert copy.wait(left) == 0
        assert copy.stdout() == "" and copy.stderr() == ""
    assert time.monotonic() - started <= 10
    pids = {str(copy.pid) for copy in copies}
    listed = [line.split() for line in x11._run(["wmctrl", "-lp"]).splitlines()]
    assert not [fields for fields in listed if len(fields) > 2 and fields[2] in pids]
    assert x11.windows_of(owner.pid) == [window]
    assert name_owner_pid(bus) == owner.pid
    assert execute_callback(bus).returncode == 0


ENGINE_LIBRARIES = ("libwebkit2gtk-", "libjavascriptcoregtk-", "libtavolo-webview")


def loaded_objects(log_prefix, pid):
    """The shared objects the dynamic loader mapped into pid, from its LD_DEBUG=files log."""
    text = Path(f"{log_prefix}.{pid}").read_text()
    return {line.split("file=", 1)[1].split()[0] for line in text.splitlines()
            if "file=" in line and ("needed by" in line or "dynamically loaded by" in line)}


def test_second_launch_maps_no_engine_library(launch, app_env, x11, wait_for, bus, start_page, tmp_path):
    owner, window = start_owner(launch, app_env, x11, wait_for, bus)
    owner_maps = Path(f"/proc/{owner.pid}/maps").read_text()
    assert all(name in owner_maps for name in ENGINE_LIBRARIES), "the owner, with its window, runs the engine"

    log_prefix = tmp_path / "loader"
    second = launch({**app_env, "LD_DEBUG": "files", "LD_DEBUG_OUTPUT": str(log_prefix)})
    assert_silent_handover(second)
    loaded = loaded_objects(log_prefix, second.pid)
    assert any(name.startswith("libgtk-3") for name in loaded), loaded  # the log lists what was mapped
    assert not [name for name in loaded if name.startswith(ENGINE_LIBRARIES)]
    assert x11.windows_of(owner.pid) == [window]


def test_hand_over_call_with_100000_arguments(app_env, launch, tavolo_bin, server, x11, wait_for, bus):
    app_env["TAVOLO_URL"] = server.url("/index.html")
    owner = launch(app_env)
    window = x11.find_window(owner.pid, timeout=30)
    connection = session_bus.bus_connection(bus)
    wait_for(lambda: session_bus.has_owner(connection), timeout=10, what="the owner to hold the bus name")

    for argv in (["tavolo"] + [f"argument-{i}" for i in range(100_000)],
                 [""] * 100_000, ["\u00e9" * 64] * 100_000):
        x11.minimise(window)
        wait_for(lambda: x11.is_minimised(window), what="the window to be minimised")
        ok, reply = session_bus.execute_callback(connection, argv)
        if ok:
            assert reply.unpack() == ()
            wait_for(lambda: not x11.is_minimised(window), timeout=10, what="the window to be restored")
        else:
            assert "Error" in reply, reply  # a bus or owner error reply, not a broken connection
        assert owner.poll() is None

    # The owner still serves ordinary calls afterwards.
    x11.minimise(window)
    wait_for(lambda: x11.is_minimised(window), what="the window to be minimised")
    ok, reply = session_bus.execute_callback(connection, ["tavolo"])
    assert ok, reply
    wait_for(lambda: not x11.is_minimised(window), timeout=10, what="the window to be restored")
    connection.close_sync(None)
