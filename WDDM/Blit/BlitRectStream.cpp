/*
 * Creates render surfaces for blits and gathers rectangles as vertices in two buffers, ready for a
 * draw. Create sizes both buffers for a number of rectangles, Begin locks them, AddRect writes
 * three vertices per rectangle through Put, and End unlocks them so that Bind can enter them into
 * a hardware state record. The lock flag enforces this order: AddRect fails without it, while
 * Begin and Bind fail with it. The vertex count and byte offsets survive End, so the count can
 * still be read for the draw.
 */
#include "WDDM/Blit/BlitRectStream.h"

#include <cstring>

#include "WDDM/Interface/HwState.h"
#include "WDDM/RsDevice.h"
#include "WDDM/Resources/RsStreamBuffer.h"
#include "WDDM/Resources/RsSurface.h"

namespace B4 = Group4Blocks;
namespace B5 = Group5Blocks;
namespace B9 = ProgramBlocks;

namespace BlitSurfaces {

RsSurface* Make(RsDeviceBase* poDevice, MUINT32 uiFormatId, MUINT32 uiPool, MUINT32 uiKind, bool bLinear, MUINT32 w,
                MUINT32 h, MUINT32 d, MUINT32 uiLevels) {
    if (poDevice == nullptr || uiKind == 36) return nullptr;
    // This platform's memory manager places no resource of kinds 22 and 23:
    // the 2-D work surfaces take kind 17 (linear or tiled as asked), the
    // rotating buffers kind 1.
    if (uiKind == 22)
        uiKind = 17;
    else if (uiKind == 23)
        uiKind = 1;
    // A level count of 0 is taken as 1; more than 16 would overrun the two local arrays.
    const MUINT32 levels = uiLevels != 0 ? uiLevels : 1;
    if (levels > 16) return nullptr;
    RsSurfaceMemory sizes[16];
    for (MUINT32 i = 0; i < levels; ++i) sizes[i] = RsSurfaceMemory::Default();
    // The caller's size applies to level 0; further levels keep the default entry. A depth of 0
    // becomes 1.
    sizes[0] = RsSurfaceMemory::Of(w, h, d != 0 ? d : 1);
    RsResourceDesc desc = RsResourceDesc::Make(uiFormatId, uiPool, uiKind, sizes, levels, levels);
    if (bLinear) desc.uiFlags2 |= kDesc2Linear;
    Zor::SurfDescInitOpt opts[16] = {};
    // Tested after the remapping above, so a requested kind 23 arrives here as 1.
    const bool aux = uiKind == 1 || uiKind == 23;
    RsSurface* s = aux ? static_cast<RsSurface*>(MNew<RsAuxSurface>()) : MNew<RsSurface>();
    if (s == nullptr) return nullptr;
    RsResourceBase* r = nullptr;
    if (uiPool != 1) {
        r = MNew<RsResourceBase>();
        // AllocateSurface reports success with 0, whereas the Init calls below report it with
        // nonzero.
        if (r == nullptr || r->AllocateSurface(poDevice, &desc, &sizes[0], levels, opts, 0, nullptr, 0) != 0) {
            delete r;
            delete s;
            return nullptr;
        }
    }
    const MUINT32 ok = aux ? static_cast<RsAuxSurface*>(s)->InitBuffered(poDevice, r, &desc, &sizes[0], &opts[0],
                                                                         RsAuxSurface::kDefaultBuffers)
                           : s->Init(poDevice, r, &desc, &sizes[0], &opts[0], nullptr);
    if (!ok) {
        // The surface goes before the resource it was initialised with, and the allocation is
        // freed before its owner is deleted.
        delete s;
        if (r != nullptr) {
            r->FreeAllocation(1);
            delete r;
        }
        return nullptr;
    }
    return s;
}

// Nulls the caller's pointer, so a second call on it does nothing.
void Release(RsSurface*& s) {
    if (s == nullptr) return;
    s->Release();
    delete s;
    s = nullptr;
}

}  // namespace BlitSurfaces

