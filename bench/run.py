#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The performance figures of Tavolo in one run, side by side with the minimal GTK +
WebKitGTK program (the floor to beat) and `chromium --app`, on the fixture page.

On a private Xvfb + openbox + session bus with the fixture server, each program is started
--runs times, interleaved (A B C A B C ...), after one unmeasured warm-up run each:
  start-up   ms from exec to the fixture page's load event (its beacon, as seen by the
             fixture server on the same monotonic clock as the exec)
  PSS        MiB, summed over the program and every process it started (WebKit's web and
             network processes, chromium's zygotes and renderers) once the page has loaded
  idle CPU   CPU seconds (utime + stime) of that whole tree during 10 s of idling after
             load; children reaped during the window count through their parent's
             cutime + cstime. /proc counts in clock ticks (10 ms), so the context
             switches of the main process in the same window are shown beside it.
Then one copy of Tavolo, of GLib's own single-instance peer (a GtkApplication with an
id) built three ways, linking GTK only, linking WebKitGTK too, and initialising GTK before
its check as Tavolo's launch order must, and of chromium runs, and each is launched again
--handover-runs times, interleaved:
  hand-over  ms from exec to exit of the second launch (it must end with status 0)

Prints medians (min–max), the ratio to the minimal program (hand-over: to the GTK-only
GLib peer) and pass/fail per target; chromium and the other two peers are context:
  start-up        at most 0.95x the minimal program
  PSS             at most 1.00x the minimal program
  idle CPU        within 10 % of the minimal program (or one clock tick, when both are
                  near zero and a ratio says nothing)
  hand-over       at most 1.0x GLib's single-instance peer linking GTK only

    python3 bench/run.py [--runs 5] [--app build/tavolo] [--skip-chromium]
                         [--peer build/bench/peers/minimal_webview]
                         [--handover-peer build/bench/handover/handover_peer]
                         [--handover-peer-webkit build/bench/handover/handover_peer_webkit]
                         [--handover-peer-gtk-first build/bench/handover/handover_peer_gtk_first]
                         [--chromium /usr/bin/chromium] [--handover-runs 20] [--json FILE]

Every process started is ended before the command returns, also on Ctrl-C or SIGTERM.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from harness import paths, procs  # noqa: E402
from harness.app import AppProcess  # noqa: E402
from harness.server import FixtureServer  # noqa: E402
from harness.services import Desktop, base_env  # noqa: E402
from harness.x11 import X11  # noqa: E402

SETTLE_S = 0.5      # after the load event, let the helper processes finish their start-up work
IDLE_S = 10.0       # the idle window after load
TICK_S = 1 / os.sysconf("SC_CLK_TCK")
STARTUP_LIMIT = 0.95  # start-up: at most this times the minimal program
PSS_LIMIT = 1.00      # PSS: at most this times the minimal program
IDLE_LIMIT = 1.10   # idle CPU: within 10 % of the minimal program
HANDOVER_LIMIT = 1.0

# Flags that let Debian's chromium run as root under Xvfb without asking anything or
# reaching the network on its own.
CHROMIUM_FLAGS = ["--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--disable-quic", "--password-store=basic"]


# ---- the process tree through /proc --------------------------------------------------------
@dataclass
class Stat:
    ppid: int
    session: int
    cpu_ticks: int  # utime + stime + cutime + cstime


def _stat(pid: int) -> Stat | None:
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    # The command name may hold spaces and parentheses; fields resume after the last ')'.
    fields = text[text.rfind(")") + 2:].split()
    # fields[0] is field 3 (state) of proc(5): ppid 4, session 6, utime..cstime 14..17.
    return Stat(int(fields[1]), int(fields[3]), sum(int(f) for f in fields[11:15]))


def _snapshot() -> dict[int, Stat]:
    table = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = _stat(int(entry))
            if stat is not None:
                table[int(entry)] = stat
    return table


def _mentions(pid: int, marker: str) -> bool:
    try:
        return marker.encode() in Path(f"/proc/{pid}/cmdline").read_bytes()
    except OSError:
        return False


def tree(root: int, marker: str = "", table: dict[int, Stat] | None = None) -> list[int]:
    """root, its descendants, anything else in its session (every program is started in a
    session of its own) and, with a marker, any process whose command line holds it: a
    helper that detached itself (chromium's crash handler double-forks into a session of
    its own but names the run's home directory) still belongs to the program."""
    table = table if table is not None else _snapshot()
    children: dict[int, list[int]] = {}
    for pid, stat in table.items():
        children.setdefault(stat.ppid, []).append(pid)
    found, queue = [], [root] if root in table else []
    while queue:
        pid = queue.pop(0)
        if pid not in found:
            found.append(pid)
            queue.extend(children.get(pid, []))
    found.extend(pid for pid, stat in table.items()
                 if pid not in found and (stat.session == root or (marker and _mentions(pid, marker))))
    return found


