// r7v-run step of the state queries: a new context's snapshot through the
// four queries, glRasterPos and glWindowPos read back, a clear as the device
// receives it, and texture state set and read back.
#include <cstdio>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/StateQueryTable.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/gl/HeadlessCoreLink.h"
#include "testbed/run/RunSteps.h"

namespace tb {

// Each stage narrows bOk with its own comparison and prints what it read before judging it, so a
// later stage still runs and reports after an earlier mismatch. The stages share one context, and
// state set by one remains for the next.
bool RunGLQueries() {
    HeadlessGL oGL(BoardGlCapabilities());
    if (!oGL.Up()) return false;
    GLContext* poContext = ICDCreateContext(kFormatDoubleD24S8);
    if (poContext == nullptr || !ICDMakeCurrent(poContext, 64, 48)) return false;
    bool bOk = true;

    // The snapshot: every recognised value in the four forms.
    MUINT32 uiAnswered = 0, uiSilent = 0;
    // Each row adds one to exactly one counter, by whether it has a read function. The arrays hold
    // 16 elements so that a whole 4 x 4 matrix fits.
    for (const statequery::Row& r : statequery::kTable) {
        GLdouble ad[16];
        GLint ai[16];
        GLfloat af[16];
        GLboolean ab[16];
        GLEntry::glGetDoublev(r.pname, ad);
        GLEntry::glGetIntegerv(r.pname, ai);
        GLEntry::glGetFloatv(r.pname, af);
        GLEntry::glGetBooleanv(r.pname, ab);
        // One glGetError call may leave further errors pending, so the loop reads until none is
        // left. Errors from the snapshot therefore do not count in the check at the end of the
        // step.
        while (GLEntry::glGetError() != 0) {
        }
        (r.read != nullptr ? uiAnswered : uiSilent) += 1;
    }
    GLint aiViewport[4], iDrawBuffer, iMaxTexture, iStencilMask;
    GLEntry::glGetIntegerv(0x0BA2, aiViewport);
    GLEntry::glGetIntegerv(0x0C01, &iDrawBuffer);
    GLEntry::glGetIntegerv(0x0D33, &iMaxTexture);
    GLEntry::glGetIntegerv(0x0B98, &iStencilMask);
    std::printf(
        "   snapshot: %u values answered, %u accepted without an answer; viewport %d %d %d %d, "
        "draw buffer 0x%X, largest texture %d, stencil write mask %d\n",
        uiAnswered, uiSilent, aiViewport[0], aiViewport[1], aiViewport[2], aiViewport[3], iDrawBuffer, iMaxTexture,
        iStencilMask);
    // The two counters add up to the number of rows in kTable, so adding or removing a row means
    // changing 422 here. The viewport size is the 64 x 48 given to ICDMakeCurrent.
    bOk = bOk && uiAnswered + uiSilent == 422 && aiViewport[2] == 64 && aiViewport[3] == 48 && iDrawBuffer == 0x402;

    // Raster and window positions.
    GLfloat afPosition[4];
    GLEntry::glRasterPos2f(0.5f, -0.5f);
    GLEntry::glGetFloatv(0x0B07, afPosition);
    std::printf("   glRasterPos2f(0.5, -0.5): window position %g %g %g %g\n", afPosition[0], afPosition[1],
                afPosition[2], afPosition[3]);
    // With identity transforms, x is (0.5 + 1) / 2 * 64 = 48 and y is (-0.5 + 1) / 2 * 48 = 12.
    bOk = bOk && afPosition[0] == 48.0f && afPosition[1] == 12.0f;
    GLEntry::glWindowPos3f(7.0f, 9.0f, 0.25f);
    GLEntry::glGetFloatv(0x0B07, afPosition);
    std::printf("   glWindowPos3f(7, 9, 0.25): window position %g %g %g %g\n", afPosition[0], afPosition[1],
                afPosition[2], afPosition[3]);
    // glWindowPos skips the transforms, so the values come back as given; 0.25 is exact in a float
    // and the default depth range leaves it alone.
    bOk = bOk && afPosition[0] == 7.0f && afPosition[1] == 9.0f && afPosition[2] == 0.25f;

    // A scissored clear as the device receives it.
    GLEntry::glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    GLEntry::glEnable(0x0C11);
    GLEntry::glScissor(10, 10, 100, 100);
    GLEntry::glClear(0x4500);
    const std::vector<GLClearRequest> aoClears = oGL.link.Clears();
    if (aoClears.empty()) return false;
    const GLClearRequest& c = aoClears.back();
    std::printf(
        "   glClear(colour, depth, stencil), scissor (10, 10, 100, 100): flags 0x%X, colour 0x%08X, "
        "depth %g, rectangle %d %d %d %d\n",
        c.flags, c.color, c.depth, c.left, c.top, c.right, c.bottom);
    // GL counts rows from the bottom, the request from the top: bottom is 48 - 10 = 38, and top is
    // 48 - 110 = -62, clamped to 0. Right is 110, clamped to the width 64. The colour is packed
    // with alpha highest, then red, green and blue, 0.5 becoming 0x80.
    bOk =
        bOk && c.flags == 7 && c.color == 0xFFFF8000u && c.left == 10 && c.top == 0 && c.right == 64 && c.bottom == 38;

    // Texture state set and read back.
    GLEntry::glActiveTexture(0x84C1);
    GLEntry::glBindTexture(0x0DE1, 5);
    GLEntry::glTexParameteri(0x0DE1, 0x2801, 0x2701);
    GLEntry::glTexEnvi(0x2300, 0x2200, 0x8570);
    GLEntry::glTexEnvi(0x2300, 0x8571, 0x86AF);
    // Set as a float and read back below as an integer, so the check also covers the conversion.
    GLEntry::glTexEnvf(0x2300, 0x8573, 2.0f);
    GLint iBinding, iMin, iMode, iCombine, iScale;
    GLEntry::glGetIntegerv(0x8069, &iBinding);
    GLEntry::glGetTexParameteriv(0x0DE1, 0x2801, &iMin);
    GLEntry::glGetTexEnviv(0x2300, 0x2200, &iMode);
    GLEntry::glGetTexEnviv(0x2300, 0x8571, &iCombine);
    GLEntry::glGetTexEnviv(0x2300, 0x8573, &iScale);
    std::printf("   unit 1: texture %d bound to 2D, minification 0x%X, environment 0x%X combining 0x%X, RGB scale %d\n",
                iBinding, iMin, iMode, iCombine, iScale);
    bOk = bOk && iBinding == 5 && iMin == 0x2701 && iMode == 0x8570 && iCombine == 0x86AF && iScale == 2;
    // GL keeps an error until it is read, so this one call covers everything since the snapshot
    // loop.
    const GLenum eError = GLEntry::glGetError();
    bOk = bOk && eError == 0;

    // The context is made not current before it is deleted, and both happen while oGL still
    // exists.
    ICDMakeCurrent(nullptr, 0, 0);
    ICDDeleteContext(poContext);
    return bOk;
}

}  // namespace tb
