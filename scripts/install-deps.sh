#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# asking apt only for the ones that are absent.
set -euo pipefail
# One package a line, so that additions merge cleanly.
pkgs=(
  cmake ninja-build g++ make pkg-config bison flex binutils
  lld              # links the test programs, each holding the whole static driver, several times faster
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libboost-dev libpciaccess-dev xserver-xorg-dev
  libpixman-1-dev zlib1g-dev
  libosmesa6-dev   # the reference compiler of the GLSL and ARB benchmarks and checks
  edid-decode      # the reference reading of EDIDs in the display tests
  pciutils         # lspci, the reference reading of configuration images in the payload tests
  piglit           # the ARB program corpus and the GLSL execution tests
  libgl1-mesa-dri libegl-mesa0  # llvmpipe on surfaceless EGL, where scripts/glsl-mesa-corpus draws the generated programs
  libglvnd-dev libegl-dev  # glvnd's EGL vendor interface, libEGL and libOpenGL for libEGL_r7v and its clients
  waffle-utils     # wflinfo, with which piglit's runner reads what a GL offers before it runs a test
  xserver-xorg-core x11-utils x11-xserver-utils xcvt  # the real X server the module is checked against
  libgl-dev mesa-common-dev libglapi-mesa  # GL headers and glapi offsets, outside references of the dispatch tests
  mingw-w64-common  # the shader bytecode header, outside reference of the intermediate-form tests
  vkd3d-compiler    # outside reader of shader-model-4.0 token streams, cross-check of the parser tests
  libvkd3d-dev      # its scan and compile library, the reference of the parser benchmarks
  libxpm-dev        # reads the start-up picture, outside reference of the logo tests
  python3           # the raw-protocol X client of the zel extension's real-server test
  xserver-xorg-video-dummy  # the software-fb X server the EXA real-server test compares the module's images with
  x11-apps          # x11perf, the 2D benchmark run on the module's test build beside the dummy driver
  libx11-dev libxrender-dev  # the X client of the EXA real-server test
  khronos-api       # the registry's wgl.xml: outside reference of the pixel-format attribute codes
  libsquish-dev     # the DXT benchmarks' reference encoders and decoder
  libstb-dev        # stb_dxt, the DXT benchmarks' other reference encoder
  libpng-dev        # the pictures of the heads that make run writes
  clang-format      # git clang-format, the check of the changed lines in make format-check
)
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
