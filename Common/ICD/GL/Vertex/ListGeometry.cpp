/*
 * Draws a compiled display list's batch of packed vertices from its own buffer, and falls back to
 * replaying the batch through the attribute sink when that cannot be done. ExecuteListGeometry
 * decides whether the stored path is open and passes DrawStoredGeometry as a callback to
 * DrawListBatch, which allocates the buffer, calls back and replays on false. DrawStoredGeometry
 * builds a declaration from the stored formats and the required attributes, looks up its cache
 * entry, writes the current values of attributes the vertices lack as one constant vertex, binds
 * the shader and draws. The declaration ties these steps together: its index map tells the writer
 * where each value goes.
 */
#include "Common/ICD/GL/Vertex/ListGeometry.h"

#include <string.h>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/HwBackEnd/HwStateShadow.h"
#include "Common/ICD/GL/Immediate/AttributeSinkTable.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Lists/GeometryBatch.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GL/Program/VertexProgramCache.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "Common/ICD/GL/swtnl/CurrentAttribState.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"

namespace {

constexpr MUINT8 kFloat1 = 0, kFloat3 = 2, kFloat4 = 3;

// The attributes after the position, in the order the stored vertex holds
// them and the declaration lists them.
struct DeclaredAttribute {
    StoredSlot slot;
    MUINT8 usage;
    MUINT8 usageIndex;
};
// The order is that of the packed vertex, not of StoredSlot: fog comes before the texture units
// although its slot number is higher. Offsets are summed in this order, so moving an entry shifts
// the offset of each attribute after it.
constexpr DeclaredAttribute kDeclared[] = {
    {kStoredNormal, kElementNormal, 0},
    {kStoredColor, kElementColor, 0},
    {kStoredSecondaryColor, kElementColor, 1},
    {kStoredFogCoord, kElementFog, 0},
    {static_cast<StoredSlot>(kStoredTexCoord0 + 0), kElementTexCoord, 0},
    {static_cast<StoredSlot>(kStoredTexCoord0 + 1), kElementTexCoord, 1},
    {static_cast<StoredSlot>(kStoredTexCoord0 + 2), kElementTexCoord, 2},
    {static_cast<StoredSlot>(kStoredTexCoord0 + 3), kElementTexCoord, 3},
};

MUINT8 Required(const RequiredAttributes& r, StoredSlot eSlot) {
    switch (eSlot) {
    case kStoredNormal: return r.normal;
    case kStoredColor: return r.color;
    case kStoredSecondaryColor: return r.secondaryColor;
    case kStoredFogCoord: return r.fogCoord;
    default: return r.texCoord[eSlot - kStoredTexCoord0];
    }
}

// The type of a constant attribute, or kNotStored when the layout gives it none.
MUINT8 DefaultType(StoredSlot eSlot, MUINT32 uiLayoutWord) {
    switch (eSlot) {
    case kStoredNormal: return kFloat3;
    case kStoredColor: return kFloat4;
    case kStoredSecondaryColor: return ((uiLayoutWord >> 8) & 7) == 1 ? kFloat3 : kFloat4;
    case kStoredFogCoord: return kFloat1;
    default: {
        // Each unit has a three-bit field from bit 16 up, so unit 1 is read at bit 19. A field of
        // 2 gives type 1, two floats; 4 to 7 all give four floats; 0 means the unit has no default
        // and gets no element.
        const MUINT32 uiField = (uiLayoutWord >> (16 + 3 * (eSlot - kStoredTexCoord0))) & 7;
        if (uiField == 0) return kNotStored;
        return static_cast<MUINT8>(uiField <= 3 ? uiField - 1 : kFloat4);
    }
    }
}

MUINT8 TypeBytes(MUINT8 ucType) { return ucType < sizeof kElementTypeBytes ? kElementTypeBytes[ucType] : 0; }

}  // namespace

