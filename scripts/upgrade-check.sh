#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tries the update channel end to end on a clean Debian 12 or 13, as a user who installed the
# package once would meet it:
#   1. makes a throwaway signing key and packages the release's build tree twice with it, for a
#      repository served over loopback: the old version (0.1.0+debNN) and a newer one (…u1);
#   2. publishes the old one with scripts/publish-repository.sh, and on a clean system
#      (debootstrap) installs it as the README tells a user: tavolo-apt-source downloaded from
#      the repository and installed, then `apt-get update && apt-get install tavolo`;
#   3. the user starts it on a loopback site that signs in: a long-lived cookie and a value in
#      localStorage; closes it; starts it again (both are there) and leaves it running on a page
#      that reloads every second;
#   4. publishes the newer version; `apt-get update && apt-get upgrade` through the APT source and
#      keyring the package installed (the signature checked by apt);
#   5. the running old copy keeps working (its page keeps reloading, signed in) and a launch of the
#      new program hands over to it; once closed, the next start runs the new files and still
#      has the cookie and the stored value.
# A maintainer's check, like scripts/clean-system-check.sh: needs root, debootstrap and the
# mirror; the build tree of the release must exist (scripts/package.sh makes build-pkg/ on this
# machine; for the other release it is taken from scripts/release-chroot.sh's system).
#   scripts/upgrade-check.sh RELEASE [MODE]    RELEASE bookworm or trixie, MODE recommends or
#                                              no-recommends (default)
# $TAVOLO_UPGRADE_BUILD names the build tree in the release's copy of the tree (default build-pkg).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=$PWD

release=${1:-}
mode=${2:-no-recommends}
case $release in bookworm | trixie) ;; *) echo "usage: $0 bookworm|trixie [recommends|no-recommends]" >&2; exit 2 ;; esac
case $mode in recommends) install_options=() ;; no-recommends) install_options=(--no-install-recommends) ;;
  *) echo "usage: $0 bookworm|trixie [recommends|no-recommends]" >&2; exit 2 ;; esac
out=$(realpath -m "${CLEAN_SYSTEM_OUT:-build-clean-system/upgrade-$release}")
build=${TAVOLO_UPGRADE_BUILD:-build-pkg}
cs_args=("$release" "$mode")
source scripts/clean-system-lib.sh
for tool in gpg apt-ftparchive dpkg-deb; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
mkdir -p "$out"
started=$SECONDS

step "a throwaway signing key and the repository on loopback"
export GNUPGHOME=$work/gnupg
install -d -m 0700 "$GNUPGHOME"
cs_extra_cleanup() { gpgconf --kill gpg-agent 2>/dev/null; }
gpg --batch --pinentry-mode loopback --passphrase '' --quick-gen-key "Tavolo upgrade check <upgrade-check@localhost>" \
  ed25519 sign 1d 2>/dev/null
