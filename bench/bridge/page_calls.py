#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Main-thread time of hostile page calls in Tavolo beside the bare engine.

A remote page of the fixture server makes, when told:
  header32   2 keyless POSTs to ipc://localhost/x with a 32 MiB Casco-Invoke-Arguments header
  channel    50 calls of plugin:casco_channel|fetch with 1 MB of arguments (Tavolo: through
             window.casco, with the key of remote pages; the peer: the same request, byte for
             byte, with a key of the same length)
  message32  2 keyless script messages to the `ipc` handler, each a 32 MiB string
and the main thread's CPU time (schedstat) is read before and once it has stopped rising
after. The peer is `bench/peers/ipc_scheme_webview`, which registers the same scheme and
answers at once without reading any header, and the same script message handler, whose
messages it ignores: the engine's own cost, the floor. The same peer is run a second
time as "peer-key", looking up one header (the call key) before it answers: the engine
then builds its whole header list, which is what any program that checks a key in a header
pays. Runs are interleaved (A B C A B C ...); medians and the ratios to the peer are printed.

    python3 bench/bridge/page_calls.py [--runs 5] [--app build/tavolo]
        [--peer build/bench/peers/ipc_scheme_webview] [--cases header32,channel,message32]
        [--before OTHER_BUILD/tavolo]     # another build of Tavolo in the same run
"""
import argparse
import shutil
import statistics
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from harness.app import AppProcess  # noqa: E402
from harness.server import FixtureServer, Response  # noqa: E402
from harness.services import Desktop, base_env  # noqa: E402
from harness.x11 import X11  # noqa: E402

PAGE = """<!doctype html><title>calls</title><script>
const params = new URLSearchParams(location.search);
const run = params.get('run');
const cases = {
  header32: () => Array.from({length: 2}, () => () => fetch('ipc://localhost/x',
      {method: 'POST', headers: {'Casco-Invoke-Arguments': 'x'.repeat(32 << 20)}}).catch(() => {})),
  message32: () => Array.from({length: 2}, (_, i) => () => {
    window.webkit.messageHandlers.ipc.postMessage('x'.repeat(32 << 20) + i);
    return new Promise(r => setTimeout(r, 0));
  }),
  channel: () => {
    const args = {id: 'x'.repeat(1000000)};  // 1 MB: under the general limit of 1 MiB
    const raw = encodeURIComponent(JSON.stringify(args));
    return Array.from({length: 50}, () => window.casco
      ? () => window.casco.invoke('plugin:casco_channel|fetch', args).catch(() => {})
      : () => fetch('ipc://localhost/plugin%3Acasco_channel%7Cfetch', {method: 'POST',
          headers: {'Casco-Invoke-Arguments': raw}}).catch(() => {}));
  },
};
addEventListener('load', async () => {
  const calls = cases[params.get('case')]();
  // A first call of the same kind settles the preflight cache and the engine's warm-up.
  await fetch('ipc://localhost/warm', {method: 'POST', headers: {'Casco-Invoke-Arguments': 'x'}}).catch(() => {});
  await fetch('/ready?run=' + run);  // held until the benchmark has read the clock
  const started = performance.now();
  await Promise.all(calls.map(call => call()));
  fetch('/beacon?id=' + run + '&ms=' + (performance.now() - started));
});
</script>"""


def main_thread_cpu_ms(pid: int) -> float:
    with open(f"/proc/{pid}/task/{pid}/schedstat") as stat:
        return int(stat.read().split()[0]) / 1e6


def settled_cpu_ms(pid: int, limit: float = 20.0) -> float:
    """The main thread's CPU time once it has stopped rising: script messages are posted
    without an answer, so their cost is still being paid after the page's last call."""
    time.sleep(0.5)
    last = main_thread_cpu_ms(pid)
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        time.sleep(0.3)
        now = main_thread_cpu_ms(pid)
        if now - last < 3:
            return now
        last = now
    return last


