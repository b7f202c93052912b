#!/usr/bin/env bash
# The test command: set-up, configure, build, then every test program under Wine and the
# native sanitizer build of the portable core with a bounded fuzz run. As root the tests run in
# a network namespace of their own that holds only loopback. Tests that need the foreground get
# a desktop of their own from a pool (an Xvfb, a copy of the prefix and its wineserver each);
# the others share one display. Extra arguments go to ctest (-R NAME).
# Environment: SKY_BUILD (build folder, default ./build), SKY_FUZZ_SECONDS (60),
# SKY_NO_NATIVE=1 skips the native build, SKY_DESKTOPS (size of the pool), SKY_NO_NETNS=1 runs
# the tests in the machine's network.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${SKY_BUILD:-$ROOT/build}
NATIVE=${BUILD}-native
JOBS=$(nproc)
export SKY_CACHE=${SKY_CACHE:-/var/cache/skyrameter}
export CCACHE_DIR=${CCACHE_DIR:-$SKY_CACHE/ccache}
# paths below the checkout hash alike, so that another clone of the same sources hits the cache
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

die() { echo "test: $*" >&2; exit 1; }

if [ "${SKY_TEST_PHASE:-}" != run ]; then
  # one run at a time in a build folder: a second would rebuild the programs and take the
  # desktops of the first (the lock goes on to the test phase with its descriptor)
  mkdir -p "$BUILD" || die "cannot create $BUILD"
  exec 9>"$BUILD/.test-run.lock"
  flock -n 9 || die "another test run uses $BUILD"
  SKY_QUIET=1 bash "$ROOT/scripts/setup.sh" || die "set-up failed"

  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" >"$BUILD.configure.log" 2>&1 \
    || { cat "$BUILD.configure.log"; die "configure failed"; }
  cmake --build "$BUILD" -j"$JOBS" || die "build failed"

  if [ -z "${SKY_NO_NATIVE:-}" ]; then
    cmake -S "$ROOT" -B "$NATIVE" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
        >"$NATIVE.configure.log" 2>&1 || { cat "$NATIVE.configure.log"; die "native configure failed"; }
    cmake --build "$NATIVE" -j"$JOBS" || die "native build failed"
  fi

  export SKY_TEST_PHASE=run
  if [ "$(id -u)" = 0 ] && [ -z "${SKY_NO_NETNS:-}" ] && command -v unshare >/dev/null && command -v ip >/dev/null; then
    # no packet of a test leaves the machine, whatever address a fixture names
    exec unshare --net -- env SKY_TEST_NETNS=1 bash "$0" "$@"
  fi
  exec bash "$0" "$@"
fi

if [ -n "${SKY_TEST_NETNS:-}" ]; then
  ip link set lo up || die "no loopback in the test namespace"
fi

XVFB_PIDS=()
SERVER_PIDS=()
PREFIXES=()
# start_xvfb: an Xvfb on the first display from 90 on that it can lock (its lock file makes the
# choice safe against runs started together; -displayfd would take no lock, and a run in
# another network namespace would then replace the display's socket); its number in
# XVFB_DISPLAY, its pid in XVFB_PIDS
XVFB_NEXT=90
start_xvfb() {
  local d=$XVFB_NEXT pid
  while [ "$d" -lt 400 ]; do
    if [ ! -e "/tmp/.X$d-lock" ]; then
      Xvfb ":$d" -screen 0 1280x1024x24 -nolisten tcp >"$BUILD/xvfb-$d.log" 2>&1 &
      pid=$!
      for _ in $(seq 200); do
        kill -0 "$pid" 2>/dev/null || break
        if [ -e "/tmp/.X11-unix/X$d" ] && [ "$(cat "/tmp/.X$d-lock" 2>/dev/null | tr -d ' ')" = "$pid" ]; then
          XVFB_PIDS+=("$pid")
          XVFB_DISPLAY=$d
          XVFB_NEXT=$((d + 1))
          return 0
        fi
        sleep 0.05
      done
      kill "$pid" 2>/dev/null
    fi
    d=$((d + 1))
  done
  die "Xvfb did not start"
}

# the pid of the wineserver of a prefix: the server works in a folder named by the prefix's
# device and inode
server_pid() {
  local tail p
  tail=/server-$(stat -c '%D' "$1" | sed 's/^0*//')-$(printf '%x' "$(stat -c '%i' "$1")")
  for p in $(pgrep 'wineserver' 2>/dev/null); do
    case "$(readlink "/proc/$p/cwd" 2>/dev/null)" in *"$tail") echo "$p"; return 0 ;; esac
  done
}

# start_server PREFIX DISPLAY: a persistent wineserver for the prefix, on that display
start_server() {
  WINEPREFIX=$1 DISPLAY=:$2 wineserver -p || die "no wineserver for $1"
  WINEPREFIX=$1 DISPLAY=:$2 wine cmd /c exit >/dev/null 2>&1
  PREFIXES+=("$1")
  local p; p=$(server_pid "$1"); [ -n "$p" ] && SERVER_PIDS+=("$p")
}

