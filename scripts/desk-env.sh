#!/usr/bin/env bash
# The desktop ctest gave a foreground test (CTEST_RESOURCE_GROUP_0_DESKTOPS="id:N,slots:1"):
# its display and prefix, from the files scripts/test.sh wrote. Sourced by wine-run.sh; run as
# a command it execs its arguments on that desktop (for the test scripts).
if [ -n "${CTEST_RESOURCE_GROUP_0_DESKTOPS:-}" ] && [ -n "${SKY_DESKS:-}" ]; then
  sky_desk=${CTEST_RESOURCE_GROUP_0_DESKTOPS#id:}
  sky_desk=${sky_desk%%,*}
  if [ -f "$SKY_DESKS/desk$sky_desk.env" ]; then
    while IFS='=' read -r sky_key sky_value; do
      export "$sky_key=$sky_value"
    done <"$SKY_DESKS/desk$sky_desk.env"
  fi
fi
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  exec "$@"
fi
