// Filling one hardware node the way every appender does: each operand field
// placed with its placement bit (and the bits a placement clears), control
// bits set or cleared in groups, lane code and secondary selector, and the
// node linked into the current block at the end.
#pragma once

#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/CodeGenHwInstr.h"

// Control bits by number: Bits(4, 5, 6) is bits 4, 5 and 6.
template <class... B>
constexpr MUINT32 Bits(B... b) {
    return ((1u << b) | ... | 0u);
}
// Control bits lo..hi.
constexpr MUINT32 BitRange(MUINT32 lo, MUINT32 hi) {
    return ((hi >= 31 ? 0xFFFFFFFFu : (2u << hi) - 1)) & ~((1u << lo) - 1);
}
static_assert(Bits(4, 5) == 0x30 && BitRange(8, 11) == 0xF00);

// The placement bit of a source field and the bits placing it clears.
struct FieldPlacement {
    MUINT8 set;
    MUINT8 clear;
};
inline constexpr FieldPlacement kFieldPlacement[kHwSrcCount] = {
    {kPlaceSrcA, 0},                        // srcA
    {kPlaceSrcB, 0},                        // srcB
    {kPlaceSrcC, kPlaceSrcE},               // srcC
    {kPlaceSrcD, kPlaceAltD},               // srcD
    {kPlaceSrcE, kPlaceAltC | kPlaceSrcC},  // srcE
};

class NodeBuilder {
public:
    // A fresh node marked as made by an appender; null (and the context
    // failed) when it cannot be had.
    explicit NodeBuilder(CodeGenContext& ctx) : m_ctx(ctx), m_pNode(ctx.NewHwInstr()) {
        if (m_pNode != nullptr) m_pNode->m_ucStatus |= kStatusMade;
    }
    ~NodeBuilder() {
        if (m_pNode != nullptr) m_pNode->Release();
    }
    NodeBuilder(const NodeBuilder&) = delete;
    NodeBuilder& operator=(const NodeBuilder&) = delete;

    bool Ok() const { return m_pNode != nullptr; }
    CodeGenHwInstr& N() { return *m_pNode; }

    void Place(HwSrc s, OperandWord w) {
        m_pNode->Src(s) = w;
        m_pNode->m_ucPlacement =
            static_cast<MUINT8>((m_pNode->m_ucPlacement | kFieldPlacement[s].set) & ~kFieldPlacement[s].clear);
    }
    void PlaceDest(OperandWord w) {
        m_pNode->m_uiDest = w;
        m_pNode->m_ucPlacement |= kPlaceDest;
        m_pNode->m_ucStatus |= kStatusDest;
    }
    void Control(MUINT32 uiSet, MUINT32 uiClear) { m_pNode->m_uiControl = (m_pNode->m_uiControl & ~uiClear) | uiSet; }
    // A value v (0 or 1) into every bit of the mask.
    void ControlTo(MUINT32 uiMask, MUINT32 v) { m_pNode->SetControl(uiMask, v); }
    // Selector bits 5-7: a result modifier (status bit 3 set) or a
    // comparison value (status bit 3 clear).
    void ResultModifier(MUINT32 v) {
        m_pNode->SetSecondarySelector(v);
        m_pNode->m_ucStatus |= kStatusSelectorMod;
    }
    void CompareValue(MUINT32 v) {
        m_pNode->SetSecondarySelector(v);
        m_pNode->m_ucStatus &= static_cast<MUINT8>(~kStatusSelectorMod);
    }
    // Status bits 2 and 4 from the record's predicated flag and mode word.
    void RecordStatus(const CodeGenInstr& rec) {
        m_pNode->SetStatus(kStatusConditional, rec.m_uiPredicated & 1);
        m_pNode->SetStatus(kStatusMode2, rec.m_uiModeWord & 1);
    }
    // Links the node at the end of the current block.
    void Append() { m_ctx.AppendNode(m_pNode); }
    void Prepend() { m_ctx.PrependToFirstBlock(m_pNode); }

private:
    CodeGenContext& m_ctx;
    CodeGenHwInstr* m_pNode;
};

// Mode of the units from the record's mode word: 2 when nonzero, else 1.
constexpr MUINT32 ModeOf(MUINT32 uiModeWord) { return uiModeWord != 0 ? 2 : 1; }
// An operand word with the register moved by an offset and the lanes set.
constexpr OperandWord Lanes(OperandWord w, MUINT32 uiOffset, MUINT32 uiLaneMask) {
    return (uiLaneMask << 26) | ((w & kIdentityMask) + uiOffset);
}
