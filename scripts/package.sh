#!/usr/bin/env bash
# Makes the packages of the program from the build:
#   <out>/Skyrameter-<version>.zip        the program folder: skyra.exe, the companion DLL
#                                         skyra.dll, the description files, "Version.ini"
#   <out>/Skyrameter-<version>-setup.exe  the installer (NSIS) of the same files
# Environment: SKY_BUILD (build folder, default ./build), SKY_PACKAGE_DIR (out, default
# <build>/package), SKY_VERSION_SUFFIX (the about box's suffix in "Version.ini", default
# none), SKY_PACKAGE_NOBUILD=1 (take the build as it is: no set-up, no build step).
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${SKY_BUILD:-$ROOT/build}
OUT=${SKY_PACKAGE_DIR:-$BUILD/package}
case "$OUT" in /*) ;; *) OUT=$PWD/$OUT ;; esac
export SKY_CACHE=${SKY_CACHE:-/var/cache/skyrameter}
export CCACHE_DIR=${CCACHE_DIR:-$SKY_CACHE/ccache}

die() { echo "package: $*" >&2; exit 1; }

if [ "${SKY_PACKAGE_NOBUILD:-0}" != 1 ]; then
  SKY_QUIET=1 bash "$ROOT/scripts/setup.sh" || die "set-up failed"
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" >"$BUILD.configure.log" 2>&1 \
      || { cat "$BUILD.configure.log"; die "configure failed"; }
  fi
  cmake --build "$BUILD" --target skyra sky_companion || die "build failed"
fi
EXE=$BUILD/app/main/skyra.exe
DLL=$BUILD/companion/skyra.dll
[ -f "$EXE" ] && [ -f "$DLL" ] || die "no skyra.exe or skyra.dll in $BUILD"
command -v makensis >/dev/null || die "makensis missing (Debian package nsis)"

# The version of the program's version block, "8.84.0.0".
VERSION=$(sed -n 's/^FILEVERSION *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1.\2.\3.\4/p' \
  "$ROOT/resources/skyrameter.rc" | head -1)
[ -n "$VERSION" ] || die "no FILEVERSION in resources/skyrameter.rc"
NAME=Skyrameter-$VERSION

# The program folder as it is shipped: the program and the DLL without their debug symbols.
STAGE=$OUT/stage/Skyrameter
rm -rf "$OUT/stage"
mkdir -p "$STAGE" || die "cannot make $STAGE"
STRIP=$(command -v i686-w64-mingw32-strip || echo true)
cp "$EXE" "$DLL" "$STAGE/" && "$STRIP" "$STAGE/skyra.exe" "$STAGE/skyra.dll" || die "cannot copy the program"
cp "$ROOT"/tests/fixtures/dsc/SkyraRouter.dsc "$STAGE/" || die "cannot copy the description files"
printf '[Version]\r\nSuffix=%s\r\n' "${SKY_VERSION_SUFFIX:-}" >"$STAGE/Version.ini"

# The uninstaller removes the description files by name.
for f in "$STAGE"/*.dsc; do
  printf '  Delete "$INSTDIR\\%s"\n' "$(basename "$f")"
done >"$OUT/stage/uninstall-dsc.nsh"

rm -f "$OUT/$NAME.zip" "$OUT/$NAME-setup.exe"
(cd "$OUT/stage" && zip -qr -X "../$NAME.zip" Skyrameter) || die "zip failed"
makensis -V2 -NOCD -DVERSION="$VERSION" -DSTAGE="$STAGE" -DDSC_LIST="$OUT/stage/uninstall-dsc.nsh" -DOUTFILE="$OUT/$NAME-setup.exe" \
  "$ROOT/scripts/package.nsi" >"$OUT/makensis.log" 2>&1 || { cat "$OUT/makensis.log"; die "makensis failed"; }
echo "package: $OUT/$NAME.zip"
echo "package: $OUT/$NAME-setup.exe"
