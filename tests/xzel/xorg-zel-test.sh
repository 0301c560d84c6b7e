#!/usr/bin/env bash
# The zel extension and the driver's XINERAMA answers in the real X server,
# headless on the simulated board (test build of the module): a raw-protocol
# client in both byte orders, then xdpyinfo's XINERAMA screens with mon1
# right of mon0. Arguments: module directory, board kind (kernel or direct).
set -u
moddir=$(cd "$1" && pwd) board=$2
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*"; [ -n "${log:-}" ] && grep -E "\(EE\)|ZEL" "$log" | tail -20; exit 1; }
for tool in Xorg xdpyinfo xrandr python3; do command -v $tool > /dev/null || fail "$tool is not installed"; done
source "$here/../../testbed/xorg/xorg-server.sh"
xorg_work zel
# Servers that refuse byte-swapped clients by default are asked to take them.
swapped=
Xorg -help 2>&1 | grep -q "byteswappedclients" && swapped=+byteswappedclients
xorg_start 24 $swapped
xdpyinfo > /dev/null 2>&1 || fail "the server did not come up"
grep -q "\[ZEL\] installation complete" "$log" || fail "log: [ZEL] installation complete"
python3 "$here/zel-client.py" "$display" l || fail "little-endian client"
python3 "$here/zel-client.py" "$display" B || fail "big-endian client"
xrandr --output mon1 --right-of mon0 || fail "xrandr --right-of"
xdpyinfo -ext XINERAMA > "$work/xinerama" 2>&1 || fail "xdpyinfo -ext XINERAMA"
grep -q "head #0: 1280x1024 @ 0,0" "$work/xinerama" || fail "head 0 (have: $(grep head "$work/xinerama"))"
grep -q "head #1: 1920x1080 @ 1280,0" "$work/xinerama" || fail "head 1 (have: $(grep head "$work/xinerama"))"
xorg_stop || fail "the server did not end on SIGTERM"
echo "PASS: zel and XINERAMA on the $board board"
