# SPDX-License-Identifier: MIT
"""Tavolo on a Wayland desktop (weston, no X display at all): the offline page is drawn in a
surface whose app_id names the desktop entry and whose title is the window's own, and a
second launch hands over to the first. What the surface is comes from the compositor's
scene graph, not from the program."""
import re
import subprocess
import time

from harness import paths
from harness.pictures import offline_page_drawn
from harness.services import base_env
from harness.session_bus import BUS_NAME

DESKTOP_ENTRY = paths.REPO / "packaging" / "tavolo.desktop"

# weston's headless output has no seat (no keyboard, no pointer); GTK, whatever the program,
# reports that on standard error each time it looks for the keyboard. A desktop has a seat.
NO_SEAT = re.compile(r"^\([\w.-]+:\d+\): Gdk-CRITICAL \*\*: [\d:.]+: gdk_seat_get_keyboard: "
                     r"assertion 'GDK_IS_SEAT \(seat\)' failed\n", re.MULTILINE)


def own_output(stderr: str) -> str:
    return NO_SEAT.sub("", stderr).strip()


def bus_name_owner_pid(address: str) -> int | None:
    result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                             "--object-path", "/org/freedesktop/DBus",
                             "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", BUS_NAME],
                            env={**base_env(), "DBUS_SESSION_BUS_ADDRESS": address},
                            capture_output=True, text=True, timeout=10)
    return int(re.findall(r"\d+", result.stdout)[-1]) if result.returncode == 0 else None


def test_harness_reads_the_peer_surface_from_weston(wayland_env, launch, peer_bin, server, weston):
    # Proven against the minimal peer first, so a failure here is the harness or weston.
    peer = launch(wayland_env, binary=peer_bin, args=[server.url("/index.html?beacon=peer-wayland")])
    server.wait_beacon("peer-wayland", timeout=30)
    surface = weston.find_toplevel(peer.pid)
    assert (surface.title, surface.app_id) == ("minimal_webview", "minimal_webview")  # no app_id set: the program name
    assert weston.toplevels(peer.pid) == [surface]
    assert surface.width >= 1280 and surface.height >= 820  # the asked size, plus the toolkit's shadows


def test_offline_page_in_a_surface_named_for_the_desktop_entry(wayland_env, webdriver, weston, tavolo_bin,
                                                               wait_for, tmp_path):
    assert "DISPLAY" not in wayland_env
    wayland_env["TAVOLO_URL"] = ""
    session = webdriver(wayland_env)
    wait_for(lambda: session.url() == "tavolo://localhost/index.html", timeout=20, what="the offline page")
    wait_for(lambda: "Sem conexão" in session.execute("return document.body.innerText"), timeout=10,
             what="the offline page's text")
    (pid,) = session.driver.browser_pids(tavolo_bin)

    surface = weston.find_toplevel(pid)
    assert len(weston.toplevels(pid)) == 1
    # Desktops match the app_id to <app_id>.desktop, which names the icon too.
    assert surface.app_id == DESKTOP_ENTRY.stem == "tavolo"
    assert re.search(r"^Icon=tavolo$", DESKTOP_ENTRY.read_text(), re.MULTILINE)
    assert surface.title == "Tavolo"

    shot = tmp_path / "offline-wayland.png"
    print("screenshot:", shot)

    def drawn():
        weston.screenshot(shot)
        surface = weston.find_toplevel(pid)
        return offline_page_drawn(shot, (surface.x, surface.y, surface.width, surface.height))
    wait_for(drawn, timeout=15, interval=0.5, what="the offline page drawn in the surface")

    # The page's title is the page's: the surface keeps the window's.
    session.execute("document.title = 'Outra coisa'")
    wait_for(lambda: session.title() == "Outra coisa", timeout=5, what="the page title")
    time.sleep(1.0)  # time for a title handler to act, if there were one
    assert weston.find_toplevel(pid).title == "Tavolo"


def test_second_launch_hands_over_and_leaves_one_surface(wayland_env, bus, launch, weston, wait_for):
    wayland_env["TAVOLO_URL"] = ""
    owner = launch(wayland_env)
    weston.find_toplevel(owner.pid, timeout=30)
    wait_for(lambda: bus_name_owner_pid(bus) == owner.pid, timeout=10, what="the owner to hold the bus name")

    second = launch(wayland_env)
    assert second.wait(timeout=15) == 0
    assert second.stdout() == ""
    assert own_output(second.stderr()) == ""
    assert owner.poll() is None
    assert [(t.pid, t.app_id) for t in weston.toplevels() if t.app_id == "tavolo"] == [(owner.pid, "tavolo")]