export SKY_HOST_TMP=$(mktemp -d /tmp/skyhost-run.XXXXXX)
export SKY_DESKS=$SKY_HOST_TMP/desks
cleanup() {
  local p
  for p in "${PREFIXES[@]}"; do WINEPREFIX=$p wineserver -k >/dev/null 2>&1; done
  for p in "${SERVER_PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done
  # host programs the tests started (snmpd, peers) keep their files in SKY_HOST_TMP
  pkill -f -- "$SKY_HOST_TMP" 2>/dev/null
  for p in "${XVFB_PIDS[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$SKY_HOST_TMP" "$BUILD"/wineprefix-desk*
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_xvfb
disp=$XVFB_DISPLAY
export DISPLAY=":$disp"
export WINEPREFIX="$BUILD/wineprefix" WINEARCH=win32 WINEDEBUG=-all
# no HTML engine or .NET: their install prompts would block a run
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >"$BUILD/wineboot.log" 2>&1 || die "wineboot failed"
  # the registry reaches the disk when the server ends; tests copy the prefix
  wineserver -w
fi
[ -f "$WINEPREFIX/system.reg" ] || die "no registry in $WINEPREFIX"
# a program that crashes prints its backtrace and ends, instead of waiting for the crash dialog
if ! grep -q '"ShowCrashDialog"=dword:00000000' "$WINEPREFIX/user.reg"; then
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 \
    || die "cannot switch off the crash dialog"
  wineserver -w
fi
# Net-SNMP's first run creates its persistent folder and says so on stdout
snmpget -v1 -c public -t 1 -r 0 127.0.0.1:1 .1 >/dev/null 2>&1

# The desktops of the foreground tests: each a display, a prefix copied from the shared one
# and a wineserver of its own; ctest hands them out as resources.
DESKS=${SKY_DESKTOPS:-$(( JOBS / 2 > 2 ? JOBS / 2 : 2 ))}
mkdir -p "$SKY_DESKS"
spec='{"version":{"major":1,"minor":0},"local":[{"desktops":['
for i in $(seq 0 $((DESKS - 1))); do
  start_xvfb
  d=$XVFB_DISPLAY
  prefix="$BUILD/wineprefix-desk$i"
  rm -rf "$prefix"
  mkdir -p "$prefix"
  # the system folders (half a gigabyte) are only read: hard links keep a desktop small
  (cd "$WINEPREFIX" && tar --exclude=./drive_c/windows/system32 --exclude=./drive_c/windows/winsxs -cf - .) \
    | (cd "$prefix" && tar -xpf -) || die "cannot copy the prefix"
  cp -al "$WINEPREFIX/drive_c/windows/system32" "$WINEPREFIX/drive_c/windows/winsxs" "$prefix/drive_c/windows/" \
    || die "cannot link the prefix's system folders"
  rm -f "$prefix/.update-timestamp.lock"
  printf 'DISPLAY=:%s\nWINEPREFIX=%s\n' "$d" "$prefix" >"$SKY_DESKS/desk$i.env"
  spec+="{\"id\":\"$i\",\"slots\":1}"
  [ "$i" -lt $((DESKS - 1)) ] && spec+=','
done
spec+=']}]}'
echo "$spec" >"$SKY_DESKS/spec.json"

start_server "$WINEPREFIX" "$disp"
for i in $(seq 0 $((DESKS - 1))); do
  # shellcheck disable=SC1090
  d=$(sed -n 's/^DISPLAY=://p' "$SKY_DESKS/desk$i.env")
  start_server "$BUILD/wineprefix-desk$i" "$d"
done

# The native part runs beside the Wine tests, on a few cores of its own.
native_rc=0
if [ -z "${SKY_NO_NATIVE:-}" ]; then
  native_start=$(date +%s)
  (cd "$NATIVE" && ctest -j4 --output-on-failure "$@" >"$NATIVE/ctest.log" 2>&1; echo $? >"$NATIVE/ctest.rc"; \
   echo $(( $(date +%s) - native_start )) >"$NATIVE/ctest.seconds") &
  native_pid=$!
fi

cd "$BUILD" || die "no build folder"
win_start=$(date +%s)
ctest -j"$JOBS" --resource-spec-file "$SKY_DESKS/spec.json" --output-on-failure "$@"
win_rc=$?
win_seconds=$(( $(date +%s) - win_start ))

echo "test: Wine tests took $win_seconds s of wall time ($DESKS desktops)"
if [ -z "${SKY_NO_NATIVE:-}" ]; then
  wait "$native_pid"
  native_rc=$(cat "$NATIVE/ctest.rc" 2>/dev/null || echo 1)
  echo "test: native tests took $(cat "$NATIVE/ctest.seconds" 2>/dev/null || echo '?') s of wall time, beside them"
  echo "== native build's tests =="
  cat "$NATIVE/ctest.log"
fi

[ "$win_rc" -eq 0 ] && [ "$native_rc" -eq 0 ]
