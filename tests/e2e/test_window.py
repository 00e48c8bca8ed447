# SPDX-License-Identifier: MIT
"""The main window and its web data: sizes, title, closing, cookies and cache on disk."""
import time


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
