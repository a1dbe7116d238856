#!/usr/bin/env bash
# Installs what is missing, builds the programs optimised (with debugging information) in their own
# build folder, apart from the Debug tree of the tests, and starts the file manager.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWK_BUILD_TESTS=OFF
if [ -x "$root/build-release/bin/tarnwick2" ]; then
  exec "$root/build-release/bin/tarnwick2" "$@"
fi
echo "The tarnwick2 program was not built; see the build output above." >&2
exit 1
