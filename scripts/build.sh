#!/usr/bin/env bash
# Configures and builds the plug-ins, the tools and the tests (Release, Ninja, ccache).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
fi

cmake --build "$BUILD_DIR" --parallel "${JOBS:-$(nproc)}"
