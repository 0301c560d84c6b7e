// The process-wide link of the GL side to the boards: the primary adapter's
// capability record, the link's capability flags and the link device through
// which the GL core reaches surfaces, render contexts and hardware queries.
// Enumeration of the adapters, monitors, id pools and escapes come with the
// rest of the OS layer; until then whoever brings the GL side up fills the
// records and installs the link device.
#pragma once

#include "Common/ICD/OS/Vista/IdPool.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"
#include "core/runtime/MTypes.h"
#include "core/runtime/PtrVector.h"
#include "core/runtime/Rect32.h"

class CQelOglEscBase;
class GLCoreLink;
class WGLMonitor;

// Before an escape: the calling thread's current GL context closes its open
// vertex-path work and flushes its device. The device flush's status (0 when
// the thread has no current GL context). Defined with the GL context's device.
MUINT32 PreFlushCurrentContext();

// The kinds of the link's id pools; the fifth pool, of auxiliary ids, has none.
enum WGLIdKind : MUINT32 {
    kIdSurface = 0,
    kIdDmaBuffer = 1,
    kIdBufferObject = 2,
    kIdListBuffer = 3,
    kIdKinds = 4,
};

// Capability record of an adapter, filled by the hardware layer; read-only
// for the GL side.
struct AdapterCaps {
    MUINT8 valid = 0;               // 0: the adapter has not filled the record
    MUINT32 featureLevel = 0;       // 5: queries and buffer objects; 6 and above: programmable pipeline
    MUINT8 vendorStyle = 0;         // selects between the two vendor texts
    MUINT8 floatTextures = 0;       // floating-point textures and colour buffers
    MUINT32 textureFormatBits = 0;  // bit 0 DXT compression, bit 1 anisotropic filtering
    MUINT8 vertexBufferObjects = 0;
    MUINT8 reducedTextureSize = 0;  // largest texture side 8192 instead of 16320
    MUINT8 dither = 0;              // initial GL_DITHER
    MUINT8 readsAdapterBack = 0;    // reads of a drawable record's back buffer use the adapter's back surface
    MUINT8 middleThirdClears = 0;   // scissored clears map into the middle third of the drawable
    MUINT8 doubledPixelOps = 0;     // pixel rectangles at twice their scale
    MUINT8 vertexProcessing = 1;    // 0: the device cannot process vertices (the software vertex path draws)
    MUINT8 antialiasedPoints = 0;   // the board draws antialiased points itself
    MUINT8 nonPowerOfTwo = 0;       // textures of any size, not only powers of two
    GLSurface* backSurface = nullptr;
    GLSurface* alternateBackSurface = nullptr;
    GLSurface* frontRightSurface = nullptr;
    GLSurface* multisampleDepthSurface = nullptr;
};

// A screen record of the link. The primary screen's record tells how the
// screen shows drawables: whether pixel-blit escapes may write client images
// into surfaces, whether drawables are shown at twice their size (active
// and doubling), and the two flags that correct front-buffer reads by one
// row. The window's record tells where the window lies (its left and right
// edges), whether its right buffer is shown mirrored, and the two surface
// words a context's window surface is taken from. Nothing on this platform
// fills them: both stay inactive unless a caller sets them.
struct GLScreenRecord {
    MUINT32 active = 0;
    MUINT8 blitSupport = 0;
    MUINT8 doubling = 0;
    MUINT8 frontReadCorrection[2] = {};
    MUINT8 mirroredRight = 0;
    MINT32 left = 0;
    MINT32 right = 0;
    MUINT32 surfaceWords[2] = {};
};

constexpr MUINT32 kTextureFormatDxt = 0x1;
constexpr MUINT32 kTextureFormatAnisotropic = 0x2;

