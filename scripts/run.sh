#!/usr/bin/env bash
# Runs the program: set-up when needed, build, then skyra.exe under Wine with simulated
# devices of our own (snmpd with fixture values on 127.0.0.1) handed over with "/add".
#   bash scripts/run.sh        the main edition with a simulated router
#   bash scripts/run.sh wlan   the WLAN edition ("/wlan") with a simulated access point and a
#                              simulated controller (same as SKY_EDITION=wlan)
# On the user's display when there is one; otherwise on a virtual display, where a
# screenshot is saved (SKY_SHOT, default <build>/run/<edition>/screenshot.png) and the program ends
# after SKY_RUN_SECONDS (default 20).
# Environment: SKY_BUILD (build folder, default ./build); SKY_VIEW, a command of the main
# window posted once the device answers, after a click on the first device (28215 opens
# its ping view).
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

EDITION=${1:-${SKY_EDITION:-main}}
case "$EDITION" in main | wlan) ;; *) die "unknown edition '$EDITION' (main or wlan)" ;; esac
RUN=$RUN/$EDITION

# The program in a folder of its own, with the router's description file beside it.
mkdir -p "$RUN"
cp "$BUILD/app/main/skyra.exe" "$RUN/skyra.exe"
cp "$ROOT/tests/fixtures/dsc/SkyraRouter.dsc" "$RUN/SkyraRouter.dsc"
# the devices of this run only: the device lists of an earlier run name other ports
rm -f "$RUN/LANDevices.xml" "$RUN"/WLAN*.xml
[ -f "$RUN/skyra.ini" ] || printf '[Options]\r\nSNMPPortTrap=%s\r\n' "$(free_port)" >"$RUN/skyra.ini"

# A simulated device: agent NAME VALUES SYSOBJECTID starts snmpd with a copy of the values
# on a free port of 127.0.0.1 and adds "/add:127.0.0.1:PORT" to ADDS.
ADDS=()
PIDS=()
agent() {
  local name=$1 port
  port=$(free_port)
  cp "$2" "$RUN/$name.values"
  cat >"$RUN/$name.conf" <<CONF
agentAddress udp:127.0.0.1:$port
rocommunity public 127.0.0.1
rwcommunity private 127.0.0.1
sysObjectID $3
pass_persist .1.3.6.1.4.1.32473 /usr/bin/python3 $ROOT/tests/support/peers/simdevice.py $RUN/$name.values
CONF
  rm -f "$RUN/$name.pid"
  MIBS= MIBDIRS=/nonexistent /usr/sbin/snmpd -C -c "$RUN/$name.conf" -p "$RUN/$name.pid" \
    --persistentDir="$RUN/persist-$name" -Lf "$RUN/$name.log" || die "snmpd ($name) did not start"
  PIDS+=("$RUN/$name.pid")
  ADDS+=("/add:127.0.0.1:$port")
  echo "run: simulated $name at 127.0.0.1:$port"
}
# The sysObjectID a fixture names in its "# sysobjectid" line.
fixture_id() { sed -n 's/^# sysobjectid //p' "$1" | head -1; }

if [ "$EDITION" = wlan ]; then
  SWITCHES=(/wlan)
  CLASS=ZWWindowClass
  WLAN=$ROOT/tests/fixtures/wlan
  agent access-point "$WLAN/ap11.values" "$(fixture_id "$WLAN/ap11.values")"
  agent controller "$WLAN/wlc59.values" "$(fixture_id "$WLAN/wlc59.values")"
else
  SWITCHES=()
  CLASS=ZMWindowClass
  agent router "$ROOT/tests/fixtures/simdevice/SkyraRouter.values" .1.3.6.1.4.1.32473.1.1
fi
XVFB_PID=
SKYRA=
cleanup() {
  [ -n "$SKYRA" ] && kill "$SKYRA" 2>/dev/null
  for pid in "${PIDS[@]}"; do [ -f "$pid" ] && kill "$(cat "$pid")" 2>/dev/null; done
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
}
trap cleanup EXIT
# a run stopped from outside ends through the same clean-up
trap 'exit 143' TERM
trap 'exit 130' INT

export WINEPREFIX="$BUILD/run/wineprefix" WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  # the server takes a free display itself and names it once it is ready: two runs started
  # together never share one
  rm -f "$RUN/xvfb.display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$RUN/xvfb.display" >"$RUN/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 200); do [ -s "$RUN/xvfb.display" ] && break; sleep 0.05; done
  disp=$(head -1 "$RUN/xvfb.display" 2>/dev/null)
  [ -n "$disp" ] || die "Xvfb did not start"
  export DISPLAY=":$disp"
fi
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >"$BUILD/run/wineboot.log" 2>&1 || die "wineboot failed"

echo "run: skyra.exe ${SWITCHES[*]} in $RUN"
if [ -z "$XVFB_PID" ]; then
  (cd "$RUN" && wine skyra.exe "${SWITCHES[@]}" "${ADDS[@]}")
  exit 0
fi

(cd "$RUN" && exec wine skyra.exe "${SWITCHES[@]}" "${ADDS[@]}") >"$RUN/skyra.out" 2>&1 &
SKYRA=$!
PROBE="$BUILD/tests/support/winprobe.exe"
wine "$PROBE" find "$CLASS" '*' 30000 >/dev/null || echo "run: no main window appeared" >&2
if [ -n "${SKY_VIEW:-}" ]; then
  # the first device selected in the tree, then the view command
  sleep 8
  for hwnd in $(wine "$PROBE" find "$CLASS" | sed -n 's/.*"hwnd":"\([^"]*\)".*/\1/p'); do
    tree=$(wine "$PROBE" children "$hwnd" | grep '"class":"SysTreeView32"' | sed -n 's/.*"hwnd":"\([^"]*\)".*/\1/p' | head -1)
    # a click on the first row (button down and up at 60, 8)
    [ -n "$tree" ] && wine "$PROBE" post "$tree" 0x201 1 0x8003C >/dev/null && wine "$PROBE" post "$tree" 0x202 0 0x8003C >/dev/null
    sleep 1
    wine "$PROBE" post "$hwnd" WM_COMMAND "$SKY_VIEW" 0 >/dev/null
  done
fi
sleep "${SKY_RUN_SECONDS:-20}"
SHOT=${SKY_SHOT:-$RUN/screenshot.png}
import -display "$DISPLAY" -window root "$SHOT" && echo "run: screenshot in $SHOT"
for hwnd in $(wine "$PROBE" find "$CLASS" | sed -n 's/.*"hwnd":"\([^"]*\)".*/\1/p'); do
  wine "$PROBE" post "$hwnd" WM_CLOSE 2 0 >/dev/null
done
for _ in $(seq 100); do kill -0 "$SKYRA" 2>/dev/null || break; sleep 0.1; done
kill "$SKYRA" 2>/dev/null
wait "$SKYRA" 2>/dev/null
exit 0