fingerprint=$(gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "fpr" {print $10; exit}')
gpg --batch --armor --export "$fingerprint" >"$work/public-key.asc"
mkdir -p "$work/repo"
repo_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$work/repo" "$repo_port" >"$work/repo-server.log" 2>&1 &
pids+=($!)
wait_until 20 "the repository's server did not start" curl -fs -o /dev/null "http://127.0.0.1:$repo_port/"
echo "key $fingerprint; repository http://127.0.0.1:$repo_port/"

# package VERSION|"": the release's build tree packaged with the throwaway key (version override).
package() {
  local into=$work/packages/${1:-old}
  mkdir -p "$into"
  if [[ $release == $(. /etc/os-release && echo "$VERSION_CODENAME") ]]; then
    TAVOLO_REPOSITORY_KEY=$work/public-key.asc TAVOLO_REPOSITORY_URI="http://127.0.0.1:$repo_port" \
      TAVOLO_PACKAGE_VERSION=$1 TAVOLO_PACKAGE_OUT=$into scripts/package.sh --from "$build" >"$work/package.log" 2>&1
  else
    TAVOLO_REPOSITORY_KEY=$work/public-key.asc TAVOLO_REPOSITORY_URI="http://127.0.0.1:$repo_port" \
      TAVOLO_PACKAGE_VERSION=$1 TAVOLO_PACKAGE_OUT=/src/build-upgrade-check TAVOLO_RELEASE_OUT=$into \
      scripts/release-chroot.sh "$release" scripts/package.sh --from "$build" >"$work/package.log" 2>&1
  fi || { tail -n 30 "$work/package.log"; fail "packaging failed"; }
  packaged=$(ls "$into"/tavolo_*.deb)
  packaged_source=$(ls "$into"/tavolo-apt-source_*_all.deb)
}
publish() {
  TAVOLO_SIGNING_KEY=$fingerprint scripts/publish-repository.sh "$work/repo" "$@" >"$work/publish.log" 2>&1 ||
    { cat "$work/publish.log"; fail "publishing $* failed"; }
}

step "the old version, published"
package ""
old=$packaged
old_version=$(dpkg-deb --field "$old" Version)
publish "$old" "$packaged_source"
echo "published $(basename "$old") and $(basename "$packaged_source")"

cs_make_system

step "installed as a user does: tavolo-apt-source from the repository, then apt-get install tavolo"
curl -fsS -o "$root/tmp/tavolo-apt-source.deb" "http://127.0.0.1:$repo_port/latest/tavolo-apt-source_${release}_all.deb"
chmod 0644 "$root/tmp/tavolo-apt-source.deb"
in_system apt-get install -y ./tmp/tavolo-apt-source.deb >"$work/install.log" 2>&1 ||
  { tail -n 30 "$work/install.log"; fail "apt-get install ./tavolo-apt-source.deb failed"; }
sed 's/^/  | /' "$root/etc/apt/sources.list.d/tavolo.sources"
in_system apt-get update >"$work/update.log" 2>&1 || { cat "$work/update.log"; fail "apt-get update failed"; }
! grep -Ei 'NO_PUBKEY|not signed|BADSIG|insecure|^(W|E):' "$work/update.log" ||
  fail "apt did not accept the repository's signature"
in_system apt-get install -y "${install_options[@]}" tavolo >>"$work/install.log" 2>&1 ||
  { tail -n 30 "$work/install.log"; fail "apt-get install tavolo failed"; }
installed_version() { in_system dpkg-query -W -f '${Version}' tavolo; }
[[ $(installed_version) == "$old_version" ]] || fail "installed $(installed_version), not $old_version"
echo "$old_version installed from the signed repository through the source tavolo-apt-source added"

cs_start_desktop
start_site site
page="http://127.0.0.1:$site_port/page"

step "signing in with the old version"
launch first NO_AT_BRIDGE=1 TAVOLO_URL="$page"
wait_until 60 "no window appeared" has_window "$launched"
wait_until 30 "the page did not report" reported site 1
window=$(window_of "$launched")
wmctrl -i -c "$window"
finish "$launched" first
first=$(sed -n 1p "$work/site.log")
grep -q '"cookie": "", "storage": "", "after": "signed-in"' <<<"$first" || fail "the first visit reported $first"
echo "first visit: no cookie yet, localStorage set"

step "the old version again, left running on a page that reloads every second"
launch running NO_AT_BRIDGE=1 TAVOLO_URL="$page?reload=1000"
running=$launched
wait_until 60 "no window appeared" has_window "$running"
window=$(window_of "$running")
wait_until 30 "the page did not report" reported site 3
tail -n1 "$work/site.log" | grep -q '"cookie": "signed-in", "storage": "signed-in"' ||
  fail "after a restart the page reported $(tail -n1 "$work/site.log")"
echo "after a restart: cookie and localStorage still there"

step "the newer version, published; apt-get update && apt-get upgrade"
package "${old_version}u1"
new=$packaged
new_version=$(dpkg-deb --field "$new" Version)
publish "$new" "$packaged_source"
upgrade_started=$SECONDS
in_system sh -c 'apt-get update && apt-get upgrade -y' >"$work/upgrade.log" 2>&1 ||
  { tail -n 30 "$work/upgrade.log"; fail "apt-get update && apt-get upgrade failed"; }
upgrade_seconds=$((SECONDS - upgrade_started))
[[ $(installed_version) == "$new_version" ]] || fail "after the upgrade $(installed_version) is installed, not $new_version"
echo "$old_version -> $new_version in $upgrade_seconds s, while the old version ran"

step "the old copy keeps working until closed"
[[ $(readlink "/proc/$running/exe") == "$root/usr/bin/tavolo (deleted)" ]] ||
  fail "the running copy's program is $(readlink "/proc/$running/exe"), not the replaced old file"
loads=$(reports site)
wait_until 30 "the running old copy stopped loading its page" reported site $((loads + 3))
tail -n1 "$work/site.log" | grep -q '"cookie": "signed-in", "storage": "signed-in"' ||
  fail "after the upgrade the running copy reported $(tail -n1 "$work/site.log")"
echo "its page went on reloading, signed in ($(($(reports site) - loads)) loads since the upgrade)"
launch second NO_AT_BRIDGE=1 TAVOLO_URL="$page"
finish "$launched" second
windows=$(xdotool search --onlyvisible --pid "$running" | wc -l)
[[ $windows -eq 1 ]] || fail "the running copy has $windows windows"
echo "a launch of the new program handed over to it (status 0, no output)"
wmctrl -i -c "$window"
finish "$running" running

step "the next start is the new version, still signed in"
loads=$(reports site)
launch new NO_AT_BRIDGE=1 TAVOLO_URL="$page"
wait_until 60 "no window appeared" has_window "$launched"
[[ $(readlink "/proc/$launched/exe") == "$root/usr/bin/tavolo" ]] ||
  fail "the new start runs $(readlink "/proc/$launched/exe")"
[[ $(stat -Lc %i "/proc/$launched/exe") == $(stat -c %i "$root/usr/bin/tavolo") ]] ||
  fail "the new start does not run the installed file"
! grep -q 'tavolo.*(deleted)' "/proc/$launched/maps" || fail "the new start maps a replaced file of the old version"
wait_until 30 "the page did not report" reported site $((loads + 1))
tail -n1 "$work/site.log" | grep -q '"cookie": "signed-in", "storage": "signed-in"' ||
  fail "the new version's first start reported $(tail -n1 "$work/site.log")"
window=$(window_of "$launched")
wait_until 30 "the page was not drawn" drawn "$window" after-upgrade
wmctrl -i -c "$window"
finish "$launched" new
echo "new version: runs the upgraded files; cookie and localStorage kept"

echo "upgrade-check: $release, $mode: passed in $((SECONDS - started)) s"
echo "  $old_version -> $new_version through the signed repository, upgrade $upgrade_seconds s with the old copy running"
