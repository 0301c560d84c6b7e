// Render glyphs on an EXA screen. Glyphs are copied into four cache
// pictures (a8 and a8r8g8b8, cells of 16 x 16 and 32 x 32), found again by
// the digest the server keeps for each glyph, and a run of glyphs is drawn as
// one list of composite rectangles from the cache picture.
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_unaccel.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kCacheWidth = 1024;
constexpr int kCacheCells = 256;
constexpr int kHashSize = 557;
constexpr int kBatchSize = 256;

struct CacheShape {
    CARD32 format;
    int width, height;
};
constexpr CacheShape kCaches[EXA_NUM_GLYPH_CACHES] = {
    {PICT_a8, 16, 16}, {PICT_a8, 32, 32}, {PICT_a8r8g8b8, 16, 16}, {PICT_a8r8g8b8, 32, 32}};
static_assert(kHashSize > 2 * kCacheCells, "the table stays under half full");
static_assert(kCacheWidth / 32 * 32 == kCacheWidth, "whole cells per row");

struct ExaGlyphBatch {
    PicturePtr mask;  // the picture the batched rectangles draw from; null while empty
    int count;
    ExaCompositeRectEntry rects[kBatchSize];
};

enum class AddResult { Added, NeedFlush };

int StartSlot(const ExaGlyphStore* pCache, const CARD8* pDigest) {
    const CARD32 uiKey = static_cast<CARD32>(pDigest[0]) | static_cast<CARD32>(pDigest[1]) << 8 |
                         static_cast<CARD32>(pDigest[2]) << 16 | static_cast<CARD32>(pDigest[3]) << 24;
    return static_cast<int>(uiKey % static_cast<CARD32>(pCache->hashSize));
}
int SlotBelow(const ExaGlyphStore* pCache, int iSlot) { return iSlot == 0 ? pCache->hashSize - 1 : iSlot - 1; }

int CellX(const ExaGlyphStore* pCache, int iPos) { return (iPos % pCache->columns) * pCache->glyphWidth; }
int CellY(const ExaGlyphStore* pCache, int iPos) {
    return pCache->yOffset + (iPos / pCache->columns) * pCache->glyphHeight;
}

void ReleaseCache(ExaGlyphStore* pCache) {
    if (pCache->picture != nullptr) FreePicture(pCache->picture, 0);
    pCache->picture = nullptr;
    free(pCache->hashEntries);
    pCache->hashEntries = nullptr;
    free(pCache->digests);
    pCache->digests = nullptr;
    pCache->glyphCount = 0;
}

void ReleaseFormat(ExaScreenPrivate* pExaScr, CARD32 uiFormat) {
    for (ExaGlyphStore& c : pExaScr->glyphCaches)
        if (c.format == uiFormat) ReleaseCache(&c);
}

// Creates the shared picture of one format and the tables of its caches.
bool RealiseFormat(ScreenPtr pScreen, CARD32 uiFormat) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    const int iDepth =
        PICT_FORMAT_A(uiFormat) + PICT_FORMAT_R(uiFormat) + PICT_FORMAT_G(uiFormat) + PICT_FORMAT_B(uiFormat);
    PictFormatPtr pFormat = PictureMatchFormat(pScreen, iDepth, uiFormat);
    if (pFormat == nullptr) return false;
    int iHeight = 0;
    for (ExaGlyphStore& c : pExaScr->glyphCaches) {
        if (c.format != uiFormat) continue;
        c.yOffset = iHeight;
        iHeight += (c.size + c.columns - 1) / c.columns * c.glyphHeight;
    }
    PixmapPtr pPixmap = pScreen->CreatePixmap(pScreen, kCacheWidth, iHeight, iDepth, 0);
    if (pPixmap == nullptr) return false;
    XID uiComponentAlpha = PICT_FORMAT_A(uiFormat) != 0 && PICT_FORMAT_RGB(uiFormat) != 0 ? 1 : 0;
    int iError = 0;
    PicturePtr pPicture =
        CreatePicture(0, &pPixmap->drawable, pFormat, CPComponentAlpha, &uiComponentAlpha, serverClient, &iError);
    pScreen->DestroyPixmap(pPixmap);
    if (pPicture == nullptr) return false;
    bool bOk = true;
    for (ExaGlyphStore& c : pExaScr->glyphCaches) {
        if (c.format != uiFormat) continue;
        c.picture = pPicture;
        ++pPicture->refcnt;
        c.hashEntries = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(c.hashSize)));
        c.digests =
            static_cast<CARD8(*)[EXA_GLYPH_DIGEST_BYTES]>(malloc(EXA_GLYPH_DIGEST_BYTES * static_cast<size_t>(c.size)));
        c.glyphCount = 0;
        if (c.hashEntries == nullptr || c.digests == nullptr) {
            bOk = false;
            break;
        }
        for (int i = 0; i < c.hashSize; ++i) c.hashEntries[i] = -1;
        c.evictionPosition = rand() % c.size;
    }
    if (!bOk) ReleaseFormat(pExaScr, uiFormat);
    FreePicture(pPicture, 0);
    return bOk;
}

