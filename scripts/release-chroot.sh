#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command of this tree on another Debian release, in a chroot of that release:
#   scripts/release-chroot.sh RELEASE COMMAND...     e.g. trixie scripts/package.sh
# The package of a release is built on that release (its Depends come from that release's own
# libraries), and the test command is tried there too (RELEASE: any of scripts/debian-releases.txt,
# Debian testing included). The chroot is a minimal system made as every maintainer script makes
# one (scripts/debian-system.sh) and kept in $TAVOLO_RELEASE_ROOT (default
# /var/tmp/tavolo-release-RELEASE), so that a later run reuses its packages and its build trees;
# remove that folder for a clean system.
# The tree (files git tracks or would track) is brought to /src in the chroot as it is now: files
# removed from it go, a file whose contents changed gets the time of this run (so a build tree
# kept from an earlier run rebuilds it, even if its own time is older), an unchanged file keeps
# its time. Build trees (/src/build*/) stay, so a later command can package the tree an earlier
# one built (scripts/upgrade-check.sh does). The command runs there as root, with the TAVOLO_*
# settings of this environment (TAVOLO_REPOSITORY_KEY, a file, is copied in). Packages the command
# makes under /src/build*/ are copied to build-release/RELEASE/ ($TAVOLO_RELEASE_OUT), in the same
# folders below their build tree (a package without the update channel in no-channel/).
# Needs root, debootstrap, unshare and the mirror.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
tree=$PWD

fail() {
  echo "release-chroot: $*" >&2
  exit 1
}
source scripts/debian-system.sh
(($# >= 2)) || fail "usage: $0 RELEASE COMMAND..."
release=$1
shift
ds_check_release "$release"
[[ $(id -u) -eq 0 ]] || fail "needs root (debootstrap, chroot and mounts)"
root=${TAVOLO_RELEASE_ROOT:-/var/tmp/tavolo-release-$release}
out=${TAVOLO_RELEASE_OUT:-$tree/build-release/$release}

# The mounts live in a mount namespace of this script's own: they vanish with it.
ds_private_namespace TAVOLO_RELEASE_NAMESPACE "$0" "$release" "$@"

if [[ ! -x $root/usr/bin/apt-get ]]; then
  echo "== debootstrap $release (minbase) into $root"
  rm -rf --one-file-system "$root"
  mkdir -p "$root"
  ds_bootstrap "$release" "$root" "$root.debootstrap.log"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
ds_mount "$root" "$release"
cleanup() {
  local status=$?
  set +e
  # Whatever the command left running inside the system.
  ds_kill_inside "$root"
  exit "$status"
}
trap cleanup EXIT

echo "== bringing the tree to $root/src (build trees kept)"
ds_sync_tree "$tree" "$root/src"

settings=()
while IFS='=' read -r name value; do
  [[ $name == TAVOLO_* && $name != TAVOLO_RELEASE_* ]] || continue
  if [[ $name == TAVOLO_REPOSITORY_KEY && -n $value ]]; then
    cp "$value" "$root/tmp/repository-key"
    value=/tmp/repository-key
  fi
  settings+=("$name=$value")
done < <(env)

touch "$root/tmp/release-chroot.stamp"
started=$SECONDS
status=0
chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
  "${settings[@]}" sh -c 'cd /src && exec "$@"' sh "$@" || status=$?
echo "release-chroot: '$*' on $release ended with status $status after $((SECONDS - started)) s"

while IFS= read -r -d '' deb; do
  [[ $deb -nt $root/tmp/release-chroot.stamp ]] || continue # made by this command
  relative=${deb#"$root"/src/build*/}
  [[ $relative == */* ]] || relative=./$relative
  mkdir -p "$out/${relative%/*}"
  cp "$deb" "$out/$relative"
  echo "release-chroot: $(realpath "$out/$relative")"
done < <(find "$root"/src/build*/ -name 'tavolo*_*.deb' -not -path '*/_CPack_Packages/*' -print0 2>/dev/null)
exit "$status"
