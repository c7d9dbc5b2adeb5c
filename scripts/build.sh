#!/usr/bin/env bash
# Configures and builds everything into ${BUILD_DIR:-build}. Programs land in build/bin.
# Extra arguments are CMake cache settings (-DSANITIZE=address, -DSKIP_DIRS=...); they are applied
# to an existing build folder too, so that a folder always builds what it was last asked for.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  gen=()
  command -v ninja >/dev/null && gen=(-G Ninja)
  cmake -S "$root" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
elif (($#)); then
  cmake -S "$root" -B "$build" "$@" >/dev/null
fi
cmake --build "$build" -j "$(nproc)"
