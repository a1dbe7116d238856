#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format; with --check, changes nothing and
# fails naming the files it would change.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp')
if [ "${1:-}" = --check ]; then
    bad=$(printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 40 clang-format --dry-run 2>&1 | grep -o '^[^:]*: warning' | cut -d: -f1 | sort -u || true)
    [ -z "$bad" ] || { echo "not formatted (run scripts/format.sh):"; echo "$bad"; exit 1; }
else
    printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 40 clang-format -i
fi
