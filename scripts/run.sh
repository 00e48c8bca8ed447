#!/usr/bin/env bash
# Builds Tavolo into build/ (installing missing build packages first) and runs it.
# Arguments are passed to the application unchanged.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

./scripts/install-deps.sh --build
cmake -S . -B build
cmake --build build -j"$(nproc)"
exec build/tavolo "$@"