// ---------------------------------------------------------------------------
// Common part

BlitRectStreamBase::~BlitRectStreamBase() {
    // End has to come first, because it unlocks through the pointers that ReleaseBuffers nulls.
    End();
    ReleaseBuffers();
}

// With the capacity at 0, HasRoom is false until Create succeeds again.
void BlitRectStreamBase::ReleaseBuffers() {
    for (RsSurface*& b : m_apoBuffer) BlitSurfaces::Release(b);
    m_uiCapacity = 0;
}

// Both sizes must be nonzero. The scale is multiplied into the coordinates as AddRect writes them,
// so a change affects only rectangles added later.
MBOOL BlitRectStreamBase::SetTextureScale(MUINT32 w, MUINT32 h) {
    m_fScaleX = 1.0f / static_cast<float>(w);
    m_fScaleY = 1.0f / static_cast<float>(h);
    return MTRUE;
}

MBOOL BlitRectStreamBase::Create(RsDeviceBase* poDevice, MUINT32 n) {
    // Buffers that are large enough are kept, and this path neither ends a lock nor resets the
    // counters.
    if (m_apoBuffer[0] != nullptr && m_apoBuffer[1] != nullptr && n <= m_uiCapacity) return MTRUE;
    if (m_bLocked) End();
    ReleaseBuffers();
    MUINT32 capacity = 0xFFFFFFFFu;
    for (MUINT32 i = 0; i < 2; ++i) {
        // Computed in 64 bits so that a large n cannot wrap before the limit of 8192 rows is
        // tested. For 100 rectangles at stride 24, 7200 bytes need 2 rows.
        const MUINT64 bytes = 3ull * n * m_auiStride[i];
        const MUINT64 rows = (bytes + 4095) / 4096;
        if (n == 0 || rows > 8192) {
            ReleaseBuffers();
            return MFALSE;
        }
        m_apoBuffer[i] = BlitSurfaces::Make(poDevice, 43, 3, 23, true, 4096, static_cast<MUINT32>(rows), 1, 1);
        if (m_apoBuffer[i] == nullptr) {
            ReleaseBuffers();
            return MFALSE;
        }
        // Rounding up to whole rows leaves spare room, which counts as capacity. In the example
        // above, 8192 / 72 gives 113 rectangles; the other buffer at stride 16 has room for 170,
        // and the smaller number wins.
        const MUINT32 c = static_cast<MUINT32>(4096 * rows / (3 * m_auiStride[i]));
        if (c < capacity) capacity = c;
    }
    m_uiCapacity = capacity;
    m_auiBytes[0] = m_auiBytes[1] = m_uiVertices = 0;
    return MTRUE;
}

MBOOL BlitRectStreamBase::Begin() {
    if (m_bLocked || m_apoBuffer[0] == nullptr || m_apoBuffer[1] == nullptr) return MFALSE;
    for (MUINT32 i = 0; i < 2; ++i) {
        m_aoLock[i] = RsLockRequest{};
        m_aoLock[i].uiFlags = kLockBit1 | kLockDiscard;
        if (m_apoBuffer[i]->Lock(&m_aoLock[i]) != 1) {
            // Either both buffers end up locked or neither: the first lock is undone here,
            // matching m_bLocked, which is still false.
            if (i == 1) m_apoBuffer[0]->Unlock(&m_aoLock[0]);
            return MFALSE;
        }
    }
    m_auiBytes[0] = m_auiBytes[1] = m_uiVertices = 0;
    m_bLocked = true;
    return MTRUE;
}

MBOOL BlitRectStreamBase::End() {
    if (!m_bLocked) return MFALSE;
    MBOOL ok = MTRUE;
    // Unlock stands to the left of && so that the second buffer is unlocked even when the first
    // one failed.
    for (MUINT32 i = 0; i < 2; ++i) ok = (m_apoBuffer[i]->Unlock(&m_aoLock[i]) != 0) && ok;
    m_bLocked = false;
    return ok;
}

