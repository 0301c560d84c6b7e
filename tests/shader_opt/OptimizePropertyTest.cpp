// Post-link optimisation keeps what a program computes: a symbolic
// evaluation of its words before and after gives the same value in every
// output register. A move copies the halves it selects; every other slot is
// an opaque function of its operation, constants, mode bits and the halves
// it reads (a word whose operation and second operation are 0 does nothing);
// a slot reads by its own flags (the analysis tests a flag on the word,
// which counts a read of either slot for both: an over-approximation the
// passes use only to stay on the safe side); a predicated write combines the new and the old value under the
// predicates; special operations define predicates.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <random>
#include <vector>

#include "core/runtime/GlobalAllocator.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "shader/hw/InstrRecord.h"
#include "testbed/shaderunit/ProgramGen.h"
#include "testbed/shaderunit/ProgramKit.h"

namespace {

using namespace shadertest;

// Hash-consed terms: a term is a vector of numbers, the first one its kind.
class Terms {
public:
    int Make(std::vector<int64_t> t) {
        auto [it, added] = m_ids.emplace(std::move(t), static_cast<int>(m_ids.size()));
        if (added) m_terms.push_back(it->first);
        return it->second;
    }
    const std::vector<int64_t>& Of(int id) const { return m_terms[static_cast<size_t>(id)]; }

private:
    std::map<std::vector<int64_t>, int> m_ids;
    std::vector<std::vector<int64_t>> m_terms;
};

enum Kind : int64_t { kLeaf, kOpaque, kModeApplied, kPredicated, kSpecial, kPredicateLeaf };

// A move's mode bits applied to a value: an opaque result without mode bits
// takes them; mode 4 applied to a result of mode 4 changes nothing (the
// only combination a fold may merge); anything else is a new value. Opaque
// terms keep their mode bits last.
int WithMode(Terms& t, int term, int64_t mode) {
    if (mode == 0) return term;
    std::vector<int64_t> v = t.Of(term);
    const int64_t has = v[0] == kOpaque ? v.back() : v[0] == kModeApplied ? v[1] : 0;
    if (has == 4 && mode == 4) return term;
    if (v[0] == kOpaque && has == 0) {
        v.back() = mode;
        return t.Make(v);
    }
    return t.Make({kModeApplied, mode, term});
}

struct Machine {
    explicit Machine(Terms& terms) : T(terms) {
        for (int c = 0; c < 128; ++c)
            for (int h = 0; h < 2; ++h) reg[c][h] = T.Make({kLeaf, c, h});
        for (int p = 0; p < 6; ++p) pred[p] = T.Make({kPredicateLeaf, p});
    }

    int Read(int code, int half) const { return code == 127 ? -1 : reg[code][half]; }

    // The halves one slot reads, by role, as the analysis table names them,
    // with the slot's own flags.
    std::vector<int64_t> SlotInputs(const InstrRecord& r, MUINT32 s) const {
        const MUINT32 op = r.m_aSlot[s].op;
        MUINT32 a = r.Flag(s, HwPair::P40), b = r.Flag(s, HwPair::P38), c = r.Flag(s, HwPair::P58);
        const MUINT32 d = r.Flag(s, HwPair::P42);
        MUINT32 e = r.Flag(s, HwPair::P36);
        if (op == 5 || op == 6 || op == 7 || op == 9) e = c;
        if (op == 8) e = a;
        if (op == 16) {
            a = r.Flag(0, HwPair::P40);
            b = r.Flag(0, HwPair::P38);
        }
        auto word = [&](HwPair p) { return r.Flag(s, p) != 0; };
        const int C = r.m_ucSrcC, B = r.m_ucSrcB;
        const int third = r.m_ucConstantForm != 0 ? r.m_ucSrcC : r.m_ucSrcA;
        std::vector<int64_t> in;
        auto add = [&](int code, MUINT32 half) { in.push_back(Read(code, static_cast<int>(half))); };
        switch (op) {
        case 5:
            add(C, a);
            add(B, b);
            add(B, d);
            add(third, e);
            add(third, c);
            break;
        case 6:
        case 11:
            add(C, b);
            add(B, d);
            break;
        case 7:
            add(B, b);
            add(B, d);
            add(third, e);
            add(third, c);
            break;
        case 8:
        case 19:
            add(C, b);
            add(B, d);
            add(third, c);
            break;
        case 9:
            add(C, b);
            add(B, d);
            add(third, e);
            break;
        case 10:
            add(C, a);
            add(B, b);
            add(B, d);
            add(third, c);
            break;
        case 12:
        case 13:
            add(s == 0 ? third : C, c);
            add(s == 0 ? third : C, a);
            add(B, b);
            add(B, d);
            break;
        case 14:
        case 15:
            add(B, b);
            add(B, d);
            add(third, e);
            break;
        case 16:
            if (word(HwPair::P44)) {
                add(C, c);
                add(C, a);
                add(third, e);
            }
            add(B, b);
            add(B, d);
            break;
        case 20:
        case 21:
            if (word(HwPair::P42)) add(third, e);
            break;
        default:
            if (word(HwPair::P58)) add(C, a);
            add(B, b);
            if (word(HwPair::P42)) add(third, e);
            break;
        }
        return in;
    }

