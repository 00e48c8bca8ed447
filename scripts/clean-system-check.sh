#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tries the Debian package on a clean Debian 12 or 13, as a user of a fresh system would meet it:
#   1. builds a minimal system of the release with debootstrap from the Debian mirror this
#      machine's apt is configured with (main, updates and security, as an installed system has
#      them);
#   2. installs the package there with `apt-get install ./tavolo_….deb`, with or without the
#      recommended packages;
#   3. starts it as a normal user with a fresh home on a private Xvfb display (window manager
#      and session bus of its own), checks the offline page is drawn (screenshot kept), closes
#      the window (status 0);
#   4. opens an https page of a loopback server whose certificate comes from a throwaway CA,
#      installed the system's way (update-ca-certificates): the page must load (it reports
#      back) and be drawn; what the program printed there is shown;
#   5. starts two copies: the second hands over (status 0, no output, no second window) and
#      the first brings its minimised window back;
#   6. with the desktop's accessibility bus installed (at-spi2-core), a start prints nothing;
#   7. purges the package (no file of it left), then removes the system, its mounts and every
#      process it started, on failure too.
# Too slow for every test run: run it when the packaging changes. Needs root, debootstrap and
# the mirror. Prints its figures at the end: packages pulled, installed size, time to the
# first window.
#   scripts/clean-system-check.sh RELEASE MODE [DEB]
#     RELEASE  a supported release of scripts/debian-releases.txt; MODE  recommends or no-recommends
#     DEB      the package built for RELEASE without the update channel (default: the one in
#              build-release/RELEASE/no-channel/, or build-pkg/no-channel/ for this machine's
#              release)
# The screenshots go to $CLEAN_SYSTEM_OUT (default build-clean-system/RELEASE-MODE/).
# $TAVOLO_DEBOOTSTRAP_CACHE keeps the bootstrapped system between runs (scripts/clean-system-lib.sh).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=$PWD

release=${1:-}
mode=${2:-}
case $mode in recommends) install_options=() ;; no-recommends) install_options=(--no-install-recommends) ;;
  *) echo "usage: $0 RELEASE recommends|no-recommends [DEB]" >&2; exit 2 ;; esac
deb=${3:-}
if [[ -z $deb ]]; then
  debs=(build-release/"$release"/no-channel/tavolo_*.deb)
  [[ -f ${debs[-1]} || $release != $(. /etc/os-release && echo "$VERSION_CODENAME") ]] || debs=(build-pkg/no-channel/tavolo_*.deb)
  deb=${debs[-1]}
fi
deb=$(realpath -m "$deb")
out=$(realpath -m "${CLEAN_SYSTEM_OUT:-build-clean-system/$release-$mode}")
cs_args=("$release" "$mode" "$deb")
source scripts/clean-system-lib.sh
[[ -f $deb ]] || fail "$deb is missing: make it with scripts/package.sh (or scripts/release-chroot.sh)"
mkdir -p "$out"

started=$SECONDS
cs_make_system
echo "bootstrapped in $((SECONDS - started)) s"

step "apt-get install ${install_options[*]} ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
chmod 0644 "$root/tmp/$(basename "$deb")"
in_system dpkg-query -W -f '${Package}\n' | sort >"$work/before"
install_started=$SECONDS
in_system apt-get install -y "${install_options[@]}" "./tmp/$(basename "$deb")" >"$work/install.log" 2>&1 ||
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

cs_start_desktop

step "first start as $user with a fresh home"
launch_ms=$(now_ms)
launch first NO_AT_BRIDGE=1
wait_until 60 "no window appeared" has_window "$launched"
first_window_ms=$(($(now_ms) - launch_ms))
echo "first window after $first_window_ms ms"
close_offline_page "$launched"
finish "$launched" first
echo "closed: status 0"

step "an https page, its CA installed with update-ca-certificates"
# A throwaway CA and a certificate it signs for 127.0.0.1, as a site's would be.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tavolo check CA" -keyout "$work/ca.key" \
  -out "$work/ca.crt" -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$work/site.key" -out "$work/site.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n' >"$work/site.ext"
openssl x509 -req -in "$work/site.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
  -extfile "$work/site.ext" -out "$work/site.crt" 2>/dev/null