MUINT32 BuildVertexDeclaration(const MUINT8 aucStoredFormat[kStoredSlots], const RequiredAttributes& oRequired,
                               MUINT32 uiLayoutWord, ListDeclaration* poOut) {
    ListDeclaration& d = *poOut;
    d = ListDeclaration{};
    // Value-initialisation leaves the map at zero, which would name element 0, the position, for
    // every attribute; it has to be filled with kNotStored before any lookup.
    memset(d.index, kNotStored, sizeof d.index);
    // Returns the new element's number for the index map. At most ten are appended: the position,
    // the eight of kDeclared and the edge flag, which is exactly kMaxListElements.
    auto append = [&](MUINT16 usStream, MUINT32 uiOffset, MUINT8 ucType, MUINT8 ucUsage, MUINT8 ucIndex) {
        d.elements[d.count] = {usStream, static_cast<MUINT16>(uiOffset), ucType, 0, ucUsage, ucIndex};
        return static_cast<MUINT8>(d.count++);
    };
    const MUINT8 ucPosition = aucStoredFormat[kStoredPosition];
    d.index[kStoredPosition] = append(0, 0, ucPosition, kElementPosition, 0);
    MUINT32 o = TypeBytes(ucPosition), c = 0;
    for (const DeclaredAttribute& a : kDeclared) {
        const MUINT8 ucStored = aucStoredFormat[a.slot];
        const bool bRequired = Required(oRequired, a.slot) != 0;
        if (ucStored != kNotStored) {
            if (bRequired) d.index[a.slot] = append(0, o, ucStored, a.usage, a.usageIndex);
            // The offset moves on even when the attribute is not required, because its bytes are
            // still in the vertex. With a three-float position, an unused three-float normal and a
            // required colour, the colour's offset is 12 + 12 = 24.
            o += TypeBytes(ucStored);
        } else if (bRequired) {
            const MUINT8 ucType = DefaultType(a.slot, uiLayoutWord);
            if (ucType == kNotStored) continue;
            d.index[a.slot] = append(1, c, ucType, a.usage, a.usageIndex);
            c += TypeBytes(ucType);
            d.constantNeeded = true;
        }
    }
    if (oRequired.edgeFlags) {
        d.edgeFlagIndex = append(1, c, kFloat1, kElementEdgeFlag, 0);
        c += 4;
        d.constantNeeded = true;
    }
    d.constantBytes = c;
    return c;
}

void WriteCurrentAttributes(MUINT8* pucDestination, const ListDeclaration& oDeclaration,
                            const CurrentAttribRecord& oCurrent) {
    auto write = [&](MUINT8 ucIndex, const GLfloat* pfSource, MUINT32 uiAvailable) {
        if (ucIndex == kNotStored) return;
        const VertexElement& e = oDeclaration.elements[ucIndex];
        // An attribute read from stream 0 has its own value in each stored vertex; its offset
        // refers to that vertex and must not be used to write into the constant block.
        if (e.stream != 1) return;
        // Constant attributes are floats (types 0-3); a source shorter than
        // the element gives no more than it has.
        MUINT32 uiFloats = e.type <= kFloat4 ? e.type + 1u : 0u;
        if (uiFloats > uiAvailable) uiFloats = uiAvailable;
        memcpy(pucDestination + e.offset, pfSource, uiFloats * sizeof(GLfloat));
    };
    write(oDeclaration.index[kStoredNormal], oCurrent.normal, 3);
    write(oDeclaration.index[kStoredColor], oCurrent.color, 4);
    write(oDeclaration.index[kStoredSecondaryColor], oCurrent.secondaryColor, 4);
    write(oDeclaration.index[kStoredFogCoord], &oCurrent.fogCoord, 1);
    for (MUINT32 k = 0; k < 4; ++k) write(oDeclaration.index[kStoredTexCoord0 + k], oCurrent.texCoords[k], 4);
    const GLfloat fEdge = (oCurrent.edgeFlag & 0xFF) == 1 ? 0.0f : 1.0f;
    write(oDeclaration.edgeFlagIndex, &fEdge, 1);
}

MUINT32 ListPrimitiveCode(GLenum eMode) {
    // Line loop (mode 2) and line strip (mode 3) trade places: the hardware code of a loop is 3
    // and that of a strip is 2.
    constexpr MUINT32 kCodes[10] = {0, 1, 3, 2, 4, 5, 6, 7, 8, 12};
    return eMode < 10 ? kCodes[eMode] : 13;
}

