#include "Linux/lib/zel/ICDLinuxLib.h"

#include <cstdlib>
#include <cstring>

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDispatchBringUp.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/State/ViewportState.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLLinkDevice.h"
#include "core/runtime/LogPrintf.h"
#include "core/runtime/Rect32.h"
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"
#include "Linux/lib/services/GlobalServices.h"
#include "WDDM/Context/GlRenderContext.h"

namespace {

// Process-wide state of the library.
struct LibraryState {
    MUINT32 uiBroughtUp = 0;
    MUINT32 uiContextBound = 0;
    ZelScreenTableEntry* poScreenTable = nullptr;
    IServices* poServices = nullptr;  // the services object of the bring-up
    GlobalServices* poGlobalServices = nullptr;
    GLCoreLink* poCore = nullptr;       // the link's render-core device
    WGLLinkDevice* poDevice = nullptr;  // the link device over it (with services)
};
LibraryState g_oLib;

void* StoreAddress(void* pvDestination, std::uintptr_t uiValue) {
    std::memcpy(pvDestination, &uiValue, sizeof uiValue);
    return pvDestination;
}
void* StoreWord(void* pvDestination, std::uintptr_t uiValue) {
    const MUINT32 uiWord = static_cast<MUINT32>(uiValue);
    std::memcpy(pvDestination, &uiWord, sizeof uiWord);
    return pvDestination;
}
void* CopyWord(void* pvDestination, std::uintptr_t uiSource) {
    std::memcpy(pvDestination, reinterpret_cast<const void*>(uiSource), sizeof(MUINT32));
    return pvDestination;
}
void* CopyAddress(void* pvDestination, std::uintptr_t uiSource) {
    std::memcpy(pvDestination, reinterpret_cast<const void*>(uiSource), sizeof(std::uintptr_t));
    return pvDestination;
}

void InstallWriteHooks() {
    ZelWriteHook0 = StoreAddress;
    ZelWriteHook3 = StoreWord;
    ZelWriteHook1 = ZelWriteHook5 = ZelWriteHook6 = CopyWord;
    ZelWriteHook2 = ZelWriteHook4 = CopyAddress;
}

// The link, its core device and the context register back to their state
// before bring-up.
void ReleaseLink() {
    WGLICDLink& oLink = WGLICDLink::Instance();
    oLink.DropAllBuffers();
    if (g_oLib.poDevice != nullptr) {
        if (oLink.Device() == g_oLib.poDevice) oLink.SetDevice(nullptr);
        MDelete(g_oLib.poDevice);
        g_oLib.poDevice = nullptr;
    }
    oLink.Teardown();
    oLink.SetCoreLink(nullptr);
    ICDStopCoreDevice(g_oLib.poCore);
    ICDFreeCoreLink(g_oLib.poCore);
    g_oLib.poCore = nullptr;
    WGLContextManager::Instance().Destroy();
    ExtensionRegistry::DestroyInstance();  // made by the dispatch bring-up; the next bring-up makes it again
}

}  // namespace

ZelWriteHook ZelWriteHook0 = nullptr, ZelWriteHook1 = nullptr, ZelWriteHook2 = nullptr, ZelWriteHook3 = nullptr,
             ZelWriteHook4 = nullptr, ZelWriteHook5 = nullptr, ZelWriteHook6 = nullptr;

// ---- Bring-up and teardown -------------------------------------------------------

