/*
 * Moves vertices between packed records and GL calls through chains of small per-attribute
 * functions. On the way in, ScanNode collects attribute nodes in a current block, and each vertex
 * node makes the capture chain append one record to the optimizer's data. On the way out, the emit
 * chain walks a record, sends its attributes and finishes with the glVertex call. The slot codes
 * govern both directions, so they must be set before BuildCaptureChain or BuildEmitChain, and
 * those must run before anything is captured or replayed.
 */
#include "Common/ICD/GL/Lists/GeometryOptimizer.h"

#include <string.h>

#include "Common/ICD/GL/API/GLExportTables.h"
#include "Common/ICD/GL/Lists/GeometryBatch.h"

namespace {

// Entry points through the GL 1.1 table (counting its count as word 0).
constexpr MUINT32 kProcBegin = 8 - 1, kProcEnd = 44 - 1, kProcVertex3fv = 138 - 1, kProcVertex4fv = 146 - 1,
                  kProcLoadName = 199 - 1;

// Nothing checks the signature: the function type named by the caller has to match the entry at
// that index.
template <class Fn>
Fn Proc(MUINT32 uiIndex) {
    return reinterpret_cast<Fn>(GlProcTable11.procs[uiIndex]);
}

// A node kept in a batch (a glLoadName node: header, executor word, name),
// run as the list's walk runs it; answers the node after it.
const MUINT8* ExecuteKeptNode(const MUINT8* pucNode) {
    MUINT32 uiName;
    memcpy(&uiName, pucNode + 8, sizeof uiName);
    Proc<void (*)(GLuint)>(kProcLoadName)(uiName);
    return pucNode + 12;
}

// The order the chains visit the attribute slots in: normal, colour,
// secondary colour, fog coordinate, texture units 0-7, generic attributes 1-15.
constexpr MUINT32 kSingleSlots[] = {attribslot::kNormal, attribslot::kColor, attribslot::kSecondaryColor,
                                    attribslot::kFogCoord};

// Fills a chain in chain order: the single attributes, texture units 0 to
// uiUnits - 1 through their table (entry 4u + code), generic attributes 1-15,
// then the end link; each link's next is the one after it. Returns the count.
template <class Link, class LinkFn = decltype(Link::function)>
MUINT32 FillChain(Link* poLinks, MUINT32 uiCapacity, const MUINT8* pucCodes, MUINT32 uiUnits, const LinkFn* pTable,
                  LinkFn (*pfnSingle)(MUINT32, MUINT8), LinkFn (*pfnGeneric)(MUINT32, MUINT8), LinkFn pfnEnd) {
    // The capture and emit chains both come from here, so they visit the slots in the same order.
    // A record holds no tags, so an order changed for one chain alone would make replay read the
    // wrong words.
    MUINT32 n = 0;
    auto append = [&](LinkFn pfn) {
        // A null function adds no link, which keeps unused slots out of the chain altogether.
        if (pfn != nullptr && n < uiCapacity) poLinks[n++] = {pfn, nullptr};
    };
    for (MUINT32 uiSlot : kSingleSlots) append(pfnSingle(uiSlot, pucCodes[uiSlot]));
    for (MUINT32 u = 0; u < uiUnits; ++u) {
        const MUINT8 ucCode = pucCodes[attribslot::kTexCoord0 + u];
        // Unit 2 with code 3 takes entry 11. The range test keeps the lookup inside the unit's own
        // four entries.
        if (ucCode >= 1 && ucCode <= 3) append(pTable[4 * u + ucCode]);
    }
    for (MUINT32 i = 1; i <= 15; ++i) append(pfnGeneric(i, pucCodes[attribslot::kGeneric1 + i - 1]));
    append(pfnEnd);
    // Joined last, when the final count is known. The links point into this same array, so a chain
    // has to be rebuilt if its array is copied elsewhere.
    for (MUINT32 i = 0; i + 1 < n; ++i) poLinks[i].next = &poLinks[i + 1];
    return n;
}

}  // namespace

// ---- Optimizer -------------------------------------------------------------------------

