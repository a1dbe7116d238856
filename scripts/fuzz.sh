#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and UBSan) and runs each for a
# short time. Not part of the test command. Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
out="$root/build-fuzz"
mkdir -p "$out"

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends clang libclang-rt-dev
fi

# The XML reader needs no Qt: the parser layer, the UTF-8 conversion and the xml library suffice.
sources=("$root"/src/platform/xml_parser/*.cpp "$root/src/platform/text/utf.cpp" "$root"/src/lib/xml/*.cpp)
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$root/src" -I"$root/src/lib/libqz" -I"$root/src/lib")

for target in xml_loader plist; do
  echo "== $target"
  clang++ "${flags[@]}" "$root/fuzz/${target}_fuzz.cpp" "${sources[@]}" -lexpat -o "$out/${target}_fuzz"
  corpus="$out/corpus-$target"
  mkdir -p "$corpus"
  seeds="$root/fuzz/corpus/${target%%_*}"
  "$out/${target}_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 "$corpus" "$seeds"
done
