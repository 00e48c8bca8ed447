# SPDX-License-Identifier: MIT
# The harness proven against the minimal peer program, so a failure here points at the
# harness (or the machine), never at Tavolo itself.
import os
from pathlib import Path

from harness import procs


def test_peer_window_has_the_asked_size_and_closes_like_a_user_closes_it(
        launch, app_env, peer_bin, server, x11):
    peer = launch(app_env, binary=peer_bin, args=[server.url("/index.html")])
    window = x11.find_window(peer.pid)
    assert x11.size(window) == (1280, 820)
    assert x11.title(window) == "minimal_webview"
    assert x11.count_windows(peer.pid) == 1
    x11.close(window)
    assert peer.wait(10) == 0
    # Closing ended the web engine's helper processes too, not only the program.
    assert procs.descendants(peer.pid) == []


def test_minimise_shows_in_window_state(launch, app_env, peer_bin, server, x11):
    peer = launch(app_env, binary=peer_bin, args=[server.url("/index.html")])
    window = x11.find_window(peer.pid)
    assert not x11.is_minimised(window)
    x11.minimise(window)
    x11.wait_for(lambda: x11.is_minimised(window), what="window minimised")
    assert x11.count_windows(peer.pid) == 1  # still managed while minimised


def test_load_event_reaches_the_beacon_after_launch(launch, app_env, peer_bin, server):
    peer = launch(app_env, binary=peer_bin, args=[server.url("/index.html?beacon=peer-load")])
    hit = server.wait_beacon("peer-load", timeout=30)
    assert hit.time > peer.started
    assert hit.arg("page") == "/index.html"
    # The page's helpers run in other processes; the tree's memory counts them.
    assert {procs.command_name(p) for p in peer.descendants()} >= {"WebKitWebProces"}
    assert peer.tree_pss_kib() > procs.pss_kib(peer.pid) > 0


def test_webdriver_drives_the_peer_page(webdriver, app_env, peer_bin, server):
    app_env["TAVOLO_URL"] = server.url("/index.html")
    app_env["HARNESS_MARKER"] = "inherited"
    session = webdriver(app_env, binary=peer_bin)
    assert session.title() == "Fixture Home"
    assert session.url() == server.url("/index.html")
    session.click("#button")
    assert session.text("#button") == "clicked"
    assert session.execute("return arguments[0] + 1", 41) == 42
    assert session.execute_async("const done = arguments[0]; setTimeout(() => done('later'), 10)") == "later"
    session.navigate(server.url("/title?text=Olá mundo"))
    assert session.title() == "Olá mundo"
    # The driver started the program, and the program got the driver's environment.
    (pid,) = session.driver.browser_pids(peer_bin)
    environ = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
    assert b"HARNESS_MARKER=inherited" in environ


def test_cookie_route_sets_and_echoes(webdriver, app_env, peer_bin, server):
    app_env["TAVOLO_URL"] = server.url("/cookie?name=session&value=s1&max_age=600")
    session = webdriver(app_env, binary=peer_bin)
    assert session.text("#received") == ""
    first = server.seen("/cookie")[-1]
    assert first.header("cookie") is None
    session.refresh()
    assert session.text("#received") == "session=s1"


def test_registered_route_and_download_headers(server):
    import urllib.request

    server.route("/only-this-test", lambda request: f"<p>{request.arg('q')}</p>")
    with urllib.request.urlopen(server.url("/only-this-test?q=hi")) as reply:
        assert reply.read() == b"<p>hi</p>"
    with urllib.request.urlopen(server.url("/download/photo.final.jpg")) as reply:
        assert reply.headers["Content-Disposition"] == 'attachment; filename="photo.final.jpg"'
        assert reply.read()[:3] == b"\xff\xd8\xff"
    # Static files never escape the pages folder.
    for path in ("/../conftest.py", "/%2e%2e/conftest.py", "/download/../pages/index.html"):
        try:
            urllib.request.urlopen(server.url(path))
        except urllib.error.HTTPError as refusal:
            assert refusal.code == 404, path
        else:
            raise AssertionError(f"{path} was served")


def test_env_is_private_to_the_test(app_env, desktop):
    runtime = Path(app_env["XDG_RUNTIME_DIR"])
    assert runtime.stat().st_mode & 0o777 == 0o700
    assert "XDG_DATA_HOME" not in app_env and "TAVOLO_URL" not in app_env
    assert app_env["DISPLAY"] == desktop.display != os.environ.get("DISPLAY")
    assert app_env.web_data_dir() == app_env.home / ".local/share/br.com.tavolo.app"
    assert (app_env.config / "user-dirs.dirs").read_text().strip().endswith(f'"{app_env.downloads}"')
