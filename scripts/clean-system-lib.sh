# SPDX-License-Identifier: MIT
# Shared by scripts/clean-system-check.sh and scripts/upgrade-check.sh (sourced, not run): a
# clean Debian system made with debootstrap, a private desktop for it (Xvfb, openbox, the user's
# session bus) and the installed program started there as a normal user. The caller sets
# $release, $source_dir and cs_args (its arguments) before sourcing; everything started is ended
# on exit.

fail() {
  echo "$(basename "$0" .sh): FAILED: $*" >&2
  exit 1
}
step() { echo "== $*"; }

for tool in debootstrap unshare Xvfb openbox dbus-daemon xdotool xprop wmctrl import convert curl openssl python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
[[ $(id -u) -eq 0 ]] || fail "needs root (debootstrap, chroot and mounts)"

source "$(dirname "${BASH_SOURCE[0]}")/debian-system.sh"
# Packages are tried on the supported releases; a caller that tries the tree itself (the run
# command) sets cs_release_status= to take testing too.
ds_check_release "$release" "${cs_release_status-supported}"

# The mounts live in a mount namespace of the script's own: they vanish with it even if it is
# killed before its clean-up runs, and nothing else on the machine sees them. The caller's
# arguments are in cs_args.
ds_private_namespace TAVOLO_CLEAN_SYSTEM_NAMESPACE "$0" "${cs_args[@]}"

uid=1500
user=maria
root=$(mktemp -d /var/tmp/tavolo-clean-system.XXXXXX)
chmod 0755 "$root" # the user's bus lives inside it
work=$(mktemp -d)
pids=()

cs_cleanup() {
  local status=$?
  set +e
  if declare -F cs_extra_cleanup >/dev/null; then cs_extra_cleanup; fi
  # Our programs and helpers, then whatever still runs inside the system (a process a program
  # left behind after a failed step).
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  ds_kill_inside "$root"
  if ! ds_unmount "$root"; then
    echo "$(basename "$0" .sh): mounts left under $root; not removing it" >&2
    status=1
  else
    rm -rf --one-file-system "$root"
  fi
  rm -rf "$work"
  exit "$status"
}
trap cs_cleanup EXIT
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

# cs_make_system: a clean minimal system of $release (scripts/debian-system.sh), mounted and
# with its package lists read.
cs_make_system() {
  step "a clean $release (debootstrap minbase)"
  ds_bootstrap "$release" "$root" "$work/debootstrap.log"
  ds_mount "$root" "$release"
  in_system apt-get update -q >"$work/update.log" 2>&1 || { cat "$work/update.log"; fail "apt-get update failed"; }
}

# cs_start_desktop: Xvfb, openbox and the user's session bus. Clients in the system reach the
# display through its abstract socket, which a chroot does not hide.
cs_start_display() {
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_until 20 "Xvfb did not start" test -s "$work/display"
  export DISPLAY=":$(cat "$work/display")"
  HOME=$work openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  wait_until 20 "openbox did not start" sh -c 'wmctrl -m 2>/dev/null | grep -q Openbox'
}
cs_start_desktop() {
  step "desktop: Xvfb, openbox, session bus"
  cs_start_display
  in_system useradd --create-home --uid "$uid" --user-group --shell /bin/bash "$user"
  install -d -m 0700 -o "$uid" -g "$uid" "$root/run/user/$uid"
  # A desktop has a session bus; the package does not need the daemon itself, so it is added
  # only now, after the package's own figures were taken.
  in_system apt-get install -y -q --no-install-recommends dbus-daemon >"$work/dbus.log" 2>&1 ||
    { tail -n 20 "$work/dbus.log"; fail "installing dbus-daemon failed"; }
  chroot --userspec="$uid:$uid" "$root" env -i PATH=/usr/bin:/bin HOME="/home/$user" \
    dbus-daemon --session --nofork --address="unix:path=/run/user/$uid/bus" >/dev/null 2>&1 &
  pids+=($!)
  wait_until 20 "the session bus did not start" test -S "$root/run/user/$uid/bus"
}

# launch NAME [VAR=VALUE...]: starts the installed program as the user (offline page unless
# TAVOLO_URL says otherwise); its pid in $launched, its output in $work/NAME.out and .err.
launch() {
  local name=$1
  shift
  # At the normal priority even when the check runs under nice, as from a desktop's menu: WebKit
  # raises some of its threads' priority and, where it may not, says so on standard error.
  nice -n "$((-$(nice)))" chroot --userspec="$uid:$uid" "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="/home/$user" USER="$user" \
    DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="unix:path=/run/user/$uid/bus" XDG_RUNTIME_DIR="/run/user/$uid" \
    TAVOLO_URL= "$@" /usr/bin/tavolo >"$work/$name.out" 2>"$work/$name.err" &
  launched=$!
  pids+=("$launched")
}
window_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n1; }
has_window() { [[ -n $(window_of "$1") ]]; }
dark_share() {
  import -window "$1" "$out/$2.png"
  convert "$out/$2.png" -colorspace Gray -threshold 30% -format '%[fx:1-mean]' info:
}
drawn() { awk -v share="$(dark_share "$1" "$2")" 'BEGIN {exit !(share > 0.002)}'; }
# close_offline_page PID: the window of PID must be titled Tavolo and draw the offline page
# (screenshot: $out/offline-page.png); then it is closed as its close button closes it.
close_offline_page() {
  local window title
  window=$(window_of "$1")
  title=$(xdotool getwindowname "$window")
  [[ $title == Tavolo ]] || fail "the window's title is '$title'"
  wait_until 30 "the offline page was not drawn" drawn "$window" offline-page
  echo "window '$title'; offline page drawn ($out/offline-page.png)"
  wmctrl -i -c "$window"
}
finish() { # finish PID NAME: waits for the exit; status 0 and nothing printed
  wait_until 20 "$2 did not exit" exited "$1"
  local status=0
  wait "$1" || status=$?
  [[ $status -eq 0 ]] || fail "$2 exited with status $status: $(cat "$work/$2.err")"
  [[ ! -s $work/$2.out && ! -s $work/$2.err ]] || fail "$2 printed: $(cat "$work/$2.out" "$work/$2.err")"
}

# start_site NAME [--cert PEM --key PEM]: scripts/loopback-site.py on 127.0.0.1; its port in
# $site_port, its reports in $work/NAME.log.
start_site() {
  local name=$1
  shift
  : >"$work/$name.log"
  python3 "$source_dir/scripts/loopback-site.py" --port-file "$work/$name.port" --log "$work/$name.log" "$@" &
  pids+=($!)
  wait_until 20 "the loopback site did not start" test -s "$work/$name.port"
  site_port=$(cat "$work/$name.port")
}
# reports NAME: how many loads of the site's page reported back.
reports() { wc -l <"$work/$1.log"; }
# reported NAME COUNT: at least COUNT reports.
reported() { (($(reports "$1") >= $2)); }