MBOOL BlitRectStreamBase::Bind(HwStateRecord* r) {
    if (r == nullptr || m_bLocked || r->pGroup4 == nullptr || r->pProgramPart == nullptr || r->pGroup5 == nullptr)
        return MFALSE;
    for (MUINT32 i = 0; i < 2; ++i)
        if (m_apoBuffer[i] == nullptr || m_auiStride[i] % 4 != 0) return MFALSE;
    SurfaceAddress a[2];
    // Both addresses are fetched before the record is touched, so a failure up to here leaves it
    // unchanged.
    for (MUINT32 i = 0; i < 2; ++i)
        if (!m_apoBuffer[i]->GetLocation(0, &a[i], nullptr, nullptr)) return MFALSE;

    // Streams 0 and 1 of the program part, their strides in the pair word.
    HwStateGroup4& g4 = *r->pGroup4;
    g4.aoTexture[0] = a[0];
    g4.aoTexture[1] = a[1];
    g4.uiTextureCount = 2;
    // Stream 0's stride takes the low half and stream 1's the high half: 24 and 16 give 0x00100018
    // before the flag is added.
    g4.auTexturePairReg[0] = m_auiStride[0] | m_auiStride[1] << 16 | HwStateGroup4::kTwoStreams;
    g4.uiDirty |= B4::Flag(B4::kTextures);
    g4.uiInUse |= B4::Flag(B4::kTextures);

    // The element layout of the vertex-input part.
    HwStateGroup9& g9 = *r->pProgramPart;
    g9.uiStreamCount = m_uiElements;
    for (MUINT32 i = 0; i < m_uiElements; ++i) g9.auStream[i] = m_puiElements[i];
    g9.uiDirty |= B9::Flag(B9::kStream);

    // The primitive part: the draw word's bits 0-3 and 28-30, the kind.
    HwStateGroup5& g5 = *r->pGroup5;
    const MUINT32 draw = (g5.uiReg18 & ~0x7000000Fu) | 3u | 7u << 28;
    const MUINT32 kind = (g5.uiReg19 & ~0x1Fu) | m_uiPrimitive;
    // The comparison needs the old register values, so it precedes the two assignments. An
    // unchanged pair is marked dirty only if the group is not yet in use.
    if (draw != g5.uiReg18 || kind != g5.uiReg19 || !(g5.uiInUse & B5::Flag(B5::kContext)))
        g5.uiDirty |= B5::Flag(B5::kContext);
    g5.uiReg18 = draw;
    g5.uiReg19 = kind;
    return MTRUE;
}

void BlitRectStreamBase::Put(MUINT32 i, const void* pvData) {
    // The buffer is 4096 bytes a row; a vertex may run over a row's end.
    const MUINT8* from = static_cast<const MUINT8*>(pvData);
    MUINT8* base = static_cast<MUINT8*>(m_aoLock[i].pvData);
    const MUINT32 pitch = m_aoLock[i].uiPitch != 0 ? m_aoLock[i].uiPitch : 4096;
    for (MUINT32 left = m_auiStride[i]; left != 0;) {
        // Offsets count 4096 data bytes per row, while the address steps by the pitch, which may
        // be larger. At stride 24, vertex 170 starts at byte 4080: 16 bytes fill row 0 and the
        // other 8 open row 1.
        const MUINT32 at = m_auiBytes[i], inRow = 4096 - at % 4096, n = left < inRow ? left : inRow;
        std::memcpy(base + (at / 4096) * pitch + at % 4096, from, n);
        from += n, left -= n, m_auiBytes[i] += n;
    }
}

// ---------------------------------------------------------------------------
// The two streams

