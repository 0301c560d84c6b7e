// The display-list geometry optimizer: the glBegin/glEnd geometry of a list
// whose vertices share one format, packed into vertex records (position x y
// z w, then the present attributes in chain order), and the capture object
// that converts a list's nodes into those records.
//
// Both walk records with chains of links built once per format: an emit
// link hands one attribute of the record to an attribute sink's table entry
// and calls its successor with the running word index; a capture link copies
// one current attribute into the record. The emit chain ends in a position
// stage that submits the vertex through the GL entry points; the capture
// chain ends in CaptureEnd, which returns the record's length in words.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/Immediate/AttributeSinkTable.h"
#include "Common/ICD/GL/Lists/DisplayList.h"

// One link: its function, called on the owner with (record, word index,
// next link), and the next link. The result is the chain's: the address past
// the record for an emit chain, the record's word count for a capture chain.
template <class Owner>
struct EmitStageLink {
    uintptr_t (Owner::*function)(MUINT32* puiRecord, MUINT32 uiIndex, const EmitStageLink* poNext);
    const EmitStageLink* next;
};

// Format codes of the attribute slots: components and record words.
namespace attribcode {
constexpr MUINT8 kFloat1 = 0, kFloat2 = 1, kFloat3 = 2, kFloat4 = 3, kUByte4 = 5, kShort4 = 7, kUByte4N = 8,
                 kShort4N = 10, kUShort4N = 12, kByte4 = 18, kByte4N = 19, kUShort4 = 21;
// Byte size of each code 0-22.
constexpr MUINT8 kBytes[23] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 0, 0, 4, 8, 8, 4, 4, 4, 8, 0};
}  // namespace attribcode

// The link of a single attribute slot for its code: the normal (any code),
// the colour (code 2: three words, 3: four), the secondary colour (code 2),
// the fog coordinate (any code); null otherwise.
template <class LinkFn>
struct SingleAttributeLinks {
    LinkFn normal, color3, color4, secondaryColor, fogCoord;
    LinkFn For(MUINT32 uiSlot, MUINT8 ucCode) const {
        if (ucCode == attribslot::kAbsent) return nullptr;
        switch (uiSlot) {
        case attribslot::kNormal: return normal;
        case attribslot::kColor:
            return ucCode == attribcode::kFloat3 ? color3 : ucCode == attribcode::kFloat4 ? color4 : nullptr;
        case attribslot::kSecondaryColor: return ucCode == attribcode::kFloat3 ? secondaryColor : nullptr;
        case attribslot::kFogCoord: return fogCoord;
        default: return nullptr;
        }
    }
};

// A primitive of the converted geometry: its mode, its vertex count and,
// when the geometry is indexed, its indices.
struct GeometryPrimitive {
    GLenum mode;
    MUINT32 count;
    const MUINT32* indices;
};

class GeometryBatch;

class GeometryOptimizer : public MObject {
public:
    // Replays every primitive of the batch through the sink: the kept nodes
    // before each primitive, glBegin, the vertices through the batch's emit
    // chain, glEnd.
    static void ReplayBatch(GeometryBatch* poBatch, AttributeSinkTable* poSink);
    // Hands the attributes of the batch's last vertex to the sink and issues
    // no vertex: after a draw from video memory the current attributes are
    // those a replay would have left.
    static void ApplyLastVertex(GeometryBatch* poBatch, AttributeSinkTable* poSink);

    using Link = EmitStageLink<GeometryOptimizer>;
    using LinkFn = decltype(Link::function);
    static constexpr MUINT32 kMaxLinks = 28;

    // Vertex data of uiCapacityBytes from the process-wide allocator.
    explicit GeometryOptimizer(MUINT32 uiCapacityBytes);
    // No vertex data until Attach.
    GeometryOptimizer();
    ~GeometryOptimizer();
    GeometryOptimizer(const GeometryOptimizer&) = delete;
    GeometryOptimizer& operator=(const GeometryOptimizer&) = delete;

    // The record's byte size: the sum of the present codes' sizes.
    MUINT32 Stride() const;
    // Fills the link array from the format codes, in chain order.
    void BuildEmitChain();
    // The primitives Bind replays.
    void SetPrimitives(const GeometryPrimitive* poPrimitives, MUINT32 uiCount) {
        m_poPrimitives = poPrimitives;
        m_uiPrimitives = uiCount;
    }
    // Replays the geometry: glBegin, each vertex's attributes to the sink
    // and its position through the entry points, glEnd.
    void Bind(AttributeSinkTable* poSink);
    // Hands the last vertex's attributes (and no position) to the sink.
    void ReplayLastVertex(AttributeSinkTable* poSink);
    // Vertex data that someone else owns (a geometry batch's node).
    void Attach(MUINT32* puiData, MUINT32 uiCapacityBytes) {
        m_puiData = puiData;
        m_uiCapacityBytes = uiCapacityBytes;
        m_uiBytesUsed = 0;
        m_bOwnsData = false;
    }
    // Runs the chain over the record at puiRecord: the attributes to the
    // sink, then the last link; the result is the last link's.
    uintptr_t RunRecord(MUINT32* puiRecord) { return Run(puiRecord); }
    // Hands the attributes of the record at puiRecord (and no position) to
    // the sink: the position stage gives way to the advance stage meanwhile.
    void ReplayAttributes(AttributeSinkTable* poSink, MUINT32* puiRecord);

