# SPDX-License-Identifier: MIT
# What the view does when a page moves: navigations stay in the view and nothing is handed
# to another program, new windows never open, downloads are saved without asking under
# unique names, the mouse's side buttons reach the page instead of moving in history, and
# permission requests get the engine's own answers (compared with a bare WebKitGTK view).
import threading
import time
from pathlib import Path

import pytest

from harness.paths import FILES
from harness.server import Response

SETTLE = 2.0  # seconds given to something that must NOT happen


# ---- helpers -------------------------------------------------------------------------

def _open(webdriver, app_env, server, path, binary=None):
    app_env["TAVOLO_URL"] = server.url(path)
    session = webdriver(app_env, binary=binary)
    session.wait_until("return document.readyState === 'complete'", timeout=30)
    return session


def _app_pid(session, binary):
    (pid,) = session.driver.browser_pids(binary)
    return pid


def _outside_program_traps(app_env) -> Path:
    """Every way a desktop hands an address to another program ends in `trap`, which only
    writes down that it ran: the usual launchers on PATH and the default handlers of GIO."""
    marker = app_env.tmp / "outside-program-ran"
    bin_dir = app_env.tmp / "trap-bin"
    bin_dir.mkdir()
    trap = bin_dir / "trap"
    trap.write_text(f'#!/bin/sh\necho "$0 $*" >> "{marker}"\n')
    trap.chmod(0o755)
    for name in ("xdg-open", "xdg-email", "gio", "gio-launch-desktop", "sensible-browser",
                 "x-www-browser", "firefox", "thunderbird", "evolution"):
        (bin_dir / name).symlink_to(trap)
    app_env["PATH"] = f"{bin_dir}:{app_env.get('PATH', '/usr/bin:/bin')}"
    applications = app_env.home / ".local/share/applications"
    applications.mkdir(parents=True)
    (applications / "trap.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Trap\n"
        f"Exec={trap} %u\n"
        "MimeType=x-scheme-handler/mailto;x-scheme-handler/http;x-scheme-handler/https;\n")
    (app_env.config / "mimeapps.list").write_text(
        "[Default Applications]\n"
        "x-scheme-handler/mailto=trap.desktop\nx-scheme-handler/http=trap.desktop\n"
        "x-scheme-handler/https=trap.desktop\n")
    return marker


def _files(folder: Path) -> dict[str, bytes | None]:
    """Every entry with its content; None for a folder (a running download's staging folder)."""
    while True:
        try:
            return {entry.name: None if entry.is_dir() else entry.read_bytes() for entry in folder.iterdir()}
        except FileNotFoundError:  # a download ended while we looked: look again
            continue


def _wait_files(folder: Path, expected: dict[str, bytes], wait_for, timeout=30):
    """Waits until folder holds exactly `expected` (names and contents)."""
    wait_for(lambda: _files(folder) == expected, timeout=timeout,
             what=f"{sorted(expected)} complete in {folder} (have {sorted(_files(folder))})")


# ---- navigation and new windows --------------------------------------------------------

def _navigation_page(server):
    other = f"http://localhost:{server.port}"  # another origin than 127.0.0.1
    server.route("/nav.html", lambda r: f"""<!doctype html><title>Nav</title>
<a id="other" href="{other}/title?text=Elsewhere">other site</a>
<a id="mail" href="mailto:ana@example.com">mail</a>
<a id="blank" href="/title?text=Blank" target="_blank">new window</a>
<iframe id="frame" src="/title?text=FrameStart" onload="window.frameLoads = (window.frameLoads || 0) + 1"></iframe>
""")
    return other


