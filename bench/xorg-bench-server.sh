#!/usr/bin/env bash
# Starts Debian's X server headless on the simulated board with the test
# build of the module for a benchmark: prints the display once a client can
# connect (nothing when it cannot), then keeps the server until its standard
# input closes. Arguments: module directory, board kind (kernel or direct).
set -u
moddir=$(cd "$1" && pwd) board=$2
here=$(cd "$(dirname "$0")" && pwd)
fail() { exit 1; }
command -v Xorg > /dev/null && command -v xdpyinfo > /dev/null || exit 1
source "$here/../testbed/xorg/xorg-server.sh"
xorg_work bench
xorg_start 24 > /dev/null
xdpyinfo > /dev/null 2>&1 || exit 1
echo "$display"
cat > /dev/null
