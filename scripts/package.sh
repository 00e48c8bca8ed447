#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package of Tavolo for the Debian release it runs on and checks what it
# installs.
#   scripts/package.sh            Release build and package in build-pkg/
#   scripts/package.sh DIR        the same in DIR
#   scripts/package.sh --from DIR package the existing build tree DIR as it is (configured
#                                 with prefix /usr and -DTAVOLO_DPKG_BUILDFLAGS=ON)
# Settings, from the environment:
#   TAVOLO_REPOSITORY_KEY   the maintainer's public OpenPGP key (armoured or binary) that signs
#                           the repository. With it, tavolo-apt-source_<version>_all.deb is built
#                           too (that key under /usr/share/keyrings/ and an APT source trusting it
#                           for that repository only) and tavolo depends on it, so an installed
#                           copy updates with apt. Without it there is no update channel (and
#                           the script says so).
#   TAVOLO_REPOSITORY_URI   the repository's address (default https://tavolo.com.br/debian)
#   TAVOLO_PACKAGE_VERSION  the packages' version instead of <project version>+debNN (tests of
#                           upgrades)
#   TAVOLO_PACKAGE_OUT      the folder the packages go to: by default the build folder with the
#                           key, its no-channel/ folder without (a package without the update
#                           channel never replaces a release's packages). A run without the key
#                           refuses a folder that holds a tavolo-apt-source.
# The package is named tavolo_<version>_amd64.deb, the version ending in the release's +debNN;
# the version is the project's (CMakeLists.txt), whose entry packaging/changelog must have.
# Then validates the desktop entry and the AppStream metainfo as they sit inside the
# package, checks the icons, the executable and the documentation are there, and prints the
# package's Depends and file list. Exits non-zero on any failure. lintian, the hardening of
# the binaries, installing the package and starting the installed program are the job of
# tests/e2e/test_package.py; scripts/clean-system-check.sh tries it on a fresh Debian 12 or 13,
# `scripts/release-chroot.sh RELEASE scripts/package.sh` builds the package of another release in
# a clean system of it. Installs what it needs first (scripts/install-deps.sh --package).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=$PWD

# --from DIR packages an existing build tree (configured with prefix /usr) instead of
# making a Release build: the test command uses it to package what it has just tested.
reuse=no
if [[ ${1:-} == --from ]]; then
  reuse=yes
  shift
fi
build_dir=${1:-build-pkg}
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)

fail() {
  echo "package.sh: $*" >&2
  exit 1
}

./scripts/install-deps.sh --package || fail "the packages it needs are missing"
for tool in cmake cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

# Prefix /usr, as in the package: the library folder is then Debian's multiarch one, and the
# executable looks for its web-view module where the package puts it. Compiled and linked with
# dpkg-buildflags' flags, hardening included, as Debian builds its packages.
if [[ $reuse == yes ]]; then
  grep -q '^CMAKE_INSTALL_PREFIX:PATH=/usr$' "$build_dir/CMakeCache.txt" ||
    fail "$build_dir is not a build tree configured with -DCMAKE_INSTALL_PREFIX=/usr"
  grep -q '^TAVOLO_DPKG_BUILDFLAGS:BOOL=ON$' "$build_dir/CMakeCache.txt" ||
    fail "$build_dir is not a build tree configured with -DTAVOLO_DPKG_BUILDFLAGS=ON (hardening)"
else
  cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTAVOLO_DPKG_BUILDFLAGS=ON -DTAVOLO_BUILD_TESTS=OFF -DTAVOLO_BUILD_BENCH=OFF
  cmake --build "$build_dir" -j"$(nproc)"
fi

# What the build tree was configured for; the package's version follows the project's.
release_info=$build_dir/packaging/package-release.txt
[[ -f $release_info ]] || fail "$build_dir has no packaging/package-release.txt (configure it again)"
suite=$(awk '$1 == "suite" {print $2}' "$release_info")
upstream=$(awk '$1 == "upstream" {print $2}' "$release_info")
changelog_version=$(sed -n '1s/^tavolo (\([^)]*\)).*/\1/p' packaging/changelog)
[[ $changelog_version == "$upstream" ]] ||
  fail "packaging/changelog's newest entry is ${changelog_version:-missing}, the project's version $upstream: add its entry"

work=$(mktemp -d)
# gpg only reads the public key here: a home of its own, so the user's ~/.gnupg is neither made
# nor used, and no agent is left running.
export GNUPGHOME=$work/gnupg
install -d -m 0700 "$GNUPGHOME"
trap 'gpgconf --kill all 2>/dev/null; rm -rf "$work"' EXIT