MBOOL BlitRectStreamB::AddRect(const MRECT32& d, const MRECT32& s) {
    if (!m_bLocked || !HasRoom()) return MFALSE;
    // The subtraction is done in 64 bits because the difference of two 32-bit edges can overflow.
    // Fits16 then rejects negative extents but lets empty ones through.
    const MINT64 w = MINT64(d.right) - d.left, h = MINT64(d.bottom) - d.top;
    if (!Fits16(d.left) || !Fits16(d.top) || !Fits16(d.right) || !Fits16(d.bottom) || !Fits16(w) || !Fits16(h))
        return MFALSE;
    const MINT32 xs[3] = {d.left, d.right, d.left}, ys[3] = {d.top, d.top, d.bottom};
    const MINT32 us[3] = {s.left, s.right, s.left}, vs[3] = {s.top, s.top, s.bottom};
    for (int k = 0; k < 3; ++k) {
        const BlitVertexB v{static_cast<MUINT16>(xs[k]), static_cast<MUINT16>(ys[k]), static_cast<MUINT16>(w),
                            static_cast<MUINT16>(h)};
        // The half moves the coordinate to the texel's centre: texel 0 of a 256-wide texture gives
        // 0.5 / 256.
        const BlitTexB t{(static_cast<float>(us[k]) + 0.5f) * m_fScaleX,
                         (static_cast<float>(vs[k]) + 0.5f) * m_fScaleY};
        Put(0, &v);
        Put(1, &t);
    }
    m_uiVertices += 3;
    return MTRUE;
}

MBOOL BlitRectStreamA::AddRect(const MRECT32& d, const MRECT32& s, const MUINT32* puiColor, MUINT32 e1, MUINT32 e2,
                               MUINT32 e3) {
    // Refused when full: the buffers hold no more than the capacity.
    if (!m_bLocked || !HasRoom() || puiColor == nullptr) return MFALSE;
    const MINT64 w = MINT64(d.right) - d.left, h = MINT64(d.bottom) - d.top;
    // Only x is in units of four pixels; w stays in pixels. Edges 8 and 19 give x0 = 2, x1 = 5 and
    // w = 11.
    const MINT32 x0 = d.left / 4, x1 = (d.right + 1) / 4;
    if (!Fits16(x0) || !Fits16(x1) || !Fits16(d.top) || !Fits16(d.bottom) || !Fits16(w) || !Fits16(h)) return MFALSE;
    const MUINT32 c = *puiColor;
    // Swaps red and green to match the vertex layout: 0xFF102030 becomes 0xFF201030.
    const MUINT32 colour = (c & 0xFF0000FFu) | (c & 0x00FF0000u) >> 8 | (c & 0x0000FF00u) << 8;
    const float uLeft = (static_cast<float>(s.left / 4) + 0.5f) * m_fScaleX;
    // Addresses the group of four that holds the last source pixels: a right edge of 16 gives 13 /
    // 4 = 3, covering pixels 12 to 15. Edges below 3 skip the subtraction, which would go
    // negative.
    const float uRight = (static_cast<float>(s.right >= 3 ? (s.right - 3) / 4 : s.right / 4) + 0.5f) * m_fScaleX;
    const MINT32 xs[3] = {x0, x1, x0}, ys[3] = {d.top, d.top, d.bottom};
    const float us[3] = {uLeft, uRight, uLeft};
    const MINT32 vs[3] = {s.top, s.top, s.bottom};
    for (int k = 0; k < 3; ++k) {
        const BlitVertexA v{static_cast<MUINT16>(xs[k]),
                            static_cast<MUINT16>(ys[k]),
                            static_cast<MUINT16>(w),
                            static_cast<MUINT16>(h),
                            colour,
                            e2,
                            e3,
                            e1};
        const float vv = (static_cast<float>(vs[k]) + 0.5f) * m_fScaleY;
        // The second pair points one texel to the right of the first, on the same row.
        const BlitTexA t{us[k], vv, us[k] + m_fScaleX, vv};
        Put(0, &v);
        Put(1, &t);
    }
    m_uiVertices += 3;
    return MTRUE;
}
