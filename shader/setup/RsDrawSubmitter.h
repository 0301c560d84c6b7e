// The draw submitter's state for one draw cut into batches, and the
// functions that fill a batch: the range emitters, size estimators and
// batch choosers that write and size the draw-range packets of a range
// list, and the index rewriters that copy client indices batch by batch
// into the submitter's own index output.
#pragma once

#include "WDDM/Interface/RsSurfaceAddress.h"
#include "core/runtime/MTypes.h"

class RsStateEmitter;
class StreamWriterSubclass;

// What the submitter asks of the draw engine while it writes a batch.
class DrawSubmitterEngine {
public:
    virtual ~DrawSubmitterEngine() = default;
    // The vertex-input layout of primitive type `uiType` for context c,
    // written before the packet that first draws it.
    virtual void BuildInputLayout(StreamWriterSubclass* poCommands, MUINT32 c, MUINT32 uiType) = 0;
    // The next batch starts with another primitive type: its record is resent.
    virtual void MarkNextRecordDirty(MUINT32 c) = 0;
    // The stream slot whose address follows the ranges (0: none, else slot + 1).
    virtual MUINT32 FindStreamSlot(MUINT32 c) = 0;
    virtual void BuildStreamAddress(MUINT32 uiSlot, MUINT32 uiStart) = 0;
    virtual void MarkStreamDirty(MUINT32 c) = 0;
    // The command words a primitive change costs: two scaled by the index
    // flag, two by the unit size.
    virtual void ChangeCounts(MUINT32* puiCounts) = 0;
};

class RsDrawSubmitter {
public:
    // Hardware primitive types of the range-list modes 0 to 12.
    static constexpr MUINT8 kPrimitiveOfMode[13] = {0, 2, 3, 4, 5, 6, 7, 9, 10, 14, 5, 5, 13};
    // A group header's primitive type: modes 0-12 by the table; a larger
    // value is taken as a hardware type already, as the draw engine takes it.
    static constexpr MUINT32 TypeOfMode(MUINT32 uiMode) {
        return uiMode < 13 ? kPrimitiveOfMode[uiMode] : uiMode & 0xF;
    }
    static constexpr MUINT32 kRangePacket = 0x03000001u, kIndexPacket16 = 0x06000001u, kIndexPacket32 = 0x07000001u;

    // ---- what the draw is
    MUINT8 m_ucPrimType = 0;   // bits 0-3: the primitive type
    MUINT8 m_ucDrawFlags = 0;  // bit 1 index buffer, bit 2 indices already in place, bit 6 no index buffer packet
    MUINT8 m_ucIndexSize = 2;  // 1, 2 or 4 bytes
    MUINT32 m_uiIndexed = 0;   // the ranges are byte ranges of index data
    MUINT32 m_uiUnitSize = 0;

    // ---- counters of the draw
    MUINT32 m_uiRemaining = 0;
    MUINT32 m_uiRemainingBytes = 0;
    MUINT32 m_uiPad = 0;

    // ---- the range list
    const MUINT32* m_pRanges = nullptr;
    MUINT32 m_uiRangeCount = 0;
    MUINT32 m_uiRangesLeftTotal = 0;
    MUINT16 m_ucRangeMode = 0;  // bits 0-1 format, 2-5 current type, 6-9 the next group's type
    MUINT8 m_ucRangeFlags = 0;  // bit 2 type changed, bit 3 count changes, bit 4 one contiguous run
    MUINT32 m_uiGroupEnd = 0, m_uiGroupsDone = 0, m_uiGroupLeft = 0, m_uiGroupStart = 0;
    MUINT32 m_uiLast = 0;
    MUINT32 m_uiRunOffset = 0;
    MUINT32 m_uiContinue = 0;
    SurfaceAddress m_oIndexAddress{};