// The link's Windows methods without a Linux meaning, with the line their
// failed assertion names; the ones a path of this platform can reach fail
// through WGLICDLink::Unsupported.
struct WGLUnsupportedMethod {
    const char* pszSignature;
    int iLine;
};
inline constexpr WGLUnsupportedMethod kWGLICDLinkUnsupported[] = {
    {"static HDC WGLICDLink::CreateDCInternal(const WCHAR*)", 848},
    {"GLuint WGLICDLink::GetMonitorIdFromName(WCHAR*)", 865},
    {"static BOOL WGLICDLink::CreateOpenGLMonitorListCallback(HMONITOR, HDC, RECT32*, LPARAM)", 894},
    {"GLvoid WGLICDLink::DestroyOpenGLMonitorsFromList(WGLICDLink::WGLMonitorList*)", 1044},
    {"GLvoid WGLICDLink::DestroyOpenGLMonitors(WGLICDLink::WGLMonitorList*)", 1182},
    {"GLvoid WGLICDLink::DestroyMonitorResources(WGLMonitor*)", 1498},
    {"GLvoid WGLICDLink::DestroyMonitorResourcesForProcess(WGLICDLink::WGLMonitorList*, WGLMonitor*)", 1517},
    {"GLboolean WGLICDLink::Restore()", 1568},
    {"EQelOglStatus WGLICDLink::SendCommandStreamErrorRecovery(GLContext*, EQelOglStatus, GLboolean&)", 1608},
    {"EQelOglStatus WGLICDLink::SendCommandStreamUseDmaList(GLubyte, GLContext*, GLbyte*, GLuint, GLboolean)", 1639},
    {"EQelOglStatus WGLICDLink::SendCommandStream(GLbyte*, GLuint, GLContext*, GLboolean)", 1666},
    {"GLboolean WGLICDLink::IsFlipOnVBlankEnabled(GLint)", 1815},
    {"MUINT WGLICDLink::GetFlipInterval(MUINT)", 1834},
    {"GLboolean WGLICDLink::CanDoFullScreen()", 1978},
    {"GLboolean WGLICDLink::IsTopLevelWindow(HWND)", 1997},
    {"GLvoid WGLICDLink::GetFirstMonitorFromContext(RECT&, GLContext*, GLuint&, WGLICDLink::WGLMonitorList&, WGLICDLink::WGLRectList&)",
     2177},
    {"void WGLICDLink::SwapFrontBackBuffer()", 2197},
    {"void WGLICDLink::SwapFrontBackLayeredBuffer()", 2217},
    {"EQelOglStatus WGLICDLink::CallDriverErrorRecovery(CQelOglEscBase*, EQelOglStatus, GLboolean&)", 2239},
    {"EQelOglStatus WGLICDLink::DoCallDriver(CQelOglEscBase*, WGLMonitor*, GLboolean)", 2261},
    {"GLboolean WGLICDLink::CanRestore()", 2340},
    {"void WGLICDLink::UndoCallDriver(CQelOglEscBase*, WGLMonitor*)", 2360},
    {"GLvoid WGLICDLink::SetDrvPresentBuffersCallback(PROC*)", 3025},
    {"GLboolean WGLICDLink::PresentBuffers(HDC, _PRESENTBUFFERS*)", 3045},
};
static_assert(sizeof kWGLICDLinkUnsupported / sizeof kWGLICDLinkUnsupported[0] == 24);
enum : MUINT32 { kWGLSendCommandStreamErrorRecovery = 8, kWGLSendCommandStream = 10 };

class WGLICDLink {
public:
    static WGLICDLink& Instance();

    // The primary adapter's record (the first adapter flagged primary, else
    // the first adapter); it always exists.
    const AdapterCaps& PrimaryCaps() const { return m_oPrimaryCaps; }
    // The second adapter's record, or null with a single adapter.
    const AdapterCaps* SecondCaps() const { return m_ucHasSecondAdapter ? &m_oSecondCaps : nullptr; }

    IGLCoreLink* Device() const { return m_poDevice; }
    void SetDevice(IGLCoreLink* poDevice) { m_poDevice = poDevice; }

    // No restore is ever pending on this platform.
    bool RestoreIfNeeded() { return false; }
    void PrepareRenderContext(GlRenderContext* poContext);
    void ReleaseRenderContext(GlRenderContext* poContext);
    bool CreateContextSurfaces(GLContext* poContext, MUINT32 uiWidth, MUINT32 uiHeight);
    void ReleaseContextSurfaces(GLContext* poContext);
    DrawableSurfaces FindDrawable(GLContext* poContext);
    void NotifyReclaim();
    // Runs one escape under the link's call lock; the escape's status.
    MUINT32 CallDriver(CQelOglEscQueryResult& oEscape, GlDeviceAggregate* poDevice);

