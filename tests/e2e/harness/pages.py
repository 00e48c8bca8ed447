# SPDX-License-Identifier: MIT
"""What the program shows, seen through a WebDriver session."""
import time

DEFAULT_START = "https://tavolo.com.br/inicio"
OFFLINE_PAGE = "tavolo://localhost/index.html"

# Calls [key, args] pairs in order; answers a list of ["ok", value] | ["refused", text].
CALLS = """
const [calls, done] = arguments;
(async () => {
  const out = [];
  for (const [key, args] of calls) {
    try { out.push(['ok', await window.casco.invoke(key, args)]); }
    catch (e) { out.push(['refused', typeof e === 'string' ? e : String(e)]); }
  }
  return out;
})().then(done, e => done([['error', String(e)]]));
"""

STOP_TIMERS = "for (let i = 0; i < 10000; i++) { clearTimeout(i); clearInterval(i); }"


def offline_session(app_env, webdriver, wait_for):
    """A WebDriver session on the offline page (unparsable start address), with its reload
    timer stopped so a test's calls are not cut off by the page reloading itself."""
    app_env["TAVOLO_URL"] = ""
    session = webdriver(app_env)
    wait_for(lambda: session.title() == "Tavolo", timeout=20, what="the offline page")
    wait_for(lambda: session.execute("return typeof window.casco === 'object'"), timeout=10, what="window.casco")
    session.execute(STOP_TIMERS)
    return session


def wait_for_default_address(session, timeout: float = 20.0) -> str:
    """Waits until the view has gone to the default address and returns what it shows: "platform",
    or "offline" where the platform cannot be reached (as on a machine without a network). The
    offline page then stands in for the default address: one retry later it has been loaded anew
    ("navigate"), where the page shown for an unparsable start address reloads itself ("reload")."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            url = session.url()
        except Exception:  # a load in progress
            url = None
        if url == DEFAULT_START:
            return "platform"
        if url == OFFLINE_PAGE:
            break
        if time.monotonic() > deadline:
            raise TimeoutError(f"neither the default address nor the offline page within {timeout} s (last: {url})")
        time.sleep(0.1)
    session.execute("window.beforeRetry = true")
    session.wait_until("return window.beforeRetry !== true && document.readyState === 'complete'", timeout=10)
    kind = session.execute("return performance.getEntriesByType('navigation')[0].type")
    assert kind == "navigate", f"the offline page reloaded itself ({kind}) instead of retrying the default address"
    return "offline"


def call(session, key, args=None):
    """One bridge call from the page: ["ok", value] or ["refused", text]."""
    return session.execute_async(CALLS, [[key, args or {}]])[0]


def ok(session, key, args=None):
    """The value of a bridge call that must succeed."""
    answer = call(session, key, args)
    assert answer[0] == "ok", (key, args, answer)
    return answer[1]
