#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rehearses a release end to end, as a maintainer would before publishing one, following the
# README's "Publishing a release" with a throwaway signing key:
#   1. a copy of the tree (as committed or not; its build trees kept from the rehearsal before,
#      as in a clone that has released before), a throwaway signing key, and a throwaway CA with
#      a certificate for the repository's real host name;
#   2. the packages of each supported release built with the key's public half, as the README
#      says: `scripts/package.sh` for this machine's release, `scripts/release-chroot.sh RELEASE
#      scripts/package.sh` for the others (in a chroot of the rehearsal's own, made clean on the
#      first run or with TAVOLO_REHEARSAL_CLEAN=1, then kept with its build tree);
#   3. published with scripts/publish-repository.sh, paths relative, into a folder served over
#      https on 127.0.0.1 under the real address's form (https://tavolo.com.br/debian);
#   4. the version raised in the copy's CMakeLists.txt with a changelog entry, and the packages
#      built again in the same build trees and chroots (not published yet);
#   5. for each supported release, scripts/upgrade-check.sh on a clean system: the README's install
#      lines, the program on an https page, the raised version published and taken by apt upgrade
#      with the program running and its data kept, a tampered repository refused, apt purge.
# Prints a summary with the time of each part. Needs root, debootstrap and the mirror, port 443
# of 127.0.0.1 free, and time (the first run builds everything twice over: about an hour and a
# half on a busy two-core machine; later runs rebuild what changed; TAVOLO_DEBOOTSTRAP_CACHE and
# TAVOLO_APT_CACHE spare downloads between runs). Runs on a supported release.
#   scripts/rehearse-release.sh     in $TAVOLO_REHEARSAL_DIR (default /var/tmp/tavolo-rehearsal):
#                                   keys, repository, logs afresh; the tree's copy and the
#                                   chroots keep their build trees unless TAVOLO_REHEARSAL_CLEAN=1
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=$PWD

fail() {
  echo "rehearse-release: FAILED: $*" >&2
  exit 1
}
step() { echo "== $*"; }
source scripts/debian-system.sh
[[ $(id -u) -eq 0 ]] || fail "needs root (chroots, mounts, port 443)"
for tool in gpg openssl python3 curl git apt-ftparchive; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
here=$(. /etc/os-release && echo "$VERSION_CODENAME")
[[ $(ds_release_field "$here" status 2>/dev/null) == supported ]] || fail "runs on a supported release, not $here"
mapfile -t releases < <(ds_releases supported)

dir=${TAVOLO_REHEARSAL_DIR:-/var/tmp/tavolo-rehearsal}
host=tavolo.com.br
if [[ -n ${TAVOLO_REHEARSAL_CLEAN:-} ]]; then
  rm -rf --one-file-system "$dir"
else
  for made in www logs gnupg gnupg-stranger clean-system-*; do rm -rf --one-file-system "${dir:?}"/$made; done
