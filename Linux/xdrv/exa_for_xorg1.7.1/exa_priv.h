// The EXA layer's own records: the screen, pixmap and GC privates, the
// offscreen block list and the calls the layer's files make to each other.
#pragma once

#include "Linux/xdrv/exa_for_xorg1.7.1/exa.h"

#include <algorithm>
using std::max;
using std::min;

// Messages of the layer: "EXA(%d): " with the screen number.
#define EXA_MSG_ERROR 5
#define EXA_MSG_WARNING 6
#define EXA_MSG_INFO 7

enum ExaOffscreenState : int { ExaOffscreenAvail = 0, ExaOffscreenRemovable = 1 };

typedef void (*ExaOffscreenSaveProc)(ScreenPtr pScreen, ExaOffscreenBlock* pBlock);

// One block of a screen's offscreen range.
struct ExaOffscreenBlock {
    INT32 baseOffset;
    INT32 offset;
    INT32 size;
    CARD32 lastUse;
    PixmapPtr pixmap;
    PixmapPtr surfacePixmap;
    ExaOffscreenSaveProc save;
    ExaOffscreenState state;
    ExaOffscreenBlock* next;
    CARD32 evictionCost;
    ExaOffscreenBlock* prev;
    INT32 align;
};

// Migration scores.
enum : int {
    EXA_SCORE_NEW = 1001,
    EXA_SCORE_PINNED = 1000,
    EXA_SCORE_MAX = 20,
    EXA_SCORE_MIN = -20,
    EXA_SCORE_MOVE_IN = 10,
    EXA_SCORE_MOVE_OUT = -10,
};

enum : int { EXA_HEURISTIC_GREEDY = 0, EXA_HEURISTIC_ALWAYS = 1, EXA_HEURISTIC_SMART = 2 };

// Bits of accelBlocked.
enum : unsigned { EXA_RANGE_PITCH = 1u << 0, EXA_RANGE_WIDTH = 1u << 1, EXA_RANGE_HEIGHT = 1u << 2 };

struct ExaMigrationEntry {
    Bool asDest;
    Bool asSource;
    PixmapPtr pixmap;
    RegionPtr region;
};

struct ExaAccessEntry {
    PixmapPtr pixmap;
    int count;
    Bool result;
};

struct ExaGlyphStore;
enum : int { EXA_NUM_GLYPH_CACHES = 4 };

struct ExaGlyphStore {
    CARD32 format;
    int glyphWidth, glyphHeight;
    int size;          // capacity in cells
    int* hashEntries;
    int hashSize;
    CARD8 (*digests)[20];
    int glyphCount;
    PicturePtr picture;
    int yOffset;
    int columns;
    int evictionPosition;
};

struct ExaScreenPrivate {
    ExaDriverRec* info;
    ScreenBlockHandlerProcPtr SavedBlockHandler;
    ScreenWakeupHandlerProcPtr SavedWakeupHandler;
    CreateGCProcPtr SavedCreateGC;
    CloseScreenProcPtr SavedCloseScreen;
    GetImageProcPtr SavedGetImage;
    GetSpansProcPtr SavedGetSpans;
    CreatePixmapProcPtr SavedCreatePixmap;
    DestroyPixmapProcPtr SavedDestroyPixmap;
    CopyWindowProcPtr SavedCopyWindow;
    ChangeWindowAttributesProcPtr SavedChangeWindowAttributes;
    BitmapToRegionProcPtr SavedBitmapToRegion;
    CreateScreenResourcesProcPtr SavedCreateScreenResources;
    ModifyPixmapHeaderProcPtr SavedModifyPixmapHeader;
    CompositeProcPtr SavedComposite;
    TrianglesProcPtr SavedTriangles;
    GlyphsProcPtr SavedGlyphs;
    TrapezoidsProcPtr SavedTrapezoids;
    AddTrapsProcPtr SavedAddTraps;
    void (*doMigration)(ExaMigrationEntry* pEntries, int iCount, Bool bCanAccel);
    Bool (*pixmapHasGpuCopy)(PixmapPtr pPixmap);
    void (*moveIn)(PixmapPtr pPixmap);
    void (*moveOut)(PixmapPtr pPixmap);
    void (*prepareAccessRegion)(PixmapPtr pPixmap, int iIndex, RegionPtr pRegion);
    Bool offscreenSwappedOut;
    int migrationHeuristic;
    Bool verifyCleanPixmaps;
    int fbAccessDisableDepth;
    Bool optimizeMigration;
    CARD32 useCounter;
    int freeBlockCount;
    CARD32 lastDefragmentTime;
    CARD32 nextDefragmentTime;
    ExaAccessEntry access[EXA_NUM_PREPARE_INDICES];
    unsigned fallbackFlags;
    ExaGlyphStore glyphCaches[EXA_NUM_GLYPH_CACHES];
};

enum : unsigned { EXA_FALLBACK_COPYWINDOW = 1u << 0, EXA_ACCEL_COPYWINDOW = 1u << 1 };

struct ExaPixmapPrivate {
    ExaOffscreenBlock* area;
    int score;
    Bool useGpuCopy;
    CARD8* sysData;
    int sysPitch;
    CARD8* fbAddress;
    int fbPitch;
    unsigned fbSize;
    unsigned accelBlocked;
    DamagePtr damage;
    RegionRec validSys;
    RegionRec validFb;
    void* driverPriv;
};

struct ExaGcPrivate {
    const GCOps* SavedOps;
    const GCFuncs* SavedFuncs;
};