GeometryOptimizer::GeometryOptimizer(MUINT32 uiCapacityBytes) {
    memset(m_aucCodes, attribslot::kAbsent, sizeof m_aucCodes);
    if (g_poAllocator != nullptr) m_puiData = static_cast<MUINT32*>(g_poAllocator->Alloc(uiCapacityBytes));
    // A failed allocation leaves a capacity of 0, so the room check in ScanNode turns away any
    // record with a nonzero stride.
    m_uiCapacityBytes = m_puiData != nullptr ? uiCapacityBytes : 0;
}

// For data that lies in memory owned elsewhere, such as a batch node's vertex area: the destructor
// leaves it alone.
GeometryOptimizer::GeometryOptimizer() : m_bOwnsData(false) {
    memset(m_aucCodes, attribslot::kAbsent, sizeof m_aucCodes);
}

GeometryOptimizer::~GeometryOptimizer() {
    if (m_bOwnsData && m_puiData != nullptr) g_poAllocator->Free(m_puiData);
}

MUINT32 GeometryOptimizer::Stride() const {
    MUINT32 uiBytes = 0;
    for (MUINT8 ucCode : m_aucCodes)
        if (ucCode < sizeof attribcode::kBytes) uiBytes += attribcode::kBytes[ucCode];
    return uiBytes;
}

// The position is stored first in a record but its link runs last, because glVertex submits the
// vertex with the attributes current at that moment.
void GeometryOptimizer::BuildEmitChain() {
    const MUINT8 ucPosition = m_aucCodes[attribslot::kPosition];
    const LinkFn pfnPosition = ucPosition == attribcode::kFloat3   ? &GeometryOptimizer::PositionStage3
                               : ucPosition == attribcode::kFloat4 ? &GeometryOptimizer::PositionStage4
                                                                   : nullptr;
    m_uiLinkCount = FillChain(m_aoLinks, kMaxLinks, m_aucCodes, 8, EmitStageLinkTableA, &AttributeEmitLink,
                              &GenericEmitLink, pfnPosition);
}

void GeometryOptimizer::Bind(AttributeSinkTable* poSink) {
    m_poSink = poSink;
    if (m_uiLinkCount == 0) return;
    const MUINT32 uiStrideWords = Stride() / 4;
    MUINT32* puiRecord = m_puiData;
    for (MUINT32 p = 0; p < m_uiPrimitives; ++p) {
        const GeometryPrimitive& o = m_poPrimitives[p];
        Proc<void (*)(GLenum)>(kProcBegin)(o.mode);
        for (MUINT32 k = 0; k < o.count; ++k) {
            // An index counts records: index 3 with 28-byte records starts at word 3 * 7 = 21.
            // Primitives without indices read on from where the last such primitive stopped, since
            // each run returns the address of the next record.
            if (o.indices != nullptr)
                Run(m_puiData + o.indices[k] * uiStrideWords);
            else
                puiRecord = reinterpret_cast<MUINT32*>(Run(puiRecord));
        }
        Proc<void (*)()>(kProcEnd)();
    }
}

// Brings the current attributes to those of the last stored vertex without drawing it. With 280
// bytes used and a stride of 28, that record starts at word 63; with less than one record only the
// sink is set.
void GeometryOptimizer::ReplayLastVertex(AttributeSinkTable* poSink) {
    const MUINT32 uiStride = Stride();
    if (m_uiBytesUsed < uiStride) {
        m_poSink = poSink;
        return;
    }
    ReplayAttributes(poSink, m_puiData + (m_uiBytesUsed - uiStride) / 4);
}

void GeometryOptimizer::ReplayAttributes(AttributeSinkTable* poSink, MUINT32* puiRecord) {
    m_poSink = poSink;
    if (m_uiLinkCount == 0) return;
    Link& oLast = m_aoLinks[m_uiLinkCount - 1];
    const LinkFn pfnPosition = oLast.function;
    // Swaps the closing position stage for one that makes no GL call, so the attributes go out but
    // no vertex does. The chain itself is changed during the run, so it must not be run from
    // elsewhere until the function is put back.
    oLast.function = &GeometryOptimizer::AdvanceStage;
    Run(puiRecord);
    oLast.function = pfnPosition;
}

