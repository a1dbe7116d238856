#!/usr/bin/env bash
# Builds the test programs with ThreadSanitizer (build-tsan/) and runs every test, then gathers the
# reports. Not part of the test command: it is slow, and Qt and the other libraries are not
# instrumented, so a hand-over that goes through their locks (posted events, Qt's shared caches) is
# invisible to it. Such reports, judged by hand, are silenced in scripts/tsan/suppressions.txt, each
# with the reason it is not ours; whatever is reported beyond them is to be fixed.
# Usage: [JOBS=n] scripts/tsan.sh [test programs, default all]
# Reports: build-tsan/tsan-report.txt (one block per report); the test logs beside it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-tsan"
programs=("$@")
[ ${#programs[@]} -eq 0 ] && programs=(test_platform test_libqz test_xml test_regex test_charset test_core test_info test_folder test_stillcap test_ui test_shell test_updater)
export QT_QPA_PLATFORM=offscreen
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"

flags="-fsanitize=thread -fno-omit-frame-pointer -g -O1"
# Every program is linked with the wrappers in scripts/tsan/ (see each file: the timed-mutex
# acquisition and the vfork-like process start this sanitizer mishandles); a changed wrapper relinks
# them all.
mkdir -p "$out"
shim="$out/tsan-shims.o"
if [ ! -e "$shim" ] || [ -n "$(find "$root/scripts/tsan" -name '*.cpp' -newer "$shim")" ]; then
  objs=()
  for src in "$root"/scripts/tsan/*.cpp; do
    obj="$out/tsan-$(basename "$src" .cpp).o"
    # Without exceptions they need no C++ run-time, so they link into the compiler's checks of C too.
    "${CXX:-c++}" -std=c++20 $flags -fno-exceptions -c "$src" -o "$obj"
    objs+=("$obj")
  done
  ld -r -o "$shim" "${objs[@]}"
  for f in "$out"/bin/*; do
    if [ -f "$f" ] && [ -x "$f" ] && [ "$(head -c 4 "$f" | tail -c 3)" = ELF ]; then rm -f "$f"; fi
  done
fi
# The wrappers' own check: with them the sanitizer reports the one race it plants, and nothing else.
check="$out/tsan-shims-check"
if [ ! -e "$check" ] || [ "$shim" -nt "$check" ] || [ "$root/scripts/tsan/check/shims_check.cpp" -nt "$check" ]; then
  "${CXX:-c++}" -std=c++20 $flags -fPIC "$root/scripts/tsan/check/shims_check.cpp" "$shim" -o "$check" $(pkg-config --cflags --libs Qt6Core)
fi
rm -rf "$out/tsan-shims-check.d"
mkdir -p "$out/tsan-shims-check.d"
TSAN_OPTIONS="exitcode=0 log_path=$out/tsan-shims-check.d/tsan" "$check"
seen="$(cat "$out"/tsan-shims-check.d/tsan.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)"
if [ "$seen" != 1 ] || ! grep -q 'shims_check.cpp' "$out"/tsan-shims-check.d/tsan.*; then
  echo "tsan: the wrappers' check gave $seen reports instead of its one planted race (see $out/tsan-shims-check.d)"
  exit 1
fi
# The compiler leaves out --as-needed under a sanitizer; the normal tree has it, and the start-up
# tests check which libraries a program loads.
link="-fsanitize=thread -Wl,--as-needed"
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$link $shim" -DCMAKE_SHARED_LINKER_FLAGS="$link" -DCMAKE_MODULE_LINKER_FLAGS="$link" >/dev/null
# Asked once and kept: grep -q leaving a pipe early would fail it under pipefail.
known="$(cmake --build "$out" --target help)"
targets=()
for p in "${programs[@]}"; do
  grep -q "^$p:" <<<"$known" && targets+=("$p")
done
[ ${#targets[@]} -gt 0 ] || { echo "tsan: none of ${programs[*]} is a target here"; exit 1; }
# The frame grabber's tests run the program itself.
extra=()
[[ " ${targets[*]} " == *" test_stillcap "* ]] && extra+=(stillcap)
cmake --build "$out" --parallel "${JOBS:-$(nproc)}" --target "${targets[@]}" "${extra[@]}"

logs="$out/tsan-logs"
rm -rf "$logs"
mkdir -p "$logs"
# Reports are gathered below; a test fails here only by its own checks. Tests that start a program
# fork from a process with threads, which the sanitizer would otherwise end.
export TSAN_OPTIONS="halt_on_error=0 exitcode=0 second_deadlock_stack=1 die_after_fork=0 suppressions=$root/scripts/tsan/suppressions.txt log_path=$logs/tsan"
failed=()
for p in "${targets[@]}"; do
  echo "== $p"
  # One process per test, as the test command runs them, so a hang or crash stays with its test.
  if ! ctest --test-dir "$out" -L "^$p\$" -j "${JOBS:-4}" --timeout 900 --output-on-failure >"$logs/$p.log" 2>&1; then
    failed+=("$p")
  fi
  tail -n 3 "$logs/$p.log"
done

report="$out/tsan-report.txt"
cat /dev/null "$logs"/tsan.* >"$report" 2>/dev/null || true
echo "ThreadSanitizer reports: $(grep -c '^WARNING: ThreadSanitizer' "$report" || true) (in $report)"
if [ ${#failed[@]} -gt 0 ]; then
  echo "tests that failed under ThreadSanitizer: ${failed[*]} (logs in $logs)"
  exit 1
fi
