/*
 * Copies a display list's vertices into a buffer on the GL device and turns its primitives into
 * the words the draw engine takes. Init does both steps in that order and calls Release on any
 * failure, so an object ends up holding either all its memory or none. Draw binds the buffer and
 * walks the merged list entry by entry. Creating, destroying and drawing run under
 * DeviceLockScope, while building the primitive words touches only this object's memory.
 */
#include "Common/ICD/OS/Lists/DlListBuffer.h"

#include <string.h>

#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "WDDM/Draw/RsDrawEngine.h"

namespace {

// The modes whose consecutive primitives share one pair: POINTS, LINES, TRIANGLES, QUADS, POLYGON.
constexpr bool Joinable(MUINT32 uiMode) {
    return uiMode == 0 || uiMode == 1 || uiMode == 4 || uiMode == 7 || uiMode == 9;
}
// No GL mode: the first primitive always opens an entry.
constexpr MUINT32 kNoMode = 13;

}  // namespace

DlListBuffer::~DlListBuffer() { Release(); }

void DlListBuffer::Release() {
    // The device lock covers only the destroy call. Clearing the pointers lets the destructor run
    // this again after a failed Init or an earlier Release.
    if (m_poResource != nullptr && m_poLink != nullptr) {
        DeviceLockScope oLock;
        m_poLink->DestroyResource(m_poResource);
    }
    m_poResource = nullptr;
    g_poAllocator->Free(m_puiRecords);
    g_poAllocator->Free(m_puiList);
    m_puiRecords = m_puiList = nullptr;
    m_uiRecordCount = m_uiListWords = 0;
}

bool DlListBuffer::BuildPrimitives(const DlListBufferRequest& q) {
    const MUINT32 n = q.uiPrimitiveCount;
    if (n != 0 && q.poPrimitives == nullptr) return false;
    if (q.bPerPrimitive) {
        // Sixteen bytes a record, multiplied in 64 bits: 0x10000000 primitives would wrap to 0 in
        // 32 bits.
        const MUINT64 bytes = MUINT64(n) * 16;
        if (bytes > 0xFFFFFFFFu) return false;
        m_puiRecords = static_cast<MUINT32*>(g_poAllocator->Alloc(bytes != 0 ? static_cast<MUINT32>(bytes) : 16));
        if (m_puiRecords == nullptr) return false;
        for (MUINT32 i = 0; i < n; ++i) {
            const DlPrimitive& p = q.poPrimitives[i];
            MUINT32* r = m_puiRecords + 4 * i;
            r[0] = 1, r[1] = p.uiMode, r[2] = p.uiFirst, r[3] = p.uiCount;
        }
        m_uiRecordCount = n;
        return true;
    }
    // Size: an entry header and pair per mode change, a pair per repeat of a
    // non-joinable mode, the end entry, and four spare words.
    MUINT64 words = 2 + 4;
    MUINT32 previous = kNoMode;
    // Makes the same mode tests as the writing loop below, so the size covers every write. Modes
    // 4, 4, 5, 5 need 6 + 4 + 0 + 4 + 2 = 16 words, of which 12 are written.
    for (MUINT32 i = 0; i < n; ++i) {
        const MUINT32 mode = q.poPrimitives[i].uiMode;
        if (mode != previous)
            words += 4;
        else if (!Joinable(mode))
            words += 2;
        previous = mode;
    }
    if (words * 4 > 0xFFFFFFFFu) return false;
    m_puiList = static_cast<MUINT32*>(g_poAllocator->Alloc(static_cast<MUINT32>(words * 4)));
    if (m_puiList == nullptr) return false;
    MUINT32* at = m_puiList;
    MUINT32* entry = nullptr;
    previous = kNoMode;
    for (MUINT32 i = 0; i < n; ++i) {
        const DlPrimitive& p = q.poPrimitives[i];
        if (p.uiMode != previous) {
            entry = at;
            *at++ = p.uiMode;
            *at++ = 1;
            *at++ = p.uiFirst;
            *at++ = p.uiCount;
        } else if (Joinable(p.uiMode)) {
            at[-1] = p.uiCount;
        } else {
            // The pair goes to the open entry, whose header counts it: two mode 5 primitives (0,
            // 4) and (4, 5) become the words 5, 2, 0, 4, 4, 5.
            entry[1] += 1;
            *at++ = p.uiFirst;
            *at++ = p.uiCount;
        }
        previous = p.uiMode;
    }
    *at++ = kListEnd;
    *at++ = 0;
    m_uiListWords = static_cast<MUINT32>(at - m_puiList);
    // A merged list counts as one record however many entries it has, even when it holds the end
    // entry alone.
    m_uiRecordCount = 1;
    return true;
}