MBOOL ICDInitScreens(ZelScreenTableEntry* poTable, MUINT32 uiBpp, MUINT32 uiOptionBits) {
    if (poTable == nullptr) return 0;
    g_oLib.poScreenTable = poTable;
    IServices* poServices = poTable[0].poServices;
    if (poTable[0].uiMultiScreen != 0) {
        const MUINT32 uiCount = poTable[0].uiScreenCount;
        if (uiCount < 1 || uiCount > kZelTableScreens) return 0;
        // Only the screens in use are read: the elements past the count may
        // not exist.
        IServices* apoChildren[kZelTableScreens] = {};
        for (MUINT32 i = 0; i < uiCount; ++i) apoChildren[i] = poTable[i].poServices;
        if (g_oLib.uiBroughtUp) {
            // A further bring-up serves the screens of the first.
            poServices = g_oLib.poGlobalServices;
        } else {
            GlobalServices* poGlobal = MNew<GlobalServices>(apoChildren, uiCount);
            if (poGlobal == nullptr) return 0;
            poServices = poGlobal;
            if (!ICDInitialize(poServices, uiBpp, uiOptionBits)) {
                delete poGlobal;
                return 0;
            }
            g_oLib.poGlobalServices = poGlobal;
            return 1;
        }
    }
    return ICDInitialize(poServices, uiBpp, uiOptionBits);
}

MBOOL ICDInitialize(IServices* poServices, MUINT32 uiBpp, MUINT32 uiOptionBits) {
    WGLPixelFormatMgr& oFormats = WGLPixelFormatMgr::Instance();
    if (g_oLib.uiBroughtUp) return uiBpp == oFormats.FrameBufferBpp() && poServices == g_oLib.poServices ? 1 : 0;
    // Only the two depths the pixel formats are made for.
    if (uiBpp != 16 && uiBpp != 32) return 0;
    (void)uiOptionBits;

    InstallWriteHooks();
    WGLICDLink& oLink = WGLICDLink::Instance();
    g_oLib.poCore = ICDMakeCoreLink(poServices);
    if (g_oLib.poCore == nullptr) return 0;
    oLink.SetCoreLink(g_oLib.poCore);

    if (!ShBuildBuiltInTables() || !ShStartup() || !oLink.Init() ||
        !BringUpDispatch(oLink.PrimaryCaps(), oLink.allAdaptersNonPowerOfTwo, PerDrawableBackBuffers)) {
        ReleaseLink();
        return 0;
    }
    if (!oFormats.SetBitsPerPixel(uiBpp)) {
        ReleaseLink();
        return 0;
    }
    oFormats.BuildPixelFormats();
    if (oFormats.Size() == 0) {
        oFormats.Reset();
        ReleaseLink();
        return 0;
    }
    // Over a board's services the link's device draws: its render core comes
    // up and the link device takes the GL side's surfaces to it.
    if (poServices != nullptr) {
        g_oLib.poDevice = ICDStartCoreDevice(g_oLib.poCore) ? MNew<WGLLinkDevice>(g_oLib.poCore) : nullptr;
        if (g_oLib.poDevice == nullptr) {
            oFormats.Reset();
            ReleaseLink();
            return 0;
        }
        oLink.SetDevice(g_oLib.poDevice);
    }
    g_oLib.poServices = poServices;
    g_oLib.uiBroughtUp = 1;
    return 1;
}

void ICDShutdown() {
    if (g_oLib.uiBroughtUp) {
        WGLICDLink::ReleaseContexts();
        ReleaseLink();
        WGLPixelFormatMgr::Instance().Reset();
    }
    delete g_oLib.poGlobalServices;
    g_oLib.poGlobalServices = nullptr;
    g_oLib.poServices = nullptr;
    g_oLib.poScreenTable = nullptr;
    g_oLib.uiContextBound = 0;
    g_oLib.uiBroughtUp = 0;
}

MUINT32 ICDIsBroughtUp() { return g_oLib.uiBroughtUp; }
MUINT32 ICDIsContextBound() { return g_oLib.uiContextBound; }
ZelScreenTableEntry* ICDScreenTable() { return g_oLib.poScreenTable; }
WGLLinkDevice* ICDLinkDevice() { return g_oLib.poDevice; }

// ---- Pixel formats for the GLX module ---------------------------------------------

