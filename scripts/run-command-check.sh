#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tries the README's run command where only its own packages are installed, as a newcomer on a
# fresh system meets it:
#   1. a clean minimal system of RELEASE (debootstrap minbase from the Debian mirror this
#      machine's apt uses, scripts/debian-system.sh), the tree copied in (files git tracks or
#      would track);
#   2. `./scripts/run.sh` there as root, on a private display (Xvfb, openbox) with a session bus
#      of its own: it installs the "build" packages of scripts/debian-packages.txt alone, builds
#      build-app/ and starts the program;
#   3. the program's window must appear and draw the offline page; it is closed the way a user's
#      close button does, and must exit with status 0.
# Prints how long each part took (packages, build, first window). The build packages are complete
# on their own only if this passes: the test command installs many more, so it cannot show it.
#   scripts/run-command-check.sh RELEASE     a release of scripts/debian-releases.txt
# Needs root, debootstrap and the mirror; minutes (most of it the build). For Debian testing on a
# mirror whose testing Release file has expired, TAVOLO_TESTING_IGNORE_VALID_UNTIL=1 lets apt in
# the throwaway system read it anyway.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=$PWD

release=${1:-}
out=$(realpath -m "${CLEAN_SYSTEM_OUT:-build-clean-system/run-command-$release}")
cs_args=("$release")
cs_release_status=
source scripts/clean-system-lib.sh
mkdir -p "$out"

started=$SECONDS
cs_make_system
bootstrapped=$SECONDS
echo "bootstrapped in $((bootstrapped - started)) s"
in_system dpkg-query -W -f '${Package}\n' | sort >"$work/before"

step "the tree copied to /src"
ds_copy_tree "$source_dir" "$root/src"

# The program's own session bus: a daemon of this machine whose socket lies inside the system,
# so that nothing is installed there that the run command did not install.
cs_start_display
mkdir -p "$root/run/tavolo-check"
dbus-daemon --session --nofork --address="unix:path=$root/run/tavolo-check/bus" >/dev/null 2>&1 &
pids+=($!)
wait_until 20 "the session bus did not start" test -S "$root/run/tavolo-check/bus"

step "./scripts/run.sh"
run_started=$SECONDS
chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
  DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS=unix:path=/run/tavolo-check/bus NO_AT_BRIDGE=1 TAVOLO_URL= \
  sh -c 'cd /src && exec ./scripts/run.sh' >"$work/run.log" 2>&1 &
app=$!
pids+=("$app")
# The parts of the run, seen from outside: the build folder appears once the packages are in,
# the executable once the build is done.
configured=
built=
until has_window "$app"; do
  if exited "$app"; then
    tail -n 40 "$work/run.log"
    fail "./scripts/run.sh ended without a window"
  fi
  [[ -n $configured || ! -e $root/src/build-app ]] || configured=$SECONDS
  [[ -n $built || ! -x $root/src/build-app/tavolo ]] || built=$SECONDS
  ((SECONDS - run_started < 3600)) || fail "no window within an hour"
  sleep 0.5
done
window_at=$SECONDS
[[ -n $built ]] || built=$window_at
[[ -n $configured ]] || configured=$built
close_offline_page "$app"
wait_until 20 "the program did not exit" exited "$app"
status=0
wait "$app" || status=$?
[[ $status -eq 0 ]] || { tail -n 20 "$work/run.log"; fail "./scripts/run.sh exited with status $status"; }
cp "$work/run.log" "$out/run.log"

in_system dpkg-query -W -f '${Package}\n' | sort >"$work/after"
echo "run-command-check: $release: passed in $((SECONDS - started)) s"
echo "  clean system: $((bootstrapped - started)) s (debootstrap minbase${TAVOLO_DEBOOTSTRAP_CACHE:+, or its kept copy})"
echo "  ./scripts/run.sh to the window: $((window_at - run_started)) s — packages $((configured - run_started)) s" \
  "($(comm -13 "$work/before" "$work/after" | wc -l) installed), build $((built - configured)) s, start $((window_at - built)) s"
