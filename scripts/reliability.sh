#!/usr/bin/env bash
# The reliability suite, too long for scripts/test.sh:
#   1. fuzz/run.sh: the four libFuzzer targets (ASan + UBSan), FUZZ_SECONDS each (default 120;
#      fuzz/run.sh alone defaults to 600 for a longer campaign);
#   2. scripts/clang-tidy.sh: the static checks of .clang-tidy over our sources;
#   3. an AddressSanitizer + UndefinedBehaviorSanitizer build of everything in build-asan/;
#   4. the unit tests (CTest) in that build;
#   5. the end-to-end suite against build-asan/tavolo;
#   6. a ThreadSanitizer build in build-tsan/ and the unit tests in it.
# Leak reports from GTK, WebKitGTK and the other system libraries are suppressed by
# scripts/lsan-third-party.supp; leaks in our own code are not.
#   scripts/reliability.sh                everything
#   SKIP_FUZZ=1 scripts/reliability.sh    all but the fuzzing
#   SKIP_TIDY=1, SKIP_ASAN=1, SKIP_TSAN=1 leave out those steps likewise
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
started=$SECONDS
build="${ASAN_BUILD:-$root/build-asan}"

fuzz=skipped
if [[ -z ${SKIP_FUZZ:-} ]]; then
  fuzz=failed
  fuzz/run.sh "${FUZZ_SECONDS:-120}" && fuzz=passed
fi

tidy=skipped
if [[ -z ${SKIP_TIDY:-} ]]; then
  tidy=failed
  scripts/clang-tidy.sh && tidy=passed
fi

asan=skipped unit=skipped e2e=skipped
if [[ -z ${SKIP_ASAN:-} ]]; then
  asan=failed unit=failed e2e=failed
  cmake -S . -B "$build" -DTAVOLO_SANITIZE=ON -DTAVOLO_BUILD_TESTS=ON -DTAVOLO_BUILD_BENCH=OFF \
    -DTAVOLO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build "$build" -j"$(nproc)" && asan=ok

  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_odr_violation=0"
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan-third-party.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

  [[ $asan == ok ]] && ctest --test-dir "$build" --output-on-failure -j2 --timeout 600 && unit=passed

  if [[ $asan == ok ]]; then
    rm -rf "$build/e2e-tmp"
    # Leaks are checked by the unit tests and the fuzzers. At the exit of a copy that opened a
    # window, LeakSanitizer's stop-the-world tracer itself faults ("Tracer caught signal 11")
    # while the engine's threads are still up, so the end-to-end run checks memory errors only.
    ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" TAVOLO_BIN="$build/tavolo" timeout --kill-after=30 1800 /usr/bin/python3 -m pytest tests/e2e -q -rs \
      --ignore=tests/e2e/test_package.py \
      -p no:cacheprovider --basetemp="$build/e2e-tmp" && e2e=passed
  fi
fi

# The bus worker, the local-page workers and the construction thread share data with the main
# thread; their unit tests run here under ThreadSanitizer. Any report fails the test.
tsan=skipped
if [[ -z ${SKIP_TSAN:-} ]]; then
  tsan=failed
  tsan_build="${TSAN_BUILD:-$root/build-tsan}"
  cmake -S . -B "$tsan_build" -DTAVOLO_TSAN=ON -DTAVOLO_BUILD_TESTS=ON -DTAVOLO_BUILD_BENCH=OFF \
    -DTAVOLO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build "$tsan_build" -j"$(nproc)" &&
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan-third-party.supp" \
      ctest --test-dir "$tsan_build" --output-on-failure -j2 --timeout 600 && tsan=passed
fi

echo "reliability.sh summary: fuzzing ${fuzz}; clang-tidy ${tidy}; asan build ${asan}; unit tests ${unit};" \
  "end-to-end tests ${e2e}; tsan unit tests ${tsan}; $((SECONDS - started)) s"
[[ $fuzz != failed && $tidy != failed && $asan != failed && $unit != failed && $e2e != failed && $tsan != failed ]]
