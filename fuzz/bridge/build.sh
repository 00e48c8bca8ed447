#!/usr/bin/env bash
# Builds and runs the call-decoding fuzzer with libFuzzer, ASan and UBSan.
# Usage: fuzz/bridge/build.sh [seconds]   (default 120; 0 only builds)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${FUZZ_OUT:-$root/build-fuzz-bridge}"
mkdir -p "$out/corpus"
# shellcheck disable=SC2046
# libstdc++'s <expected> needs a clang newer than Debian 12's default 14 (package clang-19).
"${FUZZ_CXX:-clang++-19}" -std=c++2b -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root/src" $(pkg-config --cflags glib-2.0 gtk+-3.0) \
  "$here/call_decoding_fuzz.cpp" "$root/src/shell/bridge/call_decoding.cpp" \
  $(pkg-config --libs glib-2.0) -o "$out/call_decoding_fuzz"
[ "${1:-120}" = 0 ] && exit 0
# First byte: method and padding; then address, call key, arguments, body (see the target).
printf '\x01plugin%%3Awindow%%7Ctitle\nkey\n%%7B%%22a%%22%%3A%%5B1%%2C%%7B%%22b%%22%%3Anull%%7D%%5D%%7D\nbody' > "$out/corpus/seed-request"
printf '\x00k\n1\nplugin%%3Aapp%%7Cname\n%%7B%%7D' > "$out/corpus/seed-message"
"$out/call_decoding_fuzz" -max_total_time="${1:-120}" -max_len=4096 "$out/corpus"
