#!/usr/bin/env bash
# The test command: set-up, configure, build, then every test program under Wine
# (one Xvfb, one persistent wineserver), and the native sanitizer build of the
# portable core with a bounded fuzz run. Extra arguments go to ctest (-R NAME).
# Environment: SKY_BUILD (build folder, default ./build), SKY_FUZZ_SECONDS (60),
# SKY_NO_NATIVE=1 skips the native build.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${SKY_BUILD:-$ROOT/build}
NATIVE=${BUILD}-native
JOBS=$(nproc)
export SKY_CACHE=${SKY_CACHE:-/var/cache/skyrameter}
export CCACHE_DIR=${CCACHE_DIR:-$SKY_CACHE/ccache}

die() { echo "test: $*" >&2; exit 1; }

SKY_QUIET=1 bash "$ROOT/scripts/setup.sh" || die "set-up failed"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" >"$BUILD.configure.log" 2>&1 \
  || { cat "$BUILD.configure.log"; die "configure failed"; }
cmake --build "$BUILD" -j"$JOBS" || die "build failed"

native_rc=0
if [ -z "${SKY_NO_NATIVE:-}" ]; then
  cmake -S "$ROOT" -B "$NATIVE" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
      >"$NATIVE.configure.log" 2>&1 || { cat "$NATIVE.configure.log"; die "native configure failed"; }
  cmake --build "$NATIVE" -j"$JOBS" || die "native build failed"
fi

# Xvfb on a free display, and the prefix's wineserver kept alive for the run.
disp=90
while [ -e /tmp/.X11-unix/X$disp ] || [ -e /tmp/.X$disp-lock ]; do disp=$((disp + 1)); done
Xvfb ":$disp" -screen 0 1280x1024x24 -nolisten tcp >"$BUILD/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY=":$disp"
export WINEPREFIX="$BUILD/wineprefix" WINEARCH=win32 WINEDEBUG=-all
# no HTML engine or .NET: their install prompts would block a run
export WINEDLLOVERRIDES="mscoree,mshtml="
# host programs the tests start (snmpd, peers) keep their files here; whatever a failed
# test left running is ended with the run
export SKY_HOST_TMP=$(mktemp -d /tmp/skyhost-run.XXXXXX)
cleanup() {
  wineserver -k >/dev/null 2>&1
  pkill -f -- "$SKY_HOST_TMP" 2>/dev/null
  rm -rf "$SKY_HOST_TMP"
  kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$disp ] && break; sleep 0.05; done
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # no Gecko or Mono prompts
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >"$BUILD/wineboot.log" 2>&1 || die "wineboot failed"
  # the registry reaches the disk when the server ends; tests copy the prefix
  wineserver -w
fi
[ -f "$WINEPREFIX/system.reg" ] || die "no registry in $WINEPREFIX"

wineserver -p
wine cmd /c exit >/dev/null 2>&1

cd "$BUILD" || die "no build folder"
ctest -j"$JOBS" --output-on-failure "$@"
win_rc=$?

if [ -z "${SKY_NO_NATIVE:-}" ]; then
  (cd "$NATIVE" && ctest -j"$JOBS" --output-on-failure "$@")
  native_rc=$?
fi

[ $win_rc -eq 0 ] && [ $native_rc -eq 0 ]