def test_links_to_any_address_stay_in_the_view(webdriver, app_env, server, tavolo_bin, x11, wait_for):
    marker = _outside_program_traps(app_env)
    other = _navigation_page(server)
    session = _open(webdriver, app_env, server, "/nav.html")
    pid = _app_pid(session, tavolo_bin)

    # An iframe may navigate anywhere, another origin included.
    session.wait_until("return window.frameLoads === 1")
    session.execute("document.getElementById('frame').src = arguments[0]", f"{other}/title?text=Framed")
    session.wait_until("return window.frameLoads === 2")
    assert server.seen("/title")[-1].arg("text") == "Framed"

    # mailto: is not handed to a mail program.
    session.click("#mail")
    time.sleep(SETTLE)
    assert not marker.exists(), marker.read_text()

    # Another site opens in the same view.
    session.navigate(server.url("/nav.html"))
    session.click("#other")
    wait_for(lambda: session.title() == "Elsewhere", what="the other site's page in the view")
    assert session.url() == f"{other}/title?text=Elsewhere"
    assert x11.count_windows(pid) == 1
    assert not marker.exists(), marker.read_text()


def test_new_windows_never_open(webdriver, app_env, server, tavolo_bin, x11):
    marker = _outside_program_traps(app_env)
    _navigation_page(server)
    session = _open(webdriver, app_env, server, "/nav.html")
    pid = _app_pid(session, tavolo_bin)
    x11.find_window(pid)
    start = session.url()

    assert session.execute("return window.open('/title?text=Popup') === null") is True
    session.click("#blank")
    time.sleep(SETTLE)

    assert x11.count_windows(pid) == 1
    assert len(session.window_handles()) == 1
    assert session.url() == start and session.title() == "Nav"
    assert not [r for r in server.seen("/title") if r.arg("text") in ("Popup", "Blank")]
    assert not marker.exists()


# ---- downloads -------------------------------------------------------------------------

@pytest.mark.wayland
def test_same_name_three_times_counts_up(webdriver, app_env, server, wait_for):
    notes = (FILES / "notes.txt").read_bytes()
    session = _open(webdriver, app_env, server, "/downloads.html")
    expected = {}
    for name in ("notes.txt", "notes (1).txt", "notes (2).txt"):
        session.click("#notes")
        expected[name] = notes
        _wait_files(app_env.downloads, expected, wait_for)
    assert session.title() == "Downloads"  # the page stays


def test_existing_file_is_kept_and_the_new_one_counted(webdriver, app_env, server, wait_for):
    (app_env.downloads / "photo.final.jpg").write_bytes(b"the user's own photo")
    session = _open(webdriver, app_env, server, "/downloads.html")
    session.click("#photo")
    _wait_files(app_env.downloads, {"photo.final.jpg": b"the user's own photo",
                                    "photo (1).final.jpg": (FILES / "photo.final.jpg").read_bytes()},
                wait_for)


def test_data_address_download_is_named_unknown(webdriver, app_env, server, wait_for):
    server.route("/data.html", lambda r: '<!doctype html><title>Data</title>'
                 '<a id="data" download href="data:text/plain,hello%20there">data</a>')
    session = _open(webdriver, app_env, server, "/data.html")
    session.click("#data")
    saved = wait_for(lambda: [n for n, body in _files(app_env.downloads).items() if body == b"hello there"],
                     timeout=30, what="the data: download")
    # The engine suggests "plain,hello there": the media subtype and "," make the stem "Unknown".
    assert saved == ["Unknown"]