    // ---- client indices
    MUINT32 m_uiBatchIndices = 0;
    MUINT32 m_uiOutCount = 0;
    MUINT32 m_uiConsumed = 0;
    const MUINT8* m_pSource = nullptr;
    const MUINT8* m_pCursor = nullptr;
    const MUINT8* m_pFirstSaved = nullptr;
    const MUINT8* m_pSecondSaved = nullptr;
    MUINT8* m_pOutIndices = nullptr;
    MUINT16* m_pRemap = nullptr;
    MUINT32 m_uiVertexBudget = 0;
    MUINT32 m_uiMaxVertices = 0;
    MUINT32 m_uiHashSize = 0;  // a power of two
    MUINT32 m_uiHashStamp = 0;
    struct HashEntry {
        MUINT32 uiStamp, uiSource, uiVertex;
    };
    HashEntry* m_pHash = nullptr;
    MUINT32 m_uiCloseLoop = 0;
    MUINT32 m_uiFreshStart = 0;
    // The first index of the draw's line loop, taken at its first batch.
    MUINT32 m_uiLoopFirst = 0;

    // ---- the writers of a batch
    RsStateEmitter* m_poEmitter = nullptr;
    StreamWriterSubclass* m_poCommands = nullptr;
    DrawSubmitterEngine* m_poEngine = nullptr;

    // ---- range emitters: (merge m, context c, advance a, size s, header
    // flags h); 0 when the command buffer has no room (nothing written)
    MBOOL EmitSingleRange(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32 s, MUINT32 h);
    MBOOL EmitRanges(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32 s, MUINT32 h);
    MBOOL EmitRangesPacked(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32 s, MUINT32 h);
    MBOOL EmitGroups(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32 s, MUINT32 h);
    MBOOL EmitGroupsPacked(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32 s, MUINT32 h);
    MBOOL EmitTyped(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32 s, MUINT32 h);
    MBOOL EmitTypedPacked(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32 s, MUINT32 h);
    MBOOL EmitIndexBuffer16(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32 s, MUINT32 h);
    MBOOL EmitIndexBuffer32(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32 s, MUINT32 h);
    MBOOL EmitTypedIndexBuffer16(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32 s, MUINT32 h);
    MBOOL EmitTypedIndexBuffer32(MUINT32 m, MUINT32 c, MUINT32 a, MUINT32 s, MUINT32 h);

    // ---- size estimators: command words of the batch in four counters
    void EstimateRanges(MUINT32* k1, MUINT32* k2, MUINT32* k3, MUINT32* k4);
    void EstimateGroups(MUINT32* k1, MUINT32* k2, MUINT32* k3, MUINT32* k4);
    void EstimateTyped(MUINT32* k1, MUINT32* k2, MUINT32* k3, MUINT32* k4, MUINT32 bFlag);

    // ---- batch choosers over a byte budget
    void ChooseRanges(MUINT32 b);
    void ChooseGroups(MUINT32 b);
    // Answers the bytes of the stopping range that still fit (0 when the
    // budget was not passed).
    MUINT32 ChooseTyped(MUINT32 b);

    // The range format (bits 0-1 of the mode) and the current type (bits 2-5).
    MUINT32 RangeFormat() const { return m_ucRangeMode & 3; }
    MUINT32 RangeType() const { return (m_ucRangeMode >> 2) & 0xF; }
    MUINT32 NextGroupType() const { return (m_ucRangeMode >> 6) & 0xF; }
    void SetRangeType(MUINT32 t) { m_ucRangeMode = static_cast<MUINT16>((m_ucRangeMode & ~0x3Cu) | (t & 0xF) << 2); }
    void SetNextGroupType(MUINT32 t) {
        m_ucRangeMode = static_cast<MUINT16>((m_ucRangeMode & ~0x3C0u) | (t & 0xF) << 6);
    }

    // ---- client index rewriters (one batch each; r: build the remap list)
    void RewriteIndices8(MUINT32 r);
    void RewriteIndices16(MUINT32 r);
    void RewriteIndices32(MUINT32 r);
    void RewriteIndices16Restart(MUINT32 r);
    void RewriteIndices32Restart(MUINT32 r);

    // The primitive type the rewriters continue: the range's when a range
    // list exists, else the draw's.
    MUINT32 CurrentType() const { return m_pRanges != nullptr ? (m_ucRangeMode >> 2) & 0xF : m_ucPrimType & 0xF; }
    static constexpr bool IsListLike(MUINT32 t) {
        return t == 0 || t == 1 || t == 2 || t == 5 || t == 9 || t == 11 || t == 14;
    }
    static constexpr bool IsContinuing(MUINT32 t) {
        return t == 3 || t == 4 || t == 6 || t == 7 || t == 8 || t == 10 || t == 13;
    }
};
