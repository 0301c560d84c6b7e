/*
 * Builds the table of chapters and steps that a run is made of, each step pairing a short key, a
 * title and a line of description with the function that carries it out. Beside the table it keeps
 * what the steps share: which requester was asked for, the pictures they noted and the directory
 * for output. The table, the picture list and the directory are function-local statics, made at
 * the first call and kept until the process ends, so what is handed out stays valid for the whole
 * run. The requester is different: it is read from the environment at every call.
 */
#include "testbed/run/RunSteps.h"
#include "testbed/run/KernelSteps.h"
#include "testbed/run/CoreRuntimeSteps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/LogPrintf.h"

namespace tb {

// Answers true only when R7V_RUN_MODE is exactly "direct"; unset, empty or "Direct" all mean the
// kernel requester. RunOnRenderBoard picks its board by this and DeviceRun its reference pixels,
// so the variable has to keep its value during a run, or the two would disagree.
bool DirectRequesterAsked() {
    const char* mode = std::getenv("R7V_RUN_MODE");
    // The null test comes first because strcmp may not be given a null pointer, which is what
    // getenv answers for an unset variable.
    return mode != nullptr && std::strcmp(mode, "direct") == 0;
}

namespace {
// Wraps RunSessions so that the step can stand in the table in both modes.
bool RunDirectRoad() {
    if (!DirectRequesterAsked()) {
        std::printf("   the kernel requester is in use (the default): this road runs with make run MODE=direct\n");
        // Answers true although the sessions did not run, so a default run does not count this
        // step as failed; the printed line is what tells the two cases apart.
        return true;
    }
    return RunSessions();
}
}  // namespace

// Hands out the one table by const reference, the same for every caller and in both modes.
// Building it only stores the function pointers; no step runs until someone calls its function.
const std::vector<RunChapter>& RunChapters() {
    // Filled once, at the first call, and the language makes that first call safe against a second
    // thread. Chapters and steps keep the order written here. A new step needs a row in its
    // chapter with a key no other row uses, and a function without parameters, declared in one of
    // the headers included above, that answers true on success; the render-device row, for
    // instance, leads to RunRenderDevice. A step that depends on the mode decides that for itself
    // when it runs, as RunDirectRoad does, and is not left out of the table.
    static const std::vector<RunChapter> chapters = {
        {"Board and kernel core",
         {
             {"runtime", "Core runtime", "allocator, options and derived settings", RunCoreRuntime},
             {"kernel-services", "Kernel build on the stand-in shim", "the kernel build's OS services",
              RunKernelServices},
             {"direct-requester", "Direct requester",
              "sessions, surfaces, command and draw-on-sync buffers in this process (with MODE=direct)", RunDirectRoad},
             {"kernel-requester", "Kernel requester", "the same road through the kernel core in its own process",
              RunKernelRoad},
         }},
        {"Display and modes",
         {
             {"timings", "Timing standards", "the display library's timing standards", RunDispTimings},
             {"disp-board", "BIOS, buses and monitors", "BIOS, buses, topology and monitors of a simulated board",
              RunDispBoard},
             {"disp-manager", "Display manager and mode sets",
              "bring-up, hardware initialisation and mode sets on both device families", RunDispMgr},
             {"displayport", "DisplayPort", "EDID through the transmitter, training of a sleeping sink, hot plug",
              RunDispLinks},
         }},
        {"The X server and its clients",
         {
             {"x-standin", "X driver on the stand-in X server",
              "probe to close: PreInit, ScreenInit, a 2D fill read back, RandR mode sets and rotation, the cursor, VT switches",
              RunXServer},
             {"x-real", "X driver in the real X server",
              "the module's test build in Debian's Xorg: xdpyinfo, xrandr and the heads as the board's registers show them; clients draw a desktop, whose heads are pictured",
              RunRealXServer},
             {"zel", "zel interface and start-up picture",
              "the picture on a head, a GL drawable through glxzel_intf, read back", RunZelRoad},
         }},
        {"2D",
         {
             {"render-road", "Render core state and fills", "default state, fills and a copy through the state emitter",
              RunRenderRoad},
             {"render-device", "Render core device", "textures, engine fills, a copy and a download, all given back",
              RunRenderDevice},
             {"blit", "Blit engine",
              "a fill, rectangle and element-view copies, a record batch, the transform and two sources",
              RunBlitEngine},
             {"exa", "EXA",
              "pixmaps migrate to video memory, a fill and a copy through the driver's hooks, read back; a composite and a glyph run",
              RunExaRoad},
             {"pixel-unit", "Colour programs on the pixel unit",
              "a 64-bit span fill, 2x and filtered 2:1 copies, a YUY2 blit to RGB, luminance and gamma copies",
              RunPixelUnit},
         }},
        {"Xv",
         {
             {"xv", "Xv video",
              "a YV12 frame put into a window through the adaptor, converted on the board and read back", RunXvRoad},
         }},
        {"OpenGL",
         {
             {"gl-dispatch", "GL dispatch",
              "the extension registry at the board's capabilities, and calls without a context", RunGLDispatch},
             {"gl-immediate", "GL immediate mode",
              "attribute commands and their formats, a primitive, a compiled list, refusals", RunImmediate},
             {"gl-context", "GL contexts and state",
              "two contexts on two threads, state and its validation, objects, feedback, queries", RunGLContext},
             {"gl-queries", "GL state queries", "a new context's snapshot, raster positions, a clear, texture state",
              RunGLQueries},
             {"gl-bringup", "GL bring-up at ScreenInit",
              "ScreenInit brings the GL side up, the GLX module gets the visual configs, CloseScreen tears down",
              RunGLBringUp},
             {"gl-present", "GL present",
              "the GLX module binds a context to a window, clears through the dispatch table and swaps", RunGLPresent},
             {"gl-device-link", "GL device link",
              "escapes create, write, lock, read back, clip a copy, clear an accumulation buffer and release on the device",
              RunGLDeviceLink},
             {"render-draw", "Render contexts and draw engine",
              "two contexts draw a list, a split strip, a fan and an indexed fan", RunRenderDraw},
             {"linked-draw", "Draw engine on linked programs",
              "a vs_2_0/ps_2_0 pair drawn from its instruction buffer with c0", RunLinkedDraw},
             {"program-generator", "Program generator",
              "a blended, alpha-tested, fogged draw's program and output state", RunProgramGenerator},
             {"gl-vertex-buffer", "GL vertex buffer",
              "immediate-mode primitives across wraps drawn from their lists, arrays in stream mode and by the range method",
              RunVertexBuffer},
             {"gl-software-path", "GL software vertex path",
              "a GL_RENDER scene of faces by facing, a user plane and wide stippled lines, its processed vertices against its feedback",
              RunSoftwarePath},
             {"gl-generic-path", "GL generic vertex path",
              "a GLSL program's fan built in its input layout on the board, then GL_FEEDBACK and GL_SELECT, and back to the hardware path",
              RunGenericPath},
             {"gl-device-state", "GL device state",
              "a lit quad through GL reaching the render context, an identical draw sending nothing", RunGLDeviceState},
             {"gl-hw-backend", "GL hardware back end",
              "a textured lit quad's texture, program, light and vertices, an identical draw sending nothing; the pixel commands read back",
              RunGLHardwareBackEnd},
             {"gl-display-list", "GL display lists",
              "the textured lit quad and a glDrawPixels in a tracked list called three times, drawn from the list buffer and a cached surface",
              RunGLDisplayList},
             {"gl-pixel-path", "GL pixel path",
              "GL_BYTE rows into RGBA8, RGB5 and RGBA16F and back by ReadPixels, a zoomed draw, the bitmap paths",
              RunPixelPaths},
             {"gl-pixel-surfaces", "GL pixel path on the board",
              "GL_BYTE images into RGBA8, RGB565 and RGBA16F textures through the CPU window, read back; GL_DEPTH_STENCIL into groups 75 and 79",
              RunPixelSurfaces},
             {"gl-textures", "GL textures on the board",
              "an upload validated into board memory, evicted and brought back, a window copy on the hardware route",
              RunGLTextures},
             {"gl-accum", "GL accumulation",
              "two window images loaded and accumulated by glAccum, returned into a scissor box", RunGLAccum},
             {"gl-programs", "GL programs on the board",
              "a GLSL pair and an ARB pair drawn from their sub-programs in board memory, the vertex words on the word simulator, one update for one changed value",
              RunGLPrograms},
             {"gl-scene", "GL scene drawn by the board",
              "a smooth triangle through a depth-tested quad drawn by the board's vertex and pixel passes, read back, against OSMesa pixel by pixel",
              RunGLScene},
             {"vendor-fragment", "Vendor fragment shaders",
              "a recording validated into the fixed fragment description, a refused one", RunVendorFragmentShaders},
         }},
        {"The compilers",
         {
             {"glsl-ir", "GLSL back end", "a hand-built program's listing, token records and execution", RunGlslIr},
             {"glsl", "GLSL compiler", "real shaders compiled to listings and token streams, then executed",
              RunGlslShaders},
             {"arb", "ARB programs", "translated into GLSL and checked by our compiler", RunArbPrograms},
             {"front-ends", "Shader front ends",
              "bytecode and fixed-function programs carried up to the 3.0 level and compiled, the vertex programs run on the word simulator",
              RunFrontEnds},
             {"shader-unit", "Shader unit programs",
              "a vertex and a pixel stage merged, given link slots and optimised", RunShaderPrograms},
             {"codegen", "Code generator: records to nodes",
              "records lowered to nodes, walked into the pass form and expanded", RunCodeGen},
             {"lowering", "Code generator: lowering",
              "integer, conversion and rounding lowering run on the shader-unit model", RunLowering},
             {"lowering-flow", "Code generator: control flow",
              "a division loop, a switch, an IF/ELSE and a SAMPLE_C lowered into block trees and run", RunLoweringFlow},
             {"codegen-readers", "Code generator: real shaders",
              "the object code of the real shaders read into block trees, run through the pass pipeline and emitted as sub-programs",
              RunCodeGenReaders},
             {"geometry", "CPU geometry stage",
              "a module from tokens appends a strip's vertices to a board stream buffer twice; slivers in batches",
              RunGsRoad},
         }},
    };
    return chapters;
}

namespace {
// The single list behind NotePicture and RunPictures. As a static inside a function it exists as
// soon as anyone asks for it, whatever the order in which other files' globals are initialised,
// and the unnamed namespace keeps those two functions the only way to it from outside.
std::vector<RunPicture>& Pictures() {
    static std::vector<RunPicture> pictures;
    return pictures;
}
}  // namespace

// Appends copies of both strings, so the caller's may go afterwards. Pictures stay in the order
// noted, and one noted twice is listed twice; the path is not checked against the disk. The list
// has no lock, so steps that use threads have to note their pictures from one at a time.
void NotePicture(const std::string& path, const std::string& what) { Pictures().push_back({path, what}); }
// A view of the live list, not a snapshot: pictures noted later appear in it. A later note may
// move the elements, so a reference to one of them, or an iterator, should not be held while steps
// still run.
const std::vector<RunPicture>& RunPictures() { return Pictures(); }

// Answers the directory for output, creating it at the first call. The pointer belongs to a static
// string that is never changed, so callers may keep it and must not free it.
const char* RunOutputDir() {
    // The lambda runs once, so R7V_RUN_OUT counts as it stood at the first call; changing it
    // afterwards has no effect, unlike R7V_RUN_MODE.
    static const std::string dir = [] {
        const char* env = std::getenv("R7V_RUN_OUT");
        // An empty variable is treated like an unset one, and both fall back to the directory
        // fixed at build time. With R7V_RUN_OUT=out the answer is "out", relative to the working
        // directory. The null test has to precede the look at the first character.
        std::string d = env != nullptr && *env ? env : R7V_RUN_OUT_DIR;
        // Creates only the last part of the path, so its parents have to exist. A directory that
        // is already there makes the call fail with EEXIST, which changes nothing here: the path
        // is answered either way. The mode 0755 is further narrowed by the process's umask.
        mkdir(d.c_str(), 0755);
        return d;
    }();
    return dir.c_str();
}

}  // namespace tb
