#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Wall time of a second launch, from exec to exit, for Tavolo beside a GTK application
with an application id (GLib's own hand-over), in the same run.

Starts a private Xvfb + openbox + session bus, one running copy of each program, then
launches each program again --runs times, interleaved (A B A B ...), and prints the median,
the spread and the ratio to the peer. Every second launch must end with status 0 and, for
Tavolo, print nothing.

    python3 bench/handover/handover.py [--runs 20] [--app build/tavolo]
                                       [--peer build/bench/handover/handover_peer]
"""
import argparse
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))

from harness import paths  # noqa: E402
from harness.app import AppProcess  # noqa: E402
from harness.services import Desktop, base_env  # noqa: E402
from harness.x11 import X11  # noqa: E402


def second_launch_ms(binary: Path, env: dict, workdir: Path) -> float:
    started = time.monotonic()
    process = subprocess.run([str(binary)], env=env, cwd=workdir, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=60)
    elapsed = (time.monotonic() - started) * 1000
    if process.returncode != 0:
        raise RuntimeError(f"{binary} second launch ended with {process.returncode}: {process.stderr!r}")
    if binary.name == "tavolo" and (process.stdout or process.stderr):
        raise RuntimeError(f"the second launch printed: {process.stdout!r} {process.stderr!r}")
    return elapsed


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--app", type=Path, default=paths.tavolo_bin())
    parser.add_argument("--peer", type=Path, default=paths.BUILD / "bench" / "handover" / "handover_peer")
    options = parser.parse_args()
    programs = {"tavolo": options.app.resolve(), "peer": options.peer.resolve()}
    for name, binary in programs.items():
        if not binary.exists():
            sys.exit(f"{name} not built: {binary}")

    desktop = Desktop().start()
    workdir = Path(tempfile.mkdtemp(prefix="tavolo-bench-handover-"))
    owners = []
    try:
        x11 = X11(desktop.display)
        home, runtime = workdir / "home", workdir / "runtime"
        home.mkdir()
        runtime.mkdir(mode=0o700)
        # The offline page keeps the running copy off the network; only the hand-over matters.
        env = {**base_env(), **desktop.env(), "HOME": str(home), "XDG_RUNTIME_DIR": str(runtime),
               "NO_AT_BRIDGE": "1", "TAVOLO_URL": ""}
        for binary in programs.values():
            owner = AppProcess([str(binary)], env, logdir=str(workdir))
            owners.append(owner)
            x11.find_window(owner.pid, timeout=60)
        time.sleep(1)  # let both owners settle

        times = {name: [] for name in programs}
        for _ in range(options.runs):
            for name, binary in programs.items():
                times[name].append(second_launch_ms(binary, env, workdir))
        for owner in owners:
            if owner.poll() is not None:
                raise RuntimeError(f"a running copy ended during the run:\n{owner.describe()}")

        medians = {name: statistics.median(values) for name, values in times.items()}
        print(f"second launch, exec to exit, {options.runs} runs each (ms)")
        print(f"{'program':8} {'median':>8} {'min':>8} {'max':>8}")
        for name, values in times.items():
            print(f"{name:8} {medians[name]:8.1f} {min(values):8.1f} {max(values):8.1f}")
        print(f"ratio tavolo / peer: {medians['tavolo'] / medians['peer']:.2f}")
        return 0
    finally:
        for owner in owners:
            owner.kill()
        desktop.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
