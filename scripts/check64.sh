#!/usr/bin/env bash
# 64-bit check: compiles every source file of the code, test and benchmark folders for
# x86_64 Windows (syntax only, the build's definitions) and fails on pointer truncation,
# narrowing and format arguments that do not fit (a size_t for %u). Extra arguments are
# files to check instead of all of them.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${SKY_CACHE:-/var/cache/skyrameter}
PREFIX=x86_64-w64-mingw32
# the program's folders from the layer list of the top CMakeLists.txt, their tests, and the rest
LAYERS=$(sed -n 's/^set(SKY_LAYERS \(.*\))$/\1/p' "$ROOT/CMakeLists.txt")
[ -n "$LAYERS" ] || { echo "check64: no set(SKY_LAYERS ...) line in CMakeLists.txt" >&2; exit 1; }
DIRS=(snmp/win companion tests/support tests/companion bench)
for d in $LAYERS; do DIRS+=("$d" "tests/$d"); done
GTEST=/usr/src/googletest

die() { echo "check64: $*" >&2; exit 1; }

command -v $PREFIX-g++-posix >/dev/null || die "$PREFIX-g++-posix is missing: run scripts/setup.sh"
# the 32-bit target's headers do for a syntax check
OSSL=$(ls -d "$CACHE"/openssl-*-i686 2>/dev/null | sort | tail -1)
[ -n "$OSSL" ] && [ -d "$OSSL/include" ] || die "no OpenSSL headers in $CACHE: run scripts/setup.sh"
CURL=$(ls -d "$CACHE"/curl-*-i686 2>/dev/null | sort | tail -1)

# C++ refuses a pointer cast to a smaller integer by itself; C needs the flag
COMMON=(-fsyntax-only -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
        -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0601 -DWINVER=0x0601
        -D_CRT_SECURE_NO_WARNINGS -DSTRICT -DCURL_STATICLIB
        -I"$ROOT" -I"$ROOT/tests" -I"$ROOT/resources" -isystem "$OSSL/include"
        -isystem "$GTEST/googletest/include" -isystem "$GTEST/googlemock/include"
        -Werror=int-to-pointer-cast -Werror=narrowing -Werror=format)
[ -n "$CURL" ] && COMMON+=(-isystem "$CURL/include")
# resource ids of the test fixtures
while IFS= read -r d; do COMMON+=(-I"$d"); done < <(find "$ROOT/tests/fixtures" -name '*.h' -printf '%h\n' 2>/dev/null | sort -u)
CXXCMD=($PREFIX-g++-posix -std=gnu++17 "${COMMON[@]}")
CCCMD=($PREFIX-gcc-posix -std=gnu11 "${COMMON[@]}" -Werror=pointer-to-int-cast)

if [ $# -gt 0 ]; then
  files=("$@")
else
  files=()
  for d in "${DIRS[@]}"; do
    [ -d "$ROOT/$d" ] || continue
    for f in "$ROOT/$d"/*.cpp "$ROOT/$d"/*.c; do [ -f "$f" ] && files+=("$f"); done
  done
fi
[ ${#files[@]} -gt 0 ] || die "no source files"

# one compiler per file, which also sees the headers beside it; a failing file prints
# its diagnostics and a FAILED line
check() { # compiler command..., then the files on stdin
  xargs -0 -r -P"$(nproc)" -n1 bash -c \
    'f=${@: -1}; out=$("$0" -I"${f%/*}" "$@" 2>&1) || { printf "%s\n" "$out"; echo "FAILED: $f"; exit 1; }' "$@"
}
LOG=$(mktemp); trap 'rm -f "$LOG"' EXIT
printf '%s\0' "${files[@]}" | grep -zv '\.c$' | check "${CXXCMD[@]}" >>"$LOG" 2>&1
printf '%s\0' "${files[@]}" | grep -z '\.c$' | check "${CCCMD[@]}" >>"$LOG" 2>&1
cat "$LOG"
failed=$(grep -c '^FAILED: ' "$LOG")
if [ "$failed" -ne 0 ]; then
  echo "check64: $failed of ${#files[@]} files fail for x86_64"
  exit 1
fi
echo "check64: ${#files[@]} files clean for x86_64"
