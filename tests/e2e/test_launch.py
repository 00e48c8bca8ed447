# SPDX-License-Identifier: MIT
"""The launch sequence seen from outside: which address the window opens, the offline page
for an unusable TAVOLO_URL (huge, control-laden or not UTF-8 ones included), the fatal report
for start-up failures, and fault signals sent from outside, which end the program with their
default action and no overflow report."""
import os
import re
import signal
import subprocess

import pytest

from harness.pages import OFFLINE_PAGE, wait_for_default_address
from harness.webdriver import WebDriverError

REPORT_NOTE = "note: run with `TAVOLO_BACKTRACE=1` environment variable to display a backtrace"


def page_text(session) -> str:
    return session.execute("return document.body ? document.body.innerText : ''")


def reloaded(session, marker: str) -> bool:
    """True once the document that carried window[marker] is gone. A poll that lands while the
    page unloads is answered "no such frame" by the driver, or "no such window" with "Callback
    was not called before the unload event": the reload is under way, not done."""
    try:
        return session.execute(f"return window.{marker} !== true")
    except WebDriverError as error:
        if error.error == "no such frame" or (error.error == "no such window" and "unload" in error.message):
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
      const char* path = getenv("URL_SHIM_FILE");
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
    env["URL_SHIM_FILE"] = str(tmp_path / "url.txt")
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


@pytest.mark.parametrize("fault", [signal.SIGSEGV, signal.SIGBUS], ids=["SIGSEGV", "SIGBUS"])
def test_fault_signal_sent_from_outside_ends_the_program(app_env, launch, tavolo_bin, x11, fault):
    app_env["TAVOLO_URL"] = ""
    app = launch(app_env, cwd=str(app_env.tmp))  # a core file, where enabled, lands there
    x11.find_window(app.pid, timeout=30)
    os.kill(app.pid, fault)
    assert app.wait(timeout=10) == -fault, "the signal's default action must end the program"
    assert "overflowed its stack" not in app.stderr()