void ICDGetVisualConfigs(MUINT32* puiCount, ZelVisualConfig** ppoConfigs, MUINT32*** pppuiPointers) {
    const WGLPixelFormatMgr& oFormats = WGLPixelFormatMgr::Instance();
    const MUINT32 n = oFormats.Size();
    *puiCount = 0;
    // One element at least, so that an empty list is still a valid block.
    auto* poConfigs = static_cast<ZelVisualConfig*>(std::calloc(n != 0 ? n : 1, sizeof(ZelVisualConfig)));
    auto* puiIndices = static_cast<MUINT32*>(std::calloc(n != 0 ? n : 1, sizeof(MUINT32)));
    auto** ppuiPointers = static_cast<MUINT32**>(std::calloc(n != 0 ? n : 1, sizeof(MUINT32*)));
    if (poConfigs == nullptr || puiIndices == nullptr || ppuiPointers == nullptr) {
        std::free(poConfigs);
        std::free(puiIndices);
        std::free(ppuiPointers);
        *ppoConfigs = nullptr;
        *pppuiPointers = nullptr;
        return;
    }
    auto mask = [](MUINT32 uiBits, MUINT32 uiShift) -> MUINT32 {
        return uiBits == 0 ? 0 : static_cast<MUINT32>(((1ull << uiBits) - 1) << uiShift);
    };
    for (MUINT32 i = 0; i < n; ++i) {
        const PIXELFORMATDESCRIPTOR& d = oFormats.Format(static_cast<MINT32>(i + 1))->descriptor;
        ZelVisualConfig& c = poConfigs[i];
        c.drawToWindow = (d.dwFlags & PFD_DRAW_TO_WINDOW) != 0 ? 1 : 0;
        c.redBits = d.cRedBits;
        c.greenBits = d.cGreenBits;
        c.blueBits = d.cBlueBits;
        c.alphaBits = d.cAlphaBits;
        c.redMask = mask(d.cRedBits, d.cRedShift);
        c.greenMask = mask(d.cGreenBits, d.cGreenShift);
        c.blueMask = mask(d.cBlueBits, d.cBlueShift);
        c.alphaMask = mask(d.cAlphaBits, d.cAlphaShift);
        c.accumRedBits = d.cAccumRedBits;
        c.accumGreenBits = d.cAccumGreenBits;
        c.accumBlueBits = d.cAccumBlueBits;
        c.accumAlphaBits = d.cAccumAlphaBits;
        c.doubleBuffer = d.dwFlags & PFD_DOUBLEBUFFER;
        c.stereo = (d.dwFlags & PFD_STEREO) != 0 ? 1 : 0;
        c.colorBits = d.cColorBits;
        c.depthBits = d.cDepthBits;
        c.stencilBits = d.cStencilBits;
        c.auxBuffers = d.cAuxBuffers;
        c.word20 = c.word21 = 0x8000;
        puiIndices[i] = i;
        ppuiPointers[i] = &puiIndices[i];
    }
    // The index block is reached through the pointers, also when it is empty.
    ppuiPointers[0] = puiIndices;
    *puiCount = n;
    *ppoConfigs = poConfigs;
    *pppuiPointers = ppuiPointers;
}

MBOOL ICDChoosePixelFormats(const MINT32* piAttribs, const float* pfAttribs, MUINT32 uiMax, MINT32* piFormats,
                            MUINT32* puiCount) {
    const WGLPixelFormatMgr& oFormats = WGLPixelFormatMgr::Instance();
    *puiCount = 0;
    const MUINT32 n = oFormats.Size();
    MUINT32 uiMatches = 0;
    for (MUINT32 i = 1; i <= n; ++i) {
        const MINT32 iFormat = static_cast<MINT32>(i);
        MUINT8 ucMatch = 1;
        if (piAttribs != nullptr) {
            for (const MINT32* p = piAttribs; p[0] != 0 && ucMatch; p += 2)
                if (!oFormats.MatchAttribInt(iFormat, p, &ucMatch)) return 0;
        }
        if (pfAttribs != nullptr) {
            for (const float* p = pfAttribs; p[0] != 0.0f && ucMatch; p += 2)
                if (!oFormats.MatchAttribFloat(iFormat, p, &ucMatch)) return 0;
        }
        if (!ucMatch) continue;
        // The numbers come in ascending order: only the first uiMax are kept.
        if (uiMatches < uiMax && piFormats != nullptr) piFormats[uiMatches] = iFormat;
        uiMatches += 1;
    }
    *puiCount = uiMatches;
    return 1;
}

