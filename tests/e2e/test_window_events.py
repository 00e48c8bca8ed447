# SPDX-License-Identifier: MIT
"""Window events reach the page: the offline page subscribes through window.casco.listen and
the test acts on the window as a desktop user would (focus another window, resize, move,
switch the desktop theme, drag a file from a stand-in file manager)."""
import subprocess
import time
from pathlib import Path

from test_desktop import fake_portal_bin, portal  # noqa: F401  (fixtures used below)

DRAG_SOURCE = Path(__file__).parent / "fixtures_policies" / "drag_source.py"
STOP_TIMERS = "for (let i = 0; i < 10000; i++) { clearTimeout(i); clearInterval(i); }"

# Subscribes to every named event; each delivery is kept as [event, payload] in order.
LISTEN = """
const [names, done] = arguments;
window.got = [];
Promise.all(names.map(name => window.casco.listen(name, e => window.got.push([e.event, e.payload]))))
  .then(() => done('ok'), e => done('refused: ' + e));
"""


def _listening(app_env, webdriver, wait_for, names):
    """The offline page of a fresh program, subscribed to the names."""
    app_env["TAVOLO_URL"] = ""
    session = webdriver(app_env)
    wait_for(lambda: session.title() == "Tavolo", timeout=20, what="the offline page")
    wait_for(lambda: session.execute("return typeof window.casco === 'object'"), timeout=10, what="window.casco")
    session.execute(STOP_TIMERS)  # the offline page reloads itself every few seconds
    assert session.execute_async(LISTEN, names) == "ok"
    return session


def _got(session, name=None):
    return [payload if name else [event, payload]
            for event, payload in session.execute("return window.got")
            if name is None or event == name]


def _forget(session):
    session.execute("window.got.length = 0")


def _xdotool(env, *args):
    subprocess.run(["xdotool", *map(str, args)], env=env, check=True, timeout=10)


def _app_window(session, tavolo_bin, x11):
    (pid,) = session.driver.browser_pids(tavolo_bin)
    return x11.find_window(pid)


def _frame_origin(env, x11, window):
    """The top-left corner of the window manager's frame on the screen: the client area's
    absolute position (xwininfo; xdotool's geometry counts the frame offset twice) less
    the frame's left and top extents."""
    info = subprocess.run(["xwininfo", "-id", str(window)], env=env, check=True, capture_output=True,
                          text=True, timeout=10).stdout
    absolute = {key: int(value) for key, value in
                (line.strip().split(":  ") for line in info.splitlines() if "Absolute upper-left" in line)}
    left, _, top, _ = (int(v) for v in x11.xprop(window, "_NET_FRAME_EXTENTS").split("=", 1)[1].split(","))
    return {"x": absolute["Absolute upper-left X"] - left, "y": absolute["Absolute upper-left Y"] - top}


def test_focus_gained_and_lost(app_env, webdriver, wait_for, launch, tavolo_bin, x11):
    session = _listening(app_env, webdriver, wait_for, ["casco://focus", "casco://blur"])
    window = _app_window(session, tavolo_bin, x11)
    other = x11.find_window(launch(app_env, binary="/usr/bin/python3", args=[DRAG_SOURCE]).pid)
    _xdotool(app_env, "windowactivate", "--sync", window)
    wait_for(lambda: session.execute("return document.hasFocus()"), what="the page focused")
    time.sleep(0.5)
    _forget(session)

    _xdotool(app_env, "windowactivate", "--sync", other)
    wait_for(lambda: _got(session), what="an event after focusing another window")
    _xdotool(app_env, "windowactivate", "--sync", window)
    wait_for(lambda: len(_got(session)) >= 2, what="an event after focusing the window again")
    time.sleep(0.5)
    assert _got(session) == [["casco://blur", None], ["casco://focus", None]]


def test_resized_and_moved_in_device_pixels(app_env, webdriver, wait_for, tavolo_bin, x11):
    session = _listening(app_env, webdriver, wait_for, ["casco://resize", "casco://move"])
    window = _app_window(session, tavolo_bin, x11)

    _xdotool(app_env, "windowsize", "--sync", window, 900, 700)
    wait_for(lambda: {"width": 900, "height": 700} in _got(session, "casco://resize"),
             what="a resize to 900 x 700")
    assert x11.size(window) == (900, 700)
    # Every resize report is one the window really had: from 1280 x 820 to 900 x 700.
    assert all(size in ({"width": 1280, "height": 820}, {"width": 900, "height": 700})
               for size in _got(session, "casco://resize"))

    _forget(session)
    _xdotool(app_env, "windowmove", "--sync", window, 140, 90)
    # The move reports the frame's top-left corner on the screen, where windowmove put it.
    wait_for(lambda: _got(session, "casco://move") and _got(session, "casco://move")[-1] == {"x": 140, "y": 90},
             what="a move report at 140, 90")
    assert _frame_origin(app_env, x11, window) == {"x": 140, "y": 90}
    # Moving alone changes no size.
    assert all(size == {"width": 900, "height": 700} for size in _got(session, "casco://resize"))


