#!/usr/bin/env bash
# Makes the README's pictures again: both editions through the run command on a virtual
# display, the main window beside the ping view of its simulated router, the WLAN window
# with its simulated access point, controller and clients. Writes docs/main-edition.png and
# docs/wlan-edition.png, each cut to the windows shown.
# Environment: SKY_BUILD as for run.sh.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${SKY_BUILD:-$ROOT/build}
DOCS=$ROOT/docs
mkdir -p "$DOCS" "$BUILD/run/main" "$BUILD/run/wlan"

die() { echo "screenshots: $*" >&2; exit 1; }

free_port() {
  python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Settings of a first start, with the window where the picture wants it: the main window
# right of the view, which opens in the top left corner.
printf '[Options]\r\nSNMPPortTrap=%s\r\n[MainWindow]\r\nXPos=470\r\nYPos=0\r\nXSize=800\r\nYSize=560\r\n' \
  "$(free_port)" >"$BUILD/run/main/skyra.ini"
printf '[MainWindow]\r\nXPos=0\r\nYPos=0\r\nXSize=1100\r\nYSize=560\r\n' >"$BUILD/run/wlan/Skyrawave.ini"

shot() { # edition picture [environment...]
  local edition=$1 picture=$2 raw=$BUILD/run/$1/screenshot.png
  shift 2
  rm -f "$raw"
  env -u DISPLAY "$@" SKY_SHOT="$raw" bash "$ROOT/scripts/run.sh" "$edition" || die "run.sh $edition failed"
  [ -s "$raw" ] || die "no screenshot of the $edition edition"
  # the virtual display is black around the windows
  convert "$raw" -trim +repage "$picture" || die "cannot cut $raw"
  echo "screenshots: $picture"
}

shot main "$DOCS/main-edition.png" SKY_VIEW=28215 SKY_RUN_SECONDS=12
shot wlan "$DOCS/wlan-edition.png" SKY_RUN_SECONDS=20
