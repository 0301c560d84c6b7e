#!/usr/bin/env bash
# The test build of the module in Debian's X server, headless, on the
# simulated board: an analog monitor on mon0, a DVI monitor on mon1, nothing
# on mon2 and mon3. xdpyinfo, xrandr and the board's head report (each head
# decoded from the board's registers), then SIGTERM.
# Usage: xorg-test.sh <module dir> <kernel|direct> <depth>
# With R7V_XORG_VERBOSE=1 it shows what the tools and the heads say.
set -u
verbose() { [ "${R7V_XORG_VERBOSE:-0}" = 1 ]; }
show() { verbose && sed 's/^/   /' "$@"; return 0; }
say() { verbose && echo "   $*"; return 0; }
moddir=$(cd "$1" && pwd) board=$2 depth=$3
fail() { echo "FAIL: $*"; [ -n "${log:-}" ] && grep -E "\(EE\)|R7V" "$log" | tail -40; exit 1; }
for tool in Xorg xdpyinfo xrandr xset cvt; do
  command -v $tool > /dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done
source "$(dirname "$0")/xorg-server.sh"
xorg_work xorg
report=$work/report.txt
xorg_start "$depth"
xdpyinfo > "$work/xdpyinfo" 2>&1 || fail "the server did not come up"

# The monitors' preferred modes (edid-decode: 1280x1024 and 1920x1080) side
# by side make the screen.
grep -q "dimensions:    3200x1080 pixels" "$work/xdpyinfo" || fail "screen size"
grep -q "depth of root window:    $depth planes" "$work/xdpyinfo" || fail "root depth"
grep -q "class:    TrueColor" "$work/xdpyinfo" || fail "TrueColor visual"
# The log: the driver's own messages.
if [ "$board" = kernel ]; then want="Using kernel module"; else want="Not using kernel module"; fi
for m in "$want" "Memory Size : 512M" "IO registers at addr 0xe0000000 len 0x80000" "Initializing HW Cursor" \
         "Analog monitor detected" "Digital monitor detected" \
         "LookupModeId: 1280 X 1024 60.0Hz \[00000005\] -- PASS" "INTERLACE: 3200 X 1080"; do
  grep -q "R7V(0): $m" "$log" || fail "log: $m"
done
# The block handler submits the 2D back end's commands on every pass.
grep -q "problem with bm flush" "$log" && fail "a 2D submission failed"
show <(grep -E "name of display|dimensions:|depth of root window|number of visuals|default visual id" "$work/xdpyinfo" | head -8)
show <(grep "R7V(0)" "$log" | head -24)

# xrandr: the four outputs as the board's monitors make them.
xrandr > "$work/xrandr" 2>&1 || fail "xrandr"
show "$work/xrandr"
grep -q "^mon0 connected.* 1280x1024+0+0" "$work/xrandr" || fail "mon0 state"
grep -q "^mon1 connected 1920x1080+1280+0" "$work/xrandr" || fail "mon1 state"
for o in mon2 mon3; do grep -q "^$o disconnected" "$work/xrandr" || fail "$o state"; done

# The current mode of an output as xrandr --verbose gives it:
# "<kHz> <h display> <sync start> <sync end> <total> <v ...> <+h|-h> <+v|-v>".
current_mode() {
  xrandr --verbose | awk -v out="$1" '
    /^[^ \t]/ { inside = ($1 == out) ; next }
    inside && /\*current/ {
      clock = $0; sub(/MHz.*/, "", clock); sub(/.* /, "", clock)
      hp = ($0 ~ /\+HSync/) ? "+h" : "-h"; vp = ($0 ~ /\+VSync/) ? "+v" : "-v"; want = 2; next }
    inside && want == 2 && $1 == "h:" { h = $3 " " $5 " " $7 " " $9; want = 1; next }
    inside && want == 1 && $1 == "v:" {
      printf "%d %s %s %s %s\n", clock * 1000 + 0.5, h, $3 " " $5 " " $7 " " $9, hp, vp; exit }'
}
# Waits until the head report shows <head> with the timing "<kHz> <8 values>
# <+h|-h> <+v|-v>" (the pixel clock within the synthesiser's 1 %) and the
# rest of its line matching <pattern>.
expect_head() {
  local head=$1 timing=$2 pattern=${3:-}
  [ -n "$timing" ] || fail "head $head: no timing to look for"
  for _ in $(seq 100); do
    line=$(grep "^head $head timing" "$report" 2>/dev/null)
    if [ -n "$line" ] && echo "$line" | grep -q -- "$pattern" &&
       awk -v l="$line" -v t="$timing" 'BEGIN {
         n = split(l, a, " "); split(t, w, " ")
         if (a[4] - w[1] > w[1] / 100 || w[1] - a[4] > w[1] / 100) exit 1
         for (i = 2; i <= 11; ++i) if (a[i + 3] != w[i]) exit 1
         exit 0 }'; then
      say "$line"
      return 0
    fi
    sleep 0.1
  done
  fail "head $head: want timing $timing ${pattern:+and $pattern} (have: $(cat "$report" 2>/dev/null))"
}
field() { echo "$2" | sed -n "s/.* $1 \([^ ]*\).*/\1/p"; }

