// The steps of r7v-run, in order. Each area of the driver adds its own.
#pragma once

#include <string>
#include <vector>

struct HwProgram;

namespace tb {

// A hardware program's words, one line each, as the optimiser reads them.
void PrintWords(const HwProgram& p);

// One step of the run: `name` selects it on the command line, `title` is its
// line in the summary (short enough for an 80-column terminal with its status
// and time), `checks` says in a sentence or two what it checks.
struct RunStep {
    const char* name;
    const char* title;
    const char* checks;
    bool (*run)();
};

// The steps of one chapter, in the order a user meets the system: the board
// and its kernel core first, the compilers last.
struct RunChapter {
    const char* title;
    std::vector<RunStep> steps;
};

const std::vector<RunChapter>& RunChapters();

// The folder the run writes its log and pictures into (made if absent).
const char* RunOutputDir();

// A picture a step wrote, named at the end of the run.
void NotePicture(const std::string& path, const std::string& what);
struct RunPicture {
    std::string path, what;
};
const std::vector<RunPicture>& RunPictures();

// The road of the requester goes through the kernel core (the X driver's
// default) unless R7V_RUN_MODE=direct asks for the direct requester.
bool DirectRequesterAsked();

// Steps defined by the areas' own files.
bool RunDispTimings();
bool RunDispBoard();
bool RunDispMgr();
bool RunDispLinks();
bool RunSessions();
bool RunKernelRoad();
bool RunCodeGenReaders();
bool RunGlslIr();
bool RunArbPrograms();
bool RunGLDispatch();
bool RunImmediate();
bool RunXServer();
bool RunRealXServer();
bool RunExaRoad();
bool RunRenderRoad();
bool RunRenderDevice();
bool RunShaderPrograms();
bool RunGlslShaders();
bool RunGLContext();
bool RunCodeGen();
bool RunRenderDraw();
bool RunLinkedDraw();
bool RunLowering();
bool RunGLDeviceLink();
bool RunProgramGenerator();
bool RunFrontEnds();
bool RunLoweringFlow();
bool RunGLQueries();
bool RunBlitEngine();
bool RunZelRoad();
bool RunGsRoad();
bool RunPixelPaths();
bool RunPixelSurfaces();
bool RunGLTextures();
bool RunGLAccum();
bool RunXvRoad();
bool RunGLBringUp();
bool RunVertexBuffer();
bool RunGLPresent();
bool RunPixelUnit();
bool RunSoftwarePath();
bool RunGenericPath();
bool RunVendorFragmentShaders();
bool RunGLDeviceState();
bool RunGLHardwareBackEnd();
bool RunGLDisplayList();
bool RunGLPrograms();
bool RunGLScene();

}  // namespace tb