def test_theme_change_from_the_desktop_reaches_the_page(portal, app_env, webdriver, wait_for):  # noqa: F811
    fake = portal(1)
    session = _listening(app_env, webdriver, wait_for, ["casco://theme-changed"])
    assert session.execute_async(
        "const d = arguments[0]; window.casco.invoke('plugin:window|theme').then(d, d);") == "dark"

    # Another key of the same namespace is not the colour scheme, whatever its value.
    fake.process.stdin.write("emit org.freedesktop.appearance contrast <uint32 0>\n")
    fake.process.stdin.flush()
    assert fake.process.stdout.readline().strip() == "ok"
    fake.set_color_scheme(0)
    wait_for(lambda: _got(session), what="a theme-changed event")
    time.sleep(0.5)
    assert _got(session) == [["casco://theme-changed", "light"]]
    assert session.execute_async(
        "const d = arguments[0]; window.casco.invoke('plugin:window|theme').then(d, d);") == "light"


def _drag(env, path):
    """Presses at the first point, moves through the others in small steps, releases."""
    _xdotool(env, "mousemove", *path[0])
    time.sleep(0.15)
    _xdotool(env, "mousedown", 1)
    for (ax, ay), (bx, by) in zip(path, path[1:]):
        for i in range(1, 9):
            _xdotool(env, "mousemove", ax + (bx - ax) * i // 8, ay + (by - ay) * i // 8)
            time.sleep(0.1)
    time.sleep(0.3)
    _xdotool(env, "mouseup", 1)


DRAG_EVENTS = ["casco://drag-enter", "casco://drag-over", "casco://drag-drop", "casco://drag-leave"]


def _drag_setup(app_env, webdriver, wait_for, launch, tavolo_bin, x11):
    dropped = app_env.tmp / "meu arquivo.txt"
    dropped.write_text("dropped")
    session = _listening(app_env, webdriver, wait_for, DRAG_EVENTS)
    app = x11.geometry(_app_window(session, tavolo_bin, x11))
    source_window = x11.find_window(launch(app_env, binary="/usr/bin/python3", args=[DRAG_SOURCE, dropped]).pid)
    sx, sy, sw, sh = x11.geometry(source_window)
    return session, dropped, (sx + sw // 2, sy + sh // 2), app


def test_dropped_file_arrives_as_enter_then_drop_with_its_path(app_env, webdriver, wait_for, launch, tavolo_bin,
                                                               x11):
    session, dropped, source, (ax, ay, aw, ah) = _drag_setup(app_env, webdriver, wait_for, launch, tavolo_bin, x11)
    start = session.url()
    _drag(app_env, [source, (ax + aw // 2, ay + ah // 2), (ax + aw // 2 + 20, ay + ah // 2 + 10)])
    wait_for(lambda: _got(session, "casco://drag-drop"), what="the drop event")
    time.sleep(0.5)

    names = [event for event, _ in _got(session) if event != "casco://drag-over"]
    assert names == ["casco://drag-enter", "casco://drag-drop"]  # the drop won over the leave
    enter, = _got(session, "casco://drag-enter")
    drop, = _got(session, "casco://drag-drop")
    assert enter["paths"] == drop["paths"] == [str(dropped)]  # the space arrives as a space
    # The drop lands where the pointer was released, in the view's coordinates.
    assert 0 <= drop["position"]["x"] < aw and 0 <= drop["position"]["y"] < ah
    assert session.url() == start  # the view did not open the file


def test_file_dragged_over_and_out_reports_enter_over_leave(app_env, webdriver, wait_for, launch, tavolo_bin, x11):
    session, dropped, source, (ax, ay, aw, ah) = _drag_setup(app_env, webdriver, wait_for, launch, tavolo_bin, x11)
    middle = (ax + aw // 2, ay + ah // 2)
    # In, around inside the window, and back to the source, where the drag is let go.
    _drag(app_env, [source, middle, (middle[0] + 60, middle[1] + 40), source])
    wait_for(lambda: _got(session, "casco://drag-leave"), what="the leave event")
    time.sleep(0.5)

    names = [event for event, _ in _got(session)]
    assert names[0] == "casco://drag-enter" and names[-1] == "casco://drag-leave", names
    assert set(names[1:-1]) == {"casco://drag-over"}, names
    assert _got(session, "casco://drag-enter")[0]["paths"] == [str(dropped)]
    overs = _got(session, "casco://drag-over")
    assert all(0 <= o["position"]["x"] < aw and 0 <= o["position"]["y"] < ah for o in overs)
    assert "paths" not in overs[0]
    assert _got(session, "casco://drag-leave") == [None]


def test_pages_may_not_drive_the_launcher(app_env, webdriver, wait_for):
    session = _listening(app_env, webdriver, wait_for, [])
    got = session.execute_async("""
      const done = arguments[0];
      const call = (key, args) => window.casco.invoke(key, args).then(v => ['ok', v], e => ['refused', String(e)]);
      Promise.all([call('plugin:window|set_progress_bar', {value: {status: 'normal', progress: 50}}),
                   call('plugin:window|set_badge_count', {value: 3})]).then(done);""")
    assert got == [["refused", "Command plugin:window|set_progress_bar not allowed by ACL"],
                   ["refused", "Command plugin:window|set_badge_count not allowed by ACL"]]