// Copies a new glyph into its cell: by upload from the glyph's system copy
// when it has no video copy, else through Render.
void UploadGlyph(ScreenPtr pScreen, ExaGlyphStore* pCache, int iPos, GlyphPtr pGlyph, PicturePtr pGlyphPicture) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    PixmapPtr pCachePix = exaGetDrawablePixmap(pCache->picture->pDrawable);
    PixmapPtr pGlyphPix = exaGetDrawablePixmap(pGlyphPicture->pDrawable);
    ExaPixmapPrivate* pExaGlyph = ExaGetPixmapPriv(pGlyphPix);
    const int x = CellX(pCache, iPos), y = CellY(pCache, iPos);
    const int w = pGlyph->info.width, h = pGlyph->info.height;
    bool bDone = false;
    if (pExaScr->info->UploadToScreen != nullptr && !pExaScr->offscreenSwappedOut && pExaGlyph != nullptr &&
        !pExaGlyph->accelBlocked && !exaPixmapHasGpuCopy(pGlyphPix) &&
        pGlyphPix->drawable.bitsPerPixel == pCachePix->drawable.bitsPerPixel) {
        if (pExaScr->doMigration != nullptr) {
            ExaMigrationEntry oEntry = {TRUE, FALSE, pCachePix, nullptr};
            exaDoMigration(&oEntry, 1, TRUE);
        }
        if (exaPixmapHasGpuCopy(pCachePix))
            bDone = pExaScr->info->UploadToScreen(pCachePix, x, y, w, h, reinterpret_cast<char*>(pExaGlyph->sysData),
                                                  pExaGlyph->sysPitch);
    }
    if (!bDone)
        CompositePicture(PictOpSrc, pGlyphPicture, nullptr, pCache->picture, 0, 0, 0, 0, static_cast<INT16>(x),
                         static_cast<INT16>(y), static_cast<CARD16>(w), static_cast<CARD16>(h));
    exaPixmapDirty(pCachePix, x, y, x + pCache->glyphWidth, y + pCache->glyphHeight);
}

// Whether a rectangle of the batch draws from the cell at (x, y).
bool BatchUsesCell(const ExaGlyphBatch* pBatch, bool bWithSource, int x, int y) {
    for (int i = 0; i < pBatch->count; ++i) {
        const ExaCompositeRectEntry& r = pBatch->rects[i];
        if (bWithSource ? (r.xMask == x && r.yMask == y) : (r.xSrc == x && r.ySrc == y)) return true;
    }
    return false;
}

void Record(ExaGlyphBatch* pBatch, PicturePtr pMaskPicture, bool bWithSource, int xCell, int yCell, int xSrc, int ySrc,
            int xDst, int yDst, GlyphPtr pGlyph) {
    ExaCompositeRectEntry& r = pBatch->rects[pBatch->count++];
    pBatch->mask = pMaskPicture;
    if (bWithSource) {
        r.xSrc = static_cast<INT16>(xSrc);
        r.ySrc = static_cast<INT16>(ySrc);
        r.xMask = static_cast<INT16>(xCell);
        r.yMask = static_cast<INT16>(yCell);
    } else {
        r.xSrc = static_cast<INT16>(xCell);
        r.ySrc = static_cast<INT16>(yCell);
        r.xMask = r.yMask = 0;
    }
    r.xDst = static_cast<INT16>(xDst);
    r.yDst = static_cast<INT16>(yDst);
    r.width = pGlyph->info.width;
    r.height = pGlyph->info.height;
}

