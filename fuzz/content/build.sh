#!/bin/sh
# Builds the content layer's libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer: local_page_fuzz (request address -> answer) and policy_fuzz
# (the page policy rewrite). Needs clang 19 or newer for std::expected with GCC's
# standard library (Debian: clang-19 libclang-rt-19-dev).
#   fuzz/content/build.sh [OUT_DIR]           (default: build-fuzz/content)
#   OUT_DIR/local_page_fuzz -max_total_time=120 fuzz/content/seeds/local_page
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build-fuzz/content}
cxx=${CXX:-clang++-19}
mkdir -p "$out"
cd "$root"

libs=$(pkg-config --cflags --libs glib-2.0 gobject-2.0 gio-2.0 libbrotlidec)

# The asset table is generated data: build the tool plainly and run it over dist/.
"$cxx" -std=c++23 -O1 -Isrc tools/asset_gen.cpp src/content/content_sniffing.cpp \
  $(pkg-config --cflags --libs glib-2.0 gio-2.0 gdk-pixbuf-2.0 libbrotlienc) -o "$out/tavolo_asset_gen"
find dist -type f | sort | xargs "$out/tavolo_asset_gen" "$out/builtin_assets.cpp" dist icons/32x32.png

flags="-std=c++23 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Isrc"
for target in local_page policy; do
  "$cxx" $flags src/base/*.cpp src/content/*.cpp "$out/builtin_assets.cpp" "fuzz/content/${target}_fuzz.cpp" $libs \
    -o "$out/${target}_fuzz"
  echo "built $out/${target}_fuzz"
done