# Both lit heads show their output's mode, scanning the one desktop out at
# their place on the screen; heads 2 and 3 drive nothing.
expect_head 0 "$(current_mode mon0)" "pitch 3200 format .* view 0,0 1279,1023 dac 0"
expect_head 0 "108000 1280 1328 1440 1688 1024 1025 1028 1066 +h +v"
expect_head 1 "$(current_mode mon1)" "pitch 3200 format .* view 1280,0 3199,1079 transmitter 1"
expect_head 1 "148500 1920 2008 2052 2200 1080 1084 1089 1125 +h +v"
desktop=$(field scanout "$(grep '^head 0 ' "$report")")
[ "$(field scanout "$(grep '^head 1 ' "$report")")" = "$desktop" ] || fail "both heads scan the desktop out"
grep -q "^head 2 off" "$report" && grep -q "^head 3 off" "$report" || fail "heads 2 and 3 drive nothing"

# With R7V_XORG_PICTURES=<prefix>: a desktop drawn by real clients, then the
# lit heads' pictures as the board scans them out (<prefix>-head<n>.png).
if [ -n "${R7V_XORG_PICTURES:-}" ]; then
  xsetroot -solid '#3a6ea5' || fail "xsetroot"
  clients=()
  xlogo -geometry 320x320+80+80 & clients+=($!)
  xclock -analog -geometry 280x280+480+140 & clients+=($!)
  xcalc -geometry +880+120 & clients+=($!)
  xeyes -geometry 360x240+1560+300 & clients+=($!)
  xclock -digital -geometry +2300+700 & clients+=($!)
  sleep 2
  rm -f "$R7V_XORG_PICTURES.done"
  touch "$R7V_XORG_PICTURES.request"
  # A request wakes the server so that its block handler sees the file.
  for _ in $(seq 100); do [ -f "$R7V_XORG_PICTURES.done" ] && break; xdpyinfo > /dev/null 2>&1; sleep 0.1; done
  [ -f "$R7V_XORG_PICTURES.done" ] || fail "the heads' pictures"
  say "pictures: $(tr '\n' ' ' < "$R7V_XORG_PICTURES.done")"
  kill "${clients[@]}" 2> /dev/null
  wait "${clients[@]}" 2> /dev/null
  xsetroot -solid black
fi

say "xrandr --output mon0 --mode 800x600"
xrandr --output mon0 --mode 800x600 || fail "--mode"
expect_head 0 "40000 800 840 968 1056 600 601 605 628 +h +v" "scanout $desktop pitch 3200"
expect_head 0 "$(current_mode mon0)"
say "xrandr --output mon0 --rotate left"
xrandr --output mon0 --rotate left || fail "--rotate"
expect_head 0 "40000 800 840 968 1056 600 601 605 628 +h +v"
[ "$(field scanout "$(grep '^head 0 ' "$report")")" != "$desktop" ] || fail "a rotated head scans out its shadow"
say "xrandr --output mon0 --rotate normal --mode 1024x768 --fb 3840x1200"
xrandr --output mon0 --rotate normal --mode 1024x768 --fb 3840x1200 || fail "--fb"
expect_head 0 "$(current_mode mon0)" "pitch 3840 .* view 0,0 1023,767"
expect_head 1 "148500 1920 2008 2052 2200 1080 1084 1089 1125 +h +v" "pitch 3840 .* view 1280,0 3199,1079"

