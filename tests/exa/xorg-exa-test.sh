#!/usr/bin/env bash
# The module's test build in Debian's X server on the simulated board (depth
# 24, with or without the kernel module) beside Debian's dummy driver
# (software fb), each started here in turn.
#   compare: the client draws its scene (fills, tiles, overlapping copies,
#     lines, PutImage, CopyPlane, composites, glyphs) and then a toolkit's
#     panel (ARGB icons, anti-aliased glyphs, translucent overlays) in a
#     window and a pixmap; every image equals the dummy server's, with
#     composites on the board and with "EXANoComposite" on. A board that
#     reports draws it cannot carry out (the simulated board without a 3D
#     path) skips the comparison with composites on (exit 77) after the
#     server survived the client.
#   screens: two X screens of one board (two device sections, "Independent",
#     mon0 on the first, mon1 on the second) come up and both draw the
#     scene as the dummy driver does.
#   x11perf: x11perf's 2D tests on both servers, the figures printed side by
#     side (a benchmark, not a test).
# Usage: xorg-exa-test.sh <module dir> <client> compare|screens|x11perf [<parts> [kernel|direct]]
# <parts>: the client's scene parts compared (its EXA_SCENE mask; all by
# default), the toolkit's panel (0x100) drawn apart. The board: kernel by default.
set -u
moddir=$(cd "$1" && pwd) client=$2 mode=$3 parts=${4:-0xFFFFFFFF} board=${5:-kernel}
fail() {
  echo "FAIL: $*"
  [ -n "${log:-}" ] && [ -f "$log" ] && grep -E "\(EE\)|R7V|EXA" "$log" | tail -30
  [ -n "${log:-}" ] && grep -h "simulated board" "${log%.log}.stdout" 2>/dev/null
  exit 1
}
for tool in Xorg xdpyinfo; do
  command -v $tool > /dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done
[ -f /usr/lib/xorg/modules/drivers/dummy_drv.so ] || fail "the dummy driver is not installed (scripts/install-deps.sh installs it)"
source "$(dirname "$0")/../../testbed/xorg/xorg-server.sh"
work=$(mktemp -d /tmp/r7v-exa-XXXXXX)
xpid=
trap '[ -n "$xpid" ] && kill -9 $xpid 2>/dev/null; [ -n "${R7V_EXA_KEEP:-}" ] && cp -r "$work" "$R7V_EXA_KEEP"; rm -rf "$work"' EXIT

# start <name> <Device section body> [<Screen section lines>]: a server on a
# free display; DISPLAY set.
start() {
  local name=$1 device=$2 screen=${3:-}
  log=$work/$name.log
  cat > "$work/$name.conf" <<CONF
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "board"
$device
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5-1000
    VertRefresh 5-200
EndSection
Section "Screen"
    Identifier "screen"
    Device "board"
    DefaultDepth 24
$screen
EndSection
Section "ServerLayout"
    Identifier "layout"
    Screen "screen"
EndSection
CONF
  R7V_XORG_REPORT=$work/$name.report xorg_launch "$work/$name.conf" "$work/$name.stdout"
  xdpyinfo > /dev/null 2>&1 && return 0
  fail "$name: the server did not come up"
}
# The close path must also run to its end: a crash while closing ends the
# server too.
stop() {
  xorg_stop || fail "the server did not end on SIGTERM"
  grep -q "Server terminated successfully" "$log" || fail "the server did not close cleanly"
}
r7v() { printf '    Driver "r7v"\n    Option "EXANoComposite" "%s"\n' "$1"; }
dummy='    Driver "dummy"
    VideoRam 65536'
# The dummy's screen: one 1024 x 768 mode of the server's own list.
dummyScreen='    Monitor "monitor"
    SubSection "Display"
        Depth 24
        Modes "1024x768"
    EndSubSection'

if [ "$mode" = x11perf ]; then
  command -v x11perf > /dev/null || fail "x11perf is not installed (scripts/install-deps.sh installs it)"
  tests="-rect10 -rect500 -tilerect10 -copywinwin10 -copypixwin10 -hseg10 -aa10text"
  for server in r7v dummy; do
    if [ $server = r7v ]; then start r7v "$(r7v off)"; else start dummy "$dummy" "$dummyScreen"; fi
    x11perf -repeat 2 -time 2 $tests 2>/dev/null | grep -E "reps|trep" | sed "s/^/$server: /"
    stop
  done
  exit 0
