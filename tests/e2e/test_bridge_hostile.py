# SPDX-License-Identifier: MIT
"""The page bridge against hostile pages: request bodies of every kind sent to our schemes,
prototype traps that try to catch the call key on its way out, and oversized or deeply
nested calls that must not hold up the main thread."""
import os
import re
import subprocess
import time

from harness import procs
from harness.server import Response

# A page of the fixture server that answers scripts; the bridge gives it window.casco.
PLAIN_PAGE = "<!doctype html><title>hostile</title><p>remote page</p>"

# Bodies a page can give fetch(); Blob and FormData bodies reach the engine as blob references.
SEND_BODIES = """
const [target, done] = arguments;
const file = new Blob(['{"a":1}'], {type: 'application/json'});
const bodies = {
  emptyBlob: () => new Blob([]),
  blob: () => file,
  formDataBlob: () => { const f = new FormData(); f.append('f', file, 'f.json'); return f; },
  formDataText: () => { const f = new FormData(); f.append('t', 'x'); return f; },
  arrayBuffer: () => new Uint8Array([123, 125]).buffer,
  searchParams: () => new URLSearchParams('a=1'),
  text: () => '{}',
};
(async () => {
  const out = {};
  for (const [name, make] of Object.entries(bodies)) {
    const method = target.startsWith('ipc:') ? 'CASCO-' + '78'.repeat(20) : 'POST';  // a wrong key
    try {
      const r = await fetch(target, {method, body: make()});
      out[name] = r.status;
    } catch (e) {
      out[name] = 'error';
    }
  }
  return out;
})().then(done, e => done({error: String(e)}));
"""

VERSION_CALL = """
const done = arguments[0];
window.casco.invoke('plugin:app|version').then(v => done(['ok', v]), e => done(['refused', String(e)]));
"""


def remote_session(server, app_env, webdriver, wait_for, path="/hostile", page=PLAIN_PAGE, headers=()):
    server.route(path, lambda r: Response(body=page, headers=list(headers)))
    app_env["TAVOLO_URL"] = server.url(path)
    session = webdriver(app_env)
    wait_for(lambda: session.execute("return document.readyState") == "complete", timeout=20, what="the page")
    return session


def test_request_bodies_of_every_kind_leave_the_program_running(app_env, webdriver, server, wait_for, tavolo_bin):
    session = remote_session(server, app_env, webdriver, wait_for)
    pid = session.driver.browser_pids(tavolo_bin)[0]
    for target in ("ipc://localhost/plugin%3Aapp%7Cversion", "ipc://localhost/", "tavolo://localhost/index.html"):
        sent = session.execute_async(SEND_BODIES, target)
        assert sorted(sent) == ["arrayBuffer", "blob", "emptyBlob", "formDataBlob", "formDataText",
                                "searchParams", "text"], sent
        assert session.execute_async(VERSION_CALL) == ["refused", "Command plugin:app|version not allowed by ACL"]
    # A cross-origin frame sends the same bodies.
    frame_url = server.url("/hostile-frame").replace("127.0.0.1", "localhost")
    server.route("/hostile-frame", lambda r: """<!doctype html><script>
      const f = new FormData(); f.append('f', new Blob(['x']), 'x');
      Promise.all([new Blob([]), f].map(body => fetch('ipc://localhost/', {method: 'POST', body})
        .then(r => r.status, () => 'error'))).then(s => parent.postMessage({sent: s}, '*'));
    </script>""")
    session.execute(f"""window.addEventListener('message', e => {{ window.frameSent = e.data.sent; }});
      const frame = document.createElement('iframe'); frame.src = {frame_url!r}; document.body.append(frame);""")
    wait_for(lambda: session.execute("return window.frameSent || null"), timeout=20, what="the frame's requests")
    assert session.execute_async(VERSION_CALL) == ["refused", "Command plugin:app|version not allowed by ACL"]
    assert pid in session.driver.browser_pids(tavolo_bin)


