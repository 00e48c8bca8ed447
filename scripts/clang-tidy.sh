#!/usr/bin/env bash
# Runs clang-tidy (Debian's clang-tidy-19, checks in .clang-tidy) over our own C and C++
# sources: src/, tests/, bench/, fuzz/ and tools/, never the generated asset table or a system
# header. Any finding fails the run.
#   scripts/clang-tidy.sh                 every source
#   scripts/clang-tidy.sh src/url         only the sources whose path matches (regular expressions)
# The compile commands come from a configure-only build folder, $TIDY_BUILD (default
# build-tidy), configured with clang 19 and the fuzz targets on, so every source is listed.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${TIDY_BUILD:-$root/build-tidy}"
started=$SECONDS
mkdir -p "$build"

CC=clang-19 CXX=clang++-19 cmake -S . -B "$build" -DTAVOLO_FUZZ=ON -DTAVOLO_BUILD_TESTS=ON \
  -DTAVOLO_BUILD_BENCH=ON > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
# The page scripts' headers are made by the build (tools/page_script_gen.cpp); the sources include them.
cmake --build "$build" --target tavolo_page_script_headers > "$build/page-scripts.log" 2>&1 ||
  { cat "$build/page-scripts.log"; exit 1; }

paths=("$@")
[[ ${#paths[@]} -eq 0 ]] && paths=(src/ tests/ bench/ fuzz/ tools/)
patterns=()
for path in "${paths[@]}"; do patterns+=("^$root/$path"); done
run-clang-tidy-19 -p "$build" -j "$(nproc)" -quiet "${patterns[@]}" > "$build/clang-tidy.log" 2>&1
status=$?
grep -E '^/.*(error|warning):' "$build/clang-tidy.log" | sort -u
findings=$(grep -E '^/.*(error|warning):' "$build/clang-tidy.log" | sort -u | wc -l)
echo "clang-tidy.sh: $(grep -c '^\[' "$build/clang-tidy.log") sources, $findings findings, $((SECONDS - started)) s (log $build/clang-tidy.log)"
[[ $status -eq 0 && $findings -eq 0 ]]
