# SPDX-License-Identifier: MIT
"""End-to-end fixtures for Tavolo. Every test runs the real program on a private desktop.

Session-wide (started once, torn down at the end; nothing is left on the machine):
  desktop        harness.services.Desktop: Xvfb on a free display (1920x1080x24) with
                 openbox, and a private session bus. .display, .bus_address, .env().
  x11            harness.x11.X11 for that display. Window ids are ints:
                   find_window(pid, timeout=20)  first visible window of pid (waits)
                   windows_of(pid) / count_windows(pid)  managed top-levels (minimised too)
                   title(w)  _NET_WM_NAME or WM_NAME      xprop(w, PROP)  raw text
                   normal_hints(w) -> {"min": (w, h), "max": ...}   min_size(w)
                   state(w) -> set of _NET_WM_STATE atoms   is_minimised(w)
                   icon_sizes(w) -> [(w, h)]   icon_pixels(w) -> [(w, h, [argb])]
                   geometry(w) -> (x, y, w, h)   size(w)   active_window()
                   close(w) (like the close button)   minimise(w)   activate(w)
                   resize(w, W, H)   click(w, x, y, button=1; 8/9 = back/forward)
                   key(w, "ctrl+r")   screenshot(path)   wait_for(predicate, timeout)
  server         harness.server.FixtureServer on 127.0.0.1 (fresh state per test):
                   url("/index.html") / origin / port
                   route("/path", handler) or @server.route("/path")  -> removed after the test
                   (module-level, whole session: `from harness.server import route, Response`)
                   handler(request: Request) -> Response(status, body, content_type, headers)
                   | str | bytes; Request has .method .path .query .arg(name) .header(name)
                   .body .time (time.monotonic()); a path ending in "*" matches a prefix
                   wait_request(path, predicate, timeout) / seen(path) / requests
                   wait_beacon(id="load", timeout) / beacons(id)
                 Static pages in tests/e2e/fixtures/pages: /index.html (title "Fixture Home",
                 #heading, #message, #button that says "clicked"), /downloads.html (#notes,
                 #photo links). Pages including /beacon.js hit /beacon?id=<?beacon= or "load">
                 from their load event. Built-in routes:
                   /cookie?name=&value=&max_age=  Set-Cookie ...; Max-Age; Path=/ and shows the
                                                  received Cookie header in <pre id="received">
                   /title?text=                   script sets document.title to text
                   /download/<name>               attachment <name> (notes.txt, photo.final.jpg
                                                  from fixtures/files; ?size=N generated; ?inline=1)
                   /beacon?id=                    204; recorded      /echo  the request as JSON

Per test:
  app_env        dict of the environment for the program (change it freely before launching):
                 fresh HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR (0700), a download
                 folder named in $XDG_CONFIG_HOME/user-dirs.dirs, DISPLAY,
                 DBUS_SESSION_BUS_ADDRESS, NO_AT_BRIDGE=1; XDG_DATA_HOME and TAVOLO_URL unset.
                 Attributes: .home .config .cache .runtime .downloads .tmp (Paths) and
                 .web_data_dir() (where the app keeps web data under the env as it is now).
  tavolo_bin     Path of the app ($TAVOLO_BIN or build/tavolo); fails the test when not built.
  peer_bin       Path of the minimal peer (build/bench/peers/minimal_webview, or $TAVOLO_PEER_BIN).
  launch         launch(env, binary=None (the app), args=[], cwd=None) -> harness.app.AppProcess:
                   .pid .wait(timeout) -> status .poll() .stdout() .stderr() .terminate() .kill()
                   .own_stderr() (stderr without blank lines and GLib log records naming another
                   pid, such as the engine's helpers) .descendants() .tree_pss_kib() .describe(); every process it
                   started (and all their descendants) is killed at the end of the test.
  webdriver      webdriver(env, binary=None, args=[]) -> harness.webdriver.Session, opened by a
                 WebKitWebDriver started with env (+ CASCO_WEBVIEW_AUTOMATION=true unless env sets
                 it); the program inherits the driver's env. Session: execute(js, *args),
                 execute_async(js, *args) (last argument is the callback), title(), url(),
                 navigate(url), back(), forward(), refresh(), find(css) -> Element (.click()
                 .text() .attribute() .property() .send_keys()), click(css), text(css),
                 wait_until(js, timeout), page_source(), quit(); .driver is the WebDriverProcess
                 (.browser_pids(binary), .log()). Driver and program are ended after the test.
  wait_for       harness.polling.wait_for(predicate, timeout=10, interval=0.1, what="...").
  bus            a private session bus of the test's own (not the shared one); sets
                 app_env["DBUS_SESSION_BUS_ADDRESS"] and yields the address.
  own_bus_daemon the same, yielding the daemon's process, which the test may stop (SIGSTOP);
                 it is let go on (SIGCONT) and ended after the test.
  wayland_env    app_env moved onto the session's weston: DISPLAY removed, WAYLAND_DISPLAY
                 (absolute socket path) and GDK_BACKEND=wayland set; the same dict is returned.
  display_server "x11", or for tests marked @pytest.mark.wayland once "x11" and once
                 "wayland" (ids [x11] / [wayland]); under "wayland" app_env is wayland_env.

Session-wide, started on first use:
  weston         harness.wayland.Weston: headless weston (1920x1080, pixman) with its debug
                 protocol. .env(), toplevels(pid=None) -> [Toplevel(pid, title, app_id, x, y,
                 width, height)] as the compositor sees them, find_toplevel(pid, timeout),
                 scene_graph(), screenshot(path), log().

On a failing test the output of every launched program and a screenshot path are printed.
"""
import os
import signal
from pathlib import Path

