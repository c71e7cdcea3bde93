#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test,
# replays the fuzz corpora and kept regression inputs, then fuzzes each target briefly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
# Include lines that drift from the link lists fail the run before anything is built.
/usr/bin/python3 scripts/check_includes.py
# So does a source that clang-format would change.
bash scripts/check_format.sh

jobs=$(nproc)
build=${KTW_BUILD_DIR:-build/asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKTW_SANITIZE=ON -DKTW_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# GCC 12's LeakSanitizer can crash scanning a thread's dynamic thread-local storage once a module
# that had some was unloaded, as the host does with the add-in and its plug-ins. Not taking that
# storage as roots can only report more leaks, never hide one. The suppressions name leaks inside
# the libraries we call (tests/lsan_suppressions.txt says which and why).
export LSAN_OPTIONS=use_tls=0:suppressions=$root/tests/lsan_suppressions.txt
# The tests on the proxy protocol's fixed port (127.0.0.1:5288) may meet another work tree's run
# on this machine: they run apart, after the others, holding the port's lock.
port_tests='^(addin_road_tests|services_proxy_tests)$'
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 -LE "$port_tests"
flock /tmp/ktw-port-5288.lock ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 -L "$port_tests"

# ThreadSanitizer over every test program: engine strings share their text through plain
# reference counts, so whatever crosses a thread must be a whole copy, and this run holds the code
# to that (and to one lock order).
tsan_build=${KTW_TSAN_DIR:-build/tsan}
cmake -S . -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKTW_SANITIZE_THREAD=ON -DKTW_BENCH=OFF >/dev/null
cmake --build "$tsan_build" -j "$jobs"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir "$tsan_build" -j "$jobs" --output-on-failure --timeout 600 --no-tests=error -LE "$port_tests"
flock /tmp/ktw-port-5288.lock ctest --test-dir "$tsan_build" -j "$jobs" --output-on-failure --timeout 600 \
  --no-tests=error -L "$port_tests"
unset TSAN_OPTIONS

# Short, bounded fuzzing of every target over its corpus (clang's libFuzzer).
fuzz_build=${KTW_FUZZ_DIR:-build/fuzz}
CC=clang-14 CXX=clang++-14 cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKTW_FUZZ=ON -DKTW_WERROR=ON >/dev/null
cmake --build "$fuzz_build" -j "$jobs"
seconds=${KTW_FUZZ_SECONDS:-20}
# Targets run side by side (each is single-threaded); a failing one prints its log and keeps its
# inputs, and any failure fails the run once every target has finished.
fuzz_one() {
  local target=$1 name corpus work
  name=$(basename "$target")
  corpus="$root/fuzz/corpus/$name"
  work=$(mktemp -d)
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
      -artifact_prefix="$work/" "$work" "$corpus" 2> "$work/log"; then
    tail -n 60 "$work/log"; echo "fuzz: $name failed; inputs in $work"; return 1
  fi
  rm -rf "$work"
}
export -f fuzz_one
export root seconds
fuzz_jobs=${KTW_FUZZ_JOBS:-$(( jobs > 2 ? jobs / 2 : 1 ))}
find "$fuzz_build/fuzz" -maxdepth 1 -name 'fuzz_*' -type f -executable | sort |
  xargs -r -P "$fuzz_jobs" -I{} bash -c 'fuzz_one "$1"' _ {} || { echo "fuzz: a target failed"; exit 1; }
# The engine built for Windows with mingw-w64 and its test programs under Wine.
windows_start=$SECONDS
KTW_WINDOWS_JOBS=$jobs bash scripts/windows.sh
echo "windows build and tests: $((SECONDS - windows_start)) s"
echo "all tests passed"