fi
mkdir -p "$dir/www/debian"
dir=$(realpath "$dir")
log=$dir/logs
mkdir -p "$log"
server=
cleanup() {
  local status=$?
  set +e
  [[ -z $server ]] || kill "$server" 2>/dev/null
  for home in "$dir/gnupg" "$dir/gnupg-stranger"; do
    [[ -d $home ]] && GNUPGHOME=$home gpgconf --kill all 2>/dev/null
  done
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

started=$SECONDS
summary=()
timed() { # timed NAME LOG COMMAND...: runs COMMAND, its output in LOG, its time in the summary
  local name=$1 output=$2 begun=$SECONDS
  shift 2
  "$@" >"$output" 2>&1 || { tail -n 40 "$output"; fail "$name failed (log $output)"; }
  summary+=("$name: $((SECONDS - begun)) s")
  echo "$name: $((SECONDS - begun)) s"
}

step "a throwaway signing key, a stranger's key and a throwaway CA"
for who in maintainer stranger; do
  home=$dir/gnupg
  [[ $who == maintainer ]] || home=$dir/gnupg-$who
  install -d -m 0700 "$home"
  GNUPGHOME=$home gpg --batch --pinentry-mode loopback --passphrase '' \
    --quick-gen-key "Tavolo rehearsal $who <$who@localhost>" ed25519 sign 1d 2>/dev/null
  GNUPGHOME=$home gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "fpr" {print $10; exit}' >"$dir/$who.fpr"
done
GNUPGHOME=$dir/gnupg gpg --batch --armor --export "$(cat "$dir/maintainer.fpr")" >"$dir/repository-key.asc"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tavolo rehearsal CA" -keyout "$dir/ca.key" \
  -out "$dir/ca.crt" -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=$host" -keyout "$dir/site.key" -out "$dir/site.csr" 2>/dev/null
printf 'subjectAltName=DNS:%s,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' "$host" >"$dir/site.ext"
openssl x509 -req -in "$dir/site.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial -days 2 \
  -extfile "$dir/site.ext" -out "$dir/site.crt" 2>/dev/null
echo "key $(cat "$dir/maintainer.fpr")"

step "the tree brought to $dir/tree (its build trees kept)"
ds_sync_tree "$source_dir" "$dir/tree"
git -C "$dir/tree" init -q # so that release-chroot.sh copies the files git would track
tree=$dir/tree
cd "$tree"
export TAVOLO_REPOSITORY_KEY=$dir/repository-key.asc
unset TAVOLO_REPOSITORY_URI TAVOLO_PACKAGE_VERSION TAVOLO_PACKAGE_OUT
upstream=$(sed -n 's/^project(tavolo VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)

# build_all WHAT: every supported release's packages, as the README's step 2 writes it.
build_all() {
  local release
  for release in "${releases[@]}"; do
    if [[ $release == "$here" ]]; then
      timed "$1: scripts/package.sh ($release)" "$log/package-$1-$release.log" scripts/package.sh
    else
      timed "$1: scripts/release-chroot.sh $release scripts/package.sh" "$log/package-$1-$release.log" \
        env TAVOLO_RELEASE_ROOT="$dir/release-$release" scripts/release-chroot.sh "$release" scripts/package.sh
    fi
  done
}
# packages VERSION: the package files of every release for that upstream version, relative to the tree.
packages() {
  local release number folder
  for release in "${releases[@]}"; do
    number=$(ds_release_field "$release" number)
    folder=build-release/$release
    [[ $release != "$here" ]] || folder=build-pkg
    ls "$folder"/tavolo*_"$1"+deb"${number}"_*.deb
  done
}

step "the packages of ${releases[*]} at $upstream"
build_all "$upstream"
mapfile -t old < <(packages "$upstream")
((${#old[@]} == 2 * ${#releases[@]})) || fail "expected tavolo and tavolo-apt-source of each release: ${old[*]}"

step "published, paths relative (README step 4)"
timed "publish $upstream" "$log/publish-old.log" \
  env GNUPGHOME="$dir/gnupg" TAVOLO_SIGNING_KEY="$(cat "$dir/maintainer.fpr")" \
  scripts/publish-repository.sh ../www/debian "${old[@]}"
cat "$log/publish-old.log"

step "the version raised, the packages built again in the same build trees"
raised=${upstream%.*}.$((${upstream##*.} + 1))
sed -i "s/^project(tavolo VERSION $upstream /project(tavolo VERSION $raised /" CMakeLists.txt
{
  printf '%s\n' "tavolo ($raised) unstable; urgency=medium" "" "  * Rehearsed release." "" \
    " -- Tavolo <contato@tavolo.com.br>  $(date -uR)" ""
  cat packaging/changelog
} >packaging/changelog.new
mv packaging/changelog.new packaging/changelog
build_all "$raised"
mapfile -t new < <(packages "$raised")
((${#new[@]} == 2 * ${#releases[@]})) || fail "the raised version's packages are not all there: ${new[*]}"
for release in "${releases[@]}"; do
  # Published by upgrade-check.sh once the older version is installed and running.
  mapfile -t of_release < <(printf '%s\n' "${new[@]}" | grep "+deb$(ds_release_field "$release" number)_")
  printf '%s\n' '#!/bin/sh' "cd '$tree' &&" \
    "GNUPGHOME='$dir/gnupg' TAVOLO_SIGNING_KEY='$(cat "$dir/maintainer.fpr")' exec scripts/publish-repository.sh ../www/debian ${of_release[*]}" \
    >"$dir/publish-newer-$release.sh"
  chmod +x "$dir/publish-newer-$release.sh"
done

step "the repository served at https://$host/debian on 127.0.0.1:443"
python3 "$source_dir/scripts/loopback-repository.py" --folder "$dir/www" --port 443 --cert "$dir/site.crt" \
  --key "$dir/site.key" --log "$log/repository-server.log" >"$log/repository-server.out" 2>&1 &
server=$!
for _ in $(seq 50); do
  curl -fsS --cacert "$dir/ca.crt" --resolve "$host:443:127.0.0.1" -o /dev/null \
    "https://$host/debian/dists/$here/InRelease" 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || { cat "$log/repository-server.out"; fail "the https server did not start"; }
  sleep 0.2
done

cd "$source_dir"
for release in "${releases[@]}"; do
  step "a clean $release: scripts/upgrade-check.sh"
  begun=$SECONDS
  status=0
  scripts/upgrade-check.sh "$release" "$dir" 2>&1 | tee "$log/upgrade-check-$release.log" || status=$?
  ((status == 0)) || fail "upgrade-check $release failed (log $log/upgrade-check-$release.log)"
  summary+=("$(grep '^upgrade-check: ' "$log/upgrade-check-$release.log")" "upgrade-check $release: $((SECONDS - begun)) s")
done

echo
echo "rehearse-release: passed in $((SECONDS - started)) s: $upstream -> $raised on ${releases[*]}"
printf '  %s\n' "${summary[@]}"
