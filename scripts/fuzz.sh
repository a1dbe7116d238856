#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ as libFuzzer programs with clang (AddressSanitizer and UBSan) and
# runs each for a short time, seeded from fuzz/corpus/<name>. Not part of the test command.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target names, default all]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(xml_loader plist item_id_list address exif_reader exif_values)
out="$root/build-fuzz"

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends clang libclang-rt-dev
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$out" -G Ninja -DTWK_BUILD_FUZZ=ON -DTWK_BUILD_TESTS=OFF >/dev/null
cmake --build "$out" --target "${targets[@]/#/fuzz_}"

for target in "${targets[@]}"; do
  echo "== $target"
  corpus="$out/corpus-$target"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/fuzz/corpus/$target" ] && seeds=("$root/fuzz/corpus/$target")
  # The EXIF values start from the same JPEG headers as the reader.
  [ "$target" = exif_values ] && seeds=("$root/fuzz/corpus/exif_reader")
  "$out/bin/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 "$corpus" "${seeds[@]}"
done
