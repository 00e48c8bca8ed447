#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package of Tavolo and checks what it installs.
#   scripts/package.sh            Release build and package in build-pkg/
#   scripts/package.sh DIR        the same in DIR
#   scripts/package.sh --from DIR package the existing build tree DIR as it is (configured
#                                 with prefix /usr and -DTAVOLO_DPKG_BUILDFLAGS=ON)
# Then validates the desktop entry and the AppStream metainfo as they sit inside the
# package, checks the icons, the executable and the documentation are there, and prints the
# package's Depends and file list. Exits non-zero on any failure. lintian, the hardening of
# the binaries, installing the package and starting the installed program are the job of
# tests/e2e/test_package.py; scripts/clean-system-check.sh tries it on a fresh Debian 12.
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

# A package left from an earlier run must not pass for this one.
rm -f "$build_dir"/tavolo_*.deb
(cd "$build_dir" && cpack -G DEB)

debs=("$build_dir"/tavolo_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no single tavolo_*.deb in $build_dir"
deb=${debs[0]}

tree=$build_dir/deb-contents
rm -rf "$tree"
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

echo "== package"
dpkg-deb --field "$deb" Package Version Architecture Depends
echo "== files"
dpkg-deb --contents "$deb" | awk '{print $NF}'
echo "package.sh: $deb"
