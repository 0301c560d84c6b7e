#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# asking apt only for the ones that are absent.
set -euo pipefail
pkgs=(cmake ninja-build g++ make pkg-config bison flex
      libgtest-dev libgmock-dev googletest libbenchmark-dev
      libboost-dev libpciaccess-dev xserver-xorg-dev
      libpixman-1-dev zlib1g-dev binutils
      libosmesa6-dev   # the GLSL compile benchmark's reference compiler
      piglit)          # GLSL 1.10 execution tests run through the compiler and its executor
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
