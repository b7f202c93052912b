#!/usr/bin/env bash
# An idle program: skyra.exe of the run command watching its simulated router, beside an idle
# notepad under the same Wine and display, both measured from the Linux side over the same
# seconds: CPU time from /proc/PID/stat, context switches of every thread from
# /proc/PID/task/*/status.
# Usage: bash bench/idle_bench.sh [seconds (60)]; environment as scripts/run.sh (SKY_BUILD).
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${SKY_BUILD:-$ROOT/build}
RUN=$BUILD/run
SECONDS_MEASURED=${1:-60}
SETTLE=${SKY_IDLE_SETTLE:-15}

die() { echo "idle_bench: $*" >&2; exit 1; }

# CPU ticks (user + system) of a process.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }
# Voluntary and involuntary context switches of all threads of a process.
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
# The Wine process running the given Windows program whose environment names this run.
find_process() {
  local name=$1 marker=$2 p
  for p in $(pgrep -x -- "$name"); do
    if { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx -- "$marker"; then
      echo "$p"
      return 0
    fi
  done
  return 1
}

MARK="SKY_IDLE_BENCH=$$"
export "${MARK?}"
unset DISPLAY
SKY_RUN_SECONDS=$((SETTLE + SECONDS_MEASURED + 30)) bash "$ROOT/scripts/run.sh" >"$BUILD/idle_bench.run.log" 2>&1 &
RUNNER=$!
# On a failure: the programs of this run end, then the run command's own clean-up runs.
cleanup() {
  [ -n "${NOTEPAD:-}" ] && kill "$NOTEPAD" 2>/dev/null
  [ -n "${SKYRA:-}" ] && kill "$SKYRA" 2>/dev/null
  pkill -P "$RUNNER" 2>/dev/null
  wait "$RUNNER" 2>/dev/null
}
trap cleanup EXIT

# find_process, tried every half second up to the given number of tries.
wait_process() {
  local try
  for try in $(seq "$3"); do
    find_process "$1" "$2" && return 0
    sleep 0.5
  done
  return 1
}

SKYRA=$(wait_process skyra.exe "$MARK" 600)
[ -n "$SKYRA" ] || die "skyra.exe did not start (see $BUILD/idle_bench.run.log)"
DISPLAY_OF=$(tr '\0' '\n' <"/proc/$SKYRA/environ" | sed -n 's/^DISPLAY=//p')
WINEPREFIX="$RUN/wineprefix" WINEDEBUG=-all DISPLAY=$DISPLAY_OF wine notepad >/dev/null 2>&1 &
NOTEPAD=$(wait_process notepad.exe "$MARK" 120)
[ -n "$NOTEPAD" ] || die "notepad did not start"
sleep "$SETTLE"

# Context switches per thread of a process: "tid count" lines.
thread_switches() {
  local t
  for t in /proc/"$1"/task/*; do
    awk -v tid="${t##*/}" '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print tid, n + 0 }' \
      "$t/status" 2>/dev/null
  done
}

HZ=$(getconf CLK_TCK)
s_threads0=$(thread_switches "$SKYRA")
s_cpu0=$(cpu_ticks "$SKYRA"); s_sw0=$(switches "$SKYRA")
n_cpu0=$(cpu_ticks "$NOTEPAD"); n_sw0=$(switches "$NOTEPAD")
t0=$(date +%s.%N)
sleep "$SECONDS_MEASURED"
s_cpu1=$(cpu_ticks "$SKYRA"); s_sw1=$(switches "$SKYRA")
n_cpu1=$(cpu_ticks "$NOTEPAD"); n_sw1=$(switches "$NOTEPAD")
t1=$(date +%s.%N)
s_threads1=$(thread_switches "$SKYRA")
[ -n "$s_cpu1" ] && [ -n "$n_cpu1" ] || die "a process ended during the measurement"

awk -v hz="$HZ" -v t0="$t0" -v t1="$t1" -v sc0="$s_cpu0" -v sc1="$s_cpu1" -v ss0="$s_sw0" -v ss1="$s_sw1" \
    -v nc0="$n_cpu0" -v nc1="$n_cpu1" -v ns0="$n_sw0" -v ns1="$n_sw1" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
  el = t1 - t0
  scpu = 100 * (sc1 - sc0) / hz / el; ncpu = 100 * (nc1 - nc0) / hz / el
  ssw = (ss1 - ss0) / el; nsw = (ns1 - ns0) / el
  printf "over %.1f s (load %s)\n", el, load
  printf "skyra.exe: %.2f %% of a core, %.1f context switches/s (goal 0.5 %%, 50/s)\n", scpu, ssw
  printf "notepad:   %.2f %% of a core, %.1f context switches/s\n", ncpu, nsw
  cr = ncpu > 0 ? scpu / ncpu : 0
  sr = nsw > 0 ? ssw / nsw : 0
  printf "ratio skyra/notepad: CPU %.2f, switches %.2f\n", cr, sr
}'
# the busiest threads of skyra.exe (thread ids in the order Wine made them)
echo "skyra.exe threads, context switches/s:"
join <(sort <<<"$s_threads0") <(sort <<<"$s_threads1") |
  awk -v s="$SECONDS_MEASURED" '{ printf "  %s %.1f\n", $1, ($3 - $2) / s }' | sort -n -k1
kill "$NOTEPAD" 2>/dev/null
NOTEPAD=
SKYRA=
wait "$RUNNER"
trap - EXIT