import pytest

from harness import paths
from harness.app import Launcher
from harness.polling import wait_for as _wait_for
from harness.server import FixtureServer
from harness.services import Desktop, base_env, start_bus_daemon
from harness.wayland import Weston
from harness.webdriver import WebDriverProcess
from harness.x11 import X11

APP_ID = "br.com.tavolo.app"


class AppEnv(dict):
    """The program's environment plus the folders it was built from."""
    home: Path
    config: Path
    cache: Path
    runtime: Path
    downloads: Path
    tmp: Path

    def web_data_dir(self) -> Path:
        data_home = self.get("XDG_DATA_HOME") or os.path.join(self["HOME"], ".local", "share")
        return Path(data_home) / APP_ID


def pytest_configure(config):
    # A run ended from outside (timeout, CI cancel) still tears the desktop down:
    # turned into KeyboardInterrupt, SIGTERM lets pytest run every finaliser.
    def interrupt(signum, frame):
        raise KeyboardInterrupt(f"signal {signum}")
    signal.signal(signal.SIGTERM, interrupt)
    config.addinivalue_line("markers", "wayland: run the test under X11 and again under weston")


def pytest_generate_tests(metafunc):
    if metafunc.definition.get_closest_marker("wayland"):
        metafunc.parametrize("display_server", ["x11", "wayland"], indirect=True)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    setattr(item, f"report_{report.when}", report)


def _failed(request) -> bool:
    return any(getattr(getattr(request.node, f"report_{when}", None), "failed", False)
               for when in ("setup", "call"))


@pytest.fixture(scope="session")
def desktop():
    session_desktop = Desktop().start()
    yield session_desktop
    session_desktop.stop()


@pytest.fixture(scope="session")
def x11(desktop):
    return X11(desktop.display)


@pytest.fixture(scope="session")
def _session_server():
    fixture_server = FixtureServer().start()
    yield fixture_server
    fixture_server.stop()


@pytest.fixture
def server(_session_server):
    _session_server.reset()
    yield _session_server
    _session_server.reset()