AddResult BatchAdd(ScreenPtr pScreen, ExaGlyphBatch* pBatch, GlyphPtr pGlyph, PicturePtr pSrc, int xSrc, int ySrc,
                   int xDst, int yDst) {
    if (pBatch->count == kBatchSize) return AddResult::NeedFlush;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    PicturePtr pGlyphPicture = GetGlyphPicture(pGlyph, pScreen);
    CARD32 uiFormat = pGlyphPicture->format;
    if (PICT_FORMAT_BPP(uiFormat) == 1) uiFormat = PICT_a8;
    const bool bWithSource = pSrc != nullptr;
    for (ExaGlyphStore& c : pExaScr->glyphCaches) {
        if (c.format != uiFormat || pGlyph->info.width > c.glyphWidth || pGlyph->info.height > c.glyphHeight) continue;
        if (pBatch->mask != nullptr && pBatch->mask != c.picture) return AddResult::NeedFlush;
        if (c.picture == nullptr && !RealiseFormat(pScreen, c.format)) continue;
        int iPos = exaGlyphCacheHashLookup(&c, pGlyph->sha1);
        if (iPos < 0) {
            if (c.glyphCount < c.size) {
                iPos = c.glyphCount++;
            } else {
                iPos = c.evictionPosition;
                if (BatchUsesCell(pBatch, bWithSource, CellX(&c, iPos), CellY(&c, iPos))) return AddResult::NeedFlush;
                exaGlyphCacheHashRemove(&c, iPos);
                c.evictionPosition = rand() % c.size;
            }
            memcpy(c.digests[iPos], pGlyph->sha1, EXA_GLYPH_DIGEST_BYTES);
            exaGlyphCacheHashInsert(&c, pGlyph->sha1, iPos);
            UploadGlyph(pScreen, &c, iPos, pGlyph, pGlyphPicture);
        }
        Record(pBatch, c.picture, bWithSource, CellX(&c, iPos), CellY(&c, iPos), xSrc, ySrc, xDst, yDst, pGlyph);
        return AddResult::Added;
    }
    // No cache takes it: the glyph draws from its own picture.
    if (pBatch->mask != nullptr && pBatch->mask != pGlyphPicture) return AddResult::NeedFlush;
    Record(pBatch, pGlyphPicture, bWithSource, 0, 0, xSrc, ySrc, xDst, yDst, pGlyph);
    return AddResult::Added;
}

void DrawBatch(ExaGlyphBatch* pBatch, CARD8 op, PicturePtr pSrc, PicturePtr pDst, bool bIntoMask) {
    if (pBatch->count == 0) return;
    if (bIntoMask)
        exaCompositeRectList(PictOpAdd, pBatch->mask, nullptr, pDst, pBatch->count, pBatch->rects);
    else
        exaCompositeRectList(op, pSrc, pBatch->mask, pDst, pBatch->count, pBatch->rects);
    pBatch->count = 0;
    pBatch->mask = nullptr;
}

INT16 Clamp16(int v) { return static_cast<INT16>(v < MINSHORT ? MINSHORT : v > MAXSHORT ? MAXSHORT : v); }

// The area the glyph run covers, relative to the run's origin.
BoxRec GlyphExtents(int nlist, GlyphListPtr list, GlyphPtr* glyphs) {
    BoxRec oExt = {MAXSHORT, MAXSHORT, MINSHORT, MINSHORT};
    int x = 0, y = 0;
    for (; nlist > 0; --nlist, ++list) {
        x += list->xOff;
        y += list->yOff;
        for (int n = list->len; n > 0; --n) {
            GlyphPtr g = *glyphs++;
            const int x1 = x - g->info.x, y1 = y - g->info.y;
            oExt.x1 = min(oExt.x1, Clamp16(x1));
            oExt.y1 = min(oExt.y1, Clamp16(y1));
            oExt.x2 = max(oExt.x2, Clamp16(x1 + g->info.width));
            oExt.y2 = max(oExt.y2, Clamp16(y1 + g->info.height));
            x += g->info.xOff;
            y += g->info.yOff;
        }
    }
    return oExt;
}

}  // namespace

