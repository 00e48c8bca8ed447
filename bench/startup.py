#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whole-process start-up of Tavolo beside the minimal GTK + WebKitGTK peer.

For each program, runs interleaved (A B A B ...) on a private Xvfb + openbox + session
bus with the fixture server:
  load     ms from exec to the fixture page's load event (the page's beacon as seen by
           the fixture server, on the same monotonic clock as the exec)
  window   ms from exec to the first visible window
  pss      MiB, the PSS of the whole process tree (the program and every descendant,
           e.g. WebKitWebProcess and WebKitNetworkProcess) once the page has loaded
and prints the medians side by side with the ratio to the peer.

    python3 bench/startup.py [--runs 5] [--app build/tavolo] [--peer build/bench/peers/minimal_webview]
    python3 bench/startup.py --only-peer      # before the application exists
"""
import argparse
import json
import shutil
import statistics
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from harness import paths  # noqa: E402
from harness.app import AppProcess  # noqa: E402
from harness.polling import wait_for  # noqa: E402
from harness.server import FixtureServer  # noqa: E402
from harness.services import Desktop, base_env  # noqa: E402
from harness.x11 import X11  # noqa: E402

SETTLE_S = 0.5  # after the load event, let the helper processes finish their start-up work


def one_run(name: str, binary: Path, desktop: Desktop, server: FixtureServer, x11: X11,
            run: int) -> dict:
    workdir = Path(tempfile.mkdtemp(prefix=f"tavolo-bench-{name}-"))
    try:
        home = workdir / "home"
        runtime = workdir / "runtime"
        home.mkdir()
        runtime.mkdir(mode=0o700)
        beacon = f"{name}-{run}"
        url = server.url(f"/index.html?beacon={beacon}")
        env = {**base_env(), **desktop.env(), "HOME": str(home), "XDG_RUNTIME_DIR": str(runtime),
               "NO_AT_BRIDGE": "1", "TAVOLO_URL": url}
        # The peer takes the address as its argument, the application from TAVOLO_URL.
        args = [url] if name == "peer" else []
        process = AppProcess([str(binary), *args], env, logdir=str(workdir))
        try:
            window = x11.find_window(process.pid, timeout=60)
            window_ms = (time.monotonic() - process.started) * 1000
            hit = server.wait_beacon(beacon, timeout=60)
            load_ms = (hit.time - process.started) * 1000
            time.sleep(SETTLE_S)
            pss_kib = process.tree_pss_kib()
            helpers = len(process.descendants())
            x11.close(window)
            try:
                process.wait(15)
            except TimeoutError:
                pass
            return {"load_ms": load_ms, "window_ms": window_ms, "pss_mib": pss_kib / 1024,
                    "helpers": helpers}
        except Exception:
            sys.stderr.write(process.describe() + "\n")
            raise
        finally:
            process.kill()
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5, help="runs per program (at least 5 for the record)")
    parser.add_argument("--app", type=Path, default=paths.tavolo_bin())
    parser.add_argument("--peer", type=Path, default=paths.peer_bin())
    parser.add_argument("--only-peer", action="store_true", help="measure the peer alone")
    parser.add_argument("--json", action="store_true", help="print the raw runs as JSON too")
    options = parser.parse_args()

    programs = {"peer": options.peer} if options.only_peer else {"tavolo": options.app, "peer": options.peer}
    for name, binary in programs.items():
        if not binary.exists():
            print(f"startup: {name} binary {binary} does not exist; build it first", file=sys.stderr)
            return 1

    desktop = Desktop().start()
    server = FixtureServer().start()
    x11 = X11(desktop.display)
    results: dict[str, list[dict]] = {name: [] for name in programs}
    try:
        # One unmeasured run each, so both start with the same warm file cache.
        for name, binary in programs.items():
            one_run(name, binary, desktop, server, x11, -1)
        for run in range(options.runs):
            for name, binary in programs.items():  # interleaved: A B A B ...
                results[name].append(one_run(name, binary, desktop, server, x11, run))
    finally:
        server.stop()
        desktop.stop()

    medians = {name: {key: statistics.median(r[key] for r in runs) for key in runs[0]}
               for name, runs in results.items()}
    names = list(programs)
    print(f"start-up, median of {options.runs} interleaved runs each")
    print(f"{'':22}" + "".join(f"{n:>12}" for n in names) + ("     ratio" if len(names) == 2 else ""))
    for key, label in (("load_ms", "exec→load event (ms)"), ("window_ms", "exec→window (ms)"),
                       ("pss_mib", "tree PSS (MiB)"), ("helpers", "helper processes")):
        row = f"{label:22}" + "".join(f"{medians[n][key]:>12.1f}" for n in names)
        if len(names) == 2 and medians["peer"][key]:
            row += f"{medians['tavolo'][key] / medians['peer'][key]:>9.2f}x"
        print(row)
    for name in names:
        loads = sorted(r["load_ms"] for r in results[name])
        print(f"{name}: load ms per run {', '.join(f'{v:.0f}' for v in loads)}")
    if options.json:
        print(json.dumps(results, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