# Traps a hostile page sets on built-in prototypes and globals before its first call; every
# value they are handed is collected as text. Then the page makes calls and reports them.
TRAPS = r"""
const [done] = arguments;
const apply = Reflect.apply, ownKeys = Reflect.ownKeys, describe = Reflect.getOwnPropertyDescriptor;
const found = new Set(), add = Set.prototype.add;
const keep = text => { apply(add, found, [text]); };
let inside = false;  // the traps run inside the traps too
const grab = (value, depth = 0) => {
  if (inside && depth === 0) return;
  inside = true;
  try {
    if (value === null || value === undefined) return;
    if (typeof value !== 'object' && typeof value !== 'function') { keep('' + (typeof value === 'symbol' ? 'symbol' : value)); return; }
    if (depth > 3) return;
    const names = ownKeys(value);
    if (names.length > 64) return;  // the window, style declarations: nothing of the bridge's
    for (const name of names) {
      const d = describe(value, name);
      if (typeof name === 'string') keep(name);
      if (d && 'value' in d) grab(d.value, depth + 1);
    }
    if (value instanceof Headers) for (const [n, v] of value) { keep(n); keep(v); }
  } catch (e) {
  } finally {
    if (depth === 0) inside = false;
  }
};
const watch = (target, name) => {
  const original = describe(target, name);
  Object.defineProperty(target, name, {configurable: true,
    get() { grab(this); return original && 'value' in original ? original.value : original && original.get ? apply(original.get, this, []) : undefined; },
    set(v) { grab(this); grab(v); Object.defineProperty(this, name, {value: v, writable: true, enumerable: true, configurable: true}); }});
};
for (const name of ['Casco-Invoke-Arguments', 'key', 'keyMethod', 'cmd', 'payload', 'body',
                    'cache', 'credentials', 'headers', 'integrity', 'keepalive', 'method', 'mode', 'priority',
                    'redirect', 'referrer', 'referrerPolicy', 'signal', 'window', 'duplex', 'then', 'resolve', 'reject'])
  watch(Object.prototype, name);
Object.defineProperty(Object.prototype, Symbol.iterator, {configurable: true, get() { grab(this); return undefined; }});
Object.defineProperty(Object.prototype, 'toJSON', {configurable: true, writable: true, value() { grab(this); return this; }});
for (const [owner, names] of [[JSON, ['stringify', 'parse']], [window, ['fetch', 'encodeURIComponent', 'String']],
                              [Function.prototype, ['call', 'apply', 'bind']], [Map.prototype, ['set', 'get']],
                              [Promise.prototype, ['then']], [Array.prototype, ['join', 'push', 'map']],
                              [String.prototype, ['concat', 'replace', 'toString', 'slice']]]) {
  for (const name of names) {
    const original = owner[name];
    owner[name] = function (...args) { grab(this); grab(args); return apply(original, this, args); };
  }
}
try {
  const handler = window.webkit.messageHandlers.ipc;
  const post = handler.postMessage;
  handler.postMessage = function (m) { grab(m); return apply(post, this, [m]); };
} catch (e) {}
const calls = [['plugin:app|version', {a: 1}], ['foo', undefined], ['plugin:window|title', {x: [1, 'two']}]];
Promise.all(calls.map(([key, args]) => window.casco.invoke(key, args).then(v => ['ok', v], e => ['refused', e])))
  .then(results => done({results, seen: Array.from(found)}), e => done({error: String(e)}));
"""

# Every run of key alphabet characters at least as long as a key, cut into key-long windows.
Z85_RUN = re.compile(r"[0-9A-Za-z.\-:+=^!/*?&<>()\[\]{}@%$#]{20,}")

