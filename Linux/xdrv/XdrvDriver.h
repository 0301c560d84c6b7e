// The X driver's own records and hooks: the record per board that all X
// screens of a board share, the record per X screen, the option table, the
// process-wide state, and the hooks the X server calls.
#pragma once

#include "Linux/xdrv/XdrvCompat.h"
#include "Linux/lib/Disp/DispFamily.h"
#include "Linux/xdrv/XdrvPlatform.h"
#include "core/runtime/MTypes.h"

class PBoard;
class LinuxTexture;
struct DispCrtc;
struct DispModeDesc;
struct DispOutput;

#define XDRV_DRIVER_NAME "r7v"
#define XDRV_SCREEN_NAME "R7V"
constexpr int kXdrvDriverVersion = 4000;
// The boards' PCI identifiers: one device in this product line, the display
// library's primary family.
constexpr MUINT16 kXdrvVendorId = DISP_PCI_VENDOR_ID;
constexpr MUINT16 kXdrvDeviceId = DISP_PRIMARY_DEVICE_ID;

// Option indices of the per-screen option table.
enum XdrvOption : int {
    XDRV_OPT_NOACCEL = 0,
    XDRV_OPT_SWCURSOR,
    XDRV_OPT_INDEPENDENT,
    XDRV_OPT_USE_KERNEL_MODULE,
    XDRV_OPT_MON0_FORCEDVI,
    XDRV_OPT_MON1_FORCEDVI,
    XDRV_OPT_MON2_FORCEDVI,
    XDRV_OPT_MON3_FORCEDVI,
    XDRV_OPT_ICDOP1,
    XDRV_OPT_ICDOP2,
    XDRV_OPT_COUNT
};

// One per board, shared by the board's X screens (the entity's private).
struct BoardEntity {
    PBoard* poBoard;
    EntityInfoPtr pEntityInfo;
    MINT32 iInstanceCount;        // screens probed on the board minus one
    XdrvBoardLocation oLocation;  // the board's device on the bus
    MUINT32 uiPciTag;
    void* pvRegMap;
    MUINT64 ullRegBase;
    MUINT64 ullRegSize;
    void* pvFbMap;
    MUINT64 ullFbBase;
    MUINT64 ullFbSize;
    MUINT32 bIsPrimary;
    xf86Int10InfoPtr pInt10;  // primary board only
    MUINT32 uiConsoleMode;    // VBE mode of the text console, 0 unknown
    MUINT32 uiScreenCount;    // screens pre-initialised on the board
    MUINT32 uiActiveScreens;  // screens whose hardware is in use
    MUINT32 bIndependent;
    int iNotifyFd;  // read by the hot-detach reader
};

// One per X screen (the screen's driverPrivate).
struct DriverScreenPriv {
    BoardEntity* poEntity;
    OsTimerPtr pDpTimer;
    MUINT32 bNoAccel;
    MUINT32 bSwCursor;
    XdrvCloseScreenProc pfnSavedCloseScreen;
    MUINT32 uiScreenIndex;  // number on the board
    MUINT32 uiDesktopScanout;
    MUINT32 uiDesktopAux;
    void* pvDesktopMap;
    LinuxTexture* poDesktopSurface;
    void* pvExaDriver;
    OptionInfoPtr pOptions;
    XdrvCreateScreenResourcesProc pfnSavedCreateScreenResources;
    MUINT32 bGlAvailable;
    void* pvZelRecord;
    MUINT32 uiGlOptionBits;  // bit 0 ICDOP1, bit 1 ICDOP2
    MUINT32 bBlockHandler;   // registered
    MUINT32 bCounted;        // counted in the board's screenCount
};

// The output's driver record: the display manager's output and its index.
struct XdrvOutputPriv {
    DispOutput* poOutput;
    MUINT32 uiIndex;
};

// The CRTC's driver record.
struct XdrvCrtcPriv {
    MUINT32 bPaletteLoaded;
    MUINT8 aucRed[256], aucGreen[256], aucBlue[256];
    DispCrtc* poCrtc;
    LinuxTexture* poShadowSurface;
    MUINT32 uiShadowPitch;
    MUINT32 uiShadowScanout;
    MUINT32 uiShadowBpp, uiShadowWidth, uiShadowHeight;
    void* pvShadowMap;
};

// Process-wide state.
struct XdrvProcessState {
    MUINT32 bRegistered;
    int iEntityPrivate;  // -1 until allocated
    MINT32 iPrimaryBus;  // -1 until the shadow-BIOS test ran
    MINT32 iPrimaryDevice;
    MUINT32 bHwAttached;
    MUINT32 uiPendingVtSwitches;
    void* pvGlxTableWord;  // first word of the GLX module's table
};
extern XdrvProcessState g_oXdrv;
// Back to the values of a freshly loaded module (tests only).
void XdrvResetProcessState();

