#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Adds packages of tavolo and tavolo-apt-source to the signed APT repository in REPO (made if
# missing) and signs it anew.
#   scripts/publish-repository.sh REPO DEB...
# Each package goes to the suite of the Debian release it was built for, read from its version
# (+deb12: bookworm, +deb13: trixie, the supported releases of scripts/debian-releases.txt; +deb14~:
# forky, Debian testing, built there only on purpose); the repository holds every version
# published, so an installed copy of any of them updates to the newest of its release. REPO/latest/ holds the
# newest tavolo-apt-source of each suite under a fixed name (tavolo-apt-source_<suite>_all.deb):
# the file a user installs once, whose APT source then brings tavolo and every later version.
# Signing, from the environment (the key is never in the project's tree):
#   TAVOLO_SIGNING_KEY              fingerprint of the secret key in gpg's keyring (GNUPGHOME)
#   TAVOLO_SIGNING_PASSPHRASE_FILE  optional: a file with its passphrase, for unattended runs
# Refused, before the repository changes: a tavolo without the update channel, a
# tavolo-apt-source whose keyring lacks the signing key (its systems could never check this
# repository) or names another suite, and a published version whose file changed.
# Needs apt-ftparchive (apt-utils), gpg and dpkg-deb. Serve REPO as it is over https.
set -euo pipefail
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

fail() {
  echo "publish-repository: $*" >&2
  exit 1
}

(($# >= 2)) || fail "usage: $0 REPO DEB..."
repo=$1
shift
source "$scripts/debian-system.sh"
# The packages are read after the script has changed into the repository: their paths are made
# absolute first, so paths relative to the caller's folder work.
debs=()
for deb in "$@"; do
  [[ -f $deb ]] || fail "$deb is no file"
  debs+=("$(realpath "$deb")")
done
set -- "${debs[@]}"
[[ -n ${TAVOLO_SIGNING_KEY:-} ]] || fail "TAVOLO_SIGNING_KEY (the signing key's fingerprint) is not set"
for tool in apt-ftparchive gpg dpkg-deb; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done

sign=(gpg --batch --yes --local-user "$TAVOLO_SIGNING_KEY" --digest-algo SHA512)
if [[ -n ${TAVOLO_SIGNING_PASSPHRASE_FILE:-} ]]; then
  sign+=(--pinentry-mode loopback --passphrase-file "$TAVOLO_SIGNING_PASSPHRASE_FILE")
fi
fingerprint=$(gpg --batch --with-colons --list-secret-keys -- "$TAVOLO_SIGNING_KEY" 2>/dev/null |
  awk -F: '$1 == "fpr" {print $10; exit}') || true
[[ -n $fingerprint ]] || fail "gpg has no secret key $TAVOLO_SIGNING_KEY"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT


# Check every package before the repository changes at all.
declare -A suite_of_deb
for deb in "$@"; do
  [[ -f $deb ]] || fail "$deb is no file"
  package=$(dpkg-deb --field "$deb" Package) || fail "$deb is no Debian package"
  version=$(dpkg-deb --field "$deb" Version)
  suite=$(ds_suite_of_version "$version") ||
    fail "$deb: version $version names no Debian release ($(ds_version_suffixes))"
  case $package in
    tavolo)
      dpkg-deb --field "$deb" Depends | grep -q 'tavolo-apt-source' ||
        fail "$deb has no update channel (built without TAVOLO_REPOSITORY_KEY)"
      ;;
    tavolo-apt-source)
      contents=$work/contents
      rm -rf "$contents"
      dpkg-deb -x "$deb" "$contents"
      gpg --batch --show-keys --with-colons "$contents/usr/share/keyrings/tavolo-archive-keyring.gpg" 2>/dev/null |
        grep -q "^fpr:.*:$fingerprint:" ||
        fail "$deb ships a keyring without the signing key $fingerprint: its systems could not check this repository"
      grep -qx "Suites: $suite" "$contents/etc/apt/sources.list.d/tavolo.sources" ||
        fail "$deb: its APT source does not name the suite $suite"
      ;;
    *) fail "$deb is the package $package, not tavolo or tavolo-apt-source" ;;
  esac
  suite_of_deb[$deb]=$suite
done

mkdir -p "$repo"
repo=$(cd "$repo" && pwd)
cd "$repo"
for deb in "$@"; do
  suite=${suite_of_deb[$deb]}
  pool=pool/$suite/main/t/$(dpkg-deb --field "$deb" Package)
  mkdir -p "$pool"
  target=$pool/$(dpkg-deb --field "$deb" Package)_$(dpkg-deb --field "$deb" Version)_$(dpkg-deb --field "$deb" Architecture).deb
  # A published version never changes: clients that saw its hash would refuse the new file.
  if [[ -e $target ]]; then
    cmp -s "$deb" "$target" || fail "$target is already published with other contents; publish a new version"
    continue
  fi
  cp "$deb" "$target.new"
  mv "$target.new" "$target"
done

for suite_dir in pool/*/; do
  suite=$(basename "$suite_dir")
  dists=dists/$suite
  # The index and its Release are made in a folder of their own, so that the Release of an
  # earlier run is not listed in the new one.
  stage=$work/stage/$suite
  mkdir -p "$stage/main/binary-amd64" "$dists/main/binary-amd64" latest
  apt-ftparchive packages "pool/$suite" >"$stage/main/binary-amd64/Packages"
  gzip -9n <"$stage/main/binary-amd64/Packages" >"$stage/main/binary-amd64/Packages.gz"
  apt-ftparchive \
    -o APT::FTPArchive::Release::Origin=Tavolo \
    -o APT::FTPArchive::Release::Label=Tavolo \
    -o APT::FTPArchive::Release::Suite="$suite" \
    -o APT::FTPArchive::Release::Codename="$suite" \
    -o APT::FTPArchive::Release::Architectures=amd64 \
    -o APT::FTPArchive::Release::Components=main \
    -o APT::FTPArchive::Release::Description="Tavolo for Linux" \
    release "$stage" >"$work/Release"
  mv "$work/Release" "$stage/Release"
  "${sign[@]}" --clearsign --output "$stage/InRelease" "$stage/Release"
  "${sign[@]}" --armor --detach-sign --output "$stage/Release.gpg" "$stage/Release"
  # The index first, then the signed Release files that name its hashes.
  for file in main/binary-amd64/Packages main/binary-amd64/Packages.gz Release Release.gpg InRelease; do
    cp "$stage/$file" "$dists/$file.new"
    mv "$dists/$file.new" "$dists/$file"
  done
  newest=
  for deb in "pool/$suite/main/t/tavolo-apt-source/"*.deb; do
    [[ -f $deb ]] || continue
    if [[ -z $newest ]] ||
      dpkg --compare-versions "$(dpkg-deb --field "$deb" Version)" gt "$(dpkg-deb --field "$newest" Version)"; then
      newest=$deb
    fi
  done
  if [[ -n $newest ]]; then
    cp "$newest" "latest/tavolo-apt-source_${suite}_all.deb.new"
    mv "latest/tavolo-apt-source_${suite}_all.deb.new" "latest/tavolo-apt-source_${suite}_all.deb"
  fi
  echo "publish-repository: $suite: $(grep -c "^Package:" "$stage/main/binary-amd64/Packages") package(s)"
done
echo "publish-repository: $repo signed with $fingerprint"