in_system sh -c 'command -v update-ca-certificates' >/dev/null ||
  fail "update-ca-certificates is missing: the package did not bring ca-certificates"
install -D -m 0644 "$work/ca.crt" "$root/usr/local/share/ca-certificates/tavolo-check-ca.crt"
in_system update-ca-certificates >"$work/ca.log" 2>&1 || { cat "$work/ca.log"; fail "update-ca-certificates failed"; }
start_site https --cert "$work/site.crt" --key "$work/site.key"
# Started as from the desktop's menu, without NO_AT_BRIDGE: what the toolkit prints is shown.
launch https TAVOLO_URL="https://127.0.0.1:$site_port/page"
https_app=$launched
wait_until 60 "no window appeared" has_window "$https_app"
window=$(window_of "$https_app")
wait_until 30 "the https page did not load (it reports back once loaded)" reported https 1
wait_until 30 "the https page was not drawn" drawn "$window" https-page
echo "https page loaded and drawn ($out/https-page.png); window '$(xdotool getwindowname "$window")'"
wmctrl -i -c "$window"
wait_until 20 "the https copy did not exit" exited "$https_app"
status=0
wait "$https_app" || status=$?
[[ $status -eq 0 ]] || fail "the https copy exited with status $status: $(cat "$work/https.err")"
if [[ -s $work/https.err || -s $work/https.out ]]; then
  echo "it printed:"
  sed 's/^/  | /' "$work/https.out" "$work/https.err"
else
  echo "it printed nothing"
fi
https_printed=$(cat "$work/https.out" "$work/https.err" | wc -l)

step "second copy hands over"
launch owner NO_AT_BRIDGE=1
owner=$launched
wait_until 60 "no window appeared" has_window "$owner"
window=$(window_of "$owner")
xdotool windowminimize "$window"
wait_until 10 "the window was not minimised" hidden "$window"
launch second NO_AT_BRIDGE=1
finish "$launched" second
wait_until 10 "the running copy did not bring its window back" not_hidden "$window"
windows=$(xdotool search --onlyvisible --pid "$owner" | wc -l)
[[ $windows -eq 1 ]] || fail "the running copy has $windows windows"
echo "second copy: status 0, no output; the first copy's window restored"
wmctrl -i -c "$window"
finish "$owner" owner

step "what the toolkit prints once the desktop's accessibility bus is there"
# Without NO_AT_BRIDGE, GTK's accessibility bridge looks for the session's accessibility bus and,
# on a system without at-spi2-core (which every desktop installs; nothing of ours needs it), says
# so on standard error ("dbind-WARNING ... accessibility bus") and goes on without it. With the
# bus's provider installed, as on a desktop, a start prints nothing at all.
in_system apt-get install -y -q --no-install-recommends at-spi2-core >"$work/at-spi.log" 2>&1 ||
  { tail -n 20 "$work/at-spi.log"; fail "installing at-spi2-core failed"; }
launch accessible
wait_until 60 "no window appeared" has_window "$launched"
wmctrl -i -c "$(window_of "$launched")"
finish "$launched" accessible
echo "with at-spi2-core: status 0, nothing printed"

step "purge"
in_system apt-get purge -y tavolo >"$work/purge.log" 2>&1 || { tail -n 20 "$work/purge.log"; fail "apt-get purge failed"; }
[[ $(in_system dpkg-query -W -f '${Status}' tavolo 2>/dev/null) != "install ok installed" ]] || fail "tavolo is still installed"
left=()
while read -r path; do
  [[ -f $root$path || -L $root$path ]] && left+=("$path")
done <"$work/files"
((${#left[@]} == 0)) || fail "purge left ${left[*]}"
echo "no file of the package left"

echo "clean-system-check: $release, $mode: passed in $((SECONDS - started)) s"
echo "  packages pulled: $pulled ($mode), installed in $install_seconds s"
echo "  installed size: $((added_kib / 1024)) MiB with dependencies, tavolo itself $own_kib KiB"
echo "  first window: $first_window_ms ms after the launch (fresh home, first start of the system)"
echo "  https page from a CA installed with update-ca-certificates: loaded and drawn; $https_printed line(s) printed without NO_AT_BRIDGE"