    // The render-core device the link's escapes run on (set at bring-up).
    void SetCoreLink(GLCoreLink* poCore) { m_poCore = poCore; }
    GLCoreLink* CoreLink() const { return m_poCore; }
    // Link initialisation, once per bring-up: the five id pools, the monitor
    // list (one pseudo monitor, display device "Minotor"), the monitors
    // marked in use and grouped by the link-initialisation escape. 1 when the
    // link is ready; on failure it is cleaned up. The initialised flag is set
    // either way.
    MBOOL Init();
    // GL teardown: the monitors, lists and pools given back; the link is
    // uninitialised again.
    void Teardown();
    // Every context of the context manager, in id order, made current
    // nowhere, removed from the manager and torn down.
    static void ReleaseContexts();
    // Escapes run on the core link under the device lock and the call lock;
    // with a monitor, under its critical section with its words. 1 without a core link.
    // First, unless bNoFlush is set or the thread holds the device lock, the
    // thread's current GL context is flushed (PreFlushCurrentContext); a
    // failed flush answers 1 and runs nothing.
    MUINT32 CallDriver(CQelOglEscBase& roEscape, WGLMonitor* poMonitor = nullptr, MBOOL bNoFlush = MFALSE);

    // Ids of a kind (0 surfaces, 1 DMA buffers, 2 buffer objects, 3 list
    // buffers); 0 for another kind or when the pool cannot grow.
    MUINT32 AllocateId(MUINT32 uiKind);
    void FreeId(MUINT32 uiKind, MUINT32 uiId);
    // Auxiliary ids of a context.
    MUINT32 AllocateAuxId();
    void FreeAuxId(MUINT32 uiId);

    WGLMonitor* GetPrimaryMonitor() const { return m_poPrimary; }
    WGLMonitor* GetSecondMonitor() const { return m_poSecond; }
    // The primary monitor and the part of the rectangle on it, when they meet.
    void GetMonitorsFromRect(const Rect32& roRect, PtrVector* poMonitors, Rect32* poRects, MUINT32* puiRects);
    // Offers a monitor update to the monitors; 0 on this platform.
    MUINT8 UpdateContextMonitors();
    MUINT32 MonitorCount() const { return m_uiMonitorCount; }
    // The monitor groups are the display adapters the link drives: their
    // count, and the second adapter count (the monitors the grouping counted).
    MUINT32 GroupCount() const { return m_uiGroupCount; }
    MUINT32 CountedMonitors() const { return m_uiCountedMonitors; }
    // Larger vertex and index buffers on a single adapter: nothing on this
    // platform's monitor enumeration sets it.
    MUINT8 LargeBuffers() const { return m_ucLargeBuffers; }
    // The process-wide hold flag, 1 from the link's creation; buffer-set
    // attachment holds it at 0 while it runs.
    MUINT8 HoldFlag() const { return m_ucHold; }
    void SetHoldFlag(MUINT8 ucHold) { m_ucHold = ucHold; }
    // The device a DMA buffer of a kind lives on: kinds 2 and 4 are the
    // counterparts on the second adapter, whose monitors may name a device
    // of their own; every other buffer, and those without one, the link's.
    GLCoreLink* KindDevice(MUINT32 uiKind) const;
    MUINT32 Generation() const { return m_uiGeneration; }
    const PtrVector& Monitors() const { return m_oMonitors; }
    const PtrVector& FirstKindMonitors() const { return m_oFirstKind; }
    const PtrVector& SecondKindMonitors() const { return m_oSecondKind; }
    // True when the walked list holds the reference list's monitors in its order.
    bool MatchesReference(const PtrVector& roList) const;
    const char* DisplayDeviceName() const { return m_szDisplayDevice; }
    MUINT32 IncompleteMonitors() const { return m_uiIncompleteMonitors; }
    MUINT8 SecondMonitorFound() const { return m_ucSecondFound; }
    // Capability flags of the monitor walk: double-size buffers (word 27),
    // the shared capability (32), words 33, 34 and 42.
    MUINT8 DoubleSize() const { return m_ucDoubleSize; }
    MUINT8 SharedCaps() const { return m_ucSharedCaps; }
    MUINT8 Cap33() const { return m_ucCap33; }
    MUINT8 Cap34() const { return m_ucCap34; }
    MUINT8 Cap42() const { return m_ucCap42; }
    // Logs the failed assertion of a method of the table.
    static void Unsupported(MUINT32 uiMethod);
    // The command-buffer submission and its recovery: no Linux meaning; they
    // fail (status 1, no retry).
    MUINT32 SendCommandStream(const void* pvStart, MUINT32 uiBytes, GLContext* poContext, MUINT8 ucFlag);
    MUINT32 SendCommandStreamErrorRecovery(GLContext* poContext, MUINT32 uiStatus, MUINT8* pucRetry);
    MUINT8 IsReady() const { return m_ucReady; }
    MUINT8 IsInitialised() const { return m_ucInitialised; }

