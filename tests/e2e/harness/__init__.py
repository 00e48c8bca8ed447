# SPDX-License-Identifier: MIT
"""End-to-end harness for Tavolo: display, window manager, private bus, fixture
HTTP server, process launching, X11 window helpers and a small WebDriver client.

Every module here is plain Python 3 standard library plus the Debian tools the
test command installs (Xvfb, openbox, dbus-daemon, xdotool, wmctrl, xprop,
ImageMagick's import, WebKitWebDriver). tests/e2e/conftest.py turns them into
pytest fixtures; bench/startup.py uses them directly.
"""
