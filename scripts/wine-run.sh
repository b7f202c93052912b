#!/usr/bin/env bash
# ctest's emulator: runs a Windows test program under Wine. scripts/test.sh exports WINEPREFIX
# and DISPLAY and starts the persistent wineservers; a test that ctest gave a desktop of the
# pool runs on that desktop's display and prefix. With the heap channel on, an "err:heap" line
# of the program or of any program it started fails the test. SKY_WINE_UNMANAGED=1 has Wine's
# X11 driver leave the program's windows to no window manager (see sky_test_unmanaged).
export WINEARCH=win32
# ctest sets SKY_BINARY_DIR for every test program
[ -n "${WINEPREFIX:-}" ] || [ -z "${SKY_BINARY_DIR:-}" ] || export WINEPREFIX="$SKY_BINARY_DIR/wineprefix"
# shellcheck source=desk-env.sh
. "$(dirname "$0")/desk-env.sh"
if [ -n "${SKY_WINE_UNMANAGED:-}" ]; then
  # a setting of this program's name only, read when the program starts
  WINEDEBUG=-all wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$(basename "$1")\\X11 Driver" \
    /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || echo "wine-run: cannot set the X11 driver's Managed" >&2
fi
export WINEDEBUG=${WINEDEBUG:--all}
case ",$WINEDEBUG," in
  *heap*) ;;
  *) exec wine "$@" ;;
esac
log=$(mktemp "${TMPDIR:-/tmp}/sky-heap.XXXXXX")
# the heap channel's warnings are its checks' chatter; its errors are the findings
wine "$@" 2> >(tee "$log" | grep -v '^[0-9a-f]*:warn:heap' >&2)
rc=$?
wait
if grep -q 'err:heap' "$log"; then
  echo "wine-run: heap errors:" >&2
  grep 'err:heap' "$log" | head -20 >&2
  [ "$rc" -eq 0 ] && rc=1
fi
rm -f "$log"
exit "$rc"
