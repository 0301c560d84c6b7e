// An evaluator of the pass form for the meaning-keeping tests. A node is an
// opaque hash of its own id (carried through the passes in the record's
// spare label) and of the lanes it reads, lane by lane through the
// operands' modifier routing (bits 2-3 the destination lanes that read the
// operand, bits 0 and 1 the operand lane each reads; without routing every
// lane is read); the lanes its destination names
// but it does not compute (the lane-override word) come from its merge
// operand; copies and lane combines move lanes. Inputs, constants and the
// other files no instruction defines read as a hash of the register, the
// lane and the run's seed, so that another seed is another set of inputs.
// A register read before any definition (or after an initialisation of
// such a read) is undefined: a copy of it is undefined, and a node reads it
// as it reads a null operand, not at all.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "shader/codegen/Passes.h"

namespace passeval {

using Lanes2 = std::array<uint64_t, 2>;
constexpr uint64_t kUndefined = 0xBAD0BAD0BAD0BAD0ull;
constexpr OperandWord kBothLanes = 0x0C000000;

inline uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xFF51AFD7ED558CCDull;
}

class Evaluator {
public:
    explicit Evaluator(uint64_t seed = 0) : m_seed(seed) {}
    std::map<OperandWord, Lanes2> regs;

    uint64_t Read(OperandWord w, MUINT32 lane) const {
        const MUINT32 kind = OperandKindOf(w);
        if (!pfw::IsRegisterKind(kind) && kind != 3 && kind != 15) return Mix(Mix(m_seed, OperandIdentity(w)), lane);
        const auto it = regs.find(OperandIdentity(w));
        return it != regs.end() ? it->second[lane] : kUndefined;
    }
    static bool Has(OperandWord w, MUINT32 lane) { return (w >> (26 + lane) & 1) != 0; }

    void Run(const IrInstr& I) {
        if (I.m_uiKind == 0xFFFF) return;
        const OperandWord d = I.m_uiDest;
        Lanes2 out = {kUndefined, kUndefined};
        const auto it = regs.find(OperandIdentity(d));
        if (it != regs.end()) out = it->second;
        // A predicated write (merge flag and merge operand, the second
        // predicate register among the operands) runs with its predicate on:
        // what a write under an off predicate leaves behind is read, in the
        // programs the builders make, only by code that masks it with the
        // same predicate, which opaque nodes cannot model. The predicate is
        // no input of the value.
        const bool predicated = I.m_uiMergeFlag != 0 && I.m_usMergeEntry != 0xFFFF;
        // The lanes the instruction computes: the lane-override word's when
        // it has lanes, else the destination's; the others come from the
        // merge operand.
        const OperandWord computed =
            (I.m_uiLaneOverride >> 28) != 15 && (I.m_uiLaneOverride & kBothLanes) != 0 ? I.m_uiLaneOverride : d;
        for (MUINT32 L = 0; L < 2; ++L) {
            if (!Has(d, L)) continue;
            if (I.m_uiKind != 2 && I.m_uiKind != 10 && !Has(computed, L)) {
                out[L] = I.m_usMergeEntry != 0xFFFF ? Read(I.GetMergeOperand(), L) : kUndefined;
            } else if (I.m_uiKind == 4 || I.m_uiKind == 17) {
                const OperandWord s = I.Operand(0);
                const MUINT32 f = I.m_operands.Entry(0).m_uiFlags & 0xF;
                const MUINT32 lane = (f >> (2 + L) & 1) != 0 ? (f >> L & 1) : Has(s, L) ? L : (Has(s, 0) ? 0 : 1);
                out[L] = Read(s, lane);
            } else if (I.m_uiKind == 2) {
                out[L] = Has(I.Operand(0), L) ? Read(I.Operand(0), L) : Read(I.Operand(1), L);
            } else if (I.m_uiKind == 10) {
                out[L] = kUndefined;  // the initialisation of a read no definition reaches
            } else {
                uint64_t h = Mix(I.m_usSpareLabel, L);
                for (MUINT32 k = 0; k < I.OperandCount(); ++k) {
                    if (k == I.m_usMergeEntry) continue;
                    const OperandWord w = I.m_operands.Entry(k).m_uiWord;
                    if (predicated && OperandKindOf(w) == 13) continue;
                    const MUINT32 f = I.m_operands.Entry(k).m_uiFlags & 0xF;
                    const auto take = [&](MUINT32 M) {
                        const uint64_t v = Read(w, M);
                        if (v != kUndefined) h = Mix(h, v);
                    };
                    if ((f >> 2) == 0) {
                        // No routing: every lane of the operand is read.
                        for (MUINT32 M = 0; M < 2; ++M)
                            if (Has(w, M)) take(M);
                    } else if ((f >> (2 + L) & 1) != 0 && Has(w, f >> L & 1)) {
                        take(f >> L & 1);
                    }
                }
                out[L] = h;
            }
        }
        regs[OperandIdentity(d)] = out;
    }
    std::map<OperandWord, Lanes2> Outputs() const {
        std::map<OperandWord, Lanes2> o;
        for (const auto& [r, v] : regs)
            if (OperandKindOf(r) == 3) o[r] = v;
        return o;
    }

private:
    uint64_t m_seed;
};

}  // namespace passeval