ASK_SHELL = """
const [candidates, done] = arguments;
const hex = k => Array.from(new TextEncoder().encode(k), b => b.toString(16).padStart(2, '0')).join('');
Promise.all(candidates.map(k => fetch('ipc://localhost/foo', {method: 'CASCO-' + hex(k)})
  .then(r => [k, r.status], () => [k, 'error']))).then(done);
"""
# A call carries its key in the request method, as hex: every hex run at least that long, cut
# into windows of a key's length and read back.
HEX_RUN = re.compile(r"[0-9a-f]{40,}")


def key_candidates(strings):
    out = set()
    for text in strings:
        for run in Z85_RUN.findall(text):
            out.update(run[i:i + 20] for i in range(len(run) - 19))
        for run in HEX_RUN.findall(text):
            for i in range(len(run) - 39):
                key = bytes.fromhex(run[i:i + 40]).decode("latin-1")
                if Z85_RUN.fullmatch(key):
                    out.add(key)
    return sorted(out)


def test_prototype_traps_never_catch_a_call_key(app_env, webdriver, server, wait_for):
    # The same calls over both transports: `ipc:` requests, and script messages on a page whose
    # own policy forbids fetching `ipc:` addresses.
    session = remote_session(server, app_env, webdriver, wait_for)
    server.route("/hostile-csp", lambda r: Response(
        body=PLAIN_PAGE, headers=[("Content-Security-Policy", "default-src 'self' 'unsafe-inline'")]))
    seen = {}
    for path in ("/hostile", "/hostile-csp"):
        session.navigate(server.url(path))
        report = session.execute_async(TRAPS)
        assert "error" not in report, report
        assert report["results"] == [["refused", "Command plugin:app|version not allowed by ACL"],
                                     ["refused", "Command foo not allowed by ACL"],
                                     ["refused", "Command plugin:window|title not allowed by ACL"]], path
        seen[path] = report["seen"]
    # The shell itself tells a key from any other text: a call that carries a key is answered
    # (here: refused by the gate, 400); one that does not is dropped (403).
    session.navigate(server.url("/hostile"))
    leaked = {}
    for path, strings in seen.items():
        candidates = key_candidates(strings)
        answers = session.execute_async(ASK_SHELL, candidates) if candidates else []
        leaked[path] = [k for k, status in answers if status != 403]
    assert leaked == {"/hostile": [], "/hostile-csp": []}, f"page traps saw a call key: {leaked}"


LARGE_CALLS = """
const [bodyBytes, deep, done] = arguments;
const body = deep ? '['.repeat(bodyBytes) : '{"a":"' + 'x'.repeat(bodyBytes - 8) + '"}';
const started = performance.now();
const big = fetch('ipc://localhost/plugin%3Aapp%7Cversion', {method: 'POST', body})
  .then(r => r.status, () => 'error').then(s => [s, performance.now() - started]);
// A small call right behind it.
const small = new Promise(r => setTimeout(r, 0)).then(() => {
  const t = performance.now();
  return window.casco.invoke('plugin:app|version').then(() => 'ok', e => String(e))
    .then(v => [v, performance.now() - t]);
});
Promise.all([big, small]).then(done, e => done({error: String(e)}));
"""


def main_thread_cpu_ms(pid):
    with open(f"/proc/{pid}/task/{pid}/schedstat") as stat:
        return int(stat.read().split()[0]) / 1e6


def test_large_calls_without_a_key_do_not_hold_up_the_main_thread(app_env, webdriver, server, wait_for, tavolo_bin):
    session = remote_session(server, app_env, webdriver, wait_for)
    session.set_timeouts(script_ms=60000)
    pid = session.driver.browser_pids(tavolo_bin)[0]
    session.execute_async(LARGE_CALLS, 1000, False)  # warm up both paths
    for deep in (False, True):
        before = main_thread_cpu_ms(pid)
        (status, _), (small, small_ms) = session.execute_async(LARGE_CALLS, 32 * 1024 * 1024, deep)
        time.sleep(0.3)
        spent = main_thread_cpu_ms(pid) - before
        assert status == 403  # dropped: no call key
        assert small == "Command plugin:app|version not allowed by ACL"
        # Before: about 850 ms of the main thread for the flat body and seconds for the nested
        # one, parsed in full before the key check. Now only the engine's own copy of the body
        # remains (about 50 ms here); a small call behind it waits for that copy alone.
        assert spent < 300, f"{spent:.0f} ms of main-thread time for a 32 MB {'nested' if deep else 'flat'} body"
        assert small_ms < 3000


