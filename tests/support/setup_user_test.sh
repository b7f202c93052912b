#!/usr/bin/env bash
# The set-up on a ready machine runs for a user who is not root: a copy of the script,
# run as nobody when the test runs as root.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d /tmp/sky-setup-user.XXXXXX) || exit 1
trap 'rm -rf "$dir"' EXIT
cp "$ROOT/scripts/setup.sh" "$dir/setup.sh" && chmod 755 "$dir" "$dir/setup.sh" || exit 1
if [ "$(id -u)" = 0 ]; then
  out=$(cd "$dir" && setpriv --reuid=65534 --regid=65534 --clear-groups env -u SKY_QUIET bash "$dir/setup.sh" 2>&1)
else
  out=$(cd "$dir" && env -u SKY_QUIET bash "$dir/setup.sh" 2>&1)
fi
rc=$?
echo "$out"
[ $rc -eq 0 ] && grep -q '^setup: ready' <<<"$out"
