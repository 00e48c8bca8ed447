#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tries the Debian package on a clean Debian 12, as a user of a fresh system would meet it:
#   1. builds a minimal bookworm system with debootstrap from the Debian mirror this machine's
#      apt is configured with (main, updates and security, as an installed system has them);
#   2. installs the package there with `apt-get install ./tavolo_….deb`;
#   3. starts it as a normal user with a fresh home on a private Xvfb display (window manager
#      and session bus of its own), checks the offline page is drawn (screenshot kept), closes
#      the window (status 0);
#   4. starts two copies: the second hands over (status 0, no output, no second window) and
#      the first brings its minimised window back;
#   5. purges the package (no file of it left), then removes the system, its mounts and every
#      process it started, on failure too.
# Too slow for every test run: run it when the packaging changes. Needs root, debootstrap and
# the mirror. Prints its figures at the end: packages pulled, installed size, time to the
# first window.
#   scripts/clean-system-check.sh [DEB]   (default build-pkg/tavolo_0.1.0_amd64.deb)
# The screenshot goes to $CLEAN_SYSTEM_OUT (default build-clean-system/).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

fail() {
  echo "clean-system-check: FAILED: $*" >&2
  exit 1
}
step() { echo "== $*"; }

deb=$(realpath -m "${1:-build-pkg/tavolo_0.1.0_amd64.deb}")
out=$(realpath -m "${CLEAN_SYSTEM_OUT:-build-clean-system}")
[[ $(id -u) -eq 0 ]] || fail "needs root (debootstrap, chroot and mounts)"
[[ -f $deb ]] || fail "$deb is missing: make it with scripts/package.sh"
for tool in debootstrap unshare Xvfb openbox dbus-daemon xdotool xprop wmctrl import convert; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done

# The mounts live in a mount namespace of this script's own: they vanish with it even if it is
# killed before its clean-up runs, and nothing else on the machine sees them.
if [[ -z ${TAVOLO_CLEAN_SYSTEM_NAMESPACE:-} ]]; then
  exec env TAVOLO_CLEAN_SYSTEM_NAMESPACE=1 unshare --mount --propagation private -- "$0" "$deb"
fi

# The Debian sources this machine's apt uses for bookworm (deb822 or one-line files alike).
mapfile -t sources < <(apt-get indextargets --format '$(ORIGIN) $(TARGET_OF) $(REPO_URI) $(RELEASE)' |
  awk '$1 == "Debian" && $2 == "deb" && $4 ~ /^bookworm(-updates|-security)?$/ {print $3, $4}' | sort -u)
mirror=$(printf '%s\n' "${sources[@]}" | awk '$2 == "bookworm" {print $1; exit}')
[[ -n $mirror ]] || fail "this machine's apt has no Debian bookworm source to take the mirror from"

uid=1500
user=maria
root=$(mktemp -d /var/tmp/tavolo-clean-system.XXXXXX)
chmod 0755 "$root" # the user's bus lives inside it
work=$(mktemp -d)
pids=()

