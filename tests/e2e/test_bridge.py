# SPDX-License-Identifier: MIT
"""The page bridge in the real engine: window.casco from the offline page and from a page
over HTTP, the permission gate's answers, the call key, frames, and the close-request
listener that keeps the window open."""
import json
import time

import pytest

from harness.pages import STOP_TIMERS, offline_session
from harness.server import Response

# One command of each group that the shipped set grants to our own pages in "main", with its
# answer there. (The whole inventory is checked against the registered groups by the gate's
# unit test; this shows the same gate in the real engine.)
ONE_PER_GROUP = {
    "plugin:app|version": ({}, ["ok", "0.1.0"]),
    "plugin:event|unlisten": ({"event": "casco://x", "eventId": 1}, ["ok", None]),
    "plugin:image|size": ({"rid": 999999}, ["refused", "image 999999 does not exist"]),
    "plugin:menu|items": ({"rid": 999999}, ["refused", "menu 999999 does not exist"]),
    "plugin:path|basename": ({"path": "/a/b.txt"}, ["ok", "b.txt"]),
    "plugin:resources|close": ({"rid": 999999}, ["refused", "resource 999999 does not exist"]),
    "plugin:webview|webview_size": ({}, ["ok", {"width": 1280, "height": 820}]),
    "plugin:window|is_visible": ({}, ["ok", True]),
}

# Calls the keys one after the other and answers {key: ["ok", value] | ["refused", text]}.
CALL_ALL = """
const [keys, args, done] = arguments;
(async () => {
  const out = {};
  for (const key of keys) {
    try { out[key] = ['ok', await window.casco.invoke(key, args[key] || {})]; }
    catch (e) { out[key] = ['refused', typeof e === 'string' ? e : String(e)]; }
  }
  return out;
})().then(done, e => done({error: String(e)}));
"""


@pytest.mark.wayland
def test_offline_page_calls_granted_commands_and_gets_refusals(app_env, webdriver, wait_for):
    session = offline_session(app_env, webdriver, wait_for)
    keys = ["plugin:window|title", "plugin:window|set_title", "plugin:window|title", "plugin:app|version",
            "plugin:app|name", "plugin:app|identifier", "plugin:app|casco_version", "plugin:app|bundle_type",
            "plugin:tray|set_tooltip", "foo", "plugin:image|new", "plugin:path|join", "plugin:window|inner_size"]
    args = {"plugin:window|set_title": {"value": "Changed"}, "plugin:path|join": {"paths": ["/a", "b/../c"]}}
    got = session.execute_async(CALL_ALL, keys, args)
    assert got["plugin:window|title"] == ["ok", "Tavolo"]  # also after the refused set_title
    assert got["plugin:window|set_title"] == ["refused", "Command plugin:window|set_title not allowed by ACL"]
    assert got["plugin:app|version"] == ["ok", "0.1.0"]
    assert got["plugin:app|name"] == ["ok", "Tavolo"]
    assert got["plugin:app|identifier"] == ["ok", "br.com.tavolo.app"]
    assert got["plugin:app|casco_version"] == ["ok", "1.0.0"]
    assert got["plugin:app|bundle_type"] == ["ok", "deb"]
    assert got["plugin:tray|set_tooltip"] == ["refused", "plugin tray not found"]
    assert got["foo"] == ["refused", "Command foo not found"]
    assert got["plugin:image|new"] == ["refused", "argument 'rgba' must be an array of bytes (0 to 255)"]
    assert got["plugin:path|join"] == ["ok", "/a/c"]
    assert got["plugin:window|inner_size"] == ["ok", {"width": 1280, "height": 820}]
    assert session.execute("return Object.isFrozen(window.casco) && delete window.casco === false")
    got = session.execute_async(CALL_ALL, list(ONE_PER_GROUP), {k: a for k, (a, _) in ONE_PER_GROUP.items()})
    assert got == {k: answer for k, (_, answer) in ONE_PER_GROUP.items()}


def test_offline_page_with_a_stray_percent_in_its_address_is_still_ours(app_env, webdriver, wait_for):
    # The engine keeps a "%" that starts no escape as it is; the page is the same local page.
    session = offline_session(app_env, webdriver, wait_for)
    for address in ("tavolo://localhost/index.html?q=100%", "tavolo://localhost/index.html?q=1#50%"):
        session.execute("window.location.href = arguments[0]", address)
        wait_for(lambda: session.url() == address, timeout=10, what=address)
        wait_for(lambda: session.execute("return document.readyState === 'complete' && typeof window.casco")
                 == "object", timeout=10, what="window.casco")
        session.execute(STOP_TIMERS)
        got = session.execute_async(CALL_ALL, ["plugin:app|version"], {})
        assert got == {"plugin:app|version": ["ok", "0.1.0"]}, address  # refused as remote before