// ---- Contexts ----------------------------------------------------------------------

GLContext* ICDCreateContext(const MINT32* piAttribs) {
    WGLICDLink::Instance().RestoreIfNeeded();
    WGLPixelFormatMgr& oFormats = WGLPixelFormatMgr::Instance();
    // With no list yet, the list of the stored depth is made first.
    if (oFormats.Size() == 0 && oFormats.FrameBufferBpp() != 0) oFormats.BuildPixelFormats();
    static const float kNoFloats[2] = {0.0f, 0.0f};
    MINT32 iFormat = 0;
    MUINT32 uiCount = 0;
    if (!ICDChoosePixelFormats(piAttribs, kNoFloats, 1, &iFormat, &uiCount) || uiCount == 0) return nullptr;
    return ICDCreateContextForFormat(iFormat);
}

namespace {
// The compiler's per-thread state that a thread making a context took on is
// given back when the thread ends (a GL client thread may end long before
// the process); the compiler's entry points take it again when needed.
struct CompilerThreadState {
    bool bTaken = false;
    ~CompilerThreadState() {
        if (bTaken) ShStopThread();
    }
};
thread_local CompilerThreadState t_oCompilerThread;
}  // namespace

GLContext* ICDCreateContextForFormat(MINT32 iFormat) {
    WGLPixelFormatMgr& oFormats = WGLPixelFormatMgr::Instance();
    if (oFormats.Format(iFormat) == nullptr) return nullptr;
    // The shading-language compiler's process state and built-in tables
    // come first, whatever way the context is reached: the context makes
    // compilers as it is built (those of its default assembly programs),
    // and a compiler made before the tables cannot compile (both calls do
    // nothing once done).
    t_oCompilerThread.bTaken = true;
    if (!ShStartup() || !ShBuildBuiltInTables()) return nullptr;
    GLContext* poContext = MNew<GLContext>();
    if (poContext == nullptr) return nullptr;
    oFormats.SetContextFormat(poContext, iFormat - 1);
    if (!poContext->Constructed() ||
        !poContext->m_oBinding.Attach(poContext, poContext->m_poDevice->RenderContext(), iFormat) ||
        !poContext->Initialise()) {
        oFormats.ForgetContext(poContext);
        MDelete(poContext);
        return nullptr;
    }
    poContext->SelectInitialBuffers();
    return poContext;
}

void ICDDeleteContext(GLContext* poContext) {
    if (poContext == nullptr) return;
    if (poContext->m_oBinding.m_ucCurrent.load()) {
        if (ThreadCurrentRecord()->context != poContext) return;
        poContext->Flush();
        if (!GLContext::MakeCurrent(&poContext->m_oBinding, false) || poContext->m_oBinding.m_ucCurrent.load()) return;
    }
    if (GLBufferSetPool* poPool = ContextBufferSetPool()) GLBufferSetPool::Remove(poPool, poContext);
    WGLPixelFormatMgr::Instance().ForgetContext(poContext);
    MDelete(poContext);
}

