#!/bin/sh
# Runs a list of piglit's programs with piglit's own runner on the surfaceless
# EGL platform twice: on the driver (glvnd's libEGL with libEGL_r7v as its
# only vendor) and on Mesa's llvmpipe; writes piglit's HTML summary of both
# runs and a table of the two side by side (table.md).
#   run-piglit.sh <vendor json> <list> <output folder> [<known list>]
# With a known list, the exit status is 1 when the driver crashed or stopped
# in a program, ran over the time limit in one the list does not name, or
# failed one that Mesa passes and the list does not name.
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
# A program runs in piglit's FBO framework only where GL_ARB_framebuffer_object
# is offered (the driver offers GL_EXT_framebuffer_object); elsewhere piglit
# falls back to its window framework, which on surfaceless draws into the
# window waffle makes (a pbuffer of the EGL implementation) but calls the
# program's display function only when told that no window is shown: without
# this, it returns from an empty event loop and aborts.
export PIGLIT_NO_WINDOW=1
jobs=${PIGLIT_JOBS:-4}
# Seconds a program may take: the simulated board runs its 2D engine word by
# word, so uploads and copies take far longer on the driver than on llvmpipe.
timeout_r7v=${R7V_PIGLIT_TIMEOUT:-300} timeout_mesa=${PIGLIT_TIMEOUT:-60}
rm -rf "$out/r7v" "$out/llvmpipe"
# The profile (one: piglit forces a test list on one only; all is a meta
# profile) and the results folder come last: piglit's argument parser
# takes the positional words of one stretch as a whole.
# The driver keeps a client copy of every texture level in system memory:
# a program's largest textures (a cube map of 16320 x 16320 texels of 64
# bits is 12 GiB) would take more than the machine has, and the kernel's
# overcommit lets the allocations succeed until the out-of-memory killer
# ends this program or another. A bound on each program's address space
# makes them fail as allocations, which the driver reports as
# GL_OUT_OF_MEMORY.
memory_kib=${R7V_PIGLIT_MEMORY_KIB:-$((6 << 20))}
(ulimit -v "$memory_kib" &&
    __EGL_VENDOR_LIBRARY_FILENAMES=$json piglit run --test-list "$names" --timeout "$timeout_r7v" -p surfaceless_egl \
        -j "$jobs" -l dummy -n r7v $profiles "$out/r7v") > "$out/r7v.log" 2>&1 ||
    { echo "run-piglit.sh: piglit's run on the driver failed, see $out/r7v.log" >&2; exit 2; }
env -u __EGL_VENDOR_LIBRARY_FILENAMES LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe \
    piglit run --test-list "$names" --timeout "$timeout_mesa" -p surfaceless_egl -j "$jobs" -l dummy -n llvmpipe \
    $profiles "$out/llvmpipe" > "$out/llvmpipe.log" 2>&1 ||
    { echo "run-piglit.sh: piglit's run on llvmpipe failed, see $out/llvmpipe.log" >&2; exit 2; }
rm -rf "$out/summary"
piglit summary html "$out/summary" "$out/r7v" "$out/llvmpipe" > /dev/null 2>&1 || true
exec python3 "$here/piglit_table.py" "$out/r7v" "$out/llvmpipe" "$out/table.md" $known
