#include "testbed/run/RunSteps.h"
#include "testbed/run/KernelSteps.h"
#include "testbed/run/CoreRuntimeSteps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/LogPrintf.h"

namespace tb {

bool DirectRequesterAsked() {
    const char* mode = std::getenv("R7V_RUN_MODE");
    return mode != nullptr && std::strcmp(mode, "direct") == 0;
}

namespace {
bool RunDirectRoad() {
    if (!DirectRequesterAsked()) {
        std::printf("   the kernel requester is in use (the default): this road runs with make run MODE=direct\n");
        return true;
    }
    return RunSessions();
}
}  // namespace

const std::vector<RunStep>& RunSteps() {
    static const std::vector<RunStep> steps = {
        {"Core runtime: allocator, options and derived settings", RunCoreRuntime},
        {"Kernel build: OS services on the stand-in shim", RunKernelServices},
        {"Display library: timing standards", RunDispTimings},
        {"Display library: BIOS, buses, topology and monitors of a simulated board", RunDispBoard},
        {"Display manager: bring-up, hardware initialisation and mode sets on both device families", RunDispMgr},
        {"DisplayPort: EDID through the transmitter, training of a sleeping sink, hot plug", RunDispLinks},
        {"Direct requester: sessions, surfaces, command and draw-on-sync buffers in this process", RunDirectRoad},
        {"Kernel requester: the same road through the kernel core in its own process", RunKernelRoad},
        {"GLSL back end: a hand-built program's listing, token records and execution", RunGlslIr},
        {"ARB programs: translated into GLSL and checked by our compiler", RunArbPrograms},
        {"GL dispatch: the extension registry at the board's capabilities, and calls without a context", RunGLDispatch},
        {"GL immediate mode: attribute commands and their formats, a primitive, a compiled list, refusals", RunImmediate},
        {"X driver: probe to close on the stand-in X server (kernel module, or MODE=direct)", RunXServer},
        {"X driver: the test build of the module in the real X server, xdpyinfo and xrandr", RunRealXServer},
        {"Render core: default state, fills and a copy through the state emitter", RunRenderRoad},
        {"Render core device: textures, engine fills, a copy and a download, all given back", RunRenderDevice},
        {"Shader unit: a vertex and a pixel stage merged, given link slots and optimised", RunShaderPrograms},
        {"GLSL compiler: real shaders compiled to listings and token streams, then executed", RunGlslShaders},
        {"GL context: two contexts on two threads, state and its validation, objects, feedback, queries", RunGLContext},
        {"Shader code generator: records lowered to nodes, walked into the pass form and expanded", RunCodeGen},
        {"Render contexts and draw engine on the device: two contexts draw a list, a split strip, a fan and an indexed fan", RunRenderDraw},
        {"Draw engine on linked programs: a vs_2_0/ps_2_0 pair drawn from its instruction buffer with c0", RunLinkedDraw},
        {"Shader code generator: integer, conversion and rounding lowering run on the shader-unit model", RunLowering},
        {"GL device link: escapes create, write, lock, read back, clip a copy, clear an accumulation buffer and release on the device", RunGLDeviceLink},
        {"Program generator: a blended, alpha-tested, fogged draw's program and output state", RunProgramGenerator},
        {"Shader front ends: bytecode and fixed-function programs carried up to the 3.0 level and compiled, the vertex programs run on the word simulator", RunFrontEnds},
        {"Shader code generator: a division loop, a switch, an IF/ELSE and a SAMPLE_C lowered into block trees and run", RunLoweringFlow},
        {"GL state queries: a new context's snapshot, raster positions, a clear, texture state", RunGLQueries},
        {"Vendor fragment shaders: a recording validated into the fixed fragment description, a refused one", RunVendorFragmentShaders},
        {"Blit engine: a fill, rectangle and element-view copies, a record batch, the transform and two sources", RunBlitEngine},
        {"EXA: pixmaps migrate to video memory, a fill and a copy through the driver's hooks, read back; a composite and a glyph run", RunExaRoad},
        {"zel and start-up picture: the picture on a head, a GL drawable through glxzel_intf, read back", RunZelRoad},
        {"Shader code generator: the object code of the real shaders read into block trees, run through the pass pipeline and emitted as sub-programs", RunCodeGenReaders},
        {"CPU geometry stage: a module from tokens appends a strip's vertices to a board stream buffer twice; slivers in batches", RunGsRoad},
        {"Pixel path: GL_BYTE rows into RGBA8, RGB5 and RGBA16F and back by ReadPixels, a zoomed draw, the bitmap paths", RunPixelPaths},
        {"Xv: a YV12 frame put into a window through the adaptor, converted on the board and read back", RunXvRoad},
        {"GL bring-up: ScreenInit brings the GL side up, the GLX module gets the visual configs, CloseScreen tears down", RunGLBringUp},
        {"GL vertex buffer: immediate-mode primitives across wraps drawn from their lists, arrays in stream mode and by the range method", RunVertexBuffer},
        {"GL software vertex path on the board: a GL_RENDER scene of faces by facing, a user plane and wide stippled lines, its processed vertices against its feedback", RunSoftwarePath},
        {"GL generic vertex path: a GLSL program's fan built in its input layout on the board, then GL_FEEDBACK and GL_SELECT, and back to the hardware path", RunGenericPath},
        {"GL device state on the board: a lit quad through GL reaching the render context, an identical draw sending nothing", RunGLDeviceState},
        {"GL hardware back end on the board: a textured lit quad's texture, program, light and vertices, an identical draw sending nothing; the pixel commands read back", RunGLHardwareBackEnd},
        {"GL display list on the board: the textured lit quad and a glDrawPixels in a tracked list called three times, the quad drawn from its list buffer, the image from its cached surface", RunGLDisplayList},
        {"GL present: the GLX module binds a context to a window, clears through the dispatch table and swaps", RunGLPresent},
        {"Colour program on the board's pixel unit: a 64-bit span fill, 2x and filtered 2:1 copies, a YUY2 blit to RGB, luminance and gamma copies", RunPixelUnit},
        {"Pixel path on the board: GL_BYTE images into RGBA8, RGB565 and RGBA16F textures through the CPU window, read back; GL_DEPTH_STENCIL into groups 75 and 79", RunPixelSurfaces},
        {"GL textures on the board: an upload validated into board memory, evicted and brought back, a window copy on the hardware route", RunGLTextures},
        {"GL accumulation on the board: two window images loaded and accumulated by glAccum, returned into a scissor box", RunGLAccum},
        {"GL programs on the board: a GLSL pair and an ARB pair drawn from their sub-programs in board memory, the vertex stage's words on the word simulator, one update for one changed value, a vendor fragment shader's state", RunGLPrograms},
    };
    return steps;
}

}  // namespace tb
