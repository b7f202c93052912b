#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, and builds OpenSSL
# libcrypto and libcurl (TFTP only) for the i686 Windows target into a cache
# outside the checkout. Idempotent; quiet when everything is there. Only the steps
# that change the system need root: with nothing missing any user may run it.
set -euo pipefail

CACHE=${SKY_CACHE:-/var/cache/skyrameter}
export DEBIAN_FRONTEND=noninteractive

fail() { echo "setup: $*" >&2; exit 1; }
log() { [ -n "${SKY_QUIET:-}" ] || echo "setup: $*"; }

as_root() { [ "$(id -u)" = 0 ] || fail "must run as root to $*"; }

PKGS=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools cmake ninja-build ccache googletest
      xvfb wine wine32:i386 wine64 snmpd snmp snmptrapd tftpd-hpa tftp-hpa socat
      iproute2 imagemagick locales ieee-data python3 libssl-dev clang-14
      libclang-rt-14-dev dpkg-dev perl make libsnmp-dev
      tango-icon-theme
      python3-pil
      nsis)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

have_src() { grep -rqs '^Types: *deb-src' /etc/apt/sources.list.d/; }

if [ ${#missing[@]} -gt 0 ] || ! have_src; then
  as_root "install: ${missing[*]:-(deb-src entry)}"
  log "installing: ${missing[*]:-(deb-src entry)}"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  if ! have_src; then
    # the machine's own main-suite stanza, as deb-src
    awk 'BEGIN{RS="";ORS="\n\n"} /debian-security/ {next} {sub(/Types: *deb/,"Types: deb-src"); print; exit}' \
      /etc/apt/sources.list.d/debian.sources > /etc/apt/sources.list.d/skyrameter-src.sources
    [ -s /etc/apt/sources.list.d/skyrameter-src.sources ] || fail "no Debian sources stanza to copy"
  fi
  apt-get update -qq || fail "apt-get update failed"
  # snmpd/tftpd must not start as services on install
  printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d; chmod +x /usr/sbin/policy-rc.d
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/sky-apt.log 2>&1 \
    || { tail -30 /tmp/sky-apt.log; rm -f /usr/sbin/policy-rc.d; fail "apt-get install failed"; }
  rm -f /usr/sbin/policy-rc.d
fi

# locales used by the language tests
if ! locale -a 2>/dev/null | grep -q '^de_DE.utf8$' || ! locale -a | grep -q '^fr_FR.utf8$' || ! locale -a | grep -q '^de_AT.utf8$'; then
  as_root "generate the locales en_US de_DE de_AT fr_FR"
  log "generating locales"
  for l in en_US de_DE de_AT fr_FR; do
    grep -q "^$l.UTF-8 UTF-8" /etc/locale.gen || echo "$l.UTF-8 UTF-8" >> /etc/locale.gen
  done
  locale-gen >/dev/null || fail "locale-gen failed"
fi

[ -d "$CACHE" ] || mkdir -p "$CACHE" || fail "cannot create $CACHE"

src_version() { apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/{print $2; exit}'; }

fetch_src() { # package dir
  local pkg=$1 dir=$2
  rm -rf "$dir"; mkdir -p "$dir"
  (cd "$dir" && apt-get source -qq --download-only "$pkg" >/dev/null 2>&1 && dpkg-source -x --no-check ./*.dsc src >/dev/null 2>&1) \
    || fail "could not fetch the source of $pkg"
}

# OpenSSL libcrypto
OSSL_VER=$(src_version openssl); [ -n "$OSSL_VER" ] || fail "no source version for openssl"
OSSL=$CACHE/openssl-$OSSL_VER-i686
if [ ! -f "$OSSL/.done" ]; then
  log "building OpenSSL $OSSL_VER for i686-w64-mingw32"
  W=$CACHE/work-openssl; fetch_src openssl "$W"
  (cd "$W/src" && ./Configure mingw no-shared no-pic no-tests no-engine no-module no-legacy no-asm \
      --cross-compile-prefix=i686-w64-mingw32- --prefix="$OSSL" --libdir=lib >"$W/log" 2>&1 \
    && make -j"$(nproc)" build_libs >>"$W/log" 2>&1 && make install_dev >>"$W/log" 2>&1) \
    || { tail -30 "$W/log"; fail "OpenSSL build failed"; }
  touch "$OSSL/.done"; rm -rf "$W"
fi

# libcurl (TFTP only)
CURL_VER=$(src_version curl); [ -n "$CURL_VER" ] || fail "no source version for curl"
CURL=$CACHE/curl-$CURL_VER-i686
if [ ! -f "$CURL/.done" ]; then
  log "building curl $CURL_VER (TFTP only) for i686-w64-mingw32"
  W=$CACHE/work-curl; fetch_src curl "$W"
  TC=$W/toolchain.cmake
  cat > "$TC" <<TCEOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
TCEOF
  dis=()
  for x in FTP LDAP DICT TELNET FILE IMAP POP3 SMTP GOPHER RTSP MQTT SMB; do dis+=("-DCURL_DISABLE_$x=ON"); done
  (cmake -S "$W/src" -B "$W/build" -DCMAKE_TOOLCHAIN_FILE="$TC" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$CURL" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
      -DCURL_USE_OPENSSL=OFF -DCURL_USE_SCHANNEL=OFF -DCURL_ZLIB=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
      -DCURL_USE_LIBSSH2=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_HTTP=ON -DCURL_DISABLE_ALTSVC=ON \
      -DCURL_DISABLE_HSTS=ON -DCURL_USE_LIBPSL=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF "${dis[@]}" >"$W/log" 2>&1 \
    && cmake --build "$W/build" -j"$(nproc)" >>"$W/log" 2>&1 && cmake --install "$W/build" >>"$W/log" 2>&1) \
    || { tail -30 "$W/log"; fail "curl build failed"; }
  touch "$CURL/.done"; rm -rf "$W"
fi

log "ready (OpenSSL $OSSL_VER, curl $CURL_VER in $CACHE)"