MUINT32 CheckPrimitiveCount(GLErrorRecord* poErrors, GLenum eMode, GLsizei* piCount) {
    if (eMode > 9) {
        poErrors->Record(glenum::INVALID_ENUM);
        return 13;
    }
    // Minimum and the size of a whole primitive's step, by mode.
    constexpr MINT32 kMinimum[10] = {1, 2, 2, 2, 3, 3, 3, 4, 4, 3};
    // Each minimum is itself a multiple of the step, so rounding down never falls below it: 7
    // vertices of a quad strip become 6, 8 of separate triangles become 6, and a polygon keeps its
    // count.
    constexpr MINT32 kMultiple[10] = {1, 2, 1, 1, 3, 1, 1, 4, 2, 1};
    const MINT32 n = *piCount;
    if (n < kMinimum[eMode]) return 13;
    *piCount = n - n % kMultiple[eMode];
    return ListPrimitiveCode(eMode);
}

bool DrawListBatch(GeometryBatch* poBatch, AttributeSinkTable* poSink, ListBufferDraw pfnDrawBuffer, void* pvDevice) {
    if (pfnDrawBuffer != nullptr && poBatch->m_bVideoMemory) {
        if (poBatch->m_bNeedsAllocation) poBatch->AllocateVideoBuffer();
        // The allocated flag is read after the allocation attempt, so a batch that got no buffer
        // goes on to the replay. The callback must return false only when it has drawn nothing, or
        // the geometry would appear twice.
        if (poBatch->m_bBufferAllocated && pfnDrawBuffer(pvDevice, *poBatch)) {
            GeometryOptimizer::ApplyLastVertex(poBatch, poSink);
            return true;
        }
    }
    GeometryOptimizer::ReplayBatch(poBatch, poSink);
    return false;
}

// ---- The hardware path's stored-geometry draw -------------------------------------

namespace {
constexpr MUINT32 kDeviceLockListGeometry = 68;
constexpr MUINT32 kListMissLimit = 50;
}  // namespace

void VertexPath::ExecuteListGeometry(GeometryBatch* poBatch) {
    VertexBuffer* vb = m_poVertexBuffer;
    AttributeSinkTable* poSink = static_cast<AttributeSinkTable*>(m_poSink);
    // DrawStoredGeometry dereferences the vertex buffer, m_poExec and m_poCurrent without testing
    // them, so these checks must stay ahead of it.
    const bool bStored = m_eKind == Kind::Hardware && m_ucListGeometry && vb != nullptr && vb->IsUsable() &&
                         m_poExec != nullptr && m_poCurrent != nullptr;
    if (!bStored) {
        DrawListBatch(poBatch, poSink);
        return;
    }
    // What the vertex buffer holds goes out before the batch's buffer is made.
    if (poBatch->m_bVideoMemory && poBatch->m_bNeedsAllocation && !vb->ListEmpty()) {
        vb->Submit();
        if (m_ucOpen) vb->start = vb->count;
    }
    // A batch without its buffer when drawn is a miss; one whose draw could
    // not be had this time (no room for the constant stream) is replayed.
    const auto Draw = [](void* pv, GeometryBatch& b) { return static_cast<VertexPath*>(pv)->DrawStoredGeometry(b); };
    DrawListBatch(poBatch, poSink, Draw, this);
    // Only a batch marked for video memory that still has no buffer counts; a refused draw with a
    // buffer does not. The 51st miss clears the flag, and later batches then go straight to the
    // replay above.
    if (poBatch->m_bVideoMemory && !poBatch->m_bBufferAllocated && ++m_uiListMisses > kListMissLimit)
        m_ucListGeometry = 0;
}

