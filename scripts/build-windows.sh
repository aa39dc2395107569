#!/bin/sh
# Cross-builds the engine's core and its unit tests for Windows with
# mingw-w64: 64 bits into build-windows/, 32 bits into build-windows32/
# (built only: wine64 runs no 32-bit program). "64" or "32" builds one.
set -eu
cd "$(dirname "$0")/.."

build() { # build folder, toolchain file
    if [ ! -f "$1/build.ninja" ]; then
        launcher=""
        if command -v ccache >/dev/null 2>&1 && [ "${GLW_CCACHE:-1}" != 0 ]; then
            launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
        fi
        # shellcheck disable=SC2086
        cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
            -DCMAKE_TOOLCHAIN_FILE="$(pwd)/$2" $launcher
    fi
    cmake --build "$1" -j"${JOBS:-2}"
}

case "${1:-all}" in
64) build build-windows cmake/toolchain-mingw-x86_64.cmake ;;
32) build build-windows32 cmake/toolchain-mingw-i686.cmake ;;
all)
    build build-windows cmake/toolchain-mingw-x86_64.cmake
    build build-windows32 cmake/toolchain-mingw-i686.cmake
    ;;
*)
    echo "usage : $0 [64|32]" >&2
    exit 2
    ;;
esac