int exaGlyphCacheHashLookup(const ExaGlyphStore* pCache, const CARD8* pDigest) {
    int iSlot = StartSlot(pCache, pDigest);
    for (int i = 0; i < pCache->hashSize; ++i) {
        const int iPos = pCache->hashEntries[iSlot];
        if (iPos == -1) return -1;
        if (memcmp(pCache->digests[iPos], pDigest, EXA_GLYPH_DIGEST_BYTES) == 0) return iPos;
        iSlot = SlotBelow(pCache, iSlot);
    }
    return -1;
}

void exaGlyphCacheHashInsert(ExaGlyphStore* pCache, const CARD8* pDigest, int iPos) {
    int iSlot = StartSlot(pCache, pDigest);
    while (pCache->hashEntries[iSlot] != -1) iSlot = SlotBelow(pCache, iSlot);
    pCache->hashEntries[iSlot] = iPos;
}

void exaGlyphCacheHashRemove(ExaGlyphStore* pCache, int iPos) {
    int iSlot = StartSlot(pCache, pCache->digests[iPos]);
    for (int n = 0; pCache->hashEntries[iSlot] != iPos; ++n) {
        if (pCache->hashEntries[iSlot] == -1 || n == pCache->hashSize) return;
        iSlot = SlotBelow(pCache, iSlot);
    }
    // Empty the slot, then pull up the later entries of the probe run whose
    // start slot allows the emptied one.
    int j = iSlot;
    pCache->hashEntries[j] = -1;
    for (int i = SlotBelow(pCache, j); pCache->hashEntries[i] != -1; i = SlotBelow(pCache, i)) {
        const int s = StartSlot(pCache, pCache->digests[pCache->hashEntries[i]]);
        if ((i <= s && s < j) || (j < i && (s < j || s >= i))) continue;
        pCache->hashEntries[j] = pCache->hashEntries[i];
        pCache->hashEntries[i] = -1;
        j = i;
    }
}

void exaGlyphCachesInit(ScreenPtr pScreen) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    for (int i = 0; i < EXA_NUM_GLYPH_CACHES; ++i) {
        ExaGlyphStore& c = pExaScr->glyphCaches[i];
        c = ExaGlyphStore{};
        c.format = kCaches[i].format;
        c.glyphWidth = kCaches[i].width;
        c.glyphHeight = kCaches[i].height;
        c.size = kCacheCells;
        c.hashSize = kHashSize;
        c.columns = kCacheWidth / c.glyphWidth;
    }
}

void exaGlyphCachesFini(ScreenPtr pScreen) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    for (ExaGlyphStore& c : pExaScr->glyphCaches)
        if (c.picture != nullptr) ReleaseFormat(pExaScr, c.format);
}