    // The value one slot computes.
    int SlotValue(const InstrRecord& r, MUINT32 s) {
        const MUINT32 op = r.m_aSlot[s].op;
        const int third = r.m_ucConstantForm != 0 ? r.m_ucSrcC : r.m_ucSrcA;
        if (op == 20 && r.SelectField(s) == 6 && r.Flag(s, HwPair::P42) != 0 && third != 127)
            return WithMode(T, Read(third, static_cast<int>(r.Flag(s, HwPair::P36))), r.ModePlain());
        std::vector<int64_t> v = {kOpaque, op, r.m_ucConstC, r.m_ucConstD};
        // Without a holder only a slot running 22, 23 or 31 has a mode bit
        // (in its special field); the others have none.
        if (r.Holder() == InstrRecord::ModeHolder::None && InstrRecord::IsSpecialWrite(op))
            v.push_back(100 + r.m_aSlot[s].modeBit);
        for (int64_t x : SlotInputs(r, s)) v.push_back(x);
        v.push_back(r.Holder() == InstrRecord::ModeHolder::None ? 0 : r.m_ucMode);
        return T.Make(v);
    }

    void Step(const InstrRecord& r) {
        if (r.OpA() == 0 && r.m_ucSecondOp == 0) return;  // an empty word does nothing
        if (r.IsSpecial()) {
            std::vector<int64_t> v = {kSpecial, r.OpA(), r.OpB(), r.m_ucConstC, r.m_ucConstD, r.m_ucMode};
            for (MUINT32 s = 0; s < 2; ++s)
                for (int64_t x : SlotInputs(r, s)) v.push_back(x);
            for (int p = 0; p < 6; ++p) {
                if ((r.m_ucSpecialDest & (1u << p)) == 0) continue;
                std::vector<int64_t> w = v;
                w.push_back(p);
                pred[p] = T.Make(w);
            }
            return;
        }
        if (r.m_ucDest == 127 || r.m_ucWriteSlots == 0) return;
        int next[2] = {-1, -1};
        for (MUINT32 h = 0; h < 2; ++h) {
            if ((r.m_ucWriteSlots & (1u << h)) == 0) continue;
            int v = SlotValue(r, h);
            if (r.m_ucPredicatesRead != 0) {
                std::vector<int64_t> p = {kPredicated, r.m_ucSlotCode, r.m_ucPredicateBlock, h};
                for (int k = 0; k < 6; ++k)
                    if ((r.m_ucPredicatesRead & (1u << k)) != 0) p.push_back(pred[k]);
                p.push_back(v);
                p.push_back(reg[r.m_ucDest][h]);
                v = T.Make(p);
            }
            next[h] = v;
        }
        for (int h = 0; h < 2; ++h)
            if (next[h] >= 0) reg[r.m_ucDest][h] = next[h];
    }