void GeometryOptimizer::ReplayBatch(GeometryBatch* poBatch, AttributeSinkTable* poSink) {
    GeometryOptimizer& e = poBatch->m_oEmit;
    e.m_poSink = poSink;
    if (e.m_uiLinkCount == 0) return;
    const MUINT32 uiStrideWords = poBatch->VertexSize() / 4;
    MUINT32* puiRecord = e.m_puiData;
    const MUINT8* pucKept = poBatch->m_pucKeptArea;
    for (MUINT32 i = 0; i < poBatch->PrimitiveCount(); ++i) {
        // Names are loaded ahead of glBegin because GL rejects glLoadName between glBegin and
        // glEnd. The pointer runs on through the kept area, so the counts must be used up in
        // primitive order.
        for (MUINT32 k = poBatch->m_puiKeptCounts[i]; k > 0; --k) pucKept = ExecuteKeptNode(pucKept);
        const GeometryPrimitiveEntry& o = poBatch->m_poPrimitives[i];
        Proc<void (*)(GLenum)>(kProcBegin)(o.mode);
        for (MUINT32 j = o.first; j < o.end; ++j) {
            if (poBatch->Indexed())
                e.Run(e.m_puiData + MUINT64(poBatch->m_puiIndices[j]) * uiStrideWords);
            else
                puiRecord = reinterpret_cast<MUINT32*>(e.Run(puiRecord));
        }
        Proc<void (*)()>(kProcEnd)();
    }
}

void GeometryOptimizer::ApplyLastVertex(GeometryBatch* poBatch, AttributeSinkTable* poSink) {
    GeometryOptimizer& e = poBatch->m_oEmit;
    const MUINT32 uiSize = poBatch->VertexSize();
    e.m_poSink = poSink;
    // With shared records the last one stored need not be the last one drawn: for indices 0, 1, 2,
    // 0 the attributes must come from record 0, not record 2.
    if (poBatch->Indexed()) {
        if (poBatch->m_uiIndexCount == 0) return;
        const MUINT32 uiLast = poBatch->m_puiIndices[poBatch->m_uiIndexCount - 1];
        e.ReplayAttributes(poSink, e.m_puiData + MUINT64(uiLast) * (uiSize / 4));
        return;
    }
    if (uiSize == 0 || e.m_uiBytesUsed < uiSize) return;
    e.ReplayAttributes(poSink, e.m_puiData + (e.m_uiBytesUsed - uiSize) / 4);
}

// Reads the position at the record's start and returns the address uiIndex words further on, which
// the replay loops take as the next record.
uintptr_t GeometryOptimizer::PositionStage3(MUINT32* puiRecord, MUINT32 uiIndex, const Link*) {
    Proc<void (*)(const GLfloat*)>(kProcVertex3fv)(reinterpret_cast<const GLfloat*>(puiRecord));
    return reinterpret_cast<uintptr_t>(puiRecord + uiIndex);
}

uintptr_t GeometryOptimizer::PositionStage4(MUINT32* puiRecord, MUINT32 uiIndex, const Link*) {
    Proc<void (*)(const GLfloat*)>(kProcVertex4fv)(reinterpret_cast<const GLfloat*>(puiRecord));
    return reinterpret_cast<uintptr_t>(puiRecord + uiIndex);
}

uintptr_t GeometryOptimizer::AdvanceStage(MUINT32* puiRecord, MUINT32 uiIndex, const Link*) {
    return reinterpret_cast<uintptr_t>(puiRecord + uiIndex);
}

// ---- Capture ----------------------------------------------------------------------------

bool GeometryCapture::BuildCaptureChain() {
    const MUINT8* pucCodes = m_poOptimizer->m_aucCodes;
    // Emptied first, so that a refused code set leaves no links and ScanNode then stores nothing.
    m_uiLinkCount = 0;
    for (MUINT32 u = 4; u < 8; ++u)
        if (pucCodes[attribslot::kTexCoord0 + u] != attribslot::kAbsent) return false;
    m_uiLinkCount = FillChain(m_aoLinks, kMaxLinks, pucCodes, 4, EmitStageLinkTableB, &AttributeCaptureLink,
                              &GenericCaptureLink, &GeometryCapture::CaptureEnd);
    return true;
}