def test_http_page_is_refused_every_group(app_env, webdriver, server, wait_for):
    server.route("/bridge-page", lambda r: "<!doctype html><title>bridge</title><p>remote page</p>")
    app_env["TAVOLO_URL"] = server.url("/bridge-page")
    session = webdriver(app_env)
    wait_for(lambda: session.title() == "bridge", timeout=20, what="the fixture page")
    # What our own page is given, a grant of a group this program lacks, a key of no group and
    # a command granted to no page: the gate refuses them all before anything else is asked.
    keys = list(ONE_PER_GROUP) + ["plugin:tray|new", "foo", "plugin:window|set_title"]
    got = session.execute_async(CALL_ALL, keys, {k: a for k, (a, _) in ONE_PER_GROUP.items()})
    for key in keys:
        assert got[key] == ["refused", f"Command {key} not allowed by ACL"], key


def test_wrong_or_missing_call_key_is_dropped_and_told_on_stderr(app_env, launch, server, x11):
    page = """<!doctype html><title>keys</title><script>
    const call = (method) => fetch('ipc://localhost/plugin%3Aapp%7Cversion',
        {method, body: '{}'}).then(r => r.status + ':' + r.ok, e => 'error:' + e);
    // A method in the call key's form with a wrong key, and a call with no key at all.
    Promise.all([call('CASCO-' + '6b'.repeat(20)), call('POST')]).then(results =>
        fetch('/beacon?id=keys&r=' + encodeURIComponent(JSON.stringify(results))));
    </script>"""
    server.route("/keys", lambda r: page)
    app_env["TAVOLO_URL"] = server.url("/keys")
    app = launch(app_env)
    x11.find_window(app.pid)
    results = json.loads(server.wait_beacon("keys", timeout=20).arg("r"))
    assert all(not r.endswith(":true") for r in results), results
    time.sleep(1.5)
    lines = [l for l in app.stderr().splitlines() if "call key" in l]
    # The first drop is told at once; the second, within the same second, as a count.
    assert len(lines) == 2, app.stderr()
    assert lines[0].endswith("the call key did not match; the call was dropped")
    assert lines[1].endswith("the call key did not match; 1 more call was dropped since the last line")
    assert all("not-the-key" not in l for l in lines)


def test_cross_origin_frame_cannot_reach_the_bridge(app_env, webdriver, server, wait_for):
    frame = """<!doctype html><script>
    let parentCasco;
    try { parentCasco = typeof parent.casco; } catch (e) { parentCasco = 'blocked'; }
    fetch('ipc://localhost/plugin%3Aapp%7Cversion', {method: 'POST', body: '{}'})
      .then(r => r.status, e => 'error').then(direct => parent.postMessage(
        {own: typeof window.casco, key: typeof window.__CASCO_INVOKE__, parentCasco, direct}, '*'));
    </script>"""
    server.route("/frame", lambda r: frame)
    other_origin = server.url("/frame").replace("127.0.0.1", "localhost")
    server.route("/framed", lambda r: f"""<!doctype html><title>framed</title><script>
      window.addEventListener('message', e => {{ window.frameReport = e.data; }});
    </script><iframe src="{other_origin}"></iframe>""")
    app_env["TAVOLO_URL"] = server.url("/framed")
    session = webdriver(app_env)
    wait_for(lambda: session.execute("return window.frameReport || null"), timeout=20, what="the frame's report")
    report = session.execute("return window.frameReport")
    assert report["own"] == "undefined" and report["key"] == "undefined"
    assert report["parentCasco"] == "blocked"
    assert report["direct"] != 200
    assert session.execute("return typeof window.casco") == "object"  # the top frame has it


def test_close_request_listener_keeps_the_window_open(app_env, webdriver, wait_for, x11, tavolo_bin):
    session = offline_session(app_env, webdriver, wait_for)
    registered = session.execute_async("""
      const done = arguments[0];
      window.closeEvents = [];
      window.casco.listen('casco://close-requested', e => window.closeEvents.push(e.event))
        .then(() => done('ok'), e => done('refused: ' + e));""")
    assert registered == "ok"
    pid = session.driver.browser_pids(tavolo_bin)[0]
    window = x11.find_window(pid)
    x11.close(window)
    wait_for(lambda: session.execute("return window.closeEvents.length") == 1, timeout=10,
             what="the close-request event in the page")
    time.sleep(1.0)
    assert x11.windows_of(pid), "the window was closed despite the page's listener"
    assert session.execute("return window.closeEvents") == ["casco://close-requested"]