def tree_cpu_s(root: int, marker: str) -> float:
    table = _snapshot()
    return sum(table[pid].cpu_ticks for pid in tree(root, marker, table)) * TICK_S


def tree_pss_mib(root: int, marker: str) -> float:
    return sum(procs.pss_kib(pid) for pid in tree(root, marker)) / 1024


def wakeups(pid: int) -> int:
    """Context switches of every thread of one process so far: a timer or a poll of ours in
    the main process shows here long before it shows in CPU ticks."""
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0
    for task in tasks:
        try:
            for line in Path(f"/proc/{pid}/task/{task}/status").read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def end_tree(process: AppProcess, marker: str) -> None:
    """End the program, its descendants, its session and its detached helpers; nothing of it
    outlives a run."""
    process.kill()
    for _ in range(3):
        leftovers = [pid for pid in tree(process.pid, marker) if pid != process.pid and procs.alive(pid)]
        if not leftovers:
            return
        for pid in leftovers:
            try:
                os.kill(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        time.sleep(0.2)


# ---- the programs ------------------------------------------------------------------------
@dataclass
class Program:
    name: str
    binary: Path

    def argv(self, url: str, workdir: Path) -> list[str]:
        if self.name == "tavolo":
            return [str(self.binary)]  # the address comes from TAVOLO_URL
        if self.name == "chromium":
            return [str(self.binary), *CHROMIUM_FLAGS, f"--user-data-dir={workdir / 'profile'}",
                    f"--app={url}"]
        return [str(self.binary), url]


def fresh_env(desktop: Desktop, workdir: Path, url: str) -> dict[str, str]:
    """A new home and runtime directory per run: every program starts with empty storage."""
    home, runtime = workdir / "home", workdir / "runtime"
    home.mkdir(exist_ok=True)
    runtime.mkdir(mode=0o700, exist_ok=True)
    return {**base_env(), **desktop.env(), "HOME": str(home), "XDG_RUNTIME_DIR": str(runtime),
            "NO_AT_BRIDGE": "1", "TAVOLO_URL": url}


def startup_run(program: Program, desktop: Desktop, server: FixtureServer, x11: X11,
                run: int) -> dict:
    workdir = Path(tempfile.mkdtemp(prefix=f"tavolo-bench-{program.name}-"))
    process = None
    try:
        beacon = f"{program.name}-{run}"
        url = server.url(f"/index.html?beacon={beacon}")
        env = fresh_env(desktop, workdir, url)
        process = AppProcess(program.argv(url, workdir), env, logdir=str(workdir))
        # Waiting on the server's condition costs nothing; polling the display here would
        # take CPU from the program being timed.
        hit = server.wait_beacon(beacon, timeout=90)
        load_ms = (hit.time - process.started) * 1000
        time.sleep(SETTLE_S)
        marker = str(workdir)
        pss = tree_pss_mib(process.pid, marker)
        helpers = len(tree(process.pid, marker)) - 1
        before, switches = tree_cpu_s(process.pid, marker), wakeups(process.pid)
        time.sleep(IDLE_S)
        idle_cpu = tree_cpu_s(process.pid, marker) - before
        idle_wakeups = wakeups(process.pid) - switches
        if process.poll() is not None:
            raise RuntimeError(f"{program.name} ended during the idle window")
        window = x11.find_window(process.pid, timeout=10)
        x11.close(window)
        try:
            process.wait(15)
        except TimeoutError:
            pass
        return {"load_ms": load_ms, "pss_mib": pss, "idle_cpu_s": idle_cpu,
                "idle_wakeups": idle_wakeups, "helpers": helpers}
    except Exception:
        if process is not None:
            sys.stderr.write(process.describe() + "\n")
        raise
    finally:
        if process is not None:
            end_tree(process, str(workdir))
        shutil.rmtree(workdir, ignore_errors=True)


def second_launch_ms(program: Program, argv: list[str], env: dict, workdir: Path) -> float:
    started = time.monotonic()
    # Its own session, so a launch that hangs can be ended with everything it started.
    child = subprocess.Popen(argv, env=env, cwd=workdir, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    try:
        out, err = child.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        procs.end_tree(child.pid)
        child.communicate()
        raise RuntimeError(f"{program.name} second launch did not end in 60 s")
    elapsed = (time.monotonic() - started) * 1000
    if child.returncode != 0:
        raise RuntimeError(f"{program.name} second launch ended with {child.returncode}: {err!r}")
    if program.name == "tavolo" and (out or err):
        raise RuntimeError(f"tavolo's second launch printed: {out!r} {err!r}")
    return elapsed


def handover(programs: list[Program], desktop: Desktop, server: FixtureServer, x11: X11,
             runs: int) -> dict[str, list[float]]:
    """One running copy of each, then `runs` interleaved second launches of each."""
    owners: dict[str, tuple[AppProcess, list[str], dict, Path]] = {}
    try:
        for program in programs:
            workdir = Path(tempfile.mkdtemp(prefix=f"tavolo-bench-handover-{program.name}-"))
            # Tavolo's running copy shows the offline page (no address), so only the
            # hand-over matters; chromium's shows the fixture page.
            url = "" if program.name == "tavolo" else server.url("/index.html?beacon=handover")
            env = fresh_env(desktop, workdir, url)
            argv = program.argv(url, workdir) if program.name == "chromium" else [str(program.binary)]
            owner = AppProcess(argv, env, logdir=str(workdir))
            owners[program.name] = (owner, argv, env, workdir)
            x11.find_window(owner.pid, timeout=60)
        time.sleep(1)  # let every owner settle

        times: dict[str, list[float]] = {program.name: [] for program in programs}
        for _ in range(runs):
            for program in programs:
                owner, argv, env, workdir = owners[program.name]
                times[program.name].append(second_launch_ms(program, argv, env, workdir))
                if program.name == "chromium":
                    close_extra_windows(x11, owner.pid)
        for name, (owner, *_rest) in owners.items():
            if owner.poll() is not None:
                raise RuntimeError(f"{name}'s running copy ended during the run:\n{owner.describe()}")
        return times
    finally:
        for owner, _argv, _env, workdir in owners.values():
            end_tree(owner, str(workdir))
            shutil.rmtree(workdir, ignore_errors=True)


def close_extra_windows(x11: X11, pid: int) -> None:
    """Chromium opens a window per second launch; close all but the first so the next
    launches run against the same state."""
    try:
        windows = x11.wait_for(lambda: (w := x11.windows_of(pid)) and len(w) > 1 and w, 10, 0.05,
                               "the second launch's window")
    except TimeoutError:
        return
    for window in windows[1:]:
        x11.close(window)
    x11.wait_for(lambda: len(x11.windows_of(pid)) <= 1, 10, 0.05, "chromium's extra windows to close")


# ---- the report --------------------------------------------------------------------------
def spread(values: list[float], digits: int) -> str:
    return f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f}–{max(values):.{digits}f})"


