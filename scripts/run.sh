#!/usr/bin/env bash
# Builds the program alone into build-app/ (installing missing build packages first) and runs it.
# Arguments are passed to the application unchanged.
#
# build-app/ is this command's own folder: ./scripts/test.sh builds build/ with tests, benchmarks
# and the package's hardening flags, and sharing one folder would rebuild everything at each
# switch between the two commands.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

./scripts/install-deps.sh --build
cmake -S . -B build-app -DTAVOLO_BUILD_TESTS=OFF -DTAVOLO_BUILD_BENCH=OFF
cmake --build build-app -j"$(nproc)"
exec build-app/tavolo "$@"
