#!/usr/bin/env bash
# The packages as a user gets them: scripts/package.sh makes the zip and the installer; the
# installer runs silently (/S) in a Wine prefix of the test's own, the installed program
# starts from Program Files and its about box shows the version with the suffix of the
# installed "Version.ini"; the uninstaller removes what was installed and leaves the
# settings folder the program made.
# Usage: install_test.sh SOURCE-DIR BUILD-DIR (DISPLAY and WINEPREFIX as scripts/test.sh sets them)
set -uo pipefail

# The installed program takes the default trap port, which window tests running beside this one
# may hold: as root the test has a network namespace of its own.
if [ "$(id -u)" = 0 ] && [ -z "${SKY_INSTALL_NETNS:-}" ] && command -v unshare >/dev/null; then
  exec unshare --net -- env SKY_INSTALL_NETNS=1 bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

SRC=$1
BUILD=$2
# beside the build, so that the prefix below can share the build prefix's files
WORK=$(mktemp -d "$BUILD/install-test.XXXXXX")
PROBE=$BUILD/tests/support/winprobe.exe
fails=0
SKYRA=

fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
check() { # what command...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}
finish() {
  [ -n "$SKYRA" ] && kill "$SKYRA" 2>/dev/null
  # the prefix's own wineserver, then the prefix
  [ -d "$WORK/prefix" ] && WINEPREFIX=$WORK/prefix wineserver -k 2>/dev/null
  rm -rf "$WORK"
}
trap finish EXIT

# --- the packages
SKY_BUILD=$BUILD SKY_PACKAGE_DIR=$WORK/out SKY_VERSION_SUFFIX=T7 SKY_PACKAGE_NOBUILD=1 \
  bash "$SRC/scripts/package.sh" >"$WORK/package.log" 2>&1 || { cat "$WORK/package.log"; echo "FAIL: package.sh"; exit 1; }
ZIP=$(ls "$WORK"/out/Skyrameter-*.zip 2>/dev/null | head -1)
SETUP=$(ls "$WORK"/out/Skyrameter-*-setup.exe 2>/dev/null | head -1)
[ -n "$ZIP" ] && [ -n "$SETUP" ] || { echo "FAIL: no zip or installer"; exit 1; }
VERSION=$(basename "$ZIP" .zip)
VERSION=${VERSION#Skyrameter-}
listing=$(unzip -Z1 "$ZIP")
for f in skyra.exe skyra.dll SkyraRouter.dsc Version.ini; do
  check "zip holds $f" grep -qx "Skyrameter/$f" <<<"$listing"
done
check "zip's Version.ini names the suffix" sh -c "unzip -p '$ZIP' Skyrameter/Version.ini | grep -q '^Suffix=T7'"

# --- a prefix of the test's own, made from the suite's, so that the install touches no other
# test: Wine's DLLs (half a gigabyte, only read) linked, the rest (registry, folders) copied
SUITE_PREFIX=${WINEPREFIX:-$BUILD/wineprefix}
if cp -al "$SUITE_PREFIX" "$WORK/prefix" 2>/dev/null; then
  (cd "$SUITE_PREFIX" && find . -type f ! -path './drive_c/windows/system32/*' ! -path './drive_c/windows/winsxs/*' -print0) |
    while IFS= read -r -d '' f; do
      cp -p --remove-destination "$SUITE_PREFIX/$f" "$WORK/prefix/$f" || echo "FAIL: cannot copy $f"
    done
else
  rm -rf "$WORK/prefix"
  cp -a "$SUITE_PREFIX" "$WORK/prefix" || { echo "FAIL: cannot copy $SUITE_PREFIX"; exit 1; }
fi
[ "$(stat -c %h "$WORK/prefix/system.reg")" = 1 ] || { echo "FAIL: the test prefix shares the registry"; exit 1; }
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEARCH=win32
DRIVE=$WINEPREFIX/drive_c
DIR="$DRIVE/Program Files/Skyrameter"
MENU="$DRIVE/ProgramData/Microsoft/Windows/Start Menu/Programs/Skyrameter"
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Skyrameter'
value() { wine reg query "$KEY" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n {print $3}'; }

cp "$SETUP" "$DRIVE/setup.exe"
(cd "$DRIVE" && timeout 120 wine setup.exe /S) || fail "the installer ended with an error"
for f in skyra.exe skyra.dll SkyraRouter.dsc Version.ini uninstall.exe; do
  check "installed $f" test -f "$DIR/$f"
done
check "Start-menu entries" test -f "$MENU/Skyrameter.lnk" -a -f "$MENU/Skyrawave.lnk"
check "ProductVersion $VERSION" test "$(value ProductVersion)" = "$VERSION"
check "InstallDate today" test "$(value InstallDate)" = "$(date +%Y%m%d)"

# --- the installed program and its about box
(cd "$DRIVE" && exec wine "C:\\Program Files\\Skyrameter\\skyra.exe") >"$WORK/skyra.out" 2>&1 &
SKYRA=$!
main=$(wine "$PROBE" find ZMWindowClass '*' 60000 | sed -n 's/.*"hwnd":"\([^"]*\)".*/\1/p' | head -1)
pid=$(wine "$PROBE" find ZMWindowClass | sed -n 's/.*"pid":\([0-9]*\).*/\1/p' | head -1)
if [ -z "$main" ]; then
  fail "the installed program showed no main window"
  cat "$WORK/skyra.out"
  wine "$PROBE" find '*' '*' 0 | head -20
else
  wine "$PROBE" post "$main" WM_COMMAND 23022 0 >/dev/null
  about=$(wine "$PROBE" dialog "$pid" 30000 "About")
  echo "about box: $about"
  major=${VERSION%%.*}
  rest=${VERSION#*.}
  minor=${rest%%.*}
  check "about box shows version $major.$minor with the suffix T7" grep -q "$major\.$minor\.0000 T7" <<<"$about"
  box=$(sed -n 's/.*"hwnd":"\([^"]*\)".*/\1/p' <<<"$about" | head -1)
  [ -n "$box" ] && wine "$PROBE" press "$box" 1 >/dev/null
  wine "$PROBE" post "$main" WM_CLOSE 2 0 >/dev/null
  for _ in $(seq 300); do kill -0 "$SKYRA" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$SKYRA" 2>/dev/null && fail "the installed program did not end"
fi
SKYRA=
settings=$(find "$DRIVE/users" -iname skyra.ini 2>/dev/null | head -1)
check "the program made its settings folder" test -n "$settings"

# --- the uninstaller (it runs on from a copy of itself: wait for the folder to go)
(cd "$DRIVE" && timeout 120 wine "C:\\Program Files\\Skyrameter\\uninstall.exe" /S) || fail "the uninstaller ended with an error"
for _ in $(seq 300); do [ -e "$DIR/skyra.exe" ] || [ -e "$DIR/uninstall.exe" ] || break; sleep 0.2; done
for _ in $(seq 100); do [ -e "$DIR" ] || break; sleep 0.2; done
check "program folder removed" test ! -e "$DIR"
check "Start-menu entries removed" test ! -e "$MENU"
check "Uninstall key removed" test -z "$(value ProductVersion)"
check "settings folder kept" test -n "$settings" -a -f "$settings"

[ "$fails" -eq 0 ] && echo "all checks passed"
exit $((fails > 0))