def verdict(ok: bool | None) -> str:
    return "" if ok is None else ("pass" if ok else "FAIL")


def report(results: dict[str, list[dict]], handovers: dict[str, list[float]], runs: int,
           handover_runs: int) -> list[str]:
    names = list(results)
    median = {n: {k: statistics.median(r[k] for r in results[n]) for k in results[n][0]} for n in names}
    has_chromium = "chromium" in names
    lines = [f"{runs} interleaved runs each on the fixture page; median (min–max); "
             f"ratio = median / minimal's median", ""]
    header = f"{'':24}" + "".join(f"{n:>26}" for n in names) + f"{'ratio':>9}"
    if has_chromium:
        header += f"{'chromium':>10}"
    lines += [header + f"  {'target':<34}result"]

    def row(label: str, key: str, digits: int, target: str, ok: bool | None) -> str:
        text = f"{label:24}" + "".join(f"{spread([r[key] for r in results[n]], digits):>26}" for n in names)
        floor = median["minimal"][key]
        text += f"{median['tavolo'][key] / floor:>8.2f}x" if floor else f"{'—':>9}"
        if has_chromium:
            text += f"{median['chromium'][key] / floor:>9.2f}x" if floor else f"{'—':>10}"
        return text + f"  {target:<34}{verdict(ok)}"

    def within(key: str, limit: float) -> bool:
        return median["tavolo"][key] <= limit * median["minimal"][key]

    lines.append(row("start-up to load (ms)", "load_ms", 0, f"<= {STARTUP_LIMIT:.2f}x minimal",
                     within("load_ms", STARTUP_LIMIT)))
    lines.append(row("tree PSS (MiB)", "pss_mib", 1, f"<= {PSS_LIMIT:.2f}x minimal", within("pss_mib", PSS_LIMIT)))
    idle_ok = median["tavolo"]["idle_cpu_s"] <= max(IDLE_LIMIT * median["minimal"]["idle_cpu_s"],
                                                    median["minimal"]["idle_cpu_s"] + TICK_S)
    lines.append(row(f"idle CPU {IDLE_S:.0f} s (s)", "idle_cpu_s", 2,
                     f"<= {IDLE_LIMIT:.2f}x minimal (or +1 tick)", idle_ok))
    lines.append(row("main-process wake-ups", "idle_wakeups", 0, "", None))
    lines.append(row("processes besides main", "helpers", 0, "", None))

    lines += ["", f"second launch, exec to exit, {handover_runs} interleaved runs each (ms); "
              "ratio = median / the GTK-only GLib peer's median"]
    glib = statistics.median(handovers["glib-peer"])
    for name, values in handovers.items():
        ratio = statistics.median(values) / glib
        target, ok = "", None
        if name == "tavolo":
            target, ok = f"<= {HANDOVER_LIMIT:.1f}x GTK-only GLib peer", ratio <= HANDOVER_LIMIT
        lines.append(f"{name:24}{spread(values, 1):>26}{ratio:>8.2f}x  {target:<34}{verdict(ok)}")
    if not has_chromium:
        lines.append(f"{'chromium':24}{'n/a (--skip-chromium)':>26}")
    return lines