LOCAL_CALLS = """
const [sizes, done] = arguments;
(async () => {
  const out = [];
  for (const n of sizes) {
    const t = performance.now();
    try {
      const joined = await window.casco.invoke('plugin:path|join', {paths: ['/', 'x'.repeat(n)]});
      out.push(['ok', joined.length, performance.now() - t]);
    } catch (e) {
      out.push(['refused', String(e), performance.now() - t]);
    }
  }
  return out;
})().then(done, e => done({error: String(e)}));
"""


def test_offline_page_calls_over_the_limit_are_refused_before_reading(app_env, webdriver, wait_for):
    app_env["TAVOLO_URL"] = ""
    session = webdriver(app_env)
    wait_for(lambda: session.execute("return typeof window.casco === 'object'"), timeout=20, what="window.casco")
    session.execute("for (let i = 0; i < 10000; i++) { clearTimeout(i); clearInterval(i); }")
    session.set_timeouts(script_ms=60000)
    under, over = session.execute_async(LOCAL_CALLS, [500_000, 2 * 1024 * 1024])
    assert under[:2] == ["ok", 500_001]
    assert over[0] == "refused" and "larger than 1 MiB" in over[1], over


# Keyless calls as fast as a page can make them, over both transports, for as long as it is
# open; the first beacon says the flood is under way.
FLOOD_PAGE = """<!doctype html><title>flood</title><script>
const handler = window.webkit.messageHandlers.ipc;
let sent = 0;
function burst() {
  for (let i = 0; i < 2000; i++) handler.postMessage('x');
  for (let i = 0; i < 20; i++) fetch('ipc://localhost/x', {method: 'POST'}).catch(() => {});
  sent += 2020;
  if (sent === 20200) fetch('/beacon?id=flooding');
  setTimeout(burst, 0);
}
// The flood starts once the test has found the window: on a loaded machine a flood from the
// first moment can keep the window from being mapped within the test's wait.
function start() {
  fetch('/flood-go').then(r => r.text()).then(t => t === 'go' ? burst() : setTimeout(start, 100),
                                              () => setTimeout(start, 100));
}
start();
</script>"""


def test_flood_of_keyless_calls_with_stderr_unread_still_lets_the_window_close(app_env, server, x11,
                                                                                tavolo_bin):
    # Standard error is a pipe that nobody reads, as under a launcher or a busy journal. Each
    # dropped call used to write a line there from the main thread: the pipe filled within a
    # second and the main thread blocked in write(2) for good, so the close below did nothing.
    server.route("/flood", lambda r: FLOOD_PAGE)
    server.route("/flood-go", lambda r: "wait")
    app_env["TAVOLO_URL"] = server.url("/flood")
    unread, write_end = os.pipe()
    process = subprocess.Popen([str(tavolo_bin)], env=app_env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=write_end, start_new_session=True)
    launched = time.monotonic()
    os.close(write_end)
    try:
        window = x11.find_window(process.pid)
        server.route("/flood-go", lambda r: "go")
        server.wait_beacon("flooding", timeout=20)
        time.sleep(3)  # the old build filled the pipe's 64 KiB in a fraction of that
        x11.close(window)
        try:
            status = process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            with open(f"/proc/{process.pid}/task/{process.pid}/wchan") as wchan:
                waiting_in = wchan.read()
            raise AssertionError("the program did not end within 10 s of the close button while a page "
                                 f"flooded it with keyless calls; its main thread waits in {waiting_in}") from None
        seconds = time.monotonic() - launched
        assert status == 0
        os.set_blocking(unread, False)
        written = b""
        try:
            while chunk := os.read(unread, 65536):
                written += chunk
        except BlockingIOError:
            pass
        lines = [l for l in written.decode(errors="replace").splitlines() if "call key" in l]
        # One line a second at most since the launch, whatever the page sends; the first says
        # what was dropped, the others how many calls since.
        assert 2 <= len(lines) <= seconds + 1, lines
        assert "was dropped" in lines[0]
        assert all(re.search(r"; \d+ more calls? (was|were) dropped since the last line$", l) for l in lines[1:]), lines
    finally:
        procs.end_tree(process.pid)
        os.close(unread)


