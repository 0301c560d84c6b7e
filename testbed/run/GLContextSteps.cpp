// r7v-run step of the GL context: two contexts on two threads of the
// headless OS layer (double-buffered D24S8 and single-buffered multisampled),
// the render context they set up, state changes and what each validation
// costs, an attribute push and pop, framebuffer-object statuses, a feedback
// and a selection pass, an occlusion query answered by the device, and a
// teardown that gives everything back.
#include <cstdio>
#include <cstring>
#include <thread>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "WDDM/Context/GlRenderContext.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/gl/HeadlessCoreLink.h"
#include "testbed/run/RunSteps.h"

namespace tb {

namespace {

// Returns the float's bit pattern, copied with memcpy because a pointer cast would break aliasing
// rules. Render states hold raw words, so 2048.0f is compared as 0x45000000.
MUINT32 Bits(GLfloat f) {
    MUINT32 ui;
    std::memcpy(&ui, &f, sizeof ui);
    return ui;
}

// Draws one triangle and reports whether it went through the checking front.
bool DrawChecked(GLContext* poContext) {
    // Read before glBegin, because the draw itself moves the context off the checking table; read
    // afterwards, the answer would miss the validation.
    const bool bChecking = poContext->m_poCurrentRecord->drawTable == poContext->m_poCurrentRecord->checkingDrawTable;
    GLEntry::glBegin(0x0004);
    for (int i = 0; i < 3; ++i) GLEntry::glVertex3f(static_cast<GLfloat>(i), 0.0f, 0.0f);
    GLEntry::glEnd();
    return bChecking;
}

// Runs on its own thread because GLEntry calls take no context and act on the thread's current
// one. Failed checks accumulate in bOk without stopping the sequence, so later figures are still
// printed.
bool RunContextThread(GLContext* poContext, const char* pszName, bool bDoubleBuffered) {
    bool bOk = ICDMakeCurrent(poContext, 64, 48);
    GLApiExec& e = poContext->m_oExec;
    const GlRenderContext& oRender = *poContext->m_poDevice->RenderContext();
    Mat4f oIdentity;
    oIdentity.SetIdentity();
    // 64 bytes are the sixteen floats of the matrix; the comparison is bitwise, so a negative zero
    // would count as a difference.
    const bool bIdentity = std::memcmp(&oRender.Transform(2)[0], &oIdentity[0], 64) == 0;
    std::printf("   %s: context id %u, draw buffer 0x%X, transform 2 %s, state 62 = %u, state 166 = %g\n", pszName,
                poContext->m_oBinding.m_uiContextId, e.DrawBuffer().GetDrawBuffer(0), bIdentity ? "identity" : "other",
                oRender.RenderState(62), [&] {
                    GLfloat f;
                    const MUINT32 ui = oRender.RenderState(166);
                    std::memcpy(&f, &ui, sizeof f);
                    return f;
                }());
    bOk = bOk && bIdentity && oRender.RenderState(62) == 1 && oRender.RenderState(166) == Bits(2048.0f);
    // GL_BACK_LEFT when double-buffered, GL_FRONT_LEFT when single-buffered.
    bOk = bOk && e.DrawBuffer().GetDrawBuffer(0) == (bDoubleBuffered ? 0x402u : 0x400u);

    // Uses up the validation pending from setup; the result is dropped so that the next draws
    // reflect only the calls made between them.
    DrawChecked(poContext);
    // GL_BLEND ends where it began, so the following draw is expected to skip validation.
    GLEntry::glEnable(0x0BE2);
    GLEntry::glDisable(0x0BE2);
    const bool bToggle = DrawChecked(poContext);
    GLEntry::glLineWidth(2.0f);
    const bool bMarked = DrawChecked(poContext);
    // The previous draw left nothing pending, so bPopped reflects only the calls from push to pop.
    // Lighting and GL_LEQUAL are set inside the pair; the pop must bring back lighting off and
    // GL_LESS.
    GLEntry::glPushAttrib(0xFFFFFFFF);
    GLEntry::glEnable(0x0B50);
    GLEntry::glMatrixMode(0x1701);
    GLEntry::glDepthFunc(0x203);
    GLEntry::glPopAttrib();
    const bool bPopped = DrawChecked(poContext);
    std::printf("     blend on and off between draws: %s; glLineWidth: %s; glPopAttrib(ALL): %s\n",
                bToggle ? "validated" : "no validation", bMarked ? "validated" : "no validation",
                bPopped ? "validated" : "no validation");
    bOk = bOk && !bToggle && bMarked && bPopped && !e.Lighting().lightingEnabled && e.Depth().func == 0x201;

    GLuint auiNames[2];
    GLEntry::glGenFramebuffersEXT(1, auiNames);
    GLEntry::glBindFramebufferEXT(0x8D40, auiNames[0]);
    const GLenum eEmpty = GLEntry::glCheckFramebufferStatusEXT(0x8D40);
    // Overwrites the framebuffer's name in slot 0, which is no longer needed because that
    // framebuffer stays bound.
    GLEntry::glGenRenderbuffersEXT(2, auiNames);
    GLEntry::glBindRenderbufferEXT(0x8D41, auiNames[0]);
    GLEntry::glRenderbufferStorageEXT(0x8D41, 0x8058, 32, 32);
    GLEntry::glFramebufferRenderbufferEXT(0x8D40, 0x8CE0, 0x8D41, auiNames[0]);
    GLEntry::glBindRenderbufferEXT(0x8D41, auiNames[1]);
    GLEntry::glRenderbufferStorageEXT(0x8D41, 0x88F0, 32, 16);
    GLEntry::glFramebufferRenderbufferEXT(0x8D40, 0x8D00, 0x8D41, auiNames[1]);
    const GLenum eSizes = GLEntry::glCheckFramebufferStatusEXT(0x8D40);
    // The depth renderbuffer is still bound and attached, so giving it new storage is enough to
    // turn the size mismatch into a complete framebuffer.
    GLEntry::glRenderbufferStorageEXT(0x8D41, 0x88F0, 32, 32);
    const GLenum eComplete = GLEntry::glCheckFramebufferStatusEXT(0x8D40);
    // Back to the window's framebuffer, or the query's draw below would go to the object.
    GLEntry::glBindFramebufferEXT(0x8D40, 0);
    std::printf("     framebuffer object: empty 0x%X, colour 32x32 with depth 32x16 0x%X, depth 32x32 0x%X\n", eEmpty,
                eSizes, eComplete);
    bOk = bOk && eEmpty == 0x8CD7 && eSizes == 0x8CD9 && eComplete == 0x8CD5;

    GLfloat afFeedback[32];
    // The buffer must be set before entering GL_FEEDBACK. GL_3D stores x, y and z per vertex:
    // pass-through takes 2 floats (token, 3.0) and the point 4 (token 1793, 10, 20, 0.5), giving 6
    // with the point token at index 2.
    GLEntry::glFeedbackBuffer(32, 0x601, afFeedback);
    GLEntry::glRenderMode(0x1C01);
    GLEntry::glPassThrough(3.0f);
    FeedbackVertex oVertex{{10, 20, 0.5f, 1, 1, 1, 1, 1, 0, 0, 0, 1}};
    e.Feedback().WritePoint(oVertex);
    const GLint iFloats = GLEntry::glRenderMode(0x1C00);
    GLuint auiSelect[16];
    GLEntry::glSelectBuffer(16, auiSelect);
    GLEntry::glRenderMode(0x1C02);
    // Names are ignored outside GL_SELECT, so the push follows the mode change. The hit record is
    // name count, minimum z, maximum z, name; depths scale to the full 32-bit range, so 0.25
    // becomes 0x40000000.
    GLEntry::glPushName(5);
    e.Selection().RecordHit(0.25f, 0.5f);
    const GLint iHits = GLEntry::glRenderMode(0x1C00);
    std::printf(
        "     feedback: %d floats (pass-through 3, a point at 10, 20, 0.5); selection: %d hit, z 0x%08X-0x%08X, "
        "name %u\n",
        iFloats, iHits, auiSelect[1], auiSelect[2], auiSelect[3]);
    bOk = bOk && iFloats == 6 && afFeedback[2] == 1793.0f && iHits == 1 && auiSelect[1] == 0x40000000u &&
          auiSelect[3] == 5;

    GLuint uiQuery;
    GLEntry::glGenQueries(1, &uiQuery);
    GLEntry::glBeginQuery(0x8914, uiQuery);
    // The three vertices lie on one line and cover no area; the expected 4096 is the count
    // scripted on the link in RunGLContext.
    DrawChecked(poContext);
    GLEntry::glEndQuery(0x8914);
    GLuint uiSamples = 0;
    GLEntry::glGetQueryObjectuiv(uiQuery, 0x8866, &uiSamples);
    std::printf("     occlusion query %u: %u samples from the device\n", uiQuery, uiSamples);
    // GL keeps an error flag until it is read, so this one glGetError also covers the earlier
    // calls.
    bOk = bOk && uiSamples == 4096 && GLEntry::glGetError() == 0;
    // Releases the context before the thread ends, since RunGLContext deletes it from another
    // thread.
    ICDMakeCurrent(nullptr, 0, 0);
    return bOk;
}

}  // namespace

bool RunGLContext() {
    HeadlessGL oGL(BoardGlCapabilities());
    // Set before either thread runs, as both expect this count from their occlusion query.
    oGL.link.ScriptSamples(4096);
    bool bOk = oGL.Up();
    GLContext* poDouble = ICDCreateContext(kFormatDoubleD24S8);
    GLContext* poSingle = ICDCreateContext(kFormatSingleMultisample);
    bOk = bOk && poDouble != nullptr && poSingle != nullptr;
    if (bOk) {
        std::printf("   %u contexts, %u surfaces on the link; the single-buffered one has %u samples\n",
                    WGLContextManager::Instance().Count(), oGL.link.LiveSurfaces(),
                    poSingle->m_oExec.Multisample().samples);
        bool bFirst = false, bSecond = false;
        std::thread a([&] { bFirst = RunContextThread(poDouble, "double-buffered D24S8", true); });
        // Joined before the second thread starts: the contexts get separate threads but never run
        // at the same time, and bFirst is settled before it is read.
        a.join();
        std::thread b([&] { bSecond = RunContextThread(poSingle, "single-buffered multisampled", false); });
        b.join();
        bOk = bFirst && bSecond;
    }
    ICDDeleteContext(poDouble);
    ICDDeleteContext(poSingle);
    // 99 is printed in place of a state when fewer than two were recorded at release.
    std::printf("   after teardown: %u contexts, %u surfaces, %u hardware-context ids; state 62 at release: %u, %u\n",
                WGLContextManager::Instance().Count(), oGL.link.LiveSurfaces(), oGL.link.LiveHardwareContextIds(),
                oGL.link.ReleasedShadowStates().size() > 0 ? oGL.link.ReleasedShadowStates()[0] : 99,
                oGL.link.ReleasedShadowStates().size() > 1 ? oGL.link.ReleasedShadowStates()[1] : 99);
    return bOk && WGLContextManager::Instance().Count() == 0 && oGL.link.LiveSurfaces() == 0 &&
           oGL.link.LiveHardwareContextIds() == 0;
}

}  // namespace tb
