# SPDX-License-Identifier: MIT
# A session bus that is slow for a moment at launch (a loaded login, where many programs start
# at once) is not a dead one: the window does not wait for it past the limit, and once it
# answers, the program is the session's one copy again and follows the desktop's theme.
import os
import signal
import time

from harness.server import Response
from harness.session_bus import bus_connection, has_owner
from test_desktop import FakePortal, fake_portal_bin  # noqa: F401  (a fixture used below)

SCHEME_PAGE = """<!doctype html><title>slow bus</title><script>
const dark = matchMedia('(prefers-color-scheme: dark)');
const report = () => fetch('/beacon?id=scheme-' + (dark.matches ? 'dark' : 'light'));
dark.addEventListener('change', report);
report();
</script>"""

# How long the bus stays stopped from the first launch: past the launch's 2 s limit.
PAUSE = 2.6


def test_bus_slow_at_launch_still_makes_one_copy_that_follows_the_theme(
        app_env, own_bus_daemon, fake_portal_bin, launch, server, x11, wait_for):  # noqa: F811
    address = app_env["DBUS_SESSION_BUS_ADDRESS"]
    portal = FakePortal(fake_portal_bin, {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                          "DBUS_SESSION_BUS_ADDRESS": address}, 0)
    try:
        server.route("/scheme", lambda request: Response(body=SCHEME_PAGE))
        app_env["TAVOLO_URL"] = server.url("/scheme")
        own_bus_daemon.send_signal(signal.SIGSTOP)
        first = launch(app_env)
        time.sleep(max(0.0, first.started + PAUSE - time.monotonic()))
        own_bus_daemon.send_signal(signal.SIGCONT)
        window = x11.find_window(first.pid, timeout=20)
        server.wait_beacon("scheme-light", timeout=30)

        # The first copy takes the name once the bus answers; before, a second launch found it
        # free and opened a second window on the same web data.
        connection = bus_connection(address)
        wait_for(lambda: has_owner(connection), timeout=10, what="the first copy to own the name")
        second = launch(app_env)
        assert second.wait(timeout=15) == 0, second.describe()
        assert second.own_stderr() == ""
        assert not x11.windows_of(second.pid)
        assert x11.windows_of(first.pid) == [window]

        # The first copy follows a theme change made after the pause; before, it had given the
        # bus up for its whole run.
        portal.set_color_scheme(1)
        server.wait_beacon("scheme-dark", timeout=10)

        x11.close(window)
        assert first.wait(timeout=10) == 0
        assert first.own_stderr() == ""
    finally:
        own_bus_daemon.send_signal(signal.SIGCONT)
        portal.stop()