    Terms& T;
    int reg[128][2];
    int pred[6];
};

std::vector<int> Outputs(Terms& terms, const HwProgram& p) {
    Machine m(terms);
    for (MUINT32 i = 0; i < p.m_uiWordCount; ++i) {
        InstrRecord r;
        const uint64_t w = p.m_pWords[i].m_ullBits;
        r.Decode(static_cast<MUINT32>(w), static_cast<MUINT32>(w >> 32));
        r.Analyze();
        m.Step(r);
    }
    std::vector<int> out;
    for (int c = 0; c < 34; ++c)
        if ((p.m_ullOutputMask >> c) & 1) {
            out.push_back(m.reg[c][0]);
            out.push_back(m.reg[c][1]);
        }
    return out;
}

// A program of straight-line code over inputs 0, 2, 4, 6, temporaries 8 to
// 15 and outputs 17, 19, 21: moves of both halves, of one half, with
// swapped and repeated halves, moves with mode bits, ALU words of many
// operations in both slots, dual words, the constant form, predicated
// writes, predicate definitions and special writes.
ProgramPtr RandomStraightLine(std::mt19937& rng) {
    ProgramPtr p = NewProgram();
    for (MUINT32 r = 0; r < 8; r += 2) p->DeclareRegister(r, 100 + r, 0);
    for (MUINT32 r = 8; r < 16; ++r) p->MarkRegisterUsed(r);
    for (MUINT32 r = 17; r <= 21; r += 2) p->AddOutputDeclaration(r, 200 + r, 0);
    // Registers outside the masks hold nothing a program may read: the
    // renaming takes them as free.
    const std::vector<int> sources = {0, 2, 4, 6, 8, 9, 10, 11, 12, 13, 14, 15, 17, 19, 21, 70, 118};
    const std::vector<int> dests = {8, 9, 10, 11, 12, 13, 14, 15, 8, 9, 10, 17, 19, 21};
    auto any = [&](const std::vector<int>& v) {
        return static_cast<uint32_t>(v[static_cast<size_t>(Pick(rng, 0, static_cast<int>(v.size()) - 1))]);
    };
    const int n = Pick(rng, 3, 60);
    for (int i = 0; i < n; ++i) {
        Fields f;
        f.dest = any(dests);
        f.slot = static_cast<uint32_t>(Pick(rng, 0, 3) == 0 ? Pick(rng, 29, 30) : 28);
        const int kind = Pick(rng, 0, 19);
        if (kind < 9) {
            // A move: straight or with its halves chosen.
            f.cls = 10;
            f.op = 20;
            f.a = any(sources);
            f.p40 = f.p44 = 3;
            f.p42 = Pick(rng, 0, 9) == 0 ? static_cast<uint32_t>(Pick(rng, 0, 2)) : 3;
            f.p36 = Pick(rng, 0, 2) == 0 ? static_cast<uint32_t>(Pick(rng, 0, 3)) : 2;
            f.mode = Pick(rng, 0, 7) == 0 ? static_cast<uint32_t>(Pick(rng, 0, 7)) : 0;
            if (Pick(rng, 0, 9) == 0) f.slot = static_cast<uint32_t>(Pick(rng, 0, 27));
        } else {
            static const uint32_t kOps[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                            13, 14, 15, 16, 17, 19, 20, 22, 23, 24, 0};
            f.op = kOps[Pick(rng, 0, static_cast<int>(sizeof kOps / 4) - 1)];
            f.cls = static_cast<uint32_t>(Pick(rng, 0, 4) == 0 ? 11 : 10);
            f.b = any(sources);
            f.c = any(sources);
            f.a = f.cls == 11 ? static_cast<uint32_t>(Pick(rng, 0, 9)) : any(sources);
            f.e = static_cast<uint32_t>(Pick(rng, 0, 3) == 0 ? Pick(rng, 0, 9) : 127);
            RandomPairs(rng, f);
            f.mode = static_cast<uint32_t>(Pick(rng, 0, 3) == 0 ? Pick(rng, 0, 7) : (Pick(rng, 0, 3) == 0 ? 4 : 0));
            if (kind == 7) {
                // A dual word: the second slot's operation in bits 46-50.
                f.cls = static_cast<uint32_t>(Pick(rng, 8, 9));
                f.e = static_cast<uint32_t>(Pick(rng, 0, 1) == 0 ? f.op : kOps[Pick(rng, 0, 18)]);
                if (Pick(rng, 0, 5) == 0) f.e |= 1u << 5;  // slot select 1: predicated on p5
            } else if (kind == 8) {
                f.slot = static_cast<uint32_t>(Pick(rng, 0, 31));  // predicated
            } else if (kind == 9) {
                f.cls = static_cast<uint32_t>(Pick(rng, 4, 7));  // predicate blocks 1 and 2
            } else if (kind == 10) {
                f.op = static_cast<uint32_t>(Pick(rng, 30, 31));  // defines predicates
                f.dest = static_cast<uint32_t>(Pick(rng, 1, 63));
            }
            // Bits 15-21 name a register in the even classes, a constant in the odd ones.
            f.a = f.cls % 2 == 1 ? static_cast<uint32_t>(Pick(rng, 0, 9)) : any(sources);
        }
        p->AppendInstruction(Encode(f));
    }
    return p;
}

// Whether the optimised program computes the same outputs.
bool Keeps(const HwProgram& program, MUINT32 option) {
    ProgramPtr p = NewProgram();
    p->CopyFrom(program);
    p->Optimize(option);
    Terms terms;
    return Outputs(terms, program) == Outputs(terms, *p);
}

// The failing program with every word that does not matter to the failure
// taken out, listed before and after optimisation.
std::string Minimised(const HwProgram& program, MUINT32 option) {
    ProgramPtr p = NewProgram();
    p->CopyFrom(program);
    for (MUINT32 i = p->m_uiWordCount; i-- > 0;) {
        ProgramPtr q = NewProgram();
        q->CopyFrom(*p);
        for (MUINT32 j = i + 1; j < q->m_uiWordCount; ++j) q->m_pWords[j - 1] = q->m_pWords[j];
        --q->m_uiWordCount;
        if (!Keeps(*q, option)) p = std::move(q);
    }
    std::ostringstream os;
    for (MUINT32 i = 0; i < p->m_uiWordCount; ++i) os << Decode(p->m_pWords[i].m_ullBits) << "\n";
    p->Optimize(option);
    os << "after:\n";
    for (MUINT32 i = 0; i < p->m_uiWordCount; ++i) os << Decode(p->m_pWords[i].m_ullBits) << "\n";
    return os.str();
}

class OptimizeProperty : public WithAllocator {};

TEST_F(OptimizeProperty, OutputsKeepTheirValues) {
    std::mt19937 rng(2024);
    const MUINT32 options[] = {0x11, 0x12, 0x13, 0x23, 0x53, 0xF3, 0x31, 0xF2};
    int shorter = 0;
    for (int n = 0; n < 20000; ++n) {
        ProgramPtr p = RandomStraightLine(rng);
        ProgramPtr before = NewProgram();
        before->CopyFrom(*p);
        const MUINT32 option = options[n % (sizeof options / 4)];
        ASSERT_TRUE(p->Optimize(option));
        Terms terms;
        const std::vector<int> expected = Outputs(terms, *before);
        const std::vector<int> got = Outputs(terms, *p);
        if (got != expected)
            FAIL() << "program " << n << " option " << std::hex << option << "\n" << Minimised(*before, option);
        shorter += p->m_uiWordCount < before->m_uiWordCount;
        EXPECT_EQ(p->m_ullTempMask & (p->m_ullInputMask | p->m_ullOutputMask), 0u);
    }
    EXPECT_GT(shorter, 2500) << "the passes remove words";
}

TEST_F(OptimizeProperty, FlagFiveIsNeverTouched) {
    std::mt19937 rng(5);
    for (int n = 0; n < 200; ++n) {
        ProgramPtr p = RandomStraightLine(rng);
        p->m_ucFlags |= kHwFlagNoOptimize;
        ProgramPtr before = NewProgram();
        before->CopyFrom(*p);
        EXPECT_FALSE(p->Optimize(0xF3));
        EXPECT_TRUE(SameContent(*p, *before));
    }
}

}  // namespace
