// Pass forms written as tables: a record per row (kind, destination,
// operands, merge operand, flags), loaded into a pass context; and readers
// of the after-state.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Passes.h"
#include "tests/shader_common/AllocatorFixture.h"

namespace passtest {

constexpr OperandWord L0 = 0x04000000, L1 = 0x08000000, LB = 0x0C000000;
// kNone stands for an absent destination or merge operand, and Load compares against it. kNull is
// a different word, so a row can name it as its merge operand and have it set.
constexpr OperandWord kNull = 0xE0000000, kNone = 0xF0000000;
// A general-file temporary, an input, an output, a constant.
constexpr OperandWord T(MUINT32 n, OperandWord lanes = LB) { return lanes | n; }
// In(2, L0) is 0x14000002. The number is not masked, so it has to stay below bit 26 or it would
// change the lanes.
constexpr OperandWord In(MUINT32 n, OperandWord lanes = LB) { return 0x10000000 | lanes | n; }
constexpr OperandWord Out(MUINT32 n, OperandWord lanes = LB) { return 0x30000000 | lanes | n; }
constexpr OperandWord C(MUINT32 n, OperandWord lanes = LB) { return 0x20000000 | lanes | n; }
constexpr OperandWord kSampler = 0x7C000000;
// A marker's destination: the block's register with kind nibble 15.
constexpr OperandWord Marker(MUINT32 reg) { return 0xF0000000 | reg; }

struct Rec {
    MUINT32 kind = 0;
    OperandWord dest = kNone;
    std::vector<OperandWord> ops;
    OperandWord merge = kNone;  // appended after the operands when given
    MUINT32 mergeFlag = 0;
    std::vector<MUINT32> mods;  // modifier fields per operand (0 when absent)
    MUINT32 cond = 0;
    MUINT32 marker = 0;
    MUINT32 pairing = 0;

    Rec& Merge(OperandWord m, MUINT32 flag = 1) {
        merge = m;
        mergeFlag = flag;
        return *this;
    }
    // Matched to the operands by index. Load does not compare the lengths, so the list must not be
    // longer than ops.
    Rec& Mods(std::vector<MUINT32> m) {
        mods = std::move(m);
        return *this;
    }
    Rec& MarkerFlag() {
        marker = 1;
        return *this;
    }
    Rec& Pairing() {
        pairing = 1;
        return *this;
    }
};
inline Rec I(OperandWord dest, std::vector<OperandWord> ops, MUINT32 kind = 0) {
    Rec r;
    r.kind = kind;
    r.dest = dest;
    r.ops = std::move(ops);
    return r;
}
inline Rec M(MUINT32 kind, MUINT32 reg = 0, std::vector<OperandWord> ops = {}) {
    return I(Marker(reg), std::move(ops), kind);
}

// ASSERT_TRUE needs a function returning void, and when it fails it ends Load but not the test
// that called it.
inline void Load(PassContext& P, const std::vector<Rec>& rows) {
    P.m_passForm.Clear();
    for (const Rec& r : rows) {
        IrInstrTemp t;
        t->Reset();
        for (OperandWord w : r.ops) t->AddOperand(w);
        t->m_uiKind = r.kind;  // after the appends: a sampler operand would set kind 1
        for (size_t k = 0; k < r.mods.size(); ++k) t->m_operands.Entry(static_cast<MUINT32>(k)).m_uiFlags = r.mods[k];
        t->m_uiDest = r.dest;
        // Set once the plain operands are in, so that they keep the indices the row gave them and
        // the merge operand follows.
        if (r.merge != kNone) t->SetMergeOperand(r.merge, 0);
        t->m_uiMergeFlag = r.mergeFlag;
        t->m_uiConditional = r.cond;
        t->m_usMarkerFlag = static_cast<MUINT16>(r.marker);
        t->m_uiPairing = r.pairing;
        ASSERT_TRUE(P.m_passForm.PushBack(t.Get()));
    }
}

// A merge operand is counted among the operands, so an expected list has to include it.
inline std::vector<OperandWord> Ops(const IrInstr& r) {
    std::vector<OperandWord> v;
    for (MUINT32 k = 0; k < r.OperandCount(); ++k) v.push_back(r.m_operands.Entry(k).m_uiWord);
    return v;
}
inline std::vector<MUINT32> Kinds(const PassContext& P) {
    std::vector<MUINT32> v;
    for (MUINT32 i = 0; i < P.m_passForm.Size(); ++i) v.push_back(P.m_passForm[i].m_uiKind);
    return v;
}
inline std::vector<OperandWord> Dests(const PassContext& P) {
    std::vector<OperandWord> v;
    for (MUINT32 i = 0; i < P.m_passForm.Size(); ++i) v.push_back(P.m_passForm[i].m_uiDest);
    return v;
}
// Keeps the group's own order, which for the final group is the reverse of the order of execution.
inline std::vector<MUINT16> Members(const InstrGroup& g) {
    return std::vector<MUINT16>(g.m_vInstructions.begin(), g.m_vInstructions.end());
}
// The pointers are borrowed from the list and hold only as long as the groups live.
inline std::vector<const InstrGroup*> GroupsOf(const CgList<InstrGroup*>& l) {
    std::vector<const InstrGroup*> v;
    for (const CgList<InstrGroup*>::Node* n = l.First(); n != nullptr; n = l.Next(n)) v.push_back(n->value);
    return v;
}

class PassTest : public shadertest::WithAllocator {};

}  // namespace passtest
