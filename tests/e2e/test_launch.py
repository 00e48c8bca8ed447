# SPDX-License-Identifier: MIT
"""The launch sequence seen from outside: which address the window opens, the offline page
for an unusable TAVOLO_URL, and the fatal report for start-up failures."""
import re

import pytest

from harness.pages import wait_for_default_address
from harness.webdriver import WebDriverError

REPORT_NOTE = "note: run with `TAVOLO_BACKTRACE=1` environment variable to display a backtrace"


def page_text(session) -> str:
    return session.execute("return document.body ? document.body.innerText : ''")


def reloaded(session, marker: str) -> bool:
    """True once the document that carried window[marker] is gone. A poll that lands while the
    page unloads is answered "no such frame" by the driver: the reload is under way, not done."""
    try:
        return session.execute(f"return window.{marker} !== true")
    except WebDriverError as error:
        if error.error == "no such frame":
            return False
        raise


def test_unset_url_opens_the_default_address(app_env, webdriver):
    session = webdriver(app_env)
    if wait_for_default_address(session) == "platform":
        assert "Sem conexão" not in page_text(session)


def test_automation_session_is_told_the_records_name_and_version(app_env, webdriver):
    session = webdriver(app_env)
    named = (session.capabilities.get("browserName"), session.capabilities.get("browserVersion"))
    assert named == ("Tavolo", "0.1")  # version 0.1.0: the engine leaves out a zero patch number


@pytest.mark.parametrize("start_url", ["", "tavolo.com.br", "127.0.0.1:8080"],
                         ids=["empty", "bare host", "ipv4 and port"])
def test_unusable_url_shows_the_working_offline_page(app_env, webdriver, wait_for, start_url):
    app_env["TAVOLO_URL"] = start_url
    session = webdriver(app_env)
    wait_for(lambda: session.title() == "Tavolo", timeout=20, what="the offline page")
    assert session.url() == "tavolo://localhost/index.html"
    assert "Sem conexão" in page_text(session)
    assert session.execute("return !!document.querySelector('#tentar')")
    # The page's own style sheet applied and, below, its script runs: the served policy lets
    # both through. (Load-time policy reports cannot be read back through WebDriver here.)
    background = session.execute("return getComputedStyle(document.body).backgroundColor")
    assert background not in ("", "rgba(0, 0, 0, 0)", "transparent")
    assert session.execute("return window.isCasco === true && !Object.keys(window).includes('isCasco')")

    # The retry script runs: the page reloads by itself within about 6 s ...
    session.execute("window.__before_reload = true")
    wait_for(lambda: reloaded(session, "__before_reload"), timeout=8, what="the automatic reload")
    # ... and at once when asked to.
    session.execute("window.__before_click = true; document.querySelector('#tentar').click()")
    wait_for(lambda: reloaded(session, "__before_click"), timeout=2.5, what="the reload on click")


@pytest.mark.wayland
def test_fixture_page_loads_and_addresses_are_taken_unchanged(app_env, webdriver, server, wait_for):
    app_env["TAVOLO_URL"] = "  " + server.url("/index.html") + "  "
    session = webdriver(app_env)
    wait_for(lambda: session.title() == "Fixture Home", timeout=20, what="the fixture page")
    assert session.url() == server.url("/index.html")


@pytest.mark.parametrize("display, wayland, named", [
    (None, None, "none named (DISPLAY and WAYLAND_DISPLAY are unset)"),
    (":4242", None, ":4242"),
    (None, "wayland-4242", "wayland-4242"),
    (":4242", "wayland-4242", "wayland-4242 or :4242"),
])
def test_no_display_gives_the_toolkit_warning_then_the_fatal_report(app_env, launch, tavolo_bin,
                                                                     display, wayland, named):
    for name, value in (("DISPLAY", display), ("WAYLAND_DISPLAY", wayland)):
        app_env.pop(name, None)
        if value is not None:
            app_env[name] = value
    app = launch(app_env)
    assert app.wait(timeout=20) == 70
    err = app.stderr()
    warning = re.search(r"Gtk-WARNING \*\*: (?:[0-9:.]+: )?cannot open display: (.*)$", err, re.MULTILINE)
    assert warning and warning[1] == named, "the warning names the display tried"
    report = err[err.index("thread 'main' ("):]
    lines = report.splitlines()
    assert " panicked at src/" in lines[0]
    assert lines[1] == "Failed to initialize gtk backend!: Failed to initialize GTK"
    assert lines[2] == REPORT_NOTE
    assert app.stdout() == ""


def test_backtrace_switch_prints_frames(app_env, launch, tavolo_bin):
    app_env.pop("DISPLAY", None)
    app_env["TAVOLO_BACKTRACE"] = "1"
    app = launch(app_env)
    assert app.wait(timeout=20) == 70
    assert "stack backtrace:" in app.stderr()
    assert "fatal_report" in app.stderr()


def test_file_above_the_data_directory_is_a_setup_failure(app_env, launch, tavolo_bin, x11):
    (app_env.home / ".local").write_text("a regular file where a folder should be")
    app = launch(app_env)
    assert app.wait(timeout=30) == 70
    err = app.stderr()
    assert "Failed to setup app: error encountered during setup hook: " in err
    assert "Not a directory" in err
    assert x11.windows_of(app.pid) == []


@pytest.mark.parametrize("data_home", ["", "relative/data"], ids=["empty", "relative"])
def test_unusable_data_home_is_ignored(app_env, launch, tavolo_bin, x11, wait_for, data_home):
    app_env["XDG_DATA_HOME"] = data_home
    app_env["TAVOLO_URL"] = ""
    app = launch(app_env, cwd=str(app_env.tmp))
    x11.find_window(app.pid)
    home_based = app_env.home / ".local" / "share" / "br.com.tavolo.app"
    wait_for(home_based.is_dir, timeout=10, what="the home-based data directory")
    assert not (app_env.tmp / "relative").exists()