extern DevPrivateKeyRec exaScreenPrivateKeyRec;
extern DevPrivateKeyRec exaPixmapPrivateKeyRec;
extern DevPrivateKeyRec exaGcPrivateKeyRec;

inline ExaScreenPrivate* ExaGetScreenPriv(ScreenPtr pScreen) {
    if (!dixPrivateKeyRegistered(&exaScreenPrivateKeyRec)) return nullptr;
    return static_cast<ExaScreenPrivate*>(dixLookupPrivate(&pScreen->devPrivates, &exaScreenPrivateKeyRec));
}
inline ExaPixmapPrivate* ExaGetPixmapPriv(PixmapPtr pPixmap) {
    if (!dixPrivateKeyRegistered(&exaPixmapPrivateKeyRec)) return nullptr;
    return static_cast<ExaPixmapPrivate*>(dixLookupPrivate(&pPixmap->devPrivates, &exaPixmapPrivateKeyRec));
}
inline ExaGcPrivate* ExaGetGcPriv(GCPtr pGC) {
    return static_cast<ExaGcPrivate*>(dixLookupPrivate(&pGC->devPrivates, &exaGcPrivateKeyRec));
}

// Logging with the screen number.
void ExaLog(ScreenPtr pScreen, int iType, const char* pszFormat, ...) _X_ATTRIBUTE_PRINTF(3, 4);

// Server time in milliseconds.
CARD32 ExaNowMs();

// Offscreen range.
Bool exaOffscreenSetup(ScreenPtr pScreen);
void exaOffscreenFini(ScreenPtr pScreen);
ExaOffscreenBlock* exaOffscreenAlloc(ScreenPtr pScreen, int iSize, int iAlign, ExaOffscreenSaveProc pfnSave,
                                     PixmapPtr pPixmap);
ExaOffscreenBlock* exaOffscreenRelease(ScreenPtr pScreen, ExaOffscreenBlock* pBlock);
void exaOffscreenTouch(PixmapPtr pPixmap);
ExaOffscreenBlock* ExaOffscreenDefragment(ScreenPtr pScreen);
void exaSetFramebufferAccessScreen(ScreenPtr pScreen, Bool bEnable);
void exaSetFramebufferAccess(int iScreenIndex, Bool bEnable);

// Core.
void exaMarkQueuedWork(ScreenPtr pScreen);
void exaWaitQueuedWork(ScreenPtr pScreen);
Bool ExaDoPrepareAccess(PixmapPtr pPixmap, int iIndex);
Bool exaPrepareAccess(DrawablePtr pDrawable, int iIndex);
void exaFinishAccess(DrawablePtr pDrawable, int iIndex);
Bool exaPixmapHasGpuCopy(PixmapPtr pPixmap);
Bool exaPixmapIsPinned(PixmapPtr pPixmap);
void exaMoveInPixmap(PixmapPtr pPixmap);
void exaMoveOutPixmap(PixmapPtr pPixmap);
void exaDoMigration(ExaMigrationEntry* pEntries, int iCount, Bool bCanAccel);
void exaSetFbPitch(ExaScreenPrivate* pExaScr, ExaPixmapPrivate* pExaPixmap, int iWidth, int iHeight, int iBpp);
void exaSetAccelBlock(ExaScreenPrivate* pExaScr, ExaPixmapPrivate* pExaPixmap, int iWidth, int iHeight, int iBpp);
PixmapPtr exaGetDrawablePixmap(DrawablePtr pDrawable);
void exaGetDrawableDeltas(DrawablePtr pDrawable, PixmapPtr pPixmap, int* piX, int* piY);
PixmapPtr exaGetOffscreenPixmap(DrawablePtr pDrawable, int* piX, int* piY);
void exaPixmapDirty(PixmapPtr pPixmap, int iX1, int iY1, int iX2, int iY2);

// GC operations and fills.
// The GC operation table of every GC on an EXA screen. It is exported as
// `exaOps`; the layer itself uses the module's own name, which the server's
// EXA (when loaded in the same process) cannot take over.
extern "C" const GCOps exaOpsTable;
Bool exaFillRegionSolid(DrawablePtr pDrawable, RegionPtr pRegion, Pixel pixel, CARD32 planemask, CARD32 alu,
                        int clientClipType);
Bool exaFillRegionTiled(DrawablePtr pDrawable, RegionPtr pRegion, PixmapPtr pTile, DDXPointPtr pPatOrg, CARD32 planemask,
                        CARD32 alu, int clientClipType);
Bool exaHWCopyNtoN(DrawablePtr pSrcDrawable, DrawablePtr pDstDrawable, GCPtr pGC, BoxPtr pBox, int nbox, int dx, int dy,
                   Bool reverse, Bool upsidedown);
void exaCopyNtoN(DrawablePtr pSrcDrawable, DrawablePtr pDstDrawable, GCPtr pGC, BoxPtr pBox, int nbox, int dx, int dy,
                 Bool reverse, Bool upsidedown, Pixel bitplane, void* closure);

// Migration.
void exaDoMigration_classic(ExaMigrationEntry* pEntries, int iCount, Bool bCanAccel);
void exaClassicMoveIn(PixmapPtr pPixmap);
void exaClassicMoveOut(PixmapPtr pPixmap);
void exaClassicPrepareAccessRegion(PixmapPtr pPixmap, int iIndex, RegionPtr pRegion);
void exaPixmapEvictSave(ScreenPtr pScreen, ExaOffscreenBlock* pBlock);
Bool exaPixmapIsDirty(PixmapPtr pPixmap);
