// The steps of r7v-run, in order. Each area of the driver adds its own.
#pragma once

#include <vector>

struct HwProgram;

namespace tb {

// A hardware program's words, one line each, as the optimiser reads them.
void PrintWords(const HwProgram& p);

struct RunStep {
    const char* title;
    bool (*run)();
};

const std::vector<RunStep>& RunSteps();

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

}  // namespace tb