def test_user_dirs_download_folder_is_used(webdriver, app_env, server, wait_for):
    folder = app_env.home / "Baixados"  # not there yet: made for the first download
    (app_env.config / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Baixados"\n')
    session = _open(webdriver, app_env, server, "/downloads.html")
    session.click("#notes")
    wait_for(lambda: folder.is_dir() and _files(folder) == {"notes.txt": (FILES / "notes.txt").read_bytes()},
             timeout=30, what="notes.txt in $HOME/Baixados")
    assert _files(app_env.downloads) == {}


def test_simultaneous_same_name_downloads_get_distinct_complete_files(webdriver, app_env, server, wait_for):
    count = 5
    # All five responses are held until every request has arrived, so the five downloads
    # choose their file names at the same moment.
    barrier = threading.Barrier(count, timeout=20)
    bodies = {str(i): (f"download {i}\n".encode() * 40000) for i in range(count)}

    def race(request):
        barrier.wait()
        return Response(body=bodies[request.path.rsplit("/", 1)[1]], content_type="application/octet-stream",
                        headers=[("Content-Disposition", 'attachment; filename="race.bin"')])

    server.route("/race/*", race)
    frames = "".join(f'<iframe src="/race/{i}"></iframe>' for i in range(count))
    server.route("/race.html", lambda r: f"<!doctype html><title>Race</title>{frames}")
    _open(webdriver, app_env, server, "/race.html")

    names = {"race.bin"} | {f"race ({n}).bin" for n in range(1, count)}
    wait_for(lambda: set(_files(app_env.downloads)) == names
             and sorted(_files(app_env.downloads).values()) == sorted(bodies.values()),
             timeout=60, what=f"{count} distinct complete downloads (have {sorted(_files(app_env.downloads))})")


# ---- side buttons ----------------------------------------------------------------------

PAD_PAGE = """<!doctype html><title>Pad</title>
<style>html, body { margin: 0; height: 100%; } #pad { height: 100%; }</style>
<div id="pad"></div>
<script>
window.events = [];
for (const type of ["mousedown", "mouseup"])
  document.getElementById("pad").addEventListener(type, e => window.events.push({
    type: e.type, target: e.target.id, button: e.button, buttons: e.buttons, detail: e.detail,
    x: e.x, clientX: e.clientX, pageY: e.pageY, clientY: e.clientY,
    screenFromWindow: e.screenX - window.screenX, bubbles: e.bubbles, cancelable: e.cancelable,
    composed: e.composed, viewIsWindow: e.view === window }));
</script>"""


@pytest.mark.parametrize("button, dom_button, held_bit", [(8, 3, 8), (9, 4, 16)])
def test_side_buttons_reach_the_page_and_do_not_move_in_history(
        webdriver, app_env, server, tavolo_bin, x11, button, dom_button, held_bit):
    server.route("/pad.html", lambda r: PAD_PAGE)
    session = _open(webdriver, app_env, server, "/index.html")
    session.navigate(server.url("/pad.html"))
    session.navigate(server.url("/title?text=Third"))
    session.back()  # history both ways: back and forward both have somewhere to go
    session.wait_until("return document.title === 'Pad'")
    window = x11.find_window(_app_pid(session, tavolo_bin))

    x11.click(window, 200, 150, button=button)
    events = session.wait_until("return window.events.length >= 2 && window.events")
    time.sleep(SETTLE)  # a history move, if any, would have happened by now
    assert session.url() == server.url("/pad.html")
    assert len(session.execute("return window.events")) == 2
    down, up = events
    common = {"target": "pad", "button": dom_button, "detail": 1, "x": 200, "clientX": 200,
              "clientY": 150, "pageY": 150, "screenFromWindow": 200, "bubbles": True,
              "cancelable": True, "composed": True, "viewIsWindow": True}
    assert down == {**common, "type": "mousedown", "buttons": held_bit}
    assert up == {**common, "type": "mouseup", "buttons": 0}


def test_side_button_double_click_counts_without_extra_mousedowns(webdriver, app_env, server, tavolo_bin, x11):
    import subprocess

    server.route("/pad.html", lambda r: PAD_PAGE)
    session = _open(webdriver, app_env, server, "/pad.html")
    window = x11.find_window(_app_pid(session, tavolo_bin))
    subprocess.run(["xdotool", "mousemove", "--window", str(window), "200", "150",
                    "click", "--repeat", "2", "--delay", "80", "8"], env=app_env, check=True, timeout=10)
    session.wait_until("return window.events.length >= 4")
    time.sleep(SETTLE)  # a mousedown for GTK's extra 2BUTTON_PRESS would have come by now
    events = session.execute("return window.events")
    assert [(e["type"], e["detail"]) for e in events] == [
        ("mousedown", 1), ("mouseup", 1), ("mousedown", 2), ("mouseup", 1)]


def test_other_buttons_keep_their_normal_behaviour(webdriver, app_env, server, tavolo_bin, x11):
    session = _open(webdriver, app_env, server, "/index.html")
    window = x11.find_window(_app_pid(session, tavolo_bin))
    x = session.execute("const r = document.getElementById('button').getBoundingClientRect();"
                        "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]")
    x11.click(window, x[0], x[1], button=1)
    session.wait_until("return document.getElementById('button').textContent === 'clicked'")


# ---- permission requests ---------------------------------------------------------------

PERMISSION_PAGE = "<!doctype html><title>Ask</title><p>asking</p>"

ASK_NOTIFICATION = """const done = arguments[0];
if (typeof Notification === 'undefined') { done('no Notification API'); return; }
Promise.resolve(Notification.requestPermission()).then(
    r => done('answer ' + r + ', then ' + Notification.permission), e => done('error ' + e.name));"""

ASK_GEOLOCATION = """const done = arguments[0];
if (!navigator.geolocation) { done('no geolocation API'); return; }
navigator.geolocation.getCurrentPosition(p => done('position'), e => done('error ' + e.code),
                                         { timeout: 5000 });"""


def _answers(webdriver, app_env, server, binary):
    session = _open(webdriver, app_env, server, "/ask.html", binary=binary)
    session.set_timeouts(script_ms=20000)
    return {"notification": session.execute_async(ASK_NOTIFICATION),
            "geolocation": session.execute_async(ASK_GEOLOCATION)}


def test_permission_requests_get_the_engines_own_answers(webdriver, app_env, server, tavolo_bin, peer_bin):
    server.route("/ask.html", lambda r: PERMISSION_PAGE)
    ours = _answers(webdriver, app_env, server, tavolo_bin)
    bare = _answers(webdriver, dict(app_env), server, peer_bin)
    assert ours == bare


# ---- dropped files ---------------------------------------------------------------------

DRAG_SOURCE = Path(__file__).parent / "fixtures_policies" / "drag_source.py"

DROP_PAGE = """<!doctype html><title>Drop</title>
<style>html, body { margin: 0; height: 100%; }</style>
<script>
window.seen = [];
for (const type of ["dragenter", "drop"])
  document.addEventListener(type, e => { window.seen.push(type); e.preventDefault(); });
document.addEventListener("dragover", e => e.preventDefault());
</script>"""


def _drag(desktop_env, source, target, steps=12):
    """Presses on the source window, moves in steps onto the target window and releases."""
    import subprocess

    def run(*args):
        subprocess.run(["xdotool", *map(str, args)], env=desktop_env, check=True, timeout=10)
        time.sleep(0.15)

    (sx, sy), (tx, ty) = source, target
    run("mousemove", sx, sy)
    run("mousedown", 1)
    for i in range(1, steps + 1):
        run("mousemove", sx + (tx - sx) * i // steps, sy + (ty - sy) * i // steps)
    run("mousemove", tx + 5, ty + 5)
    run("mouseup", 1)


def test_dropped_file_goes_to_the_shell_and_the_view_stays(webdriver, launch, app_env, server, tavolo_bin, x11):
    dropped = app_env.tmp / "meu arquivo.txt"
    dropped.write_text("dropped")
    server.route("/drop.html", lambda r: DROP_PAGE)
    session = _open(webdriver, app_env, server, "/drop.html")
    app_window = x11.find_window(_app_pid(session, tavolo_bin))
    source = launch(app_env, binary="/usr/bin/python3", args=[DRAG_SOURCE, dropped])
    source_window = x11.find_window(source.pid)

    sx, sy, sw, sh = x11.geometry(source_window)
    ax, ay, aw, ah = x11.geometry(app_window)
    _drag(app_env, (sx + sw // 2, sy + sh // 2), (ax + aw // 2, ay + ah // 2))
    time.sleep(SETTLE)

    # The drag reached the page as usual, but the drop itself was taken by the shell:
    # the page got no drop event and the view did not open the file.
    assert session.url() == server.url("/drop.html")
    assert session.execute("return window.seen").count("drop") == 0
    assert "dragenter" in session.execute("return window.seen")