# ---- the command -------------------------------------------------------------------------
def _terminate(signum, frame):
    raise SystemExit(128 + signum)  # unwinds through every finally: nothing is left running


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5, help="start-up runs per program (at least 5)")
    parser.add_argument("--handover-runs", type=int, default=20, help="second launches per program")
    parser.add_argument("--app", type=Path, default=paths.tavolo_bin())
    parser.add_argument("--peer", type=Path, default=paths.peer_bin(), help="the minimal program")
    parser.add_argument("--handover-peer", type=Path, help="GLib's peer linking GTK only",
                        default=paths.BUILD / "bench" / "handover" / "handover_peer")
    parser.add_argument("--handover-peer-webkit", type=Path, help="the same peer linking WebKitGTK too",
                        default=paths.BUILD / "bench" / "handover" / "handover_peer_webkit")
    parser.add_argument("--handover-peer-gtk-first", type=Path,
                        help="the GTK-only peer initialising GTK before its check, as Tavolo must",
                        default=paths.BUILD / "bench" / "handover" / "handover_peer_gtk_first")
    parser.add_argument("--chromium", type=Path, default=Path("/usr/bin/chromium"))
    parser.add_argument("--skip-chromium", action="store_true")
    parser.add_argument("--json", type=Path, help="also write every run's figures to this file")
    options = parser.parse_args()
    if options.runs < 1 or options.handover_runs < 1:
        parser.error("--runs and --handover-runs must be at least 1")

    startup = [Program("tavolo", options.app.resolve()), Program("minimal", options.peer.resolve())]
    second = [Program("tavolo", options.app.resolve()), Program("glib-peer", options.handover_peer.resolve()),
              Program("glib-peer-webkit", options.handover_peer_webkit.resolve()),
              Program("glib-peer-gtk-first", options.handover_peer_gtk_first.resolve())]
    if not options.skip_chromium:
        startup.append(Program("chromium", options.chromium))
        second.append(Program("chromium", options.chromium))
    for program in startup + second:
        if not program.binary.exists():
            print(f"run: {program.name}: {program.binary} does not exist; build it first "
                  "(or --skip-chromium)", file=sys.stderr)
            return 1

    signal.signal(signal.SIGTERM, _terminate)
    signal.signal(signal.SIGHUP, _terminate)
    desktop = Desktop().start()
    server = FixtureServer().start()
    try:
        x11 = X11(desktop.display)
        results: dict[str, list[dict]] = {p.name: [] for p in startup}
        # One unmeasured run each, so every program starts with the same warm file cache.
        for program in startup:
            print(f"warm-up: {program.name}", file=sys.stderr, flush=True)
            startup_run(program, desktop, server, x11, -1)
        for run in range(options.runs):
            for program in startup:  # interleaved: A B C A B C ...
                figures = startup_run(program, desktop, server, x11, run)
                results[program.name].append(figures)
                print(f"run {run + 1}/{options.runs} {program.name}: {figures['load_ms']:.0f} ms, "
                      f"{figures['pss_mib']:.1f} MiB, {figures['idle_cpu_s']:.2f} s idle CPU",
                      file=sys.stderr, flush=True)
        print("second launches", file=sys.stderr, flush=True)
        handovers = handover(second, desktop, server, x11, options.handover_runs)
    finally:
        server.stop()
        desktop.stop()

    print("\n".join(report(results, handovers, options.runs, options.handover_runs)))
    if options.json:
        options.json.write_text(json.dumps({"startup": results, "handover": handovers}, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
