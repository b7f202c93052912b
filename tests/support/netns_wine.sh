# Shared steps of the test scripts that run a test program inside a network namespace of
# their own: the namespace with its clean-up at exit, and a copy of the Wine prefix with a
# wineserver started inside the namespace. Sourced; sets ns, work and prefix.

# netns_begin STEM: exits with 77 (skipped) without root or ip; the namespace STEM<pid>
# with lo up.
netns_begin() {
  [ "$(id -u)" = 0 ] || { echo "needs root for ip netns"; exit 77; }
  command -v ip >/dev/null || { echo "no ip command"; exit 77; }
  ns=$1$$
  work=$(mktemp -d)
  prefix=$work/prefix
  trap netns_end EXIT
  ip netns add "$ns" || exit 1
  ip -n "$ns" link set lo up
}

netns_end() {
  ip netns exec "$ns" env WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
  ip netns del "$ns" 2>/dev/null
  rm -rf "$work"
}

# netns_wine BASE_PREFIX: other tests make and remove temporary files in the shared prefix
# meanwhile, so the namespace's wineserver gets a copy of it.
netns_wine() {
  if [ -f "$1/system.reg" ]; then
    cp -a "$1" "$prefix" 2>/dev/null
    [ -f "$prefix/system.reg" ] || exit 1
    rm -f "$prefix"/.update-timestamp.lock
  fi
  export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all
  ip netns exec "$ns" env WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -u >/dev/null 2>&1
  ip netns exec "$ns" wineserver -p
}
