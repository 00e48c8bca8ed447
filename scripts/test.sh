#!/usr/bin/env bash
# Builds Tavolo with its tests and benchmarks into build/, then runs the unit tests
# (CTest) and the end-to-end tests (pytest; they start their own Xvfb, window manager,
# session bus and fixture server). Exits non-zero when either fails.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

./scripts/install-deps.sh || exit 1

started=$SECONDS

# Our C and C++ sources follow .clang-format as clang-format 19 reads it: each major version
# formats some constructs its own way, so one pinned version gives one answer everywhere it exists
# (Debian 12 and 13). A file that differs fails the run (clang-format-19 -i on it mends it). A
# release whose Debian has no clang-format-19 (testing) is told apart plainly: "skipped", never
# "passed"; on a release that lists it in scripts/debian-packages.txt it must be there.
format=failed
if command -v clang-format-19 >/dev/null; then
  find src tests bench fuzz tools \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format-19 --dry-run --Werror && format=passed
elif ! ./scripts/install-deps.sh --list test | grep -qx clang-format-19; then
  format="skipped (clang-format-19 not on this release)"
fi

build=ok
# Warnings are errors here. The tested tree is also the one packaged below, so it is built as
# the package is: prefix /usr and dpkg-buildflags' hardening flags.
cmake -S . -B build -DTAVOLO_BUILD_TESTS=ON -DTAVOLO_BUILD_BENCH=ON -DTAVOLO_WERROR=ON \
  -DCMAKE_INSTALL_PREFIX=/usr -DTAVOLO_DPKG_BUILDFLAGS=ON || build=failed
if [[ $build == ok ]]; then
  # Keep going past a failing target, so the tests of everything that did build still run.
  keep_going=()
  grep -q '^CMAKE_GENERATOR:INTERNAL=Unix Makefiles' build/CMakeCache.txt && keep_going=(-- -k)
  cmake --build build -j"$(nproc)" "${keep_going[@]}" || build=failed
fi

unit=failed
# A hung test fails after 5 minutes instead of stalling the run.
ctest --test-dir build --output-on-failure -j2 --timeout 300 && unit=passed

# Debian's interpreter: python3-pytest is installed for it, not for other pythons on PATH.
python=/usr/bin/python3
[[ -x $python ]] || python=python3
e2e=failed
rm -rf build/e2e-tmp
# The outer bound keeps the whole run well under 20 minutes; SIGTERM lets the
# harness end its display, bus and programs before pytest exits.
timeout --kill-after=30 720 "$python" -m pytest tests/e2e -q -rs -p no:cacheprovider \
  --ignore=tests/e2e/test_package.py --basetemp=build/e2e-tmp && e2e=passed

# The Debian package of the tree just tested: built, validated, checked by lintian, installed,
# started, purged.
package=failed
rm -rf build/e2e-pkg-tmp
scripts/package.sh --from build &&
  TAVOLO_DEB=$(ls build/no-channel/tavolo_*.deb) timeout --kill-after=30 600 "$python" -m pytest tests/e2e/test_package.py \
    -q -rs -p no:cacheprovider --basetemp=build/e2e-pkg-tmp && package=passed

echo "test.sh summary: format ${format}; build ${build}; unit tests ${unit}; end-to-end tests ${e2e}; package ${package}; $((SECONDS - started)) s"
[[ ($format == passed || $format == skipped*) && $build == ok && $unit == passed && $e2e == passed && $package == passed ]]