cleanup() {
  local status=$?
  set +e
  # Our programs and helpers, then whatever still runs inside the system (a process a program
  # left behind after a failed step).
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  for proc in /proc/[0-9]*; do
    [[ $(readlink "$proc/root" 2>/dev/null) == "$root" ]] && kill -9 "${proc#/proc/}" 2>/dev/null
  done
  for mount in dev sys proc; do
    mountpoint -q "$root/$mount" && { umount -R "$root/$mount" || umount -R -l "$root/$mount"; }
  done
  if grep -q " $root/" /proc/self/mountinfo; then
    echo "clean-system-check: mounts left under $root; not removing it" >&2
    status=1
  else
    rm -rf --one-file-system "$root"
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

in_system() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# wait_until SECONDS WHAT COMMAND...: polls COMMAND until it succeeds.
wait_until() {
  local limit=$1 what=$2
  local deadline=$((SECONDS + limit))
  shift 2
  until "$@"; do
    ((SECONDS < deadline)) || fail "$what in $limit s"
    sleep 0.2
  done
}
hidden() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
not_hidden() { ! hidden "$1"; }
exited() { # gone, or a zombie waiting for this script to read its status
  local state
  state=$(ps -o stat= -p "$1") || return 0
  [[ $state == Z* ]]
}

started=$SECONDS
step "debootstrap bookworm (minbase) from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 20 "$work/debootstrap.log"; fail "debootstrap failed"; }
for source in "${sources[@]}"; do echo "deb $source main"; done >"$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Services of the packages installed must not start inside the system.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 0755 "$root/usr/sbin/policy-rc.d"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
in_system apt-get update -q >"$work/update.log" 2>&1 || { cat "$work/update.log"; fail "apt-get update failed"; }
echo "bootstrapped in $((SECONDS - started)) s"

step "apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
chmod 0644 "$root/tmp/$(basename "$deb")"
in_system dpkg-query -W -f '${Package}\n' | sort >"$work/before"
without_recommends=$(in_system apt-get install -s --no-install-recommends "./tmp/$(basename "$deb")" | grep -c '^Inst ')
install_started=$SECONDS
in_system apt-get install -y "./tmp/$(basename "$deb")" >"$work/install.log" 2>&1 ||
  { tail -n 30 "$work/install.log"; fail "apt-get install failed"; }
install_seconds=$((SECONDS - install_started))
in_system dpkg-query -W -f '${Package}\n' | sort >"$work/after"
pulled=$(comm -13 "$work/before" "$work/after" | wc -l)
added_kib=0
while read -r package; do
  size=$(in_system dpkg-query -W -f '${Installed-Size}' "$package")
  added_kib=$((added_kib + ${size:-0}))
done < <(comm -13 "$work/before" "$work/after")
own_kib=$(in_system dpkg-query -W -f '${Installed-Size}' tavolo)
in_system dpkg-query -L tavolo >"$work/files"
grep -E '^(Need to get|After this operation)' "$work/install.log" || true

step "libraries, desktop entry and icon"
while read -r path; do
  [[ $(head -c4 "$root$path" 2>/dev/null | tr -d '\0') == $'\x7fELF' ]] || continue
  ! in_system ldd "$path" | grep 'not found' || fail "$path misses a library on the clean system"
done <"$work/files"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/tavolo.desktop")
icon=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/tavolo.desktop")
in_system sh -c "command -v ${exec_line%% *}" >/dev/null || fail "the desktop entry's Exec ($exec_line) is not on PATH"
ls "$root"/usr/share/icons/hicolor/*/apps/"$icon".* >/dev/null 2>&1 || fail "no icon named $icon in hicolor"
echo "Exec=$exec_line resolves; icon $icon in $(ls -d "$root"/usr/share/icons/hicolor/*/apps/"$icon".* | wc -l) sizes"

step "desktop: Xvfb, openbox, session bus"
# -displayfd: Xvfb picks a free display and writes its number once it accepts clients. Clients in
# the system reach it through its abstract socket, which a chroot does not hide.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_until 20 "Xvfb did not start" test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
HOME=$work openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_until 20 "openbox did not start" sh -c 'wmctrl -m 2>/dev/null | grep -q Openbox'
in_system useradd --create-home --uid "$uid" --user-group --shell /bin/bash "$user"
install -d -m 0700 -o "$uid" -g "$uid" "$root/run/user/$uid"
# The user's session bus. A desktop has one; the package does not need the daemon itself, so it
# is added only now, after the figures above were taken.
in_system apt-get install -y -q --no-install-recommends dbus-daemon >"$work/dbus.log" 2>&1 ||
  { tail -n 20 "$work/dbus.log"; fail "installing dbus-daemon failed"; }