namespace {

// The unit of a multitexture node's target: GL_TEXTURE0-3, then the SGIS
// targets 0-3, any other target unit 0; units 4-7 have no place here (-1).
MINT32 CaptureUnit(GLenum eTarget) {
    // Unsigned, so a target below GL_TEXTURE0 wraps to a large value and passes on to the SGIS
    // test.
    const MUINT32 uiUnit = eTarget - glenum::TEXTURE0;
    if (uiUnit < 4) return static_cast<MINT32>(uiUnit);
    if (uiUnit < 8) return -1;
    const MUINT32 uiSgis = eTarget - glenum::TEXTURE0_SGIS;
    return uiSgis < 4 ? static_cast<MINT32>(uiSgis) : 0;
}

// Components the node lacks take GL's defaults: the two words 0.5, 0.25 become 0.5, 0.25, 0, 1.
// The count must not exceed 4.
void SetCoord(GLfloat* pfCoord, const MUINT32* puiWords, MUINT32 uiCount) {
    const GLfloat afDefault[4] = {0, 0, 0, 1};
    memcpy(pfCoord, afDefault, sizeof afDefault);
    memcpy(pfCoord, puiWords, uiCount * 4);
}

}  // namespace

void GeometryCapture::ScanNode(MUINT32 uiHeader, const MUINT32* p) {
    CurrentBlock& c = m_oCurrent;
    switch (uiHeader) {
    case listnode::kColor3f:
        memcpy(c.color, p, 12);
        c.color[3] = 1.0f;
        return;
    case listnode::kColor4f: memcpy(c.color, p, 16); return;
    case listnode::kColor4ub:
        // The lowest byte is the first component: 0xFF0000FF gives 1, 0, 0, 1.
        for (MUINT32 i = 0; i < 4; ++i) c.color[i] = static_cast<GLfloat>(((p[0] >> (8 * i)) & 0xFF) / 255.0);
        return;
    case listnode::kSecondaryColor3f: memcpy(c.secondaryColor, p, 12); return;
    case listnode::kNormal3f: memcpy(c.normal, p, 12); return;
    case listnode::kFogCoord: memcpy(&c.fogCoord, p, 4); return;
    case listnode::kTexCoord2f:
    case listnode::kTexCoord3f:
    case listnode::kTexCoord4f: SetCoord(c.texCoords[0], p, listnode::Words(uiHeader)); return;
    case listnode::kMultiTexCoord2f:
    case listnode::kMultiTexCoord3f:
    case listnode::kMultiTexCoord4f: {
        const MINT32 iUnit = CaptureUnit(p[0]);
        // The first payload word is the target, so it is left out of the coordinate count.
        if (iUnit >= 0) SetCoord(c.texCoords[iUnit], p + 1, listnode::Words(uiHeader) - 1);
        return;
    }
    case listnode::kVertexAttrib4f:
    case listnode::kVertexAttrib4ub:
    case listnode::kVertexAttrib4s: {
        const MUINT32 uiAttribute = p[0];
        if (uiAttribute < 1 || uiAttribute > 15) return;
        if (uiHeader == listnode::kVertexAttrib4f) memcpy(c.genericFloat[uiAttribute - 1], p + 1, 16);
        if (uiHeader == listnode::kVertexAttrib4ub) c.genericByte[uiAttribute - 1] = p[1];
        if (uiHeader == listnode::kVertexAttrib4s) memcpy(c.genericShort[uiAttribute - 1], p + 1, 8);
        return;
    }
    case listnode::kVertex3f:
    case listnode::kVertex4f: break;
    default: return;
    }
    GeometryOptimizer& o = *m_poOptimizer;
    // Tested before anything is written, so a record is stored whole or not at all. AppendVertex
    // recognises a rejected vertex by the unchanged byte count.
    if (m_uiLinkCount == 0 || o.m_uiBytesUsed + o.Stride() > o.m_uiCapacityBytes) return;
    MUINT32* puiRecord = o.m_puiData + o.m_uiBytesUsed / 4;
    // A three-component vertex still fills four words, with w = 1, and the attributes therefore
    // start at word 4.
    const GLfloat afPosition[4] = {0, 0, 0, 1};
    memcpy(puiRecord, afPosition, sizeof afPosition);
    memcpy(puiRecord, p, listnode::Words(uiHeader) * 4);
    const uintptr_t uiWords = (this->*m_aoLinks[0].function)(puiRecord, 4, m_aoLinks[0].next);
    // The chain answers in words: four of position and three of normal give 7, which advances the
    // write position by 28 bytes.
    o.m_uiBytesUsed += static_cast<MUINT32>(4 * uiWords);
}
