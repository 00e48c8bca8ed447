# SPDX-License-Identifier: MIT
# Sourced, not run. A Debian system of a given release in a folder, the one way every maintainer
# script makes it (scripts/release-chroot.sh, scripts/clean-system-lib.sh and the checks built on
# it): the releases of scripts/debian-releases.txt, the Debian mirror of this machine's apt,
# debootstrap (minbase), the system's APT sources, and the mounts a chroot needs.
# The caller defines fail() before sourcing.

ds_releases_file="$(dirname "${BASH_SOURCE[0]}")/debian-releases.txt"

# ds_releases [STATUS]: the codenames, of one status (supported, testing) or all.
ds_releases() {
  awk -v want="${1:-}" '$1 !~ /^#/ && NF == 3 && (want == "" || $3 == want) {print $1}' "$ds_releases_file"
}
# ds_release_field CODENAME number|status
ds_release_field() {
  awk -v name="$1" -v field="$2" '$1 == name && NF == 3 {print (field == "number" ? $2 : $3); found = 1}
    END {exit !found}' "$ds_releases_file"
}
# ds_suite_of_version VERSION: the release a package version names: a supported one by +debNN
# (0.1.0+deb12 and 0.1.0+deb12u1 -> bookworm), the testing one by +debNN~ (0.1.0+deb14~ -> forky);
# fails for any other.
ds_suite_of_version() {
  [[ $1 == *+deb* ]] || return 1
  local number=${1##*+deb} status=supported
  if [[ $number == *~ ]]; then
    number=${number%\~}
    status=testing
  else
    number=${number%%u*}
  fi
  awk -v number="$number" -v status="$status" \
    '$1 !~ /^#/ && NF == 3 && $2 == number && $3 == status {print $1; found = 1} END {exit !found}' "$ds_releases_file"
}
# ds_version_suffixes: the version suffixes that name a release, as the packages carry them.
ds_version_suffixes() {
  awk '$1 !~ /^#/ && NF == 3 {printf "+deb%s%s ", $2, ($3 == "testing" ? "~" : "")}' "$ds_releases_file"
}
# ds_check_release CODENAME [STATUS]: fails with the known list unless CODENAME is one.
ds_check_release() {
  local known
  known=$(ds_releases "${2:-}" | paste -sd' ')
  [[ " $known " == *" ${1:-?} "* ]] || fail "unknown release '${1:-}' (one of: $known)"
}

# ds_mirror: sets ds_mirror and ds_security to the Debian mirror and security archive this
# machine's apt reads (one-line or deb822 sources alike).
ds_mirror() {
  local uris
  mapfile -t uris < <(apt-get indextargets --format '$(ORIGIN) $(TARGET_OF) $(REPO_URI) $(RELEASE)' |
    awk '$1 == "Debian" && $2 == "deb" {print $4, $3}' | sort -u)
  ds_mirror=$(printf '%s\n' "${uris[@]}" | awk '$1 !~ /-security$/ {print $2; exit}')
  ds_security=$(printf '%s\n' "${uris[@]}" | awk '$1 ~ /-security$/ {print $2; exit}')
  [[ -n $ds_mirror ]] || fail "this machine's apt has no Debian source to take the mirror from"
}

# ds_bootstrap RELEASE ROOT LOG: a minimal system of RELEASE in the empty folder ROOT, with the
# release's APT sources as an installed system has them (main, updates and security for a
# stable release), services kept from starting. With $TAVOLO_DEBOOTSTRAP_CACHE set, the freshly
# bootstrapped system is kept there as a tarball and later runs unpack it (the same untouched
# system, minutes sooner).
ds_bootstrap() {
  local release=$1 root=$2 log=$3 cache status script=()
  ds_mirror
  status=$(ds_release_field "$release" status) || fail "unknown release $release"
  # Debian testing has no debootstrap script of its own on older debootstraps; sid's makes it.
  [[ $status != testing || -f /usr/share/debootstrap/scripts/$release ]] || script=(/usr/share/debootstrap/scripts/sid)
  cache=${TAVOLO_DEBOOTSTRAP_CACHE:+$TAVOLO_DEBOOTSTRAP_CACHE/$release-minbase.tar}
  if [[ -n $cache && -f $cache ]]; then
    tar -C "$root" -xf "$cache"
    echo "unpacked the bootstrapped $release kept in $cache"
  else
    debootstrap --variant=minbase "$release" "$root" "$ds_mirror" "${script[@]}" >"$log" 2>&1 ||
      { tail -n 20 "$log"; fail "debootstrap $release failed"; }
    if [[ -n $cache ]]; then
      mkdir -p "$TAVOLO_DEBOOTSTRAP_CACHE"
      tar -C "$root" -cf "$cache.new" . && mv "$cache.new" "$cache"
    fi
  fi
  {
    echo "deb $ds_mirror $release main"
    if [[ $status == supported ]]; then
      echo "deb $ds_mirror $release-updates main"
      [[ -z $ds_security ]] || echo "deb $ds_security $release-security main"
    fi
  } >"$root/etc/apt/sources.list"
  if [[ $status == testing && -n ${TAVOLO_TESTING_IGNORE_VALID_UNTIL:-} ]]; then
    # Only in this throwaway system, and only when asked: a mirror whose testing Release file is
    # past its Valid-Until date is otherwise refused by apt.
    echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99tavolo-check-valid-until"
  fi
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 0755 "$root/usr/sbin/policy-rc.d"
}

# ds_mount ROOT: proc, sys, dev and a fresh /dev/shm. Call inside a private mount namespace
# (ds_private_namespace), so the mounts vanish with the script even if it is killed. With
# $TAVOLO_APT_CACHE, a folder of downloaded packages shared by runs is bound to the system's apt
# archive folder (apt checks each file's hash against the signed index as for a download).
ds_mount() {
  local root=$1 release=${2:-}
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --make-rslave "$root/sys"
  mount --rbind /dev "$root/dev"
  mount --make-rslave "$root/dev"
  mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
  if [[ -n ${TAVOLO_APT_CACHE:-} && -n $release ]]; then
    mkdir -p "$TAVOLO_APT_CACHE/$release/partial"
    mount --bind "$TAVOLO_APT_CACHE/$release" "$root/var/cache/apt/archives"
  fi
}
# ds_unmount ROOT: undoes ds_mount; fails if anything stays mounted under ROOT.
ds_unmount() {
  local root=$1 mount
  for mount in var/cache/apt/archives dev/shm dev sys proc; do
    mountpoint -q "$root/$mount" && { umount -R "$root/$mount" || umount -R -l "$root/$mount"; }
  done
  ! grep -q " $root/" /proc/self/mountinfo
}

# ds_private_namespace VAR SCRIPT ARGS...: re-runs SCRIPT in a mount namespace of its own unless
# VAR says it already is in one.
ds_private_namespace() {
  local var=$1
  shift
  [[ -n ${!var:-} ]] || exec env "$var=1" unshare --mount --propagation private -- "$@"
}

# ds_copy_tree TREE DEST: the files git tracks or would track, copied afresh (builds never come
# along: tar keeps file times, so a build left by an earlier run could look newer than sources
# changed since).
ds_copy_tree() {
  rm -rf --one-file-system "$2"
  mkdir -p "$2"
  git -C "$1" ls-files -z --cached --others --exclude-standard | tar -C "$1" --null -T - -cf - | tar -C "$2" -xf -
}

# ds_sync_tree TREE DEST: DEST made the tree as it is now, build trees (DEST/build*/) kept: files
# removed from the tree go, a file whose contents changed gets the time of this call (so a kept
# build tree rebuilds it, even if the file's own time is older than that build), an unchanged file
# keeps its time (so nothing is rebuilt for it).
ds_sync_tree() {
  local tree=$1 dest=$2 staged=$2.new now build
  ds_copy_tree "$tree" "$staged"
  mkdir -p "$dest"
  now=$(date +%s)
  (
    cd "$staged"
    find . -type f -print0 | while IFS= read -r -d '' file; do
      if cmp -s "$file" "$dest/$file"; then
        touch -r "$dest/$file" "$file"
      else
        touch -d "@$now" "$file"
      fi
    done
  )
  for build in "$dest"/build*/; do
    [[ -d $build ]] && mv "$build" "$staged/"
  done
  rm -rf --one-file-system "$dest"
  mv "$staged" "$dest"
}

# ds_kill_inside ROOT: kills what still runs inside the system and belongs to this mount
# namespace (another script's run in the same folder keeps its own).
ds_kill_inside() {
  local namespace proc
  namespace=$(readlink /proc/self/ns/mnt)
  for proc in /proc/[0-9]*; do
    [[ $(readlink "$proc/root" 2>/dev/null) == "$1" && $(readlink "$proc/ns/mnt" 2>/dev/null) == "$namespace" ]] &&
      kill -9 "${proc#/proc/}" 2>/dev/null
  done
  return 0
}
