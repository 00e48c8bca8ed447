#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The user's side of a rehearsed release, on a clean Debian system of one release: run by
# scripts/rehearse-release.sh, which has built and published the release's packages to a
# repository served over https on 127.0.0.1 under the real address's form
# (https://tavolo.com.br/debian), signed with a throwaway key, its certificate from a throwaway CA.
#   1. a clean minimal system (debootstrap minbase), where the repository's host name is
#      127.0.0.1 and the throwaway CA is installed the system's way (update-ca-certificates), as
#      a user's system trusts the real server's CA;
#   2. the README's install lines, as written (with what they say a minimal system needs first,
#      and apt's questions answered yes): tavolo-apt-source downloaded with curl and installed,
#      then apt update and apt install tavolo, recommends and all;
#   3. the program, started as a user, opens an https page of a loopback site that signs in
#      (cookie and localStorage); started again, both are there; left running on a page that
#      reloads every second;
#   4. the raised version, published; `apt update && apt upgrade`: the running copy keeps working
#      signed in, a new launch hands over to it, and once closed the next start runs the new files,
#      still signed in;
#   5. a tampered repository refused: an edited Packages file, a Release signed by a stranger's
#      key, a changed .deb;
#   6. `apt purge tavolo tavolo-apt-source`: the program, the APT source and the keyring go, the
#      user's web data stays.
#   scripts/upgrade-check.sh RELEASE DIR      DIR: the rehearsal's folder (scripts/rehearse-release.sh)
# Needs root, debootstrap and the mirror; the rehearsal's https server must be running.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=$PWD

release=${1:-}
dir=${2:-}
[[ -n $release && -d $dir ]] || { echo "usage: $0 RELEASE REHEARSAL_DIR (run by scripts/rehearse-release.sh)" >&2; exit 2; }
dir=$(realpath "$dir")
out=$dir/clean-system-$release
cs_args=("$release" "$dir")
source scripts/clean-system-lib.sh
mkdir -p "$out"
host=tavolo.com.br
started=$SECONDS
timing=()
mark() { timing+=("$1 $(($SECONDS - ${2:-$started})) s"); }

cs_make_system
mark "clean system"
echo "127.0.0.1 $host" >>"$root/etc/hosts"
# The user answers apt's questions with yes.
echo 'APT::Get::Assume-Yes "true";' >"$root/etc/apt/apt.conf.d/90user-answers-yes"

step "what the README says a minimal system needs first"
# The README's words, e.g. "first as root: `apt install ca-certificates curl sudo`".
first=$(grep -o 'first as root: `[^`]*`' README.md | sed 's/.*`\(.*\)`/\1/')
[[ $first == "apt install "* ]] || fail "the README names no first command for a minimal system"
echo "# $first"
in_system sh -c "$first" >"$work/first.log" 2>&1 || { tail -n 20 "$work/first.log"; fail "'$first' failed"; }
# The throwaway CA stands for the public CA that signs the real server.
install -D -m 0644 "$dir/ca.crt" "$root/usr/local/share/ca-certificates/tavolo-rehearsal-ca.crt"
in_system update-ca-certificates >"$work/ca.log" 2>&1 || { cat "$work/ca.log"; fail "update-ca-certificates failed"; }