fi

if [ "$mode" = screens ]; then
  start dummy "$dummy" "$dummyScreen"
  EXA_SCENE=$parts "$client" > "$work/dummy.bin" || fail "the client failed on the dummy driver"
  stop
  log=$work/screens.log
  cat > "$work/screens.conf" <<CONF
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Monitor"
    Identifier "left"
EndSection
Section "Monitor"
    Identifier "right"
EndSection
Section "Device"
    Identifier "board0"
    Driver "r7v"
    Screen 0
    Option "Independent" "true"
    Option "EXANoComposite" "on"
    Option "Monitor-mon0" "left"
EndSection
Section "Device"
    Identifier "board1"
    Driver "r7v"
    Screen 1
    Option "Independent" "true"
    Option "EXANoComposite" "on"
    Option "Monitor-mon1" "right"
EndSection
Section "Screen"
    Identifier "screen0"
    Device "board0"
    DefaultDepth 24
EndSection
Section "Screen"
    Identifier "screen1"
    Device "board1"
    DefaultDepth 24
EndSection
Section "ServerLayout"
    Identifier "layout"
    Screen 0 "screen0"
    Screen 1 "screen1" RightOf "screen0"
EndSection
CONF
  R7V_XORG_REPORT=$work/screens.report xorg_launch "$work/screens.conf" "$work/screens.stdout"
  screens=$(xdpyinfo 2>/dev/null | awk '/number of screens/ { print $4 }')
  [ "$screens" = 2 ] || fail "the server shows ${screens:-no} screens, not 2"
  for s in 0 1; do
    DISPLAY=${DISPLAY%.*}.$s EXA_SCENE=$parts "$client" > "$work/screen$s.bin" || fail "the client failed on screen $s"
    cmp -s "$work/screen$s.bin" "$work/dummy.bin" || fail "screen $s draws otherwise than the dummy driver"
  done
  grep -q "head 0 timing" "$work/screens.report" && grep -q "head 1 timing" "$work/screens.report" ||
    fail "the two heads are not lit: $(cat "$work/screens.report")"
  stop
  echo "PASS: two X screens on one board, each drawing as the dummy driver does"
  exit 0
fi

# draw <name>: the client's scene and the toolkit's panel, their images in
# $work/<name>.bin.
draw() {
  { EXA_SCENE=$parts "$client" && EXA_SCENE=0x100 "$client"; } > "$work/$1.bin" || fail "the client failed on $1"
}
# differ <name>: where the images of <name> and the dummy's differ (image:
# 0 and 1 the scene's window and pixmap, 2 and 3 the panel's), x, y; false
# when they are equal.
differ() {
  cmp -s "$work/$1.bin" "$work/dummy.bin" && return 1
  cmp -l "$work/$1.bin" "$work/dummy.bin" | head -8 |
    awk '{ p = int(($1 - 1) / 4); printf "image %d at (%d, %d)\n", int(p / 49152), p % 256, int((p % 49152) / 256) }'
  echo "$(cmp -l "$work/$1.bin" "$work/dummy.bin" | awk '{ print int(($1 - 1) / 4) }' | uniq | wc -l) pixels differ"
  return 0
}
start dummy "$dummy" "$dummyScreen"
draw dummy
stop
start r7v-nocomposite "$(r7v on)"
grep -q "EXA(0): Driver registered support" "$log" || fail "EXA is not up"
draw r7v-nocomposite
stop
differ r7v-nocomposite && fail "the module's images (composites in software) differ from the dummy driver's"
start r7v "$(r7v off)"
draw r7v
xdpyinfo > /dev/null 2>&1 || fail "the server did not survive the client"
stop
if differ r7v; then
  if grep -q "simulated board: 3D work not carried out" "$work/r7v.stdout"; then
    grep -h "simulated board" "$work/r7v.stdout"
    echo "SKIP: the board left composites undrawn; with them in software the images equal the dummy driver's"
    exit 77
  fi
  fail "the module's images (composites on the board) differ from the dummy driver's"
fi
echo "PASS: the module's images equal the dummy driver's, with composites on the board and in software"
