/*
 * Saves rectangles of a drawable's front, back, depth or stencil buffer and draws them back later,
 * possibly at another place. NewRegion makes a region with storage the size of the drawable,
 * ReadRegion fills a clipped rectangle of it, and DrawRegion puts back the part that was saved.
 * The pixels live in a hidden surface while one can be had, otherwise in client memory, where they
 * go through the GL pixel paths of the region's own context. Regions change between the two homes
 * when surfaces run short or several monitor groups need the pixels. Surface boxes count rows from
 * the top; the saved rectangle and the client copy count from the bottom.
 */
#include "Common/ICD/GL/HwBackEnd/BufferRegion.h"

#include <algorithm>
#include <cstring>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/HwBackEnd/PixelEscapes.h"
#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLSurfaceMasks.h"

namespace {

// Current, pixel mode, depth, stencil, enable, colour buffer and scissor.
constexpr GLbitfield kRestoreAttribs = 0x86521;
// DrawPixelsFromClient pushes these groups. A further setting changed there needs its group's bit
// here, or the application's value is lost at the pop.
static_assert(kRestoreAttribs == (0x1 | 0x20 | 0x100 | 0x400 | 0x2000 | 0x4000 | 0x80000));

bool Is32BitFormat(MUINT32 uiFormat) {
    PixelFormatMasks oMasks;
    FillPixelFormatMasks(&oMasks, static_cast<MINT32>(uiFormat));
    return oMasks.bitsPerPixel == 32;
}

// The pixel-store and pixel-mode state as a fresh context has them.
void ResetPixelState(GLApiExec& e) {
    // Both callers push the client pixel-store and the pixel-mode attributes first; without those
    // pushes the application's settings would be gone.
    e.PixelStore().Assign(PixelStoreHalf{}, PixelStoreHalf{});
    PixelModeState& oMode = e.PixelMode();
    // The read buffer is a selection rather than a transfer setting, so it is carried across the
    // Init.
    const GLenum eReadBuffer = oMode.readBuffer;
    PixelModeState::Init(oMode.AttributeRecord());
    oMode.readBuffer = eReadBuffer;
    oMode.IsDefaultTransfer();
}

}  // namespace

BufferRegionList::BufferRegionList() { InitializeCriticalSection(&m_oLock); }

// Takes no lock, so no other thread may still use the list.
BufferRegionList::~BufferRegionList() {
    while (m_poHead != nullptr) {
        // The link is read before Free, because the node is gone afterwards.
        BufferRegion* poNext = m_poHead->next;
        Free(m_poHead);
        m_poHead = poNext;
    }
    DeleteCriticalSection(&m_oLock);
}

// Does not unlink: the caller takes the region out of the list, or moves the head on, itself.
void BufferRegionList::Free(BufferRegion* poRegion) {
    FreeClientCopy(poRegion);
    DropHiddenSurface(poRegion);
    MDelete(poRegion);
}

// A linear walk that takes no lock itself. Ids start at 1, so 0 is answered with null without a
// search.
BufferRegion* BufferRegionList::Find(GLuint uiId) const {
    if (uiId == 0) return nullptr;
    for (BufferRegion* p = m_poHead; p != nullptr; p = p->next)
        if (p->regionId == uiId) return p;
    return nullptr;
}

// Types are 0 front, 1 back, 2 depth and 3 stencil; the last two share the depth surface. A
// context without a drawable of its own is looked up through the link. No reference is added here
// for the caller.
GLSurface* BufferRegionList::BufferSurface(GLContext* poContext, MUINT32 uiType) {
    if (poContext == nullptr || uiType > 3) return nullptr;
    DrawableSurfaces oSurfaces;
    if (poContext->m_poDrawable != nullptr) {
        oSurfaces.front = poContext->m_poDrawable->front;
        oSurfaces.back = poContext->m_poDrawable->back;
        oSurfaces.depth = poContext->m_poDrawable->depth;
    } else {
        oSurfaces = WGLICDLink::Instance().FindDrawable(poContext);
    }
    switch (uiType) {
    case 0: return oSurfaces.front;
    // A drawable without a back surface answers with its front one.
    case 1: return oSurfaces.back != nullptr ? oSurfaces.back : oSurfaces.front;
    default: return oSurfaces.depth;
    }
}