class Gate:
    """/ready?run=N waits until the benchmark opens it for run N."""

    def __init__(self):
        self.open_runs: set[str] = set()
        self.cond = threading.Condition()

    def handler(self, request):
        run = request.arg("run")
        with self.cond:
            self.cond.wait_for(lambda: run in self.open_runs, timeout=120)
        return Response(status=204, body=b"")

    def open(self, run: str):
        with self.cond:
            self.open_runs.add(run)
            self.cond.notify_all()


def one_run(name, binary, case, desktop, server, gate, x11, run):
    workdir = Path(tempfile.mkdtemp(prefix=f"tavolo-bench-calls-{name}-"))
    try:
        home, runtime = workdir / "home", workdir / "runtime"
        home.mkdir()
        runtime.mkdir(mode=0o700)
        tag = f"{name}-{case}-{run}"
        url = server.url(f"/calls?case={case}&run={tag}")
        env = {**base_env(), **desktop.env(), "HOME": str(home), "XDG_RUNTIME_DIR": str(runtime),
               "NO_AT_BRIDGE": "1", "TAVOLO_URL": url}
        if name == "peer-key":
            env["IPC_PEER_READS_KEY"] = "1"
        # The peer takes the address as its argument, Tavolo from TAVOLO_URL.
        process = AppProcess([str(binary), *([url] if name.startswith("peer") else [])], env,
                             logdir=str(workdir))
        try:
            window = x11.find_window(process.pid, timeout=60)
            server.wait_request("/ready", lambda r: r.arg("run") == tag, timeout=60)
            time.sleep(0.5)  # idle before the clock is read
            before = main_thread_cpu_ms(process.pid)
            gate.open(tag)
            hit = server.wait_beacon(tag, timeout=120)
            spent = settled_cpu_ms(process.pid) - before  # answers still on their way
            x11.close(window)
            try:
                process.wait(15)
            except TimeoutError:
                pass
            return {"main_ms": spent, "page_ms": float(hit.arg("ms"))}
        except Exception:
            sys.stderr.write(process.describe() + "\n")
            raise
        finally:
            process.kill()
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--app", type=Path, default=ROOT / "build" / "tavolo")
    parser.add_argument("--peer", type=Path, default=ROOT / "build" / "bench" / "peers" / "ipc_scheme_webview")
    parser.add_argument("--cases", default="header32,channel,message32")
    parser.add_argument("--before", type=Path, help="another build of Tavolo, measured in the same run")
    options = parser.parse_args()
    programs = {"tavolo": options.app, "peer": options.peer, "peer-key": options.peer}
    if options.before:
        programs["before"] = options.before
    for name, binary in programs.items():
        if not binary.exists():
            print(f"page_calls: {name} binary {binary} does not exist; build it first", file=sys.stderr)
            return 1
    cases = options.cases.split(",")

    desktop = Desktop().start()
    server = FixtureServer().start()
    gate = Gate()
    server.route("/calls", lambda r: PAGE)
    server.route("/ready", gate.handler)
    x11 = X11(desktop.display)
    results = {(case, name): [] for case in cases for name in programs}
    try:
        for case in cases:
            for run in range(options.runs):
                for name, binary in programs.items():  # interleaved: A B A B ...
                    results[(case, name)].append(one_run(name, binary, case, desktop, server, gate, x11, run))
    finally:
        server.stop()
        desktop.stop()

    print(f"main-thread CPU ms of the calls, median of {options.runs} interleaved runs each")
    others = [name for name in programs if name != "peer"]
    print(f"{'case':10}{'peer':>8}" + "".join(f"{name:>9}{'ratio':>7}" for name in others) + "   runs")
    for case in cases:
        floor = statistics.median(r["main_ms"] for r in results[(case, "peer")])
        row = f"{case:10}{floor:>8.0f}"
        for name in others:
            ours = statistics.median(r["main_ms"] for r in results[(case, name)])
            row += f"{ours:>9.0f}{ours / floor if floor else float('nan'):>6.2f}x"
        runs = " / ".join(f"{name}: " + ", ".join(f"{r['main_ms']:.0f}" for r in results[(case, name)])
                          for name in programs)
        print(row + "   " + runs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
