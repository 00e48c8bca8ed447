# SPDX-License-Identifier: MIT
"""Which documents are our own pages, in the real engine: the engine picks the call key by its
address pattern for our pages, the gate classifies every call by our rule, the local page
handler serves our pages' paths. The three must agree on every address a document can have."""
import pytest

from harness.pages import CALLS, STOP_TIMERS, offline_session

VERSION = [["plugin:app|version", {}]]
NOT_ALLOWED = ["refused", "Command plugin:app|version not allowed by ACL"]

# (address loaded, which the engine gives back unchanged as the document's address; ours?)
ADDRESSES = [
    ("tavolo://LOCALHOST/index.html", True),
    ("tavolo://LocalHost:8080/index.html", True),
    # The engine's pattern for our pages cannot see these; the key script it picks stands down.
    ("tavolo://user:secret@localhost/index.html", False),
    ("tavolo://user@LOCALHOST:8080/index.html", False),
    ("tavolo://localhost", False),
    ("tavolo://localhost?index.html", False),
    ("tavolo://localhost./index.html", False),
    ("tavolo://local%68ost/index.html", False),
    ("tavolo://localhost.evil/index.html", False),
]


@pytest.mark.parametrize("address,ours", ADDRESSES, ids=[a for a, _ in ADDRESSES])
def test_call_key_gate_and_local_pages_agree(app_env, webdriver, wait_for, address, ours):
    session = offline_session(app_env, webdriver, wait_for)
    session.execute("window.beforeNavigation = true; window.location.href = arguments[0]", address)
    session.wait_until("return window.beforeNavigation !== true && document.readyState === 'complete'"
                       " && typeof window.casco === 'object'", timeout=10)
    session.execute(STOP_TIMERS)
    assert session.url() == address
    if address.endswith("/index.html"):
        # The script beside the page: served at our pages' addresses, the offline page at any other.
        beside = address.replace("/index.html", "/offline.js")
        script = session.execute_async(
            "const done = arguments[1]; fetch(arguments[0]).then(r => r.text()).then(done, e => done(String(e)))",
            beside)
        assert script.startswith("//") == ours, script[:60]
    assert session.execute_async(CALLS, VERSION) == ([["ok", "0.1.0"]] if ours else [NOT_ALLOWED])