# The update channel. The key must be a public key alone: a secret key handed over by mistake
# would otherwise be published inside every package.
channel=none
unset TAVOLO_APT_SOURCE
if [[ -n ${TAVOLO_REPOSITORY_KEY:-} ]]; then
  command -v gpg >/dev/null || fail "gpg is missing (it reads the repository key)"
  [[ -f $TAVOLO_REPOSITORY_KEY ]] || fail "TAVOLO_REPOSITORY_KEY: $TAVOLO_REPOSITORY_KEY is no file"
  listing=$(gpg --batch --show-keys --with-colons "$TAVOLO_REPOSITORY_KEY" 2>/dev/null) ||
    fail "TAVOLO_REPOSITORY_KEY: $TAVOLO_REPOSITORY_KEY is no OpenPGP key"
  ! grep -q '^sec' <<<"$listing" ||
    fail "TAVOLO_REPOSITORY_KEY: $TAVOLO_REPOSITORY_KEY holds a secret key; give the public key alone"
  grep -q '^pub' <<<"$listing" || fail "TAVOLO_REPOSITORY_KEY: $TAVOLO_REPOSITORY_KEY holds no public key"
  channel="${TAVOLO_REPOSITORY_URI:=https://tavolo.com.br/debian}, key $(awk -F: '$1 == "fpr" {print $10; exit}' <<<"$listing")"
  export TAVOLO_APT_SOURCE=yes
fi

if [[ $channel == none ]]; then
  out_dir=${TAVOLO_PACKAGE_OUT:-$build_dir/no-channel}
else
  out_dir=${TAVOLO_PACKAGE_OUT:-$build_dir}
fi
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
if [[ $channel == none ]] && compgen -G "$out_dir/tavolo-apt-source_*.deb" >/dev/null; then
  fail "$out_dir holds the packages of a run with the repository key; a package without the update channel goes elsewhere (TAVOLO_PACKAGE_OUT)"
fi

# A package left from an earlier run must not pass for this one.
rm -f "$out_dir"/tavolo_*.deb "$out_dir"/tavolo-apt-source_*.deb
(cd "$build_dir" && cpack -G DEB -B "$out_dir")
rm -rf "$out_dir/_CPack_Packages"