// The per-board record of an entity, null without one.
BoardEntity* XdrvBoardEntity(int iEntity);
inline DriverScreenPriv* XdrvPriv(ScrnInfoPtr pScrn) { return static_cast<DriverScreenPriv*>(pScrn->driverPrivate); }

// Module record and probe.
extern "C" XF86ModuleData r7vModuleData;
extern DriverRec g_oXdrvDriver;
const OptionInfoRec* XdrvAvailableOptions(int iChipId, int iBusType);
void XdrvIdentify(int iFlags);
Bool XdrvPciProbe(DriverPtr pDriver, int iEntity, struct pci_device* pDevice, intptr_t iMatchData);
// Claims an entity for a new screen: the common steps of every probe.
Bool XdrvClaimEntity(ScrnInfoPtr pScrn, int iEntity);
Bool XdrvSwitchMode(ScrnInfoPtr pScrn, DisplayModePtr pMode);
void XdrvAdjustFrame(ScrnInfoPtr pScrn, int iX, int iY);

// Screen life.
Bool XdrvPreInit(ScrnInfoPtr pScrn, int iFlags);
Bool XdrvScreenInit(ScreenPtr pScreen, int iArgc, char** ppArgv);
Bool XdrvEnterVT(ScrnInfoPtr pScrn);
void XdrvLeaveVT(ScrnInfoPtr pScrn);
Bool XdrvCloseScreen(ScreenPtr pScreen);
void XdrvFreeScreen(ScrnInfoPtr pScrn);
Bool XdrvCreateScreenResources(ScreenPtr pScreen);
void XdrvBlockHandler(void* pvScreen, void* pvTimeout);
CARD32 XdrvDpTimer(OsTimerPtr pTimer, CARD32 uiNow, void* pvBoard);
Bool XdrvResize(ScrnInfoPtr pScrn, int iWidth, int iHeight);
Bool XdrvReallocDesktop(ScrnInfoPtr pScrn);
Bool XdrvEnableGL(MUINT32 uiBpp, ScrnInfoPtr pScrn);
void XdrvRestoreConsole(ScrnInfoPtr pScrn);
void XdrvHotDetachInput(int* piScreen);

// RandR.
extern const xf86OutputFuncsRec g_oXdrvOutputFuncs;
extern const xf86CrtcFuncsRec g_oXdrvCrtcFuncs;
extern const xf86CrtcConfigFuncsRec g_oXdrvCrtcConfigFuncs;
void XdrvLoadPalette(ScrnInfoPtr pScrn, int iCount, int* piIndices, LOCO* poColors, VisualPtr pVisual);
// The display manager's 13-word mode record of an X mode.
DispModeDesc XdrvTimingOfMode(const DisplayModeRec* pMode);
// Gamma ramps of 256 entries from a CRTC's palette, by screen depth.
void XdrvBuildGamma(const XdrvCrtcPriv* poPriv, int iDepth, CARD16* pusRed, CARD16* pusGreen, CARD16* pusBlue);

// Hooks of the parts that join the screen later (EXA, logo, Xv, XINERAMA,
// zel, GL). A null hook means the part is not there: no acceleration, no
// logo, no Xv adaptor, no XINERAMA of the driver's own, no zel record and no
// GL.
struct XdrvHooks {
    Bool (*pfnExaInit)(ScreenPtr pScreen);                  // EXA set-up of a screen
    void (*pfnExaFini)(ScreenPtr pScreen, void* pvRecord);  // EXA teardown, after EXA's close
    void (*pfnExaRelease)(ScreenPtr pScreen);  // at CloseScreen, before the hardware goes: EXA's surfaces back
    void (*pfnExaSetPixmapSurface)(PixmapPtr pPixmap, LinuxTexture* poSurface);
    LinuxTexture* (*pfnExaGetPixmapSurface)(PixmapPtr pPixmap);
    void (*pfnExaRefresh)(ScrnInfoPtr pScrn);  // the EXA record after the desktop moved
    void (*pfnLogoShow)(ScrnInfoPtr pScrn);
    void (*pfnLogoPause)(ScrnInfoPtr pScrn);
    void (*pfnXvInit)(ScreenPtr pScreen);
    void (*pfnXvFini)(ScreenPtr pScreen);  // at CloseScreen, before the hardware goes
    void (*pfnXineramaInit)(ScreenPtr pScreen);
    void (*pfnZelTakeScreenArea)(ScrnInfoPtr pScrn);
    void* (*pfnZelCreateRecord)(ScrnInfoPtr pScrn);  // registered with the screen, extension added
    void (*pfnZelRefreshRecord)(ScrnInfoPtr pScrn);
    void (*pfnZelCloseScreen)(ScrnInfoPtr pScrn);  // closes and releases the record
    int (*pfnGlInit)(PBoard* poBoard, MUINT32 uiBpp, MUINT32 uiOptionBits);
    void (*pfnGlVisualConfigs)(int* piCount, void** ppvConfigs, void** ppvPrivates);
};
extern XdrvHooks g_oXdrvHooks;
