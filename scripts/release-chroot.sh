#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command of this tree on another Debian release, in a chroot of that release:
#   scripts/release-chroot.sh RELEASE COMMAND...     e.g. trixie scripts/package.sh
# The package of a release is built on that release (its Depends come from that release's own
# libraries), and the test command is tried there too. The chroot is made with debootstrap
# (minbase) from the Debian mirror this machine's apt uses, with the release's updates and
# security suites, and kept in $TAVOLO_RELEASE_ROOT (default /var/tmp/tavolo-release-RELEASE)
# so that a later run reuses its packages; remove that folder for a clean system.
# The tree (files git tracks or would track) is copied afresh to /src in the chroot; the command runs
# there as root, with the TAVOLO_* settings of this environment (TAVOLO_REPOSITORY_KEY, a file,
# is copied in). Packages the command makes in /src/build*/ are copied to
# build-release/RELEASE/ ($TAVOLO_RELEASE_OUT). Needs root, debootstrap, unshare and the mirror.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
tree=$PWD

fail() {
  echo "release-chroot: $*" >&2
  exit 1
}
(($# >= 2)) || fail "usage: $0 RELEASE COMMAND..."
release=$1
shift
case $release in bookworm | trixie) ;; *) fail "unknown release $release (bookworm, trixie)" ;; esac
[[ $(id -u) -eq 0 ]] || fail "needs root (debootstrap, chroot and mounts)"
root=${TAVOLO_RELEASE_ROOT:-/var/tmp/tavolo-release-$release}
out=${TAVOLO_RELEASE_OUT:-$tree/build-release/$release}

# The mounts live in a mount namespace of this script's own: they vanish with it.
if [[ -z ${TAVOLO_RELEASE_NAMESPACE:-} ]]; then
  exec env TAVOLO_RELEASE_NAMESPACE=1 unshare --mount --propagation private -- "$0" "$release" "$@"
fi

# The Debian mirror of this machine's apt, and the security archive's (deb822 or one-line files).
mapfile -t uris < <(apt-get indextargets --format '$(ORIGIN) $(TARGET_OF) $(REPO_URI) $(RELEASE)' |
  awk '$1 == "Debian" && $2 == "deb" {print $4, $3}' | sort -u)
mirror=$(printf '%s\n' "${uris[@]}" | awk '$1 !~ /-security$/ {print $2; exit}')
security=$(printf '%s\n' "${uris[@]}" | awk '$1 ~ /-security$/ {print $2; exit}')
[[ -n $mirror ]] || fail "this machine's apt has no Debian source to take the mirror from"

if [[ ! -x $root/usr/bin/apt-get ]]; then
  echo "== debootstrap $release (minbase) into $root"
  rm -rf --one-file-system "$root"
  debootstrap --variant=minbase "$release" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -n 20 "$root.debootstrap.log"; fail "debootstrap failed"; }
  {
    echo "deb $mirror $release main"
    echo "deb $mirror $release-updates main"
    [[ -z $security ]] || echo "deb $security $release-security main"
  } >"$root/etc/apt/sources.list"
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 0755 "$root/usr/sbin/policy-rc.d"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
cleanup() {
  local status=$?
  set +e
  # Whatever the command left running inside the system: the processes of this run's own mount
  # namespace (another run in the same system keeps its own).
  local namespace
  namespace=$(readlink /proc/self/ns/mnt)
  for proc in /proc/[0-9]*; do
    [[ $(readlink "$proc/root" 2>/dev/null) == "$root" && $(readlink "$proc/ns/mnt" 2>/dev/null) == "$namespace" ]] &&
      kill -9 "${proc#/proc/}" 2>/dev/null
  done
  exit "$status"
}
trap cleanup EXIT

echo "== copying the tree to $root/src"
# Afresh each run, builds included: tar keeps the files' times, so a build left by an earlier
# run could look newer than sources changed since, and a file removed from the tree would stay.
rm -rf --one-file-system "$root/src"
mkdir -p "$root/src"
git ls-files -z --cached --others --exclude-standard | tar -C "$tree" --null -T - -cf - | tar -C "$root/src" -xf -

settings=()
while IFS='=' read -r name value; do
  [[ $name == TAVOLO_* && $name != TAVOLO_RELEASE_* ]] || continue
  if [[ $name == TAVOLO_REPOSITORY_KEY ]]; then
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

mkdir -p "$out"
for deb in "$root"/src/build*/tavolo_*.deb "$root"/src/build*/tavolo-apt-source_*.deb; do
  [[ $deb -nt $root/tmp/release-chroot.stamp ]] || continue # made by this command
  cp "$deb" "$out/"
  echo "release-chroot: $out/$(basename "$deb")"
done
exit "$status"