    // ---- Context buffers and the buffer swap ----
    // Buffer flags of the operations below.
    enum : MUINT32 { kBufferFront = 0x1, kBufferBack = 0x2, kBufferDepth = 0x4, kBufferAccum = 0x8 };
    // Slots of a context's buffer set.
    enum : MUINT32 { kSlotFront, kSlotBack, kSlotDepth, kSlotAccum, kSetSlots = 6 };
    // The context's buffers for its pixel format (front, back when double
    // buffered, depth, accumulation when asked for), ids from pool 0, a size
    // of 0 taken as 32. 0 when the context has no pixel format or a buffer
    // cannot be made (the context is then left without buffers).
    MUINT8 AllocateContextBuffers(GLContext* poContext, MUINT32 uiWidth, MUINT32 uiHeight);
    // The flagged buffers made over the context's ids into its set; on a
    // failure every buffer and id of the context is given back and 0 answered.
    MUINT8 CreateContextBuffers(GLContext* poContext, MUINT32* puiFlags, MUINT32 uiWidth, MUINT32 uiHeight);
    // No window groups contexts on this platform: nothing is shared.
    void ShareContextBuffers(GLContext* poContext, MUINT32* puiFlags, bool bAdopt, bool bResize, MUINT32 uiWidth,
                             MUINT32 uiHeight);
    // The buffers re-made at a new size; 1 and nothing changed for a context
    // drawing into a drawable record, a size of 0 or the current size.
    MUINT8 ResizeContextBuffers(GLContext* poContext, MINT32* piWidth, MINT32* piHeight);
    // The set's references dropped and its entry erased; the flags of the
    // buffers only the set held.
    void DropBufferSet(GLContext* poContext, MUINT32* puiFlags);
    // DropBufferSet, then the ids of those buffers back to pool 0.
    void ReleaseContextBuffers(GLContext* poContext, MUINT32* puiFlags);
    // The auxiliary render context of the pixel paths, once per context:
    // an auxiliary id from the fifth pool; on the auxiliary render context
    // transform 2 the identity and render state 166 2048.0; then the main
    // render context current again. 1 when prepared now, 0 when it was
    // already (or no id is free).
    MUINT8 PrepareAuxHwContext(GLContext* poContext);
    // A slot of the context's set (null when the context has none).
    GLSurface* ContextBuffer(GLContext* poContext, MUINT32 uiSlot);
    // Copies the drawn buffer (back or front by draw buffer 0) onto the
    // screens' front surfaces inside the clip rectangles, submitting once per
    // screen rectangle, then the back buffer onto the context's front buffer
    // and a last submission. 0 for another draw buffer or a set without the source.
    MUINT8 SwapBuffers(GLContext* poContext, MINT32 iX, MINT32 iY, const Rect32* poClips, MUINT32 uiClips,
                       const Rect32* poScreens, MUINT32 uiScreens, MUINT32 uiScreen, MBOOL bMulti, MUINT8, MUINT8);
    // The front surface of a screen (64 slots); setting one drops the old.
    static constexpr MUINT32 kFrontSlots = 64;
    GLSurface* FrontSurface(MUINT32 uiScreen) const { return uiScreen < kFrontSlots ? m_apoFronts[uiScreen] : nullptr; }
    void SetFrontSurface(MUINT32 uiScreen, GLSurface* poSurface);
    // Every buffer set and front surface dropped (teardown).
    void DropAllBuffers();