# A mode of cvt's reaches the head word for word.
read -r name clock hd hss hse ht vd vss vse vt hs vs < <(cvt 1280 720 60 | sed -n 's/^Modeline "\([^"]*\)" *\([0-9.]*\) \(.*\)/\1 \2 \3/p')
xrandr --newmode "$name" $clock $hd $hss $hse $ht $vd $vss $vse $vt $hs $vs || fail "--newmode"
xrandr --addmode mon0 "$name" && xrandr --output mon0 --mode "$name" || fail "cvt mode"
khz=$(awk -v c=$clock 'BEGIN { printf "%d", c * 1000 + 0.5 }')
expect_head 0 "$khz $hd $hss $hse $ht $vd $vss $vse $vt ${hs:0:1}h ${vs:0:1}v" "view 0,0 $((hd - 1)),$((vd - 1))"
# xrandr fitted the screen to the outputs again: both heads on the new desktop.
desktop=$(field scanout "$(grep '^head 0 ' "$report")")
expect_head 1 "148500 1920 2008 2052 2200 1080 1084 1089 1125 +h +v" "scanout $desktop pitch 3200"

# The EDID's interlaced mode is offered and set as fields of 540 lines; a
# 5 MHz mode, below a digital link's 25 MHz, is refused with a line naming it.
grep -q "1920x1080i" "$work/xrandr" || fail "mon1 does not offer the EDID's 1920x1080i"
say "xrandr --output mon1 --mode 1920x1080i"
xrandr --output mon1 --mode 1920x1080i || fail "--mode 1920x1080i"
expect_head 1 "74250 1920 2008 2052 2200 540 542 547 562 +h +v" "interlaced"
say "xrandr --output mon1 --mode (a 5 MHz mode)"
xrandr --newmode slow5 5 320 336 368 400 200 203 207 208 || fail "--newmode slow5"
xrandr --addmode mon1 slow5 2> /dev/null
xrandr --output mon1 --mode slow5 2> /dev/null && fail "a 5 MHz mode was set on the digital output"
grep -q 'Mode "320x200" refused on mon1: its pixel clock 5.00 MHz is below the 25 MHz of a digital link' "$log" ||
  fail "no log line for the refused 5 MHz mode: $(grep -E "slow5|refused|5.00 MHz" "$log" | tail -5)"
xrandr --output mon1 --mode 1920x1080 || fail "--mode 1920x1080"

# Every kind of head goes dark for DPMS off and comes back for DPMS on
# (mon0 on a DAC, mon1 through a TMDS transmitter), and RandR's off of the
# digital output switches its head off, its on brings the mode back.
wait_head_off() {
  for _ in $(seq 100); do grep -q "^head $1 off" "$report" 2>/dev/null && return 0; sleep 0.1; done
  fail "head $1 is still driven after $2 (have: $(cat "$report" 2>/dev/null))"
}
say "xset dpms force off; xset dpms force on"
xset dpms force off || fail "xset dpms force off"
wait_head_off 0 "DPMS off"
wait_head_off 1 "DPMS off"
xset dpms force on || fail "xset dpms force on"
expect_head 0 "$khz $hd $hss $hse $ht $vd $vss $vse $vt ${hs:0:1}h ${vs:0:1}v"
expect_head 1 "148500 1920 2008 2052 2200 1080 1084 1089 1125 +h +v"
say "xrandr --output mon1 --off; xrandr --output mon1 --auto"
xrandr --output mon1 --off || fail "--off"
wait_head_off 1 "RandR off"
xrandr --output mon1 --auto --right-of mon0 || fail "--auto"
expect_head 1 "148500 1920 2008 2052 2200 1080 1084 1089 1125 +h +v"

# SIGTERM: CloseScreen and FreeScreen run, the kernel core holds nothing.
say "kill -TERM (the server)"
xorg_stop || fail "the server did not end on SIGTERM"
grep -q "Server terminated successfully" "$log" || fail "the server did not end cleanly"
wait_report() {  # a line of the report
  for _ in $(seq 50); do grep -q "$1" "$report" 2>/dev/null && return 0; sleep 0.1; done
  fail "report: $1 (have: $(cat "$report" 2>/dev/null))"
}
wait_report "^board objects left 0"
if [ "$board" = kernel ]; then wait_report "^kernel blocks left 0"; fi
echo "PASS: $board board at depth $depth"
