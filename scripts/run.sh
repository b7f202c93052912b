#!/usr/bin/env bash
# Runs the program: set-up when needed, build, then skyra.exe under Wine with a simulated
# device of our own (snmpd with the router fixture on 127.0.0.1) handed over with "/add".
# On the user's display when there is one; otherwise on a virtual display, where a
# screenshot is saved (SKY_SHOT, default <build>/run/screenshot.png) and the program ends
# after SKY_RUN_SECONDS (default 20).
# Environment: SKY_BUILD (build folder, default ./build).
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${SKY_BUILD:-$ROOT/build}
RUN=$BUILD/run
export SKY_CACHE=${SKY_CACHE:-/var/cache/skyrameter}
export CCACHE_DIR=${CCACHE_DIR:-$SKY_CACHE/ccache}

die() { echo "run: $*" >&2; exit 1; }

SKY_QUIET=1 bash "$ROOT/scripts/setup.sh" || die "set-up failed"
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" >"$BUILD.configure.log" 2>&1 \
    || { cat "$BUILD.configure.log"; die "configure failed"; }
fi
cmake --build "$BUILD" --target skyra winprobe || die "build failed"

free_port() {
  python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The program in a folder of its own, with the router's description file beside it.
mkdir -p "$RUN"
cp "$BUILD/app/main/skyra.exe" "$RUN/skyra.exe"
cp "$ROOT/tests/fixtures/dsc/SkyraRouter.dsc" "$RUN/SkyraRouter.dsc"
[ -f "$RUN/skyra.ini" ] || printf '[Options]\r\nSNMPPortTrap=%s\r\n' "$(free_port)" >"$RUN/skyra.ini"

# The simulated device.
PORT=$(free_port)
cp "$ROOT/tests/fixtures/simdevice/SkyraRouter.values" "$RUN/device.values"
cat >"$RUN/snmpd.conf" <<CONF
agentAddress udp:127.0.0.1:$PORT
rocommunity public 127.0.0.1
rwcommunity private 127.0.0.1
sysObjectID .1.3.6.1.4.1.32473.1.1
pass_persist .1.3.6.1.4.1.32473 /usr/bin/python3 $ROOT/tests/support/peers/simdevice.py $RUN/device.values
CONF
MIBS= MIBDIRS=/nonexistent /usr/sbin/snmpd -C -c "$RUN/snmpd.conf" -p "$RUN/snmpd.pid" \
  --persistentDir="$RUN/persist" -Lf "$RUN/snmpd.log" || die "snmpd did not start"
XVFB_PID=
cleanup() {
  [ -f "$RUN/snmpd.pid" ] && kill "$(cat "$RUN/snmpd.pid")" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
}
trap cleanup EXIT

export WINEPREFIX="$RUN/wineprefix" WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  disp=90
  while [ -e /tmp/.X11-unix/X$disp ] || [ -e /tmp/.X$disp-lock ]; do disp=$((disp + 1)); done
  Xvfb ":$disp" -screen 0 1280x1024x24 -nolisten tcp >"$RUN/xvfb.log" 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$disp"
  for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$disp ] && break; sleep 0.05; done
fi
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >"$RUN/wineboot.log" 2>&1 || die "wineboot failed"

echo "run: skyra.exe in $RUN, simulated device at 127.0.0.1:$PORT"
if [ -z "$XVFB_PID" ]; then
  (cd "$RUN" && wine skyra.exe "/add:127.0.0.1:$PORT")
  exit 0
fi

(cd "$RUN" && exec wine skyra.exe "/add:127.0.0.1:$PORT") >"$RUN/skyra.out" 2>&1 &
SKYRA=$!
PROBE="$BUILD/tests/support/winprobe.exe"
wine "$PROBE" find ZMWindowClass '*' 30000 >/dev/null || echo "run: no main window appeared" >&2
sleep "${SKY_RUN_SECONDS:-20}"
SHOT=${SKY_SHOT:-$RUN/screenshot.png}
import -display "$DISPLAY" -window root "$SHOT" && echo "run: screenshot in $SHOT"
for hwnd in $(wine "$PROBE" find ZMWindowClass | sed -n 's/.*"hwnd":"\([^"]*\)".*/\1/p'); do
  wine "$PROBE" post "$hwnd" WM_CLOSE 2 0 >/dev/null
done
for _ in $(seq 100); do kill -0 "$SKYRA" 2>/dev/null || break; sleep 0.1; done
kill "$SKYRA" 2>/dev/null
wait "$SKYRA" 2>/dev/null
exit 0
