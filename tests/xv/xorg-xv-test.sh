#!/usr/bin/env bash
# The Xv adaptor in the real X server, headless on the simulated board (test
# build of the module): xvinfo lists the adaptor, its 32 ports, the four
# attributes with their ranges and the four images up to 2048 x 2048.
# Arguments: module directory, board kind (kernel or direct).
set -u
moddir=$(cd "$1" && pwd) board=$2
fail() { echo "FAIL: $*"; [ -n "${log:-}" ] && grep -E "\(EE\)|Xv" "$log" | tail -20; exit 1; }
for tool in Xorg xdpyinfo xvinfo; do command -v $tool > /dev/null || fail "$tool is not installed"; done
source "$(dirname "$0")/../../testbed/xorg/xorg-server.sh"
xorg_work xv
xorg_start 24
xdpyinfo > /dev/null 2>&1 || fail "the server did not come up"
xvinfo > "$work/xvinfo" 2>&1 || fail "xvinfo"
out=$work/xvinfo
have() { grep -q -- "$1" "$out" || fail "xvinfo: $1 (have: $(head -40 "$out"))"; }
have 'Adaptor #0: "Tolvan R7V Blitter"'
have "number of ports: 32"
have "operations supported: PutImage"
have "depth 24, visualID"
for a in XV_BRIGHTNESS XV_CONTRAST XV_HUE XV_SATURATION; do
  grep -A1 "\"$a\" (range -128 to 127)" "$out" > /dev/null || fail "attribute $a with its range"
done
grep -q "XV_COLORKEY" "$out" && fail "XV_COLORKEY is not advertised"
have "maximum XvImage size: 2048 x 2048"
have "Number of image formats: 4"
for id in "0x32595559 (YUY2)" "0x32315659 (YV12)" "0x30323449 (I420)" "0x59565955 (UYVY)"; do have "id: $id"; done
xorg_stop || fail "the server did not end on SIGTERM"
echo "PASS: Xv on the $board board"
