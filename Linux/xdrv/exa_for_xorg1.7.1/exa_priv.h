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
    // The free blocks among themselves, in increasing offset (null ends).
    ExaOffscreenBlock* nextFree;
    ExaOffscreenBlock* prevFree;
};

// The blocks of a screen's list in increasing offset, kept beside it so
// that the eviction scan reads rows instead of chasing records: each
// block's start (after the last block, the range's end) and its record.
// The records stay the truth for everything else (the scan reads and
// writes their use counts and costs through `block`). Split, merge,
// compaction swap and release keep the rows in step; when they cannot
// grow, they are dropped and the scan walks the list until they are built
// again.
struct ExaOffscreenRows {
    int count;     // blocks
    int capacity;  // blocks the rows hold
    int hint;      // the row last found or chosen: the next lookup tries it and its neighbours first
    INT32* start;  // count + 1 starts, then room for the scan's look-ahead
    ExaOffscreenBlock** block;
    // The scan's own rows: the bytes a window from each row needs, the
    // first row that reaches them, and the costs of the blocks before each row.
    INT32* needed;
    INT32* reach;
    unsigned long long* costBefore;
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

enum : int { EXA_NUM_GLYPH_CACHES = 4, EXA_GLYPH_DIGEST_BYTES = 20 };

struct ExaGlyphStore {
    CARD32 format;
    int glyphWidth, glyphHeight;
    int size;  // capacity in cells
    int* hashEntries;
    int hashSize;
    CARD8 (*digests)[EXA_GLYPH_DIGEST_BYTES];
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
    // Bytes in free blocks, and a size no free block exceeds (raised by
    // every release, made exact by a first-fit walk that finds nothing):
    // a request above the bound skips the walk, whose outcome is known.
    long long offscreenFreeBytes;
    INT32 offscreenFreeBound;
    CARD32 offscreenReleases;
    ExaOffscreenBlock* firstFree;
    ExaOffscreenBlock* lastFree;
    ExaOffscreenRows* offscreenRows;  // null while not kept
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
// Allocates the rows beside the block list (malloc); a failure only makes
// the eviction scan walk the list.
extern void* (*exaOffscreenRowsAlloc)(size_t uiBytes);
// Whether the eviction scan uses its AVX2 passes: set at start-up from the
// processor; a test clears it to run the scalar passes.
extern bool exaOffscreenVectorScan;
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
Bool exaFillRegionTiled(DrawablePtr pDrawable, RegionPtr pRegion, PixmapPtr pTile, DDXPointPtr pPatOrg,
                        CARD32 planemask, CARD32 alu, int clientClipType);
Bool exaHWCopyNtoN(DrawablePtr pSrcDrawable, DrawablePtr pDstDrawable, GCPtr pGC, BoxPtr pBox, int nbox, int dx, int dy,
                   Bool reverse, Bool upsidedown);
void exaCopyNtoN(DrawablePtr pSrcDrawable, DrawablePtr pDstDrawable, GCPtr pGC, BoxPtr pBox, int nbox, int dx, int dy,
                 Bool reverse, Bool upsidedown, Pixel bitplane, void* closure);

// Render.
// One rectangle of a composite list; the destination picture is the list's.
struct ExaCompositeRectEntry {
    INT16 xSrc, ySrc;
    INT16 xMask, yMask;
    INT16 xDst, yDst;
    CARD16 width, height;
};
Bool exaOpReadsDest(int iOp);
void exaCompositeRectList(CARD8 op, PicturePtr pSrc, PicturePtr pMask, PicturePtr pDst, int nrect,
                          ExaCompositeRectEntry* pRects);
// A component of `iBits` bits widened to 16 bits by repeating its bits.
CARD16 exaExpandComponent(CARD32 uiValue, int iBits);
// A pixel of a picture's format split into 16-bit red, green, blue and alpha;
// false when the format is neither alpha-only nor a colour format.
Bool exaGetRGBAFromPixel(CARD32 uiPixel, CARD16* puiRed, CARD16* puiGreen, CARD16* puiBlue, CARD16* puiAlpha,
                         PictFormatPtr pFormat, PictFormatShort uiFormat);
Bool exaGetPixelFromRGBA(CARD32* puiPixel, CARD16 uiRed, CARD16 uiGreen, CARD16 uiBlue, CARD16 uiAlpha,
                         PictFormatPtr pFormat);

// Glyphs.
void exaGlyphCachesInit(ScreenPtr pScreen);
void exaGlyphCachesFini(ScreenPtr pScreen);
void exaGlyphsComposite(CARD8 op, PicturePtr pSrc, PicturePtr pDst, PictFormatPtr maskFormat, INT16 xSrc, INT16 ySrc,
                        int nlist, GlyphListPtr list, GlyphPtr* glyphs);
// The open-addressing table of a cache's cells, keyed by the glyph digest.
int exaGlyphCacheHashLookup(const ExaGlyphStore* pCache, const CARD8* pDigest);
void exaGlyphCacheHashInsert(ExaGlyphStore* pCache, const CARD8* pDigest, int iPos);
void exaGlyphCacheHashRemove(ExaGlyphStore* pCache, int iPos);

// Migration.
void exaDoMigration_classic(ExaMigrationEntry* pEntries, int iCount, Bool bCanAccel);
void exaClassicMoveIn(PixmapPtr pPixmap);
void exaClassicMoveOut(PixmapPtr pPixmap);
void exaClassicPrepareAccessRegion(PixmapPtr pPixmap, int iIndex, RegionPtr pRegion);
void exaPixmapEvictSave(ScreenPtr pScreen, ExaOffscreenBlock* pBlock);
Bool exaPixmapIsDirty(PixmapPtr pPixmap);