debs=("$out_dir"/tavolo_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no single tavolo_*.deb in $out_dir"
deb=${debs[0]}
version=$(dpkg-deb --field "$deb" Version)

# tavolo-apt-source: the repository's key under /usr/share/keyrings/ and an APT source that
# trusts it for that repository only (Signed-By). A package of its own, named as Debian allows a
# package that adds an APT source to be; tavolo depends on it. The source is the administrator's
# to edit or turn off (Enabled: no), so it is a configuration file an upgrade does not overwrite.
if [[ $channel != none ]]; then
  [[ -n $suite ]] || fail "the build tree names no Debian release (its suite)"
  source=$work/apt-source
  doc=$source/usr/share/doc/tavolo-apt-source
  install -d -m 0755 "$source/DEBIAN" "$source/etc/apt/sources.list.d" "$source/usr/share/keyrings" "$doc"
  # APT reads a binary keyring under /usr/share/keyrings/.
  gpg --batch --no-default-keyring --keyring "$work/import.gpg" --import "$TAVOLO_REPOSITORY_KEY" 2>/dev/null ||
    fail "TAVOLO_REPOSITORY_KEY: gpg could not import $TAVOLO_REPOSITORY_KEY"
  gpg --batch --no-default-keyring --keyring "$work/import.gpg" --export >"$source/usr/share/keyrings/tavolo-archive-keyring.gpg"
  [[ -s $source/usr/share/keyrings/tavolo-archive-keyring.gpg ]] || fail "no key exported from $TAVOLO_REPOSITORY_KEY"
  printf '%s\n' "Types: deb" "URIs: $TAVOLO_REPOSITORY_URI" "Suites: $suite" "Components: main" \
    "Signed-By: /usr/share/keyrings/tavolo-archive-keyring.gpg" >"$source/etc/apt/sources.list.d/tavolo.sources"
  cp packaging/copyright "$doc/copyright"
  # Its changelog follows tavolo's version: an entry for each release made since its last change.
  {
    source_version=${version%%+deb*}
    if [[ $(sed -n '1s/^tavolo-apt-source (\([^)]*\)).*/\1/p' packaging/apt-source/changelog) != "$source_version" ]]; then
      # Dated as tavolo's entry of that version; a version given by TAVOLO_PACKAGE_VERSION has
      # none, and is dated now.
      trailer=$(awk -v v="tavolo ($source_version)" 'index($0, v) == 1 {on = 1} on && /^ -- / {print; exit}' packaging/changelog)
      [[ -n $trailer ]] || trailer=" -- Tavolo <contato@tavolo.com.br>  $(date -uR)"
      printf '%s\n' "tavolo-apt-source ($source_version) unstable; urgency=medium" "" \
        "  * Released with tavolo $source_version; the APT source and its key are unchanged." "" \
        "$trailer" ""
    fi
    cat packaging/apt-source/changelog
  } | gzip -9n >"$doc/changelog.gz"
  find "$source" -type f -exec chmod 0644 {} +
  find "$source" -type d -exec chmod 0755 {} +
  (cd "$source" && find etc usr -type f -exec md5sum {} + | sort -k2) >"$source/DEBIAN/md5sums"
  echo /etc/apt/sources.list.d/tavolo.sources >"$source/DEBIAN/conffiles"
  chmod 0644 "$source/DEBIAN/md5sums" "$source/DEBIAN/conffiles"
  size=$(du -sk --apparent-size --exclude=DEBIAN "$source" | cut -f1)
  # It depends on ca-certificates: apt checks the https repository's certificate against the
  # system's CA bundle, and nothing else brings it (tavolo, which does, comes through the source).
  sed -e "s/@VERSION@/$version/" -e "s/@SIZE@/$size/" packaging/apt-source/control.in >"$source/DEBIAN/control"
  apt_source_deb=$out_dir/tavolo-apt-source_${version}_all.deb
  dpkg-deb --root-owner-group -Zxz --build "$source" "$apt_source_deb" >/dev/null
fi

tree=$work/deb-contents
dpkg-deb -x "$deb" "$tree"

desktop_file=$tree/usr/share/applications/tavolo.desktop
metainfo=$tree/usr/share/metainfo/br.com.tavolo.app.metainfo.xml
icon_sizes=(16 24 32 48 64 128 256)
expected=(
  usr/bin/tavolo
  usr/share/applications/tavolo.desktop
  usr/share/metainfo/br.com.tavolo.app.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/tavolo.svg
  usr/share/man/man1/tavolo.1.gz
  usr/share/doc/tavolo/copyright
  usr/share/doc/tavolo/changelog.gz
)
for size in "${icon_sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/tavolo.png")
done
# The web engine lives in a module the executable loads at run time; the package carries it.
if [[ -f $build_dir/libtavolo-webview.so ]]; then
  expected+=("usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/tavolo/libtavolo-webview.so")
fi
for path in "${expected[@]}"; do
  [[ -f $tree/$path ]] || fail "the package lacks /$path"
done

# Each icon must really have the size of the folder it is installed in.
for size in "${icon_sizes[@]}"; do
  icon=$tree/usr/share/icons/hicolor/${size}x${size}/apps/tavolo.png
  actual=$(file -b "$icon" | grep -o '[0-9]* x [0-9]*' | tr -d ' ')
  [[ $actual == "${size}x${size}" ]] || fail "icon in ${size}x${size}/ is $actual"
done

echo "== desktop-file-validate"
desktop_report=$(desktop-file-validate "$desktop_file" 2>&1) || {
  echo "$desktop_report"
  fail "desktop-file-validate failed"
}
# It exits 0 on warnings and hints; we want none of those either.
if [[ -n $desktop_report ]]; then
  echo "$desktop_report"
  fail "desktop-file-validate reported problems"
fi
echo "ok"

echo "== appstreamcli validate"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate failed"

echo "== update channel"
if [[ $channel == none ]]; then
  echo "none: TAVOLO_REPOSITORY_KEY is not set, so an installed copy will not find updates"
else
  echo "$channel: $apt_source_deb"
  dpkg-deb --field "$deb" Depends | grep -q 'tavolo-apt-source' || fail "tavolo does not depend on tavolo-apt-source"
  dpkg-deb --fsys-tarfile "$apt_source_deb" | tar -xOf - ./etc/apt/sources.list.d/tavolo.sources
fi

echo "== package"
dpkg-deb --field "$deb" Package Version Architecture Depends
echo "== files"
dpkg-deb --contents "$deb" | awk '{print $NF}'
echo "package.sh: $deb"
