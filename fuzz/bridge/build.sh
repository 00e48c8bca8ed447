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
printf 'plugin%%3Awindow%%7Ctitle\nkey\n{"a":[1,2,{"b":null}]}' > "$out/corpus/seed-request"
printf '{"cmd":"plugin:app|name","callback":1,"key":"k","payload":{}}' > "$out/corpus/seed-message"
"$out/call_decoding_fuzz" -max_total_time="${1:-120}" -max_len=4096 "$out/corpus"