void exaGlyphsComposite(CARD8 op, PicturePtr pSrc, PicturePtr pDst, PictFormatPtr maskFormat, INT16 xSrc, INT16 ySrc,
                        int nlist, GlyphListPtr list, GlyphPtr* glyphs) {
    ScreenPtr pScreen = pDst->pDrawable->pScreen;
    ExaDriverRec* pInfo = ExaGetScreenPriv(pScreen)->info;
    if (nlist <= 0) return;
    PixmapPtr pMaskPixmap = nullptr;
    PicturePtr pMask = nullptr;
    BoxRec oExt = {0, 0, 0, 0};
    int x = 0, y = 0;
    if (maskFormat != nullptr) {
        oExt = GlyphExtents(nlist, list, glyphs);
        if (oExt.x2 <= oExt.x1 || oExt.y2 <= oExt.y1) return;
        const CARD16 width = static_cast<CARD16>(oExt.x2 - oExt.x1), height = static_cast<CARD16>(oExt.y2 - oExt.y1);
        if (maskFormat->depth == 1) {
            PictFormatPtr pA8 = PictureMatchFormat(pScreen, 8, PICT_a8);
            if (pA8 != nullptr) maskFormat = pA8;
        }
        auto MakeMask = [&](PictFormatPtr pFormat, bool bAttributes) {
            pMaskPixmap = pScreen->CreatePixmap(pScreen, width, height, pFormat->depth, CREATE_PIXMAP_USAGE_SCRATCH);
            if (pMaskPixmap == nullptr) return false;
            XID uiComponentAlpha =
                bAttributes && PICT_FORMAT_A(pFormat->format) != 0 && PICT_FORMAT_RGB(pFormat->format) != 0;
            int iError = 0;
            pMask = CreatePicture(0, &pMaskPixmap->drawable, pFormat, bAttributes ? CPComponentAlpha : 0,
                                  bAttributes ? &uiComponentAlpha : nullptr, serverClient, &iError);
            if (pMask == nullptr) {
                pScreen->DestroyPixmap(pMaskPixmap);
                pMaskPixmap = nullptr;
                return false;
            }
            return true;
        };
        if (!MakeMask(maskFormat, true)) return;
        if (!pMask->componentAlpha && pInfo->CheckComposite != nullptr &&
            !pInfo->CheckComposite(PictOpAdd, pSrc, nullptr, pMask)) {
            // The board cannot add into this mask: accumulate in a8r8g8b8.
            FreePicture(pMask, 0);
            pScreen->DestroyPixmap(pMaskPixmap);
            pMask = nullptr;
            pMaskPixmap = nullptr;
            PictFormatPtr pArgb = PictureMatchFormat(pScreen, 32, PICT_a8r8g8b8);
            if (pArgb == nullptr || !MakeMask(pArgb, false)) return;
        }
        GCPtr pGC = GetScratchGC(pMaskPixmap->drawable.depth, pScreen);
        if (pGC != nullptr) {
            ValidateGC(&pMaskPixmap->drawable, pGC);
            xRectangle oRect = {0, 0, width, height};
            pGC->ops->PolyFillRect(&pMaskPixmap->drawable, pGC, 1, &oRect);
            FreeScratchGC(pGC);
        }
        x = -oExt.x1;
        y = -oExt.y1;
    }

    ExaGlyphBatch* pBatch = static_cast<ExaGlyphBatch*>(malloc(sizeof(ExaGlyphBatch)));
    if (pBatch != nullptr) {
        pBatch->mask = nullptr;
        pBatch->count = 0;
        const int xFirst = list->xOff, yFirst = list->yOff;
        PicturePtr pTarget = pMask != nullptr ? pMask : pDst;
        for (GlyphListPtr pList = list; pList != list + nlist; ++pList) {
            x += pList->xOff;
            y += pList->yOff;
            for (int n = pList->len; n > 0; --n) {
                GlyphPtr g = *glyphs++;
                if (g->info.width > 0 && g->info.height > 0) {
                    const int xDst = x - g->info.x, yDst = y - g->info.y;
                    PicturePtr pGlyphSrc = pMask != nullptr ? nullptr : pSrc;
                    const int xS = xSrc - xFirst + xDst, yS = ySrc - yFirst + yDst;
                    if (BatchAdd(pScreen, pBatch, g, pGlyphSrc, xS, yS, xDst, yDst) == AddResult::NeedFlush) {
                        DrawBatch(pBatch, op, pSrc, pTarget, pMask != nullptr);
                        BatchAdd(pScreen, pBatch, g, pGlyphSrc, xS, yS, xDst, yDst);
                    }
                }
                x += g->info.xOff;
                y += g->info.yOff;
            }
        }
        DrawBatch(pBatch, op, pSrc, pTarget, pMask != nullptr);
        free(pBatch);
    }

    if (pMask != nullptr) {
        if (pBatch != nullptr)
            CompositePicture(op, pSrc, pMask, pDst, static_cast<INT16>(xSrc + oExt.x1 - list->xOff),
                             static_cast<INT16>(ySrc + oExt.y1 - list->yOff), 0, 0, oExt.x1, oExt.y1,
                             static_cast<CARD16>(oExt.x2 - oExt.x1), static_cast<CARD16>(oExt.y2 - oExt.y1));
        FreePicture(pMask, 0);
        pScreen->DestroyPixmap(pMaskPixmap);
    }
}
