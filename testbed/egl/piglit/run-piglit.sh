#!/bin/sh
# Runs a list of piglit's programs with piglit's own runner on the surfaceless
# EGL platform twice: on the driver (glvnd's libEGL with libEGL_r7v as its
# only vendor) and on Mesa's llvmpipe; writes piglit's HTML summary of both
# runs and a table of the two side by side (table.md).
#   run-piglit.sh <vendor json> <list> <output folder> [<known list>]
# With a known list, the exit status is 1 when the driver crashed, hung or
# stopped in a program, or failed one that Mesa passes and the known list
# does not name.
set -eu
json=$1 list=$2 out=$3 known=${4:-}
here=$(dirname "$0")
profiles=$(sed -n 's/^# profiles: //p' "$list")
names=$out/names.txt
mkdir -p "$out"
grep -v '^#' "$list" | sed '/^$/d' > "$names"
export PIGLIT_PLATFORM=surfaceless_egl
# piglit skips a desktop test before running it when wflinfo's core profile
# lacks its GLSL version; a GL 2.0 implementation has no core profile at all.
# The programs check their own requirements.
export PIGLIT_NO_FAST_SKIP=1
jobs=${PIGLIT_JOBS:-4}
rm -rf "$out/r7v" "$out/llvmpipe"
# The profile (one: piglit forces a test list on one only; all is a meta
# profile) and the results folder come last: piglit's argument parser
# takes the positional words of one stretch as a whole.
__EGL_VENDOR_LIBRARY_FILENAMES=$json piglit run --test-list "$names" --timeout 60 -p surfaceless_egl \
    -j "$jobs" -l dummy -n r7v $profiles "$out/r7v" > "$out/r7v.log" 2>&1 ||
    { echo "run-piglit.sh: piglit's run on the driver failed, see $out/r7v.log" >&2; exit 2; }
env -u __EGL_VENDOR_LIBRARY_FILENAMES LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe \
    piglit run --test-list "$names" --timeout 60 -p surfaceless_egl -j "$jobs" -l dummy -n llvmpipe \
    $profiles "$out/llvmpipe" > "$out/llvmpipe.log" 2>&1 ||
    { echo "run-piglit.sh: piglit's run on llvmpipe failed, see $out/llvmpipe.log" >&2; exit 2; }
rm -rf "$out/summary"
piglit summary html "$out/summary" "$out/r7v" "$out/llvmpipe" > /dev/null 2>&1 || true
exec python3 "$here/piglit_table.py" "$out/r7v" "$out/llvmpipe" "$out/table.md" $known
