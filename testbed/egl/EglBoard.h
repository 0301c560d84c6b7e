// The simulated board and the driver's GL side brought up inside an EGL
// application's process, as the module brings them up at ScreenInit: the
// board reached through the direct requester or through the kernel
// module's requester (the kernel core in its stand-in process), the
// board's services, and over them the GL side (compiler tables, the ICD
// link, dispatch, pixel formats, the link's core device).
#pragma once

namespace tb::egl {

// Brings board and GL side up once; later calls answer whether the first
// one succeeded. R7V_EGL_REQUESTER=direct picks the direct requester, the
// kernel requester is the default. On failure the reason is printed on
// standard error.
bool StartBoardGL();
// Takes the GL side and the board down again (nothing when not up).
void StopBoardGL();
bool BoardGLUp();

}  // namespace tb::egl
