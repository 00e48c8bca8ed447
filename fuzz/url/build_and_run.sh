#!/bin/sh
# Builds the URL parser's fuzz target with clang (libFuzzer, ASan, UBSan) outside the
# normal build, then runs it over a copy of the seed corpus.
#   fuzz/url/build_and_run.sh [seconds]      (default 180; 0 only builds)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)/src
out=${FUZZ_OUT:-$here/../../build-fuzz-url}
seconds=${1:-180}
mkdir -p "$out/corpus"
flags="-std=c++2b -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I$src"
"${FUZZ_CXX:-clang++-19}" $flags "$here/fuzz_url.cpp" "$src"/base/*.cpp "$src"/url/*.cpp $(pkg-config --cflags --libs icu-uc) -o "$out/fuzz_url"
[ "$seconds" = 0 ] && exit 0
cp -n "$here"/corpus/* "$out/corpus/" 2>/dev/null || true
exec "$out/fuzz_url" -max_total_time="$seconds" -max_len=512 -timeout=5 \
  -dict="$here/url.dict" "$out/corpus" "$here/corpus"
