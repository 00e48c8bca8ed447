# SPDX-License-Identifier: MIT
# The window on the desktop: the theme follows the desktop portal (a stand-in on the
# session's private bus) at start and when it changes, and the window carries the
# 32 x 32 application icon. The page sees the toolkit's dark preference through
# prefers-color-scheme, which the web engine takes from the same setting.
import os
import shutil
import subprocess
from pathlib import Path

import pytest

from harness import paths

HELPERS = Path(__file__).resolve().parent / "helpers_desktop"
PREFERS_DARK = "return matchMedia('(prefers-color-scheme: dark)').matches"


@pytest.fixture(scope="session")
def fake_portal_bin(tmp_path_factory):
    """The stand-in portal, built from its C source for this session."""
    binary = tmp_path_factory.mktemp("helpers_desktop") / "fake_portal"
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gio-2.0"],
                           check=True, capture_output=True, text=True).stdout.split()
    subprocess.run([shutil.which("cc") or "gcc", str(HELPERS / "fake_portal.c"), "-o", str(binary), *flags],
                   check=True)
    return binary


class FakePortal:
    """Owns org.freedesktop.portal.Desktop on the bus until stopped."""

    def __init__(self, binary, env, value):
        self.process = subprocess.Popen([str(binary), "--value", str(value)], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = self.process.stdout.readline().strip()
        assert ready == "ready", f"the stand-in portal did not start ({ready!r})"

    def set_color_scheme(self, value):
        """What a desktop does when the user switches: later reads answer it, and it is broadcast."""
        for command in (f"set {value}", f"emit org.freedesktop.appearance color-scheme <uint32 {value}>"):
            self.process.stdin.write(command + "\n")
            self.process.stdin.flush()
            assert self.process.stdout.readline().strip() == "ok"

    def stop(self):
        self.process.stdin.close()  # end of input ends it, and the name goes back
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


@pytest.fixture
def portal(fake_portal_bin, desktop):
    started = []

    def start(value):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **desktop.env()}
        started.append(FakePortal(fake_portal_bin, env, value))
        return started[-1]

    yield start
    for fake in started:
        fake.stop()


@pytest.mark.parametrize("portal_value, dark", [(1, True), (0, False), (2, False), (None, False)],
                         ids=["prefers-dark", "no-preference", "prefers-light", "no-portal"])
def test_theme_at_start_follows_the_portal(portal, webdriver, app_env, server, portal_value, dark):
    if portal_value is not None:
        portal(portal_value)
    app_env["TAVOLO_URL"] = server.url("/index.html")
    session = webdriver(app_env)
    # Without a portal the window still opens, at once, with the toolkit's theme untouched.
    assert session.title() == "Fixture Home"
    assert session.execute(PREFERS_DARK) is dark


@pytest.mark.wayland
def test_switching_the_desktop_from_dark_to_light_while_running(portal, webdriver, app_env, server):
    fake = portal(1)
    app_env["TAVOLO_URL"] = server.url("/index.html")
    session = webdriver(app_env)
    assert session.execute(PREFERS_DARK) is True

    fake.set_color_scheme(0)
    session.wait_until("return !matchMedia('(prefers-color-scheme: dark)').matches", timeout=10)
    fake.set_color_scheme(1)
    session.wait_until(PREFERS_DARK, timeout=10)


def _rgba_of_png(path: Path) -> bytes:
    return subprocess.run(["convert", str(path), "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout


def test_window_icon_is_the_32_pixel_application_icon(launch, app_env, server, x11, tavolo_bin):
    app_env["TAVOLO_URL"] = server.url("/index.html")
    app = launch(app_env)
    window = x11.find_window(app.pid)
    images = x11.icon_pixels(window)
    assert [(w, h) for w, h, _ in images] == [(32, 32)]

    rgba = _rgba_of_png(paths.REPO / "icons" / "32x32.png")
    expected = [(a << 24) | (r << 16) | (g << 8) | b
                for r, g, b, a in zip(rgba[0::4], rgba[1::4], rgba[2::4], rgba[3::4])]
    # The colour of a fully transparent pixel is invisible; compare what shows.
    visible = lambda argb: argb if argb >> 24 else 0  # noqa: E731
    assert [visible(p) for p in images[0][2]] == [visible(p) for p in expected]


THEME_OF_WINDOW = """const done = arguments[0];
window.casco.invoke('plugin:window|theme', {}).then(done, e => done('refused: ' + e));"""


def _offline_page(webdriver, app_env):
    app_env["TAVOLO_URL"] = ""
    session = webdriver(app_env)
    session.wait_until("return typeof window.casco === 'object'", timeout=20)
    return session


@pytest.mark.parametrize("portal_value, theme", [(1, "dark"), (2, "light"), (None, None)],
                         ids=["prefers-dark", "prefers-light", "no-portal"])
def test_window_theme_is_what_the_portal_said(portal, webdriver, app_env, wait_for, portal_value, theme):
    fake = portal(portal_value) if portal_value is not None else None
    session = _offline_page(webdriver, app_env)
    # Without an answer from the portal the theme is undetermined, not the toolkit's default.
    assert session.execute_async(THEME_OF_WINDOW) == theme
    if fake:
        fake.set_color_scheme(0 if theme == "dark" else 1)
        changed = "light" if theme == "dark" else "dark"
        wait_for(lambda: session.execute_async(THEME_OF_WINDOW) == changed, timeout=10, what="the changed theme")
