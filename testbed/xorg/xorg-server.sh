# Sourced by the real-server tests: the module's test build in Debian's X
# server, headless on the simulated board. The caller sets `moddir`, `board`
# and `fail`.

# xorg_work <name>: a work folder for this run; at exit the server is killed
# and the folder removed. Sets work, log and xpid.
xorg_work() {
  work=$(mktemp -d "/tmp/r7v-$1-XXXXXX")
  xpid=
  trap '[ -n "$xpid" ] && kill -9 $xpid 2>/dev/null; rm -rf "$work"' EXIT
  log=$work/Xorg.log
}

# xorg_start <depth> [<server arguments>]: one screen of the module at the
# depth on a free display; returns once a client can connect (or after 30 s).
# Sets DISPLAY, display and xpid; the board's head report goes to $work/report.txt.
xorg_start() {
  local depth=$1
  shift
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
  R7V_XORG_REPORT=$work/report.txt xorg_launch "$work/xorg.conf" "$work/stdout" "$@"
  display=$DISPLAY
}

# xorg_launch <config> <stdout file> [<server arguments>]: Debian's Xorg with
# the module on the display the server itself finds free (-displayfd: tests
# run side by side, and a display number picked at random may be another
# test's server, whose clients would then be compared). Returns once a
# client can connect, or after 30 s. Sets DISPLAY and xpid.
xorg_launch() {
  local conf=$1 out=$2
  shift 2
  local numfile=$work/display.$RANDOM
  : > "$numfile"
  R7V_XORG_BOARD=$board \
    Xorg -displayfd 9 -config "$conf" -modulepath "$moddir,/usr/lib/xorg/modules" -logfile "$log" \
         -nolisten tcp -noreset -novtswitch -sharevts "$@" > "$out" 2>&1 9> "$numfile" &
  xpid=$!
  # The server writes its display number once it accepts clients.
  for _ in $(seq 300); do [ -s "$numfile" ] && break; kill -0 $xpid 2>/dev/null || break; sleep 0.1; done
  export DISPLAY=:$(head -n 1 "$numfile" 2>/dev/null)
  [ "$DISPLAY" != ":" ] || export DISPLAY=:none
  for _ in $(seq 300); do xdpyinfo > /dev/null 2>&1 && break; kill -0 $xpid 2>/dev/null || break; sleep 0.1; done
}

# xorg_stop: SIGTERM, then up to 60 s for the server to end; fails if it is
# still running. With the kernel module each register read of the close
# path's scan-line waits is a round trip to the stand-in's process, some
# thousands of them: seconds on a loaded two-core machine.
xorg_stop() {
  kill -TERM $xpid
  # A loaded machine (the suite runs its programs side by side) can take a
  # minute or more to close a server whose requests go to another process.
  for _ in $(seq 1200); do kill -0 $xpid 2>/dev/null || { xpid=; return 0; }; sleep 0.1; done
  return 1
}
