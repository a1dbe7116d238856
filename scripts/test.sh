#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then runs them again under
# AddressSanitizer and UndefinedBehaviorSanitizer, all but the updater and frame-grabber tests (they
# start the programs themselves, which that tree does not build).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" --timeout 300

"$root/scripts/build.sh" "$root/build-asan" -DTWK_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" --timeout 600
