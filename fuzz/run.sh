#!/usr/bin/env bash
# Builds the four libFuzzer targets with CMake (-DTAVOLO_FUZZ=ON: clang 19, ASan + UBSan) and
# runs each for N seconds: url, local_page, policy, call_decoding.
#   fuzz/run.sh [seconds] [target...]        (default 600 seconds, all four targets)
#   FUZZ_JOBS=2 fuzz/run.sh                  (run two targets at a time; default 1)
#   FUZZ_NO_BUILD=1 fuzz/run.sh              (reuse the binaries already built)
# Before fuzzing, every kept regression input is replayed and must pass. The grown corpus
# is minimised with -set_cover_merge=1 back into the target's corpus folder; crashes, leaks and
# timeouts land in the target's regressions folder and make the script fail.
# Build folder, logs and binaries: $FUZZ_BUILD (default build-fuzz).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
seconds="${1:-600}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(url local_page policy call_decoding)
build="${FUZZ_BUILD:-$root/build-fuzz}"
jobs="${FUZZ_JOBS:-1}"
mkdir -p "$build"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# target -> binary, corpus folder, regressions folder, seed folder, extra flags
declare -A binary corpus regressions seeds flags
binary[url]="$build/fuzz/tavolo_fuzz_url"
corpus[url]="$here/url/corpus";                    regressions[url]="$here/url/regressions"
seeds[url]="";                                     flags[url]="-max_len=512 -dict=$here/url/url.dict"
binary[local_page]="$build/fuzz/tavolo_fuzz_local_page"
corpus[local_page]="$here/content/corpus/local_page"; regressions[local_page]="$here/content/regressions/local_page"
seeds[local_page]="$here/content/seeds/local_page"; flags[local_page]="-max_len=1024"
binary[policy]="$build/fuzz/tavolo_fuzz_policy"
corpus[policy]="$here/content/corpus/policy";      regressions[policy]="$here/content/regressions/policy"
seeds[policy]="$here/content/seeds/policy";        flags[policy]="-max_len=2048"
binary[call_decoding]="$build/fuzz/tavolo_fuzz_call_decoding"
corpus[call_decoding]="$here/bridge/corpus";       regressions[call_decoding]="$here/bridge/regressions"
seeds[call_decoding]="";                           flags[call_decoding]="-max_len=4096"

for t in "${targets[@]}"; do
  [ -n "${binary[$t]:-}" ] || { echo "unknown target $t (url local_page policy call_decoding)"; exit 2; }
done

if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  echo "== building fuzz targets in $build"
  # libstdc++'s <expected> needs a clang newer than Debian 12's default 14 (package clang-19).
  CC="${FUZZ_CC:-clang-19}" CXX="${FUZZ_CXX:-clang++-19}" cmake -S "$root" -B "$build" -DTAVOLO_FUZZ=ON \
    -DTAVOLO_WERROR=ON -DTAVOLO_BUILD_TESTS=OFF -DTAVOLO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
  cmake --build "$build" --target tavolo_fuzz -j"$(nproc)" || exit 1
fi

# One target: replay its regressions, fuzz, merge the corpus. Prints a summary; fails on a finding.
fuzz_one() {
  local t="$1" bin="${binary[$1]}" log="$build/$1.log" status=0
  mkdir -p "${corpus[$t]}" "${regressions[$t]}"
  if compgen -G "${regressions[$t]}/*" > /dev/null; then
    if ! "$bin" ${flags[$t]} "${regressions[$t]}"/* > "$build/$t.replay.log" 2>&1; then
      echo "!! $t: a kept regression fails again, see $build/$t.replay.log"; status=1
    fi
  fi
  local work="$build/$t.work" merged="$build/$t.merged"
  rm -rf "$work" "$merged" && mkdir -p "$work" "$merged"
  cp -n "${corpus[$t]}"/* "$work"/ 2>/dev/null
  [ -n "${seeds[$t]}" ] && cp -n "${seeds[$t]}"/* "$work"/ 2>/dev/null
  local started=$SECONDS
  "$bin" ${flags[$t]} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -max_total_time="$seconds" -artifact_prefix="${regressions[$t]}/" "$work" > "$log" 2>&1
  local rc=$?
  if [ $rc -ne 0 ]; then
    echo "!! $t: fuzzer stopped with status $rc; the input is kept in ${regressions[$t]}/"; status=1
    tail -n 40 "$log"
  fi
  # Keep only the inputs that add coverage.
  if "$bin" ${flags[$t]} -set_cover_merge=1 "$merged" "$work" > "$build/$t.merge.log" 2>&1; then
    # Still hundreds of files: keep one input per covered edge instead of per hit count.
    if [ "$(ls "$merged" | wc -l)" -gt 300 ]; then
      rm -rf "$merged" && mkdir -p "$merged"
      "$bin" ${flags[$t]} -use_counters=0 -set_cover_merge=1 "$merged" "$work" >> "$build/$t.merge.log" 2>&1
    fi
    rm -f "${corpus[$t]}"/*
    cp "$merged"/* "${corpus[$t]}"/ 2>/dev/null
  fi
  local last
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  echo "== $t: $((SECONDS - started)) s; last status: $last"
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" | sed "s/^/   $t /"
  echo "   $t corpus: $(ls "${corpus[$t]}" | wc -l) files; regressions: $(ls "${regressions[$t]}" | wc -l)"
  return $status
}

status=0
running=0
for t in "${targets[@]}"; do
  echo "== $t: fuzzing for $seconds s (log $build/$t.log)"
  if [ "$jobs" -le 1 ]; then
    fuzz_one "$t" || status=1
  else
    fuzz_one "$t" > "$build/$t.summary" 2>&1 &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then wait -n || status=1; running=$((running - 1)); fi
  fi
done
while [ "$running" -gt 0 ]; do wait -n || status=1; running=$((running - 1)); done
for t in "${targets[@]}"; do [ -f "$build/$t.summary" ] && [ "$jobs" -gt 1 ] && cat "$build/$t.summary"; done
exit $status