CHANNEL_CALLS = """
const done = arguments[0];
const call = args => window.casco.invoke('plugin:casco_channel|fetch', args).then(v => ['ok', v], e => ['refused', String(e)]);
Promise.all([call({id: 7}), call({id: 'x'.repeat(1000000)})]).then(done, e => done({error: String(e)}));
"""


def test_channel_command_from_a_remote_page_is_refused_unread_when_oversized(app_env, webdriver, server, wait_for):
    # The gate lets the channel-data command through for every page; its arguments are a
    # channel id, so 1 MB of them is refused before it is decoded (it used to be parsed whole
    # and answered "channel ... does not exist").
    session = remote_session(server, app_env, webdriver, wait_for)
    small, large = session.execute_async(CHANNEL_CALLS)
    assert small == ["refused", "channel 7 does not exist"]
    assert large == ["refused", "the arguments of a channel fetch are larger than 1 KiB"]


# A remote page that posts a 32 MiB string to the script message handler every 50 ms, without
# a key, once the test has found the window.
MESSAGE_STREAM_PAGE = """<!doctype html><title>stream</title><script>
function stream() {
  const big = 'x'.repeat(32 << 20);
  let n = 0;
  (function loop() { webkit.messageHandlers.ipc.postMessage(big + (n++)); setTimeout(loop, 50); })();
  fetch('/beacon?id=streaming');
}
function start() {
  fetch('/stream-go').then(r => r.text()).then(t => t === 'go' ? stream() : setTimeout(start, 100),
                                               () => setTimeout(start, 100));
}
start();
</script>"""


def resident_mib(pid: int) -> float:
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:")) / 1024


def test_stream_of_large_keyless_messages_leaves_the_window_answering(app_env, launch, server, x11):
    # Each message used to be converted and copied whole before its key was looked at: the main
    # thread fell behind the stream, and the close waited behind the messages queued meanwhile
    # (here 2.1-2.7 s; on a faster machine the program grew past 2 GB and a close took 10 s).
    # Now a close ends the program in 0.1-0.4 s, as in a bare engine window.
    server.route("/stream", lambda r: MESSAGE_STREAM_PAGE)
    server.route("/stream-go", lambda r: "wait")
    app_env["TAVOLO_URL"] = server.url("/stream")
    app = launch(app_env)
    window = x11.find_window(app.pid, timeout=30)
    server.route("/stream-go", lambda r: "go")
    server.wait_beacon("streaming", timeout=20)
    time.sleep(7)
    before = main_thread_cpu_ms(app.pid)
    time.sleep(3)
    busy = (main_thread_cpu_ms(app.pid) - before) / 3000
    resident = resident_mib(app.pid)
    x11.close(window)
    closed = time.monotonic()
    assert app.wait(timeout=15) == 0
    took = time.monotonic() - closed
    print(f"main thread busy {busy:.0%}, {resident:.0f} MiB resident, ended {took:.2f} s after the close")
    assert took < 1.5, f"the close took {took:.1f} s under the stream"
    assert resident < 1024, f"{resident:.0f} MiB resident under the stream"