chroot --userspec="$uid:$uid" "$root" env -i PATH=/usr/bin:/bin HOME="/home/$user" \
  dbus-daemon --session --nofork --address="unix:path=/run/user/$uid/bus" >/dev/null 2>&1 &
pids+=($!)
wait_until 20 "the session bus did not start" test -S "$root/run/user/$uid/bus"

# launch NAME: starts the installed program as the user, on the offline page; its pid in $launched.
launch() {
  chroot --userspec="$uid:$uid" "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="/home/$user" USER="$user" \
    DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="unix:path=/run/user/$uid/bus" XDG_RUNTIME_DIR="/run/user/$uid" \
    NO_AT_BRIDGE=1 TAVOLO_URL= /usr/bin/tavolo >"$work/$1.out" 2>"$work/$1.err" &
  launched=$!
  pids+=("$launched")
}
window_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n1; }
has_window() { [[ -n $(window_of "$1") ]]; }
dark_share() {
  import -window "$1" "$out/clean-system-window.png"
  convert "$out/clean-system-window.png" -colorspace Gray -threshold 30% -format '%[fx:1-mean]' info:
}
drawn() { awk -v share="$(dark_share "$1")" 'BEGIN {exit !(share > 0.002)}'; }
finish() { # finish PID NAME: waits for the exit; status 0 and nothing printed
  wait_until 20 "$2 did not exit" exited "$1"
  local status=0
  wait "$1" || status=$?
  [[ $status -eq 0 ]] || fail "$2 exited with status $status: $(cat "$work/$2.err")"
  [[ ! -s $work/$2.out && ! -s $work/$2.err ]] || fail "$2 printed: $(cat "$work/$2.out" "$work/$2.err")"
}

step "first start as $user with a fresh home"
mkdir -p "$out"
launch_ms=$(now_ms)
launch first
wait_until 60 "no window appeared" has_window "$launched"
first_window_ms=$(($(now_ms) - launch_ms))
window=$(window_of "$launched")
title=$(xdotool getwindowname "$window")
[[ $title == Tavolo ]] || fail "the window's title is '$title'"
wait_until 30 "the offline page was not drawn" drawn "$window"
echo "window $window '$title' after $first_window_ms ms; offline page drawn ($out/clean-system-window.png)"
wmctrl -i -c "$window"
finish "$launched" first
echo "closed: status 0"

step "second copy hands over"
launch owner
owner=$launched
wait_until 60 "no window appeared" has_window "$owner"
window=$(window_of "$owner")
xdotool windowminimize "$window"
wait_until 10 "the window was not minimised" hidden "$window"
launch second
finish "$launched" second
wait_until 10 "the running copy did not bring its window back" not_hidden "$window"
windows=$(xdotool search --onlyvisible --pid "$owner" | wc -l)
[[ $windows -eq 1 ]] || fail "the running copy has $windows windows"
echo "second copy: status 0, no output; the first copy's window restored"
wmctrl -i -c "$window"
finish "$owner" owner

step "purge"
in_system apt-get purge -y tavolo >"$work/purge.log" 2>&1 || { tail -n 20 "$work/purge.log"; fail "apt-get purge failed"; }
[[ $(in_system dpkg-query -W -f '${Status}' tavolo 2>/dev/null) != "install ok installed" ]] || fail "tavolo is still installed"
left=()
while read -r path; do
  [[ -f $root$path || -L $root$path ]] && left+=("$path")
done <"$work/files"
((${#left[@]} == 0)) || fail "purge left ${left[*]}"
echo "no file of the package left"

echo "clean-system-check: passed in $((SECONDS - started)) s"
echo "  packages pulled: $pulled with recommends ($without_recommends without), installed in $install_seconds s"
echo "  installed size: $((added_kib / 1024)) MiB with dependencies, tavolo itself $own_kib KiB"
echo "  first window: $first_window_ms ms after the launch (fresh home, first start of the system)"