void ICDUpdateDrawableGeometry(GLContext* poContext, MINT32 iWidth, MINT32 iHeight, MINT32 iSurfaceWidth,
                               MINT32 iSurfaceHeight) {
    GLApiExec& oExec = poContext->m_oExec;
    // The context's own buffers follow the drawable's size.
    WGLICDLink& oLink = WGLICDLink::Instance();
    if (oLink.ContextBuffer(poContext, WGLICDLink::kSlotFront) != nullptr) {
        if (ThreadCurrentRecord()->context == poContext) poContext->Flush();
        MINT32 w = iWidth, h = iHeight;
        oLink.ResizeContextBuffers(poContext, &w, &h);
    }
    if (iWidth < 0 || iHeight < 0) {
        oExec.m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return;
    }
    oExec.SetDrawableSize(iSurfaceWidth >= 0 ? iSurfaceWidth : iWidth, iSurfaceHeight >= 0 ? iSurfaceHeight : iHeight);
    oExec.SetWindowSize(iWidth, iHeight);
    oExec.Viewport().Request(0, 0, iWidth, iHeight);
    ScissorState& oScissor = oExec.Scissor();
    oScissor.x = oScissor.y = 0;
    oScissor.width = ScaleToSurface(iWidth, oExec.ScaleX());
    oScissor.height = ScaleToSurface(iHeight, oExec.ScaleY());
}

MBOOL ICDMakeCurrent(GLContext* poContext, MINT32 iWidth, MINT32 iHeight) {
    GLCurrentRecord* poRecord = ThreadCurrentRecord();
    if (poRecord != &DefaultCurrentRecord && poRecord->context != nullptr) {
        poRecord->context->Flush();
        if (!GLContext::MakeCurrent(&poRecord->context->m_oBinding, false)) return 0;
    }
    if (poContext == nullptr) return 1;
    if (IGLCoreLink* poLink = WGLICDLink::Instance().Device())
        poLink->SetCurrentContext(poContext->m_poDevice->RenderContext());
    if (!GLContext::MakeCurrent(&poContext->m_oBinding, true)) return 0;
    ICDUpdateDrawableGeometry(poContext, iWidth, iHeight);
    poContext->m_oExec.FragShader().InvalidateHardware();
    g_oLib.uiContextBound = 1;
    return 1;
}

// ---- Present and screen resize ------------------------------------------------------

void ICDScreenResize(MUINT32 uiFront, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiBpp, MUINT32 uiScreen) {
    if (!g_oLib.uiContextBound || uiScreen >= WGLICDLink::kFrontSlots) return;
    WGLICDLink& oLink = WGLICDLink::Instance();
    oLink.SetFrontSurface(uiScreen, nullptr);
    if (uiFront == 0) return;
    if (uiBpp != 16 && uiBpp != 32) {
        LogPrintf(LOG_LEVEL_ERROR,
                  "Assertion failed: false, ICDLinuxLib, 897, void ICDScreenResize(MUINT32, MUINT32, MUINT32, MUINT32, "
                  "MUINT32)\n");
        return;
    }
    // The screen's front: a surface of the screen's format and size (kind 3)
    // over the X side's allocation at the front word's address. The word
    // comes from the shared area: the device takes it only as an address of
    // video memory the services describe, never as a CPU pointer.
    const GLSurfaceDesc oDesc{3, 0, 1, uiBpp == 32 ? 21u : 23u, uiWidth, uiHeight, 0, 0};
    oLink.SetFrontSurface(uiScreen, CreateGLScreenSurface(oDesc, uiFront));
}

void ICDSwapBuffers(GLContext* poContext, MINT32 iX, MINT32 iY, const Rect32* poClips, MUINT32 uiClips,
                    const Rect32* poScreens, MUINT32 uiScreens, MUINT32 uiScreen, MBOOL bMulti) {
    WGLICDLink& oLink = WGLICDLink::Instance();
    if (oLink.FrontSurface(uiScreen) == nullptr) return;
    oLink.SwapBuffers(poContext, iX, iY, poClips, uiClips, poScreens, uiScreens, uiScreen, bMulti, 0, 0);
}

void ICDFlush(GLContext* poContext) {
    if (poContext != nullptr) poContext->Flush();
}

void ICDSetPresentCallback(GLContext* poContext, MUINT32 (*pfnCallback)(void*), void* pvArgument) {
    if (poContext == nullptr) return;
    poContext->m_pfnDrawableCallback = pfnCallback;
    poContext->m_pvDrawableCallbackArgument = pvArgument;
}