// The size in surface pixels: negative extents count as 0, and doubled pixel operations turn 800 x
// 600 into 1600 x 1200. Storage size and clipping both use it, so they stay in the same units.
void BufferRegionList::RegionSize(GLContext* poContext, MINT32* piWidth, MINT32* piHeight) {
    MINT32 w = std::max(poContext->m_oExec.m_iDrawableWidth, 0), h = std::max(poContext->m_oExec.m_iDrawableHeight, 0);
    const AdapterCaps& oCaps = WGLICDLink::Instance().PrimaryCaps();
    if (oCaps.valid && oCaps.doubledPixelOps) {
        w *= 2;
        h *= 2;
    }
    *piWidth = w;
    *piHeight = h;
}

// Colour follows the storage format, 4 or 2 bytes. It sizes the client copy and places the blits
// in it, so it has to agree with BlitSaved's addressing.
MUINT32 BufferRegionList::PixelBytes(const BufferRegion& r) {
    if (r.bufferType >= 2) return 4;
    return Is32BitFormat(r.storage.destFormat) ? 4 : 2;
}

// The format and type handed to the GL pixel calls. For colour and depth a pixel takes as many
// bytes as PixelBytes says; change the two together.
void BufferRegionList::ClientFormat(const BufferRegion& r, GLenum* peFormat, GLenum* peType) {
    if (r.bufferType == 2) {
        *peFormat = glenum::DEPTH_COMPONENT;
        *peType = glenum::FLOAT;
    } else if (r.bufferType == 3) {
        *peFormat = glenum::STENCIL_INDEX;
        *peType = glenum::UNSIGNED_BYTE;
    } else if (Is32BitFormat(r.storage.destFormat)) {
        *peFormat = glenum::BGRA;
        *peType = glenum::UNSIGNED_BYTE;
    } else {
        *peFormat = glenum::RGB;
        *peType = 0x8363;  // GL_UNSIGNED_SHORT_5_6_5
    }
}

// An existing copy is kept whatever its size, so code that changes the storage size must free the
// copy first.
bool BufferRegionList::EnsureClientCopy(BufferRegion* r) {
    if (r->clientCopy != nullptr) return true;
    // In 64 bits: a size the allocator cannot give is a failure, not a wrap.
    const MUINT64 ullBytes = MUINT64{r->storage.width} * r->storage.height * PixelBytes(*r);
    // A 32768 x 32768 region at 4 bytes needs 4294967296 bytes, one more than the limit, and fails
    // here; so does an empty region.
    if (ullBytes == 0 || ullBytes > 0xFFFFFFFFu || g_poAllocator == nullptr) return false;
    r->clientCopy = g_poAllocator->Alloc(static_cast<MUINT32>(ullBytes));
    if (r->clientCopy != nullptr) std::memset(r->clientCopy, 0, ullBytes);
    return r->clientCopy != nullptr;
}

