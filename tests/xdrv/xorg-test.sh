#!/usr/bin/env bash
# The test build of the module in Debian's X server, headless, on the
# simulated board: xdpyinfo, xrandr and the board's head report, then SIGTERM.
# Usage: xorg-test.sh <module dir> <kernel|direct> <depth>
# With R7V_XORG_VERBOSE=1 it shows what the tools and the heads say.
set -u
show() { [ "${R7V_XORG_VERBOSE:-0}" = 1 ] && sed 's/^/   /' "$@"; return 0; }
moddir=$(cd "$1" && pwd) board=$2 depth=$3
fail() { echo "FAIL: $*"; [ -n "${log:-}" ] && grep -E "\(EE\)|R7V" "$log" | tail -40; exit 1; }
for tool in Xorg xdpyinfo xrandr cvt; do
  command -v $tool > /dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done
work=$(mktemp -d /tmp/r7v-xorg-XXXXXX)
trap 'kill -9 $xpid 2>/dev/null; rm -rf "$work"' EXIT
log=$work/Xorg.log report=$work/report.txt
cat > "$work/xorg.conf" <<CONF
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "board"
    Driver "r7v"
EndSection
Section "Screen"
    Identifier "screen"
    Device "board"
    DefaultDepth $depth
EndSection
Section "ServerLayout"
    Identifier "layout"
    Screen "screen"
EndSection
CONF
display=:$((40 + RANDOM % 200))
R7V_XORG_BOARD=$board R7V_XORG_REPORT=$report \
  Xorg $display -config "$work/xorg.conf" -modulepath "$moddir,/usr/lib/xorg/modules" -logfile "$log" \
       -nolisten tcp -noreset -novtswitch -sharevts > "$work/stdout" 2>&1 &
xpid=$!
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo > "$work/xdpyinfo" 2>&1 || fail "the server did not come up"

# xdpyinfo: the screen, its depth and visuals.
grep -q "dimensions:    1024x768 pixels" "$work/xdpyinfo" || fail "screen size"
grep -q "depth of root window:    $depth planes" "$work/xdpyinfo" || fail "root depth"
grep -q "class:    TrueColor" "$work/xdpyinfo" || fail "TrueColor visual"
# The log: the driver's own messages.
if [ "$board" = kernel ]; then want="Using kernel module"; else want="Not using kernel module"; fi
for m in "$want" "Memory Size : 512M" "IO registers at addr 0xe0000000 len 0x80000" "Initializing HW Cursor" \
         "INTERLACE: 1024 X 768"; do
  grep -q "R7V(0): $m" "$log" || fail "log: $m"
done

# xrandr: the four outputs and their states.
show <(grep -E "name of display|dimensions:|depth of root window|number of visuals|default visual id" "$work/xdpyinfo" | head -8)
show <(grep "R7V(0)" "$log" | head -20)
xrandr > "$work/xrandr" 2>&1 || fail "xrandr"
show "$work/xrandr"
grep -q "^mon0 unknown connection" "$work/xrandr" || fail "mon0 state"
for o in mon1 mon2 mon3; do grep -q "^$o disconnected" "$work/xrandr" || fail "$o state"; done
wait_report() {  # a line of the head report
  for _ in $(seq 50); do grep -q "$1" "$report" 2>/dev/null && { show "$report"; return 0; }; sleep 0.1; done
  fail "head report: $1 (have: $(cat "$report" 2>/dev/null))"
}
wait_report "^head 0 mode 65000 60 1024 1048 1184 1344 0 768 771 777 806 0 0 scanout"

[ "${R7V_XORG_VERBOSE:-0}" = 1 ] && echo "   xrandr --output mon0 --mode 800x600"
xrandr --output mon0 --mode 800x600 || fail "--mode"
wait_report "^head 0 mode 40000 60 800 840 968 1056 0 600 601 605 628 0 3 .* size 800x600"
desktop=$(sed -n 's/^head 0 .*scanout \(0x[0-9A-F]*\).*/\1/p' "$report")
[ "${R7V_XORG_VERBOSE:-0}" = 1 ] && echo "   xrandr --output mon0 --rotate left"
xrandr --output mon0 --rotate left || fail "--rotate"
wait_report "^head 0 mode 40000 .* size 800x600"
rotated=$(sed -n 's/^head 0 .*scanout \(0x[0-9A-F]*\).*/\1/p' "$report")
[ "$rotated" != "$desktop" ] || fail "a rotated head scans out its shadow"
[ "${R7V_XORG_VERBOSE:-0}" = 1 ] && echo "   xrandr --output mon0 --rotate normal --mode 1024x768 --fb 1280x1024"
xrandr --output mon0 --rotate normal --mode 1024x768 --fb 1280x1024 || fail "--fb"
wait_report "^head 0 mode 65000 .* size 1280x1024 pitch 1280"

# A mode's timing equals cvt's modeline, word for word.
read -r name clock hd hss hse ht vd vss vse vt hs vs < <(cvt 1280 720 60 | sed -n 's/^Modeline "\([^"]*\)" *\([0-9.]*\) \(.*\)/\1 \2 \3/p')
xrandr --newmode "$name" $clock $hd $hss $hse $ht $vd $vss $vse $vt $hs $vs || fail "--newmode"
xrandr --addmode mon0 "$name" && xrandr --output mon0 --mode "$name" || fail "cvt mode"
khz=$(awk -v c=$clock 'BEGIN { printf "%d", c * 1000 + 0.5 }')
hz=$(awk -v c=$khz -v h=$ht -v v=$vt 'BEGIN { printf "%d", 1000 * c / h / v }')
sync=0; [ "$hs" = "+hsync" ] && sync=$((sync | 1)); [ "$vs" = "+vsync" ] && sync=$((sync | 2))
wait_report "^head 0 mode $khz $hz $hd $hss $hse $ht 0 $vd $vss $vse $vt 0 $sync "

# SIGTERM: CloseScreen and FreeScreen run, the kernel core holds nothing.
[ "${R7V_XORG_VERBOSE:-0}" = 1 ] && echo "   kill -TERM (the server)"
kill -TERM $xpid
for _ in $(seq 100); do kill -0 $xpid 2>/dev/null || break; sleep 0.1; done
kill -0 $xpid 2>/dev/null && fail "the server did not end on SIGTERM"
grep -q "Server terminated successfully" "$log" || fail "the server did not end cleanly"
wait_report "^board objects left 0"
if [ "$board" = kernel ]; then wait_report "^kernel blocks left 0"; fi
echo "PASS: $board board at depth $depth"
