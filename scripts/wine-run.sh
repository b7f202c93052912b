#!/usr/bin/env bash
# ctest's emulator: runs a Windows test program under Wine in the build's prefix.
# scripts/test.sh exports WINEPREFIX, DISPLAY and starts the persistent wineserver.
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win32
# ctest sets SKY_BINARY_DIR for every test program
[ -n "${WINEPREFIX:-}" ] || [ -z "${SKY_BINARY_DIR:-}" ] || export WINEPREFIX="$SKY_BINARY_DIR/wineprefix"
exec wine "$@"