MUINT32 DlListBuffer::Init(GLCoreLink* poLink, const DlListBufferRequest& q) {
    m_poLink = poLink;
    m_uiPrimitiveCount = q.uiPrimitiveCount;
    m_uiVertexCount = q.uiVertexCount;
    m_uiCopiedWord = q.uiCopiedWord;
    m_uiStride = q.uiStride;
    // Rounded up to whole words: 5 vertices of 3 bytes give a 16-byte buffer, of which the copy
    // below fills 15. No vertices or a zero stride give 0, which fails.
    const MUINT64 bytes = (MUINT64(q.uiVertexCount) * q.uiStride + 3) & ~3ull;
    bool ok = poLink != nullptr && bytes != 0 && bytes <= 0xFFFFFFFFu && q.pvVertices != nullptr;
    if (ok) {
        DeviceLockScope oLock;
        m_poResource = poLink->CreateResource(0x420000, 0, 0, 100, static_cast<MUINT32>(bytes), 1, 0, 0, 0);
        ok = m_poResource != nullptr;
        if (ok) {
            RsDrawLock l{0, 0, static_cast<MUINT32>(bytes), nullptr, 0};
            ok = m_poResource->Lock(&l) == 1;
            if (ok) {
                memcpy(l.pvData, q.pvVertices, MUINT64(q.uiVertexCount) * q.uiStride);
                m_poResource->Unlock();
            }
        }
    }
    ok = ok && BuildPrimitives(q);
    if (!ok) {
        Release();
        return 0;
    }
    return 1;
}

void DlListBuffer::Draw(GlDeviceRecord* poDevice, MUINT32 uiSecondOffset, MUINT32 uiSecondHandle) {
    if (m_poResource == nullptr || m_poLink == nullptr || poDevice == nullptr) return;
    DeviceLockScope oLock;
    RsContext& c = *poDevice->Context();
    c.SetStreamBuffer(0, m_poResource);
    c.SetStreamStride(0, m_uiStride, 0);
    c.SetStreamOffset(0, 0, 0);
    c.SetVertexSource(nullptr);
    c.SetDrawBounds(0, 0, 0, 0, 0);
    m_poLink->RecordBinding(kSlotStream, m_poResource, 0);
    m_poLink->RecordBinding(kSlotVertexSource, nullptr, 0);
    if (uiSecondHandle != 0) {
        RsDrawObject* second = m_poLink->FindResourceByHandle(uiSecondHandle);
        c.SetStreamBuffer(1, second);
        c.SetStreamStride(1, 0, 1);
        c.SetStreamOffset(1, 0, uiSecondOffset);
        m_poLink->RecordBinding(kSlotStream, second, 1);
    }
    RsDrawEngine* e = m_poLink->DrawEngine();
    // Per-primitive records leave m_puiList null, so the bindings above are all that Draw does for
    // them.
    if (m_puiList == nullptr || e == nullptr) return;
    if (c.CollectSamplerFlags() != 0) {
        poDevice->SetPrimitiveMode(m_puiList[0]);
        if (!e->DrawB(m_puiList, 0)) poDevice->DrawFailed(*e);
        return;
    }
    // An entry takes 2 + 2 * pairs words, so one with two pairs is stepped over by 6. A failed
    // draw is reported and the walk goes on.
    for (const MUINT32* entry = m_puiList; entry[0] != kListEnd; entry += 2 + 2 * entry[1]) {
        poDevice->SetPrimitiveMode(entry[0]);
        if (entry[1] == 0) continue;
        c.SetStreamOffset(0, 0, 0);
        if (!e->DrawB(entry + 2, entry[1])) poDevice->DrawFailed(*e);
    }
}