step "the README's install lines"
mapfile -t lines < <(awk '/^## Installing and updating/ {on = 1; next} /^## / {on = 0}
  on && /^    [^ ]/ {sub(/^    /, ""); print}' README.md)
((${#lines[@]} == 2)) || fail "the README's install section has ${#lines[@]} command lines, not 2"
in_system dpkg-query -W -f '${Package}\n' | sort >"$work/before"
install_started=$SECONDS
for line in "${lines[@]}"; do
  echo "$ $line"
  in_system bash -c "cd /root && $line" >>"$work/install.log" 2>&1 ||
    { tail -n 30 "$work/install.log"; fail "the README's line failed: $line"; }
done
mark "README install lines" "$install_started"
! grep -Ei 'NO_PUBKEY|not signed|BADSIG|insecure|Certificate verification failed|^(W|E):' "$work/install.log" ||
  fail "apt complained while installing"
in_system dpkg-query -W -f '${Package}\n' | sort >"$work/after"
pulled=$(comm -13 "$work/before" "$work/after" | wc -l)
sed 's/^/  | /' "$root/etc/apt/sources.list.d/tavolo.sources"
grep -qx "URIs: https://$host/debian" "$root/etc/apt/sources.list.d/tavolo.sources" ||
  fail "the APT source names another address"
installed_version() { in_system dpkg-query -W -f '${Version}' tavolo; }
old_version=$(installed_version)
echo "tavolo $old_version and tavolo-apt-source installed ($pulled packages) from https://$host/debian"

cs_start_desktop
start_site site --cert "$dir/site.crt" --key "$dir/site.key"
page="https://127.0.0.1:$site_port/page"

step "the program on an https page, signing in"
launch first NO_AT_BRIDGE=1 TAVOLO_URL="$page"
wait_until 60 "no window appeared" has_window "$launched"
wait_until 30 "the https page did not report" reported site 1
window=$(window_of "$launched")
wait_until 30 "the https page was not drawn" drawn "$window" https-page
wmctrl -i -c "$window"
finish "$launched" first
grep -q '"cookie": "", "storage": "", "after": "signed-in"' <<<"$(sed -n 1p "$work/site.log")" ||
  fail "the first visit reported $(sed -n 1p "$work/site.log")"
echo "https page loaded and drawn; signed in (cookie set, localStorage set)"

launch running NO_AT_BRIDGE=1 TAVOLO_URL="$page?reload=1000"
running=$launched
wait_until 60 "no window appeared" has_window "$running"
window=$(window_of "$running")
wait_until 30 "the page did not report" reported site 3
tail -n1 "$work/site.log" | grep -q '"cookie": "signed-in", "storage": "signed-in"' ||
  fail "after a restart the page reported $(tail -n1 "$work/site.log")"
echo "started again: still signed in; left running on a page reloading every second"

step "the raised version published; apt update && apt upgrade"
"$dir/publish-newer-$release.sh" >"$work/publish.log" 2>&1 || { cat "$work/publish.log"; fail "publishing the raised version failed"; }
sed 's/^/  | /' "$work/publish.log"
upgrade_started=$SECONDS
in_system sh -c 'apt update && apt upgrade' >"$work/upgrade.log" 2>&1 ||
  { tail -n 30 "$work/upgrade.log"; fail "apt update && apt upgrade failed"; }
mark "apt upgrade" "$upgrade_started"
new_version=$(installed_version)
dpkg --compare-versions "$new_version" gt "$old_version" || fail "after the upgrade $new_version is installed, not a newer one"
[[ $(in_system dpkg-query -W -f '${Version}' tavolo-apt-source) == "$new_version" ]] ||
  fail "tavolo-apt-source was not upgraded with tavolo"
echo "$old_version -> $new_version while the old copy ran"
[[ $(readlink "/proc/$running/exe") == "$root/usr/bin/tavolo (deleted)" ]] ||
  fail "the running copy's program is $(readlink "/proc/$running/exe"), not the replaced old file"
loads=$(reports site)
wait_until 30 "the running old copy stopped loading its page" reported site $((loads + 3))
tail -n1 "$work/site.log" | grep -q '"cookie": "signed-in", "storage": "signed-in"' ||
  fail "after the upgrade the running copy reported $(tail -n1 "$work/site.log")"
launch second NO_AT_BRIDGE=1 TAVOLO_URL="$page"
finish "$launched" second
windows=$(xdotool search --onlyvisible --pid "$running" | wc -l)
[[ $windows -eq 1 ]] || fail "the running copy has $windows windows"
echo "the old copy kept working signed in; a launch of the new program handed over to it"
wmctrl -i -c "$window"
finish "$running" running

loads=$(reports site)
launch new NO_AT_BRIDGE=1 TAVOLO_URL="$page"
wait_until 60 "no window appeared" has_window "$launched"
[[ $(stat -Lc %i "/proc/$launched/exe") == $(stat -c %i "$root/usr/bin/tavolo") ]] ||
  fail "the new start does not run the installed file"
! grep -q 'tavolo.*(deleted)' "/proc/$launched/maps" || fail "the new start maps a replaced file of the old version"
wait_until 30 "the page did not report" reported site $((loads + 1))
tail -n1 "$work/site.log" | grep -q '"cookie": "signed-in", "storage": "signed-in"' ||
  fail "the new version's first start reported $(tail -n1 "$work/site.log")"
window=$(window_of "$launched")
wmctrl -i -c "$window"
finish "$launched" new
echo "the next start runs $new_version's files; cookie and localStorage kept"

step "a tampered repository is refused"
tamper_started=$SECONDS
repo=$dir/www/debian
dists=$repo/dists/$release
backup=$work/repo-backup
cp -a "$repo" "$backup"
restore() { rm -rf "$repo" && cp -a "$backup" "$repo"; }
update_refused() { # update_refused WHAT PATTERN: apt update must fail, saying PATTERN
  local status=0
  # As a system that has not read this repository's index yet (one that has keeps its copy
  # while the signed Release is unchanged).
  rm -f "$root"/var/lib/apt/lists/*"$host"*
  in_system apt-get update >"$work/tampered.log" 2>&1 || status=$?
  ((status != 0)) && grep -Eq "$2" "$work/tampered.log" ||
    { cat "$work/tampered.log"; fail "apt accepted $1 (status $status)"; }
  echo "$1: refused ($(grep -Eo "$2" "$work/tampered.log" | head -n1))"
}
sed -i 's/^Description: .*/&, edited/' "$dists/main/binary-amd64/Packages"
gzip -9n <"$dists/main/binary-amd64/Packages" >"$dists/main/binary-amd64/Packages.gz"
update_refused "an edited Packages file" 'Hash Sum mismatch|File has unexpected size'
restore
GNUPGHOME=$dir/gnupg-stranger gpg --batch --yes --local-user "$(cat "$dir/stranger.fpr")" --clearsign \
  --output "$dists/InRelease" "$dists/Release" 2>/dev/null
rm -f "$dists/Release.gpg"
update_refused "a Release signed by a stranger's key" "NO_PUBKEY|not signed"
restore
in_system apt-get update >"$work/update.log" 2>&1 || { cat "$work/update.log"; fail "apt update failed on the restored repository"; }
pool_deb=$(find "$repo/pool/$release" -name "tavolo_${new_version}_*.deb")
printf 'x' >>"$pool_deb"
mkdir -p "$root/tmp/fresh-archives/partial"
status=0
in_system apt-get install --reinstall -o Dir::Cache::Archives=/tmp/fresh-archives tavolo >"$work/tampered.log" 2>&1 ||
  status=$?
((status != 0)) && grep -Eq 'Hash Sum mismatch|unexpected size|Size mismatch' "$work/tampered.log" ||
  { cat "$work/tampered.log"; fail "apt installed a changed .deb (status $status)"; }
echo "a changed .deb: refused ($(grep -Eo 'Hash Sum mismatch|File has unexpected size|Size mismatch' "$work/tampered.log" | head -n1))"
restore
mark "tampering refused" "$tamper_started"

step "apt purge tavolo tavolo-apt-source"
in_system dpkg-query -L tavolo >"$work/files"
in_system sh -c 'apt purge tavolo tavolo-apt-source' >"$work/purge.log" 2>&1 ||
  { tail -n 20 "$work/purge.log"; fail "apt purge failed"; }
for gone in /etc/apt/sources.list.d/tavolo.sources /usr/share/keyrings/tavolo-archive-keyring.gpg /usr/bin/tavolo; do
  [[ ! -e $root$gone ]] || fail "purge left $gone"
done
left=()
while read -r path; do
  [[ -f $root$path || -L $root$path ]] && left+=("$path")
done <"$work/files"
((${#left[@]} == 0)) || fail "purge left ${left[*]}"
data=$root/home/$user/.local/share/br.com.tavolo.app
[[ -d $data ]] && [[ -n $(ls -A "$data") ]] || fail "purge took the user's web data ($data)"
in_system apt-get update >"$work/update.log" 2>&1 || { cat "$work/update.log"; fail "apt update failed after the purge"; }
! grep -q "$host" "$work/update.log" || fail "apt still reads $host after the purge"
echo "program, APT source and keyring gone; the user's web data kept"
mark "total"

echo "upgrade-check: $release: passed — $old_version -> $new_version; $pulled packages by the README's lines; ${timing[*]/%/;}"
