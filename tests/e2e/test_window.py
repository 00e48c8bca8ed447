# SPDX-License-Identifier: MIT
"""The main window and its web data: sizes, title, closing, cookies and cache on disk; the
monitor and the view's place in the window as pages read them, in device pixels."""
import time

from harness.pages import call, offline_session, ok


def test_window_sizes_title_and_close(app_env, launch, tavolo_bin, x11):
    app_env["TAVOLO_URL"] = ""
    app = launch(app_env)
    window = x11.find_window(app.pid)
    assert x11.title(window) == "Tavolo"
    assert x11.min_size(window) == (380, 600)
    assert x11.size(window) == (1280, 820)
    assert len(x11.windows_of(app.pid)) == 1
    x11.close(window)
    assert app.wait(timeout=15) == 0
    assert app.stdout() == ""
    assert app.own_stderr() == ""


def test_page_title_does_not_change_the_window_title(app_env, launch, tavolo_bin, server, x11):
    app_env["TAVOLO_URL"] = server.url("/title?text=Outra%20coisa")
    app = launch(app_env)
    window = x11.find_window(app.pid)
    server.wait_request("/title", timeout=20)
    time.sleep(1.0)  # time for a title handler to act, if there were one
    assert x11.title(window) == "Tavolo"


def test_cookies_persist_as_text_and_cache_stays_in_the_data_directory(app_env, launch, tavolo_bin,
                                                                       server, x11, wait_for):
    app_env["TAVOLO_URL"] = server.url("/cookie?name=sessao&value=abc123&max_age=86400")
    app = launch(app_env)
    window = x11.find_window(app.pid)
    server.wait_request("/cookie", timeout=20)
    cookies = app_env.web_data_dir() / "cookies"
    wait_for(lambda: cookies.exists() and "abc123" in cookies.read_text(), timeout=10,
             what="the cookie in the text file")
    line = next(l for l in cookies.read_text().splitlines() if "abc123" in l)
    fields = line.split("\t")  # Mozilla cookie-file layout: domain, flag, path, secure, expiry, name, value
    assert fields[0] == "127.0.0.1" and fields[5:7] == ["sessao", "abc123"]
    x11.close(window)
    assert app.wait(timeout=15) == 0

    app = launch(app_env)
    x11.find_window(app.pid)
    server.wait_request("/cookie", lambda r: "sessao=abc123" in (r.header("cookie") or ""), timeout=20)

    assert (app_env.web_data_dir() / "WebKitCache").is_dir()
    leaked = [p for p in app_env.cache.rglob("*") if "tavolo" in p.name.lower() or "webkit" in p.name.lower()]
    assert leaked == []


def test_monitor_and_view_geometry_in_device_pixels(app_env, webdriver, wait_for):
    """At scale 2 every answer is twice the logical pixels GTK works in, and a point is read in
    device pixels: the harness's 1920 x 1080 screen is a monitor of 960 x 540 logical pixels."""
    app_env["GDK_SCALE"] = "2"
    session = offline_session(app_env, webdriver, wait_for)
    monitor = ok(session, "plugin:window|current_monitor")
    assert monitor["size"] == {"width": 1920, "height": 1080}
    assert monitor["position"] == {"x": 0, "y": 0}
    assert monitor["scaleFactor"] == 2

    points = [  # x, y, on the monitor
        (0, 0, True), (1500, 900, True), (1919.5, 1079, True),
        (1920, 0, False), (0, 1080, False), (-1, 10, False), (10, -0.5, False)]
    for x, y, on_it in points:
        expected = monitor if on_it else None
        assert ok(session, "plugin:window|monitor_from_point", {"x": x, "y": y}) == expected, (x, y)
    for args, refusal in [({"x": 10}, "argument 'y' must be a number"),
                          ({"x": "10", "y": 10}, "argument 'x' must be a number")]:
        assert call(session, "plugin:window|monitor_from_point", args) == ["refused", refusal]

    width, height = session.execute("return [window.innerWidth, window.innerHeight]")
    assert ok(session, "plugin:webview|webview_position") == {"x": 0, "y": 0}
    assert ok(session, "plugin:webview|webview_size") == {"width": 2 * width, "height": 2 * height}

    # A menu bar above the view moves it down and makes it shorter by the bar's height.
    menu = ok(session, "plugin:menu|new", {"kind": "menu", "items": [
        {"kind": "submenu", "text": "Arquivo", "items": [{"id": "novo", "text": "Novo"}]}]})
    assert ok(session, "plugin:menu|set_as_window_menu", {"rid": menu}) is None
    bar = wait_for(lambda: height - session.execute("return window.innerHeight"), timeout=10, what="the menu bar")
    position = ok(session, "plugin:webview|webview_position")
    size = ok(session, "plugin:webview|webview_size")
    assert position == {"x": 0, "y": 2 * bar}
    assert size == {"width": 2 * width, "height": 2 * (height - bar)}
    assert ok(session, "plugin:window|inner_size") == {"width": size["width"], "height": position["y"] + size["height"]}