    // The primary screen's and the window's screen records; an inactive one
    // counts as missing.
    const GLScreenRecord* PrimaryScreen() const { return m_oPrimaryScreen.active ? &m_oPrimaryScreen : nullptr; }
    const GLScreenRecord* WindowScreen() const { return m_oWindowScreen.active ? &m_oWindowScreen : nullptr; }
    // The primary screen shows drawables at twice their size.
    bool DoubledScreen() const { return m_oPrimaryScreen.active != 0 && m_oPrimaryScreen.doubling != 0; }
    // The window's right buffer is shown mirrored.
    bool MirroredRightBuffer() const { return m_oWindowScreen.active != 0 && m_oWindowScreen.mirroredRight != 0; }

    AdapterCaps m_oPrimaryCaps;
    AdapterCaps m_oSecondCaps;
    GLScreenRecord m_oPrimaryScreen;
    GLScreenRecord m_oWindowScreen;
    MUINT8 m_ucHasSecondAdapter = 0;
    // Doubled pixel operations: set once while the link is initialised from
    // the adapters' capabilities; glGetScaleFactorQEL reports 2.0 while set.
    MUINT8 m_ucDoubleScale = 0;
    // AND over the adapters of their non-power-of-two texture capability (an
    // adapter whose record is not valid lacks it).
    MUINT8 allAdaptersNonPowerOfTwo = 0;
    // Surfaces may still be asked for: 1 from the link's creation, cleared
    // by a GL surface creation the device refuses (buffer regions in client
    // memory then stop trying to move back into a hidden surface).
    MUINT8 m_ucSurfaceCreationAllowed = 1;

private:
    // The test bed's adapter layouts (one pseudo monitor is all this
    // platform enumerates).
    friend struct LinkAdapterSeam;
    IGLCoreLink* m_poDevice = nullptr;
    CRITICAL_SECTION* CallLock();
    bool CreateMonitorList();
    MBOOL GroupMonitors();
    void ClearMonitorLists();
    void Cleanup();

    GLCoreLink* m_poCore = nullptr;
    IdPool m_aoPools[5];
    MUINT8 m_ucPoolsReady = 0;
    MUINT8 m_ucReady = 0;
    MUINT8 m_ucInitialised = 0;
    MUINT8 m_ucStereo = 0;
    MUINT32 m_uiGroupCount = 0;
    MUINT32 m_uiCountedMonitors = 0;
    MUINT32 m_uiMonitorCount = 0;
    MUINT32 m_uiIncompleteMonitors = 0;
    MUINT32 m_uiGeneration = 0;
    WGLMonitor* m_poPrimary = nullptr;
    WGLMonitor* m_poSecond = nullptr;
    MUINT8 m_ucSecondFound = 0;
    MUINT8 m_ucDoubleSize = 0, m_ucSharedCaps = 0, m_ucCap33 = 0, m_ucCap34 = 0, m_ucCap42 = 0;
    MUINT8 m_ucLargeBuffers = 0;
    MUINT8 m_ucHold = 1;
    PtrVector m_oMonitors;
    PtrVector m_oFirstKind;
    PtrVector m_oSecondKind;
    PtrVector m_oReference;
    PtrVector m_oOwnedMonitors;  // every monitor made, for teardown
    char m_szDisplayDevice[36] = {};
    struct BufferSet;
    BufferSet* FindBufferSet(GLContext* poContext, bool bCreate);
    PtrVector m_oBufferSets;
    GLSurface* m_apoFronts[kFrontSlots] = {};
};

// Per-drawable back buffers: 1 from the start; nothing in the driver changes it.
extern MUINT8 PerDrawableBackBuffers;

// Fills the positions of the server's dispatch table that the driver does not
// carry out: takes no notice of its arguments and returns 0.
extern "C" MUINT32 DispatchFiller();