    // The emit links (their instances: EmitStageLinkTableA for the texture
    // units, the chain builder for the rest).
    template <MUINT32 Entry, MUINT32 Words, MUINT32 Attribute>
    uintptr_t Emit(MUINT32* puiRecord, MUINT32 uiIndex, const Link* poNext);
    template <MUINT32 Unit, MUINT32 Components>
    uintptr_t EmitMultiTexCoord(MUINT32* puiRecord, MUINT32 uiIndex, const Link* poNext);
    uintptr_t EmitFogCoordf(MUINT32* puiRecord, MUINT32 uiIndex, const Link* poNext);
    // The stages that end a chain.
    uintptr_t PositionStage3(MUINT32* puiRecord, MUINT32 uiIndex, const Link* poNext);
    uintptr_t PositionStage4(MUINT32* puiRecord, MUINT32 uiIndex, const Link* poNext);
    uintptr_t AdvanceStage(MUINT32* puiRecord, MUINT32 uiIndex, const Link* poNext);

    // The emit link of texture unit u for format code c at 4u + c (c = 1-3).
    static const LinkFn EmitStageLinkTableA[32];
    // The links of the single attributes (normal, colour, secondary colour,
    // fog coordinate: their slot) and of generic attribute i (1-15) for a
    // format code, or null.
    static LinkFn AttributeEmitLink(MUINT32 uiSlot, MUINT8 ucCode);
    static LinkFn GenericEmitLink(MUINT32 uiAttribute, MUINT8 ucCode);

    MUINT8 m_aucCodes[attribslot::kCount];
    MUINT32* m_puiData = nullptr;
    MUINT32 m_uiCapacityBytes = 0;
    MUINT32 m_uiBytesUsed = 0;
    AttributeSinkTable* m_poSink = nullptr;
    Link m_aoLinks[kMaxLinks] = {};
    MUINT32 m_uiLinkCount = 0;
    const GeometryPrimitive* m_poPrimitives = nullptr;
    MUINT32 m_uiPrimitives = 0;
    bool m_bOwnsData = true;

private:
    uintptr_t Run(MUINT32* puiRecord) {
        return (this->*m_aoLinks[0].function)(puiRecord, m_aucCodes[attribslot::kPosition] + 1u, m_aoLinks[0].next);
    }
    uintptr_t CallNext(MUINT32* puiRecord, MUINT32 uiIndex, const Link* poNext) {
        return (this->*poNext->function)(puiRecord, uiIndex, poNext->next);
    }
};

// Converts one display list into vertex records of its optimizer.
class GeometryCapture {
public:
    using Link = EmitStageLink<GeometryCapture>;
    using LinkFn = decltype(Link::function);
    static constexpr MUINT32 kMaxLinks = 1 + 3 + 1 + 1 + 4 + 15 + 1;

    // The attributes the capture links read; the scanned nodes write them.
    struct CurrentBlock {
        GLfloat color[4] = {1, 1, 1, 1};
        GLfloat secondaryColor[3] = {};
        GLfloat normal[3] = {0, 0, 1};
        GLfloat fogCoord = 0;
        GLfloat texCoords[4][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
        GLfloat genericFloat[15][4] = {};
        MUINT32 genericByte[15] = {};      // four bytes each
        MUINT32 genericShort[15][2] = {};  // four shorts each
    };

    explicit GeometryCapture(GeometryOptimizer* poOptimizer) : m_poOptimizer(poOptimizer) {}

    // Fills the capture link array from the optimizer's codes; false (no
    // chain) when the format carries texture units 4-7, which have no links.
    bool BuildCaptureChain();
    // Takes one node: attribute nodes update the current block, a vertex
    // node writes a record (when the optimizer's data has room for it).
    void ScanNode(MUINT32 uiHeader, const MUINT32* puiPayload);

    // The capture links: Words words of the current block at byte Offset.
    template <size_t Offset, MUINT32 Words>
    uintptr_t Capture(MUINT32* puiRecord, MUINT32 uiIndex, const Link* poNext);
    uintptr_t CaptureEnd(MUINT32*, MUINT32 uiIndex, const Link*) { return uiIndex; }

    // The capture link of texture unit u (0-3) for format code c at 4u + c.
    static const LinkFn EmitStageLinkTableB[16];
    // The links of the single attributes and of generic attribute i (1-15)
    // for a format code, or null.
    static LinkFn AttributeCaptureLink(MUINT32 uiSlot, MUINT8 ucCode);
    static LinkFn GenericCaptureLink(MUINT32 uiAttribute, MUINT8 ucCode);

    GeometryOptimizer* m_poOptimizer;
    CurrentBlock m_oCurrent;
    Link m_aoLinks[kMaxLinks] = {};
    MUINT32 m_uiLinkCount = 0;
};