@pytest.fixture
def app_env(desktop, tmp_path):
    home = tmp_path / "home"
    env = AppEnv(base_env())
    env.tmp = tmp_path
    env.home = home
    env.config = home / ".config"
    env.cache = home / ".cache"
    env.downloads = home / "Downloads"
    env.runtime = tmp_path / "runtime"
    for folder in (env.config, env.cache, env.downloads):
        folder.mkdir(parents=True)
    env.runtime.mkdir(mode=0o700)
    env.runtime.chmod(0o700)  # mkdir's mode is reduced by the umask
    # GLib finds the download folder through the user-dirs file, as on a desktop.
    (env.config / "user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="{env.downloads}"\n')
    env.update({
        "HOME": str(home),
        "XDG_CONFIG_HOME": str(env.config),
        "XDG_CACHE_HOME": str(env.cache),
        "XDG_RUNTIME_DIR": str(env.runtime),
        "NO_AT_BRIDGE": "1",
        **desktop.env(),
    })
    env.pop("XDG_DATA_HOME", None)
    return env


def _require(path: Path, what: str) -> Path:
    if not path.exists():
        pytest.fail(f"{what} not built: {path} is missing "
                    "(cmake -S . -B build && cmake --build build)", pytrace=False)
    return path


@pytest.fixture
def tavolo_bin():
    return _require(paths.tavolo_bin(), "the application")


@pytest.fixture
def peer_bin():
    return _require(paths.peer_bin(), "the minimal peer")


@pytest.fixture
def launch(request, tmp_path, x11):
    launcher = Launcher(str(tmp_path / "logs"))
    yield launcher
    if _failed(request):
        for process in launcher.started:
            print(process.describe())
        try:
            print("screenshot:", x11.screenshot(tmp_path / "failure.png"))
        except Exception as error:  # a missing screenshot must not hide the real failure
            print("screenshot failed:", error)
    launcher.cleanup()


@pytest.fixture
def webdriver(request, tmp_path):
    drivers: list[WebDriverProcess] = []

    def open_session(env, binary=None, args=()):
        program = Path(binary) if binary is not None else _require(paths.tavolo_bin(), "the application")
        driver_env = dict(env)
        driver_env.setdefault("CASCO_WEBVIEW_AUTOMATION", "true")
        driver = WebDriverProcess(driver_env, logdir=str(tmp_path)).start()
        drivers.append(driver)
        session = driver.new_session(program, list(args))
        session.driver = driver
        return session

    yield open_session
    if _failed(request):
        for driver in drivers:
            print(f"--- WebKitWebDriver on port {driver.port} ---\n{driver.log()}")
    for driver in drivers:
        driver.stop()


@pytest.fixture
def wait_for():
    return _wait_for


@pytest.fixture
def bus(app_env):
    """A private session bus of this test's own (not the shared one); app_env points at it."""
    daemon, address = start_bus_daemon()
    try:
        app_env["DBUS_SESSION_BUS_ADDRESS"] = address
        yield address
    finally:
        daemon.kill()
        daemon.wait()
        daemon.stdout.close()


@pytest.fixture
def own_bus_daemon(app_env):
    """A bus daemon of this test alone, which it may stop: the session's shared bus serves other
    tests. app_env points at it; it is let go on again and ended whatever happens."""
    daemon, address = start_bus_daemon()
    try:
        app_env["DBUS_SESSION_BUS_ADDRESS"] = address
        yield daemon
    finally:
        daemon.send_signal(signal.SIGCONT)
        daemon.kill()
        daemon.wait()
        daemon.stdout.close()


@pytest.fixture(scope="session")
def weston():
    session_weston = Weston().start()
    yield session_weston
    session_weston.stop()


@pytest.fixture
def wayland_env(request, app_env, weston, tmp_path):
    app_env.pop("DISPLAY", None)
    app_env.update(weston.env())
    yield app_env
    if _failed(request):
        try:
            print("wayland screenshot:", weston.screenshot(tmp_path / "failure-wayland.png"))
        except Exception as error:  # a missing screenshot must not hide the real failure
            print("wayland screenshot failed:", error)


@pytest.fixture(autouse=True)
def display_server(request):
    # Autouse so a marker alone can parametrise it; unmarked tests stay on X11 untouched.
    kind = getattr(request, "param", "x11")
    if kind == "wayland":
        request.getfixturevalue("wayland_env")
    return kind