void BufferRegionList::FreeClientCopy(BufferRegion* r) {
    if (r->clientCopy != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(r->clientCopy);
    r->clientCopy = nullptr;
}

// Gives back the reference taken when the surface was stored. The pixels in it are lost, so a
// caller that still needs them copies them out first. contentState is left to the caller.
void BufferRegionList::DropHiddenSurface(BufferRegion* r) {
    if (r->hiddenSurface != nullptr) r->hiddenSurface->Release();
    r->hiddenSurface = nullptr;
    r->hwMode = 0;
}

// Returns the lowest free id, or 0 on failure: with 1, 2 and 3 in use and 2 deleted, the next
// region gets 2. The lock is held from the search to the end, so two threads cannot pick the same
// id.
GLuint BufferRegionList::NewRegion(GLenum eType, GLContext* poContext) {
    if (poContext == nullptr) return 0;
    CriticalSectionGuard oGuard(&m_oLock);
    GLuint uiId = 1;
    while (Find(uiId) != nullptr) {
        // Coming round to 0 means that every id is taken.
        if (++uiId == 0) return 0;
    }
    BufferRegion* poRegion = MNew<BufferRegion>();
    if (poRegion == nullptr) return 0;
    BufferRegion** ppoEnd = &m_poHead;
    while (*ppoEnd != nullptr) ppoEnd = &(*ppoEnd)->next;
    *ppoEnd = poRegion;
    poRegion->regionId = uiId;
    poRegion->context = poContext;
    poRegion->bufferType = eType;
    // A type above 3 yields no surface here, and the new region is taken back below.
    GLSurface* poBuffer = BufferSurface(poContext, eType);
    bool bOk = poBuffer != nullptr;
    if (bOk) {
        MINT32 w, h;
        RegionSize(poContext, &w, &h);
        const GLSurfaceDesc& d = poBuffer->Desc();
        poRegion->storage = GLSurfaceDesc{d.flags | 0x80u,         1, d.word2, d.destFormat, static_cast<MUINT32>(w),
                                          static_cast<MUINT32>(h), 0, 0};
        bOk = AllocateStorage(poRegion, true);
    }
    // The region is still the last node because the lock is held, so clearing the end link unlinks
    // it.
    if (!bOk) {
        *ppoEnd = nullptr;
        Free(poRegion);
        return 0;
    }
    return uiId;
}

// An unknown id changes nothing. Walking the links rather than the nodes lets the head be removed
// like any other region.
void BufferRegionList::DeleteRegion(GLuint uiId) {
    CriticalSectionGuard oGuard(&m_oLock);
    for (BufferRegion** pp = &m_poHead; *pp != nullptr; pp = &(*pp)->next) {
        if ((*pp)->regionId != uiId) continue;
        BufferRegion* poRegion = *pp;
        *pp = poRegion->next;
        Free(poRegion);
        return;
    }
}

// Tries a hidden surface, then once more after demoting regions of other contexts, then client
// memory. True therefore does not promise a surface: callers test hiddenSurface. Earlier contents
// are lost either way, as contentState says.
bool BufferRegionList::AllocateStorage(BufferRegion* r, bool bEvictionAllowed) {
    DropHiddenSurface(r);
    if (r->bufferType > 3) return false;
    GLSurface* poHidden = r->storage.width != 0 && r->storage.height != 0 ? CreateGLSurface(r->storage) : nullptr;
    if (poHidden == nullptr && bEvictionAllowed && DemoteOtherRegions(r->context))
        poHidden = CreateGLSurface(r->storage);
    if (poHidden != nullptr) {
        poHidden->AddRef();
        r->hiddenSurface = poHidden;
        r->hwMode = 1;
        r->contentState = BufferRegion::kNothingSaved;
        return true;
    }
    // The old copy may have been made for another size, and EnsureClientCopy would keep it.
    FreeClientCopy(r);
    if (!EnsureClientCopy(r)) return false;
    r->hwMode = 0;
    r->contentState = BufferRegion::kNothingSaved;
    return true;
}

// Direction 0 copies from the surface to client memory and 1 the other way; a result of 0 is
// success. Both the hidden surface and the client copy must exist.
MUINT32 BufferRegionList::BlitSaved(const BufferRegion& r, MUINT32 uiDirection, WGLMonitor* poMonitor) {
    // The saved rectangle between the hidden surface and client memory,
    // rows bottom-up as the software restore draws them.
    const MINT32 H = static_cast<MINT32>(r.storage.height);
    PixelBlitArgs oBlit;
    oBlit.surfaceId = r.hiddenSurface->Id();
    // Points at the first saved pixel: with a width of 800, 4 bytes a pixel and a saved corner of
    // (10, 20), that is (20 * 800 + 10) * 4 = 64040 bytes in.
    oBlit.client = static_cast<MUINT8*>(r.clientCopy) +
                   (MUINT64(r.savedY0) * r.storage.width + MUINT64(r.savedX0)) * PixelBytes(r);
    oBlit.clientRowPixels = r.storage.width;
    oBlit.direction = uiDirection;
    oBlit.monitor = poMonitor;
    oBlit.pixelFormatWord = PixelBytes(r) == 4 && r.bufferType < 2 ? 3 : 1;
    // Turns bottom-up rows into top-down ones: with H = 600, saved rows 20 to 120 become surface
    // rows 480 to 580.
    const MINT32 aiRect[4] = {r.savedX0, H - r.savedY1, r.savedX1, H - r.savedY0};
    for (MUINT32 i = 0; i < 4; ++i) oBlit.surfaceRect[i] = aiRect[i];
    return RunPixelBlit(oBlit);
}

// Returns false when a blit fails, and also when there was no further group to serve.
bool BufferRegionList::BlitToOtherGroups(const BufferRegion& r, MUINT32 uiExcludedGroup) {
    // Client memory to the hidden surface once per further monitor group,
    // on a monitor of that group.
    const PtrVector& oMonitors = WGLICDLink::Instance().Monitors();
    MUINT32 uiPrevious = uiExcludedGroup, uiCalls = 0;
    for (MUINT32 i = 0; i < oMonitors.Size(); ++i) {
        WGLMonitor* m = static_cast<WGLMonitor*>(oMonitors.At(i));
        // Only the group before is remembered. Groups 0, 0, 1, 1 with 0 excluded take one blit,
        // while 1, 2, 1 with neither excluded take three.
        if (m == nullptr || m->m_uiGroup == uiPrevious || m->m_uiGroup == uiExcludedGroup) continue;
        uiPrevious = m->m_uiGroup;
        uiCalls += 1;
        if (BlitSaved(r, 1, m) != 0) return false;
    }
    return uiCalls != 0;
}

void BufferRegionList::MoveToHiddenSurface(BufferRegion* r) {
    // No eviction: a restore does not demote other regions.
    GLSurface* poHidden = CreateGLSurface(r->storage);
    // Without a surface the region stays in client memory, and DrawRegion takes the software path.
    if (poHidden == nullptr) return;
    poHidden->AddRef();
    r->hiddenSurface = poHidden;
    // Every monitor group: a region in client memory belongs to none.
    if (BlitToOtherGroups(*r, BufferRegion::kSavedInClientMemory)) {
        // Until every blit has succeeded the client copy is the only one, so it is freed no
        // earlier. contentState stays as it was, so it does not tell on its own where the pixels
        // are.
        FreeClientCopy(r);
        r->hwMode = 1;
    } else {
        DropHiddenSurface(r);
    }
}

// Spreads the saved pixels to the other monitor groups, with client memory as the stopover. If a
// step fails, refreshPending stays set and the next read or draw tries again.
void BufferRegionList::Refresh(BufferRegion* r) {
    if (WGLICDLink::Instance().MonitorCount() < 2 || !r->hwMode || r->hiddenSurface == nullptr) return;
    if (!EnsureClientCopy(r)) return;
    // contentState holds the group that already has the pixels, so that group is left out.
    if (BlitSaved(*r, 0, r->monitor) == 0 && BlitToOtherGroups(*r, r->contentState)) {
        r->hwMode = 1;
        r->contentState = BufferRegion::kSavedInClientMemory;
        r->refreshPending = 0;
    }
    // The hidden surface still holds the pixels, so the stopover copy can go after success and
    // failure alike.
    FreeClientCopy(r);
}

// Frees hidden surfaces of regions that belong to other contexts. True means at least one was
// dropped, so another attempt at creating a surface is worthwhile.
bool BufferRegionList::DemoteOtherRegions(GLContext* poContext) {
    bool bDropped = false;
    for (BufferRegion* r = m_poHead; r != nullptr; r = r->next) {
        if (!r->hwMode || r->context == poContext || r->hiddenSurface == nullptr) continue;
        // The new home comes first: a region that gets no client memory keeps its surface.
        if (!EnsureClientCopy(r)) continue;
        // Nothing to carry over; the zeroed client copy stays as the region's storage.
        if (r->contentState == BufferRegion::kNothingSaved) {
            DropHiddenSurface(r);
            bDropped = true;
            continue;
        }
        if (BlitSaved(*r, 0, r->monitor) == 0) {
            DropHiddenSurface(r);
            r->contentState = BufferRegion::kSavedInClientMemory;
            bDropped = true;
        } else {
            FreeClientCopy(r);
        }
    }
    return bDropped;
}

void BufferRegionList::ReadRegion(GLuint uiId, GLint x, GLint y, GLsizei width, GLsizei height) {
    if (width <= 0 || height <= 0 || uiId == 0) return;
    CriticalSectionGuard oGuard(&m_oLock);
    BufferRegion* r = Find(uiId);
    if (r == nullptr || r->bufferType > 3) return;
    GLSurface* poBuffer = BufferSurface(r->context, r->bufferType);
    if (poBuffer == nullptr) return;
    if (r->refreshPending) Refresh(r);
    MINT32 W, H;
    RegionSize(r->context, &W, &H);
    // The window was resized or changed its format since the storage was made, so the storage is
    // rebuilt and the earlier pixels are given up.
    if (static_cast<MUINT32>(W) != r->storage.width || static_cast<MUINT32>(H) != r->storage.height ||
        poBuffer->Format() != r->storage.destFormat) {
        r->storage.width = static_cast<MUINT32>(W);
        r->storage.height = static_cast<MUINT32>(H);
        r->storage.destFormat = poBuffer->Format();
        FreeClientCopy(r);
        if (!AllocateStorage(r, true)) {
            r->contentState = BufferRegion::kNothingSaved;
            return;
        }
    }
    // In 64 bits: x + width of a caller's values cannot wrap.
    const MINT64 x0 = std::max<MINT64>(x, 0), x1 = std::min<MINT64>(MINT64{x} + width, W);
    const MINT64 y0 = std::max<MINT64>(y, 0), y1 = std::min<MINT64>(MINT64{y} + height, H);
    if (x0 >= x1 || y0 >= y1) return;
    // Stored before any copying, because ReadPixelsToClient takes its rectangle from these fields.
    r->savedX0 = static_cast<MINT32>(x0);
    r->savedX1 = static_cast<MINT32>(x1);
    r->savedY0 = static_cast<MINT32>(y0);
    r->savedY1 = static_cast<MINT32>(y1);
    // The monitors the rectangle meets (top-down rows); the first one is the
    // region's. The link's monitors cover every place a clipped rectangle
    // can have, so the primary stands in only for an empty answer.
    const MINT64 llTop = H - y1;
    const Rect32 oRect{static_cast<MINT32>(x0), static_cast<MINT32>(llTop), static_cast<MINT32>(x1),
                       static_cast<MINT32>(llTop + std::min<MINT64>(H, height))};
    PtrVector oMonitors;
    WGLICDLink::Instance().GetMonitorsFromRect(oRect, &oMonitors, nullptr, nullptr);
    r->monitor =
        oMonitors.Size() != 0 ? static_cast<WGLMonitor*>(oMonitors.At(0)) : WGLICDLink::Instance().GetPrimaryMonitor();
    oMonitors.FreeStorage();
    if (r->hiddenSurface == nullptr) {
        ReadPixelsToClient(r);
        return;
    }
    // The same place in the hidden surface, rows counted from the top.
    const MINT32 aiBox[6] = {r->savedX0, static_cast<MINT32>(H - y1), 0, r->savedX1, static_cast<MINT32>(H - y0), 1};
    if (r->hiddenSurface->Copy(poBuffer, aiBox, aiBox) != 0) {
        // The device refused the copy: the pixels go to client memory instead.
        DropHiddenSurface(r);
        if (EnsureClientCopy(r)) ReadPixelsToClient(r);
        return;
    }
    r->hwMode = 1;
    // The group whose memory holds the copy (the link's monitors never put
    // a drawable across two groups: GetMonitorsFromRect answers one).
    r->contentState = r->monitor != nullptr ? r->monitor->m_uiGroup : 0;
}

// Draws the overlap of the asked and the saved rectangle. With columns 10 to 110 saved, x = 20,
// xDest = 50 and width 200, dx is 30: the saved part moves to 40 to 140, the asked one is 50 to
// 250, and 50 to 140 is drawn.
void BufferRegionList::DrawRegion(GLuint uiId, GLint x, GLint y, GLsizei width, GLsizei height, GLint xDest,
                                  GLint yDest) {
    if (width <= 0 || height <= 0) return;
    BufferRegion* r = Find(uiId);
    if (r == nullptr || r->bufferType > 3 || r->contentState == BufferRegion::kNothingSaved) return;
    if (r->refreshPending) Refresh(r);
    const MINT64 dx = MINT64{xDest} - x, dy = MINT64{yDest} - y;
    // The destination: the asked rectangle at its place and the saved
    // rectangle moved there (what was never saved is not drawn).
    const MINT64 l = std::max(MINT64{xDest}, r->savedX0 + dx);
    const MINT64 rt = std::min(MINT64{xDest} + width, r->savedX1 + dx);
    const MINT64 b = std::max(MINT64{yDest}, r->savedY0 + dy);
    const MINT64 t = std::min(MINT64{yDest} + height, r->savedY1 + dy);
    if (l >= rt || b >= t) return;
    // Pixels in client memory are first offered a hidden surface, so that this and later draws can
    // be surface copies.
    if ((!r->hwMode || r->hiddenSurface == nullptr) && r->clientCopy != nullptr &&
        WGLICDLink::Instance().m_ucSurfaceCreationAllowed)
        MoveToHiddenSurface(r);
    // Asked again because the move may have failed.
    if (!r->hwMode || r->hiddenSurface == nullptr) {
        if (r->clientCopy == nullptr) return;
        const MINT32 aiDest[4] = {static_cast<MINT32>(l), static_cast<MINT32>(b), static_cast<MINT32>(rt - l),
                                  static_cast<MINT32>(t - b)};
        DrawPixelsFromClient(r, aiDest, static_cast<GLint>(dx), static_cast<GLint>(dy));
        return;
    }
    GLSurface* poBuffer = BufferSurface(r->context, r->bufferType);
    if (poBuffer == nullptr) return;
    MINT32 W, H;
    RegionSize(r->context, &W, &H);
    // Clipped to the window, then in top-down surface rows.
    const MINT64 cl = std::max<MINT64>(l, 0), cr = std::min<MINT64>(rt, W);
    const MINT64 cb = std::max<MINT64>(b, 0), ct = std::min<MINT64>(t, H);
    if (cl >= cr || cb >= ct) return;
    const MINT32 aiDest[6] = {static_cast<MINT32>(cl), static_cast<MINT32>(H - ct), 0,
                              static_cast<MINT32>(cr), static_cast<MINT32>(H - cb), 1};
    // Rows run against y, so dy is added where dx is subtracted: with H = 600, ct = 300 and dy =
    // 100, destination row 300 is read from row 400.
    const MINT32 aiSource[6] = {static_cast<MINT32>(cl - dx), static_cast<MINT32>(H - ct + dy), 0,
                                static_cast<MINT32>(cr - dx), static_cast<MINT32>(H - cb + dy), 1};
    poBuffer->Copy(r->hiddenSurface, aiSource, aiDest);
}

void BufferRegionList::ReadPixelsToClient(BufferRegion* r) {
    if (!EnsureClientCopy(r)) return;
    GLContext* poContext = r->context;
    GLApiExec& e = poContext->m_oExec;
    GLenum eFormat, eType;
    ClientFormat(*r, &eFormat, &eType);
    // Both pushes come before the reset, and the pops at the end undo them in reverse order.
    e.glPushClientAttrib(glenum::CLIENT_PIXEL_STORE_BIT);
    e.glPushAttrib(glenum::PIXEL_MODE_BIT);
    ResetPixelState(e);
    if (r->bufferType == 1) e.glReadBuffer(0x0402);
    if (r->bufferType == 0) e.glReadBuffer(0x0400);
    // These follow the reset, which would wipe them. They place saved pixel (10, 20) of an
    // 800-wide copy at pixel 16010, where BlitSaved and DrawPixelsFromClient look for it.
    e.glPixelStorei(0x0D03, r->savedY0);
    e.glPixelStorei(0x0D04, r->savedX0);
    e.glPixelStorei(0x0D02, static_cast<GLint>(r->storage.width));
    // The clipped rectangle, at its own place in the drawable-sized copy.
    poContext->m_oPixelEngine.ReadPixels(r->savedX0, r->savedY0, r->savedX1 - r->savedX0, r->savedY1 - r->savedY0,
                                         eFormat, eType, r->clientCopy);
    e.glPopAttrib();
    e.glPopClientAttrib();
    r->contentState = BufferRegion::kSavedInClientMemory;
    r->hwMode = 0;
}

// Sends the whole client copy through glDrawPixels and lets the scissor cut out the wanted part.
// aiDest is x, y, width and height in bottom-up window coordinates; dx and dy are the shift from
// the saved place.
void BufferRegionList::DrawPixelsFromClient(BufferRegion* r, const MINT32 aiDest[4], GLint dx, GLint dy) {
    GLApiExec& e = r->context->m_oExec;
    GLenum eFormat, eType;
    ClientFormat(*r, &eFormat, &eType);
    e.glPushClientAttrib(glenum::CLIENT_PIXEL_STORE_BIT);
    e.glPushAttrib(kRestoreAttribs);
    ResetPixelState(e);
    // Each case opens the writes of the buffer being restored and masks off the others, whatever
    // masks the application had set.
    switch (r->bufferType) {
    case 0:
    case 1:
        e.glColorMask(1, 1, 1, 1);
        e.glDisable(0x0B71);
        e.glStencilMask(0);
        e.glDrawBuffer(r->bufferType == 1 ? glenum::BACK : glenum::FRONT);
        break;
    case 2:
        e.glColorMask(0, 0, 0, 0);
        e.glDepthMask(1);
        e.glEnable(0x0B71);
        e.glDepthFunc(0x0207);
        e.glStencilMask(0);
        break;
    default:
        e.glColorMask(0, 0, 0, 0);
        e.glDisable(0x0B71);
        // Every stencil bit comes back, not only the lowest.
        e.glStencilMask(~0u);
        break;
    }
    // Capabilities the application may have left on are switched off for this draw; the attribute
    // pop brings them back.
    for (GLenum eCap : {GLenum{0x0BC0}, GLenum{0x0BE2}, GLenum{0x0DE0}, GLenum{0x0DE1}, GLenum{0x806F}, GLenum{0x8513},
                        GLenum{0x84F5}})
        e.glDisable(eCap);
    e.glEnable(0x0C11);
    // Keeps the zero-filled pixels outside the saved rectangle from reaching the window.
    e.glScissor(aiDest[0], aiDest[1], aiDest[2], aiDest[3]);
    // The shift can be negative. A window position stays valid outside the window, whereas a
    // clipped glRasterPos would make the draw vanish.
    e.glWindowPos2i(dx, dy);
    e.glDrawPixels(static_cast<GLsizei>(r->storage.width), static_cast<GLsizei>(r->storage.height), eFormat, eType,
                   r->clientCopy);
    e.glPopAttrib();
    e.glPopClientAttrib();
}