bool VertexPath::DrawStoredGeometry(GeometryBatch& b) {
    VertexBuffer& vb = *m_poVertexBuffer;
    VertexProgramCache* poCache = m_poExec->GlslProgram().DeclarationCache();
    if (poCache == nullptr) return false;
    ListDeclaration d;
    BuildVertexDeclaration(b.Codes(), m_oRequired, PackLayout(m_oLayout), &d);
    VertexInputElement aoElements[kMaxListElements];
    static_assert(sizeof(VertexInputElement) == sizeof(VertexElement), "one element layout");
    static_assert(kMaxListElements <= DeclarationEntry::kMaxElements, "a stored vertex's declaration fits an entry");
    memcpy(aoElements, d.elements, d.count * sizeof(VertexElement));
    const MUINT32 uiKey = VertexProgramCache::ComputeKey(aoElements, d.count);
    // The entry is kept in the batch with its key. The key is computed from the elements, which
    // depend on the required set and the layout as well as the stored formats, so the same batch
    // drawn under other state can need a new lookup.
    if (b.m_pvVertexLayout == nullptr || b.m_uiVertexLayoutKey != uiKey) {
        const DeclarationEntry* poEntry = poCache->Lookup(aoElements, d.count, uiKey);
        if (poEntry == nullptr) return false;
        b.m_pvVertexLayout = const_cast<DeclarationEntry*>(poEntry);
        b.m_uiVertexLayoutKey = uiKey;
    }
    // The constant stream's vertex: its size raised to 64 bytes; without the
    // block the batch is not drawn from its buffer.
    const MUINT32 uiRaised = (d.constantBytes + 63) & ~63u;
    MUINT8* pucBlock = nullptr;
    if (d.constantNeeded) {
        pucBlock = g_poAllocator != nullptr ? static_cast<MUINT8*>(g_poAllocator->Alloc(uiRaised)) : nullptr;
        if (pucBlock == nullptr) return false;
        // WriteCurrentAttributes fills only the declared elements, while the whole raised size is
        // copied to the DMA buffer; clearing gives the padding a defined value.
        memset(pucBlock, 0, uiRaised);
        WriteCurrentAttributes(pucBlock, d, *m_poCurrent);
    }
    // Vertices gathered earlier are submitted before the shader binding below changes, which keeps
    // the drawing order and lets them go out under the state they were gathered for.
    if (!vb.ListEmpty()) {
        vb.Submit();
        if (m_ucOpen) vb.start = vb.count;
    }
    HwStateShadow* poShadow = m_poRecord != nullptr ? m_poRecord->hwShadow : nullptr;
    // A layout whose vertex shader the render context refuses is not drawn
    // from the batch's buffer: the batch is replayed through the vertex path.
    bool bDrawn =
        poShadow == nullptr || poShadow->BindVertexShader(static_cast<const DeclarationEntry*>(b.m_pvVertexLayout));
    if (bDrawn) {
        // Held from the first reservation until the draw is handed to the device, and released
        // before the shader is unbound.
        DeviceLockGuard oLock(nullptr, kDeviceLockListGeometry);
        MUINT32 uiOffset = 0, uiHandle = 0;
        if (pucBlock != nullptr && uiRaised != 0) {
            // In the vertex DMA buffer (and its mirror when live) at a 64-byte boundary.
            GLDmaBuffer* apo[2] = {vb.vertexDma, vb.mirrorDma != nullptr && vb.mirrorDma->AllocationHandle() != 0
                                                     ? vb.mirrorDma
                                                     : nullptr};
            for (GLDmaBuffer* p : apo) {
                if (p == nullptr) continue;
                // Aligning can skip up to 63 bytes, so they are reserved as well. With the write
                // position at 100, the block goes to 128: 28 bytes are skipped, then uiRaised are
                // written.
                if (p->Reserve(uiRaised + 63) == 0) {
                    bDrawn = false;
                    break;
                }
                const MUINT32 uiAt = static_cast<MUINT32>(p->WritePointer() - p->Start());
                const MUINT32 uiAligned = (uiAt + 63) & ~63u;
                p->Advance(uiAligned - uiAt);
                memcpy(p->WritePointer(), pucBlock, uiRaised);
                p->Advance(uiRaised);
                p->Begin();
                // The draw is given the offset and handle of the first buffer only; the mirror's
                // write position may differ. Without a constant block both stay 0.
                if (p == vb.vertexDma) {
                    uiOffset = uiAligned;
                    uiHandle = p->AllocationHandle();
                }
            }
        }
        if (bDrawn) vb.device->DrawListGeometry(b.GetBufferHandle(), uiOffset, uiHandle);
    }
    // Runs after a refused binding or reservation too, so the replay that follows a false return
    // does not start with this batch's shader bound.
    if (poShadow != nullptr) poShadow->BindVertexShader(nullptr);
    // There is no return between the allocation and this point, so the block is freed on every
    // outcome; the draw refers to the copy in the DMA buffer, not to this memory.
    if (pucBlock != nullptr) g_poAllocator->Free(pucBlock);
    return bDrawn;
}
