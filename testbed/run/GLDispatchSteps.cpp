// r7v-run step of the GL dispatch: the extension registry filled from the
// board's capability row, and a GL call sequence on a thread that has no
// context, where every command does nothing and answers 0.
#include <cstdio>
#include <cstring>

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDispatchBringUp.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/run/RunSteps.h"

namespace tb {

namespace {
// The names three to a line.
void PrintExtensions(const char* pszExtensions) {
    std::printf("   extensions:");
    MUINT32 uiCount = 0;
    // Each name, the last one included, must be followed by a space, since the strchr result is
    // used without a null test. An empty string skips the loop and reports 0 names.
    for (const char* p = pszExtensions; *p != '\0'; ++uiCount) {
        const char* pEnd = std::strchr(p, ' ');
        const int iLength = static_cast<int>(pEnd - p);
        // The names are not terminated one by one, so the precision iLength cuts each at its
        // space; the width pads it to 34 columns. Names 0, 3, 6 and so on start a new line.
        std::printf(uiCount % 3 == 0 ? "\n     %-34.*s" : "%-34.*s", iLength, p);
        p = pEnd + 1;
    }
    std::printf("\n   %u extension names, %zu bytes\n", uiCount, std::strlen(pszExtensions));
}
}  // namespace

bool RunGLDispatch() {
    GlobalAllocator::Acquire();
    WGLICDLink& oLink = WGLICDLink::Instance();
    // The capability row and the power-of-two flag have to be in the link before BringUpDispatch,
    // which takes both from it.
    oLink.m_oPrimaryCaps = BoardGlCapabilities();
    oLink.allAdaptersNonPowerOfTwo = 1;
    bool bOk = BringUpDispatch(oLink.PrimaryCaps(), oLink.allAdaptersNonPowerOfTwo, PerDrawableBackBuffers);
    ExtensionRegistry* poRegistry = ExtensionRegistry::Instance();
    bOk = bOk && poRegistry != nullptr;
    if (bOk) {
        std::printf("   capability row: valid, feature level %u, DXT, anisotropic, float textures, buffer objects\n",
                    oLink.PrimaryCaps().featureLevel);
        PrintExtensions(poRegistry->GetExtensionString());
        std::printf("   GetProcAddress table: %u names\n", poRegistry->KeyCount());
        // These lookups are only printed: a missing entry point does not change the step's result.
        for (const char* pszName : {"glGenBuffersARB", "glGenBuffers", "glIsProgramARB", "glIsProgram",
                                    "glCreateShaderObjectARB", "glTexAddressOp2QEL", "glNoSuchCommand"})
            std::printf("     %-26s %s\n", pszName,
                        poRegistry->GetProcAddress(pszName) != nullptr ? "entry point" : "(none)");
    }

    std::printf("   GL calls on a thread without a context:\n");
    GLEntry::glBegin(0x0004);
    GLEntry::glColor4f(1.0f, 0.5f, 0.25f, 1.0f);
    GLEntry::glVertex3f(1.0f, 2.0f, 3.0f);
    GLEntry::glEnd();
    GLEntry::glEnable(0x0B50);
    std::printf("     glBegin, glColor4f, glVertex3f, glEnd, glEnable: nothing happens\n");
    // The -1 values are markers: a query that wrote a viewport would replace them, and the check
    // below looks at the first.
    GLint aiViewport[4] = {-1, -1, -1, -1};
    GLEntry::glGetIntegerv(0x0BA2, aiViewport);
    std::printf("     glGetIntegerv(GL_VIEWPORT) leaves {%d, %d, %d, %d}\n", aiViewport[0], aiViewport[1],
                aiViewport[2], aiViewport[3]);
    // C++ leaves the order of these four calls open, so no answer may depend on another having run
    // first.
    std::printf(
        "     glIsEnabled(GL_LIGHTING) = %u, glGenLists(1) = %u, glGetError() = 0x%X, glGetString(GL_VENDOR) = %s\n",
        GLEntry::glIsEnabled(0x0B50), GLEntry::glGenLists(1), GLEntry::glGetError(),
        GLEntry::glGetString(0x1F00) == nullptr ? "null" : "a text");
    bOk = bOk && ThreadCurrentRecord() == &DefaultCurrentRecord && aiViewport[0] == -1;

    // There is no early return above, so this teardown also runs after a failed bring-up. The
    // allocator, acquired first, is released last.
    ExtensionRegistry::DestroyInstance();
    DeleteContextKeys();
    GlobalAllocator::Release();
    return bOk;
}

}  // namespace tb
