#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts the file manager.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DTWK_BUILD_TESTS=OFF
if [ -x "$root/build/bin/tarnwick2" ]; then
  exec "$root/build/bin/tarnwick2" "$@"
fi
echo "The tarnwick2 program was not built; see the build output above." >&2
exit 1
