// Generated hardware programs for randomised tests and benchmarks: programs
// of random shape (interface records near and beyond their limits), and
// linked pairs of program sets whose later programs read what earlier ones
// write, with realistic straight-line code.
#pragma once

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "testbed/shaderunit/ProgramKit.h"
#include "testbed/shaderunit/WordFields.h"

namespace shadertest {

struct Shape {
    int words, paired, inputs, extras, outputs, outputPairs, temps, constants, units, specials;
    MUINT8 flags;
};

inline int Pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Every flag pair of a word at random.
inline void RandomPairs(std::mt19937& rng, Fields& f) {
    for (uint32_t* pair : {&f.p36, &f.p38, &f.p40, &f.p42, &f.p44, &f.p58})
        *pair = static_cast<uint32_t>(Pick(rng, 0, 3));
}

inline Shape RandomShape(std::mt19937& rng) {
    Shape s;
    s.words = Pick(rng, 0, 3) == 0 ? Pick(rng, 100, 200) : Pick(rng, 0, 40);
    s.paired = Pick(rng, 0, 2);
    s.inputs = Pick(rng, 0, 4);
    s.extras = Pick(rng, 0, 6) == 0 ? 1 : 0;
    s.outputPairs = Pick(rng, 0, 5) == 0 ? Pick(rng, 1, 2) : 0;
    s.outputs = s.outputPairs != 0 ? 0 : Pick(rng, 0, 4);
    s.temps = Pick(rng, 0, 10);
    s.constants = Pick(rng, 0, 40);
    s.units = Pick(rng, 0, 7);
    s.specials = Pick(rng, 0, 9);
    s.flags = static_cast<MUINT8>(Pick(rng, 0, 0x3F) | (Pick(rng, 0, 7) == 0 ? 0x40 : 0));
    return s;
}

// A program of the given shape over random registers; link values,
// constants and unit values come from small ranges, so that two programs
// often share some.
inline ProgramPtr RandomProgram(std::mt19937& rng, const Shape& s) {
    ProgramPtr p = NewProgram();
    if (!p) return p;
    std::vector<MUINT32> regs;
    for (MUINT32 r = 0; r <= kHwRegisterLimit; ++r) regs.push_back(r);
    std::shuffle(regs.begin(), regs.end(), rng);
    size_t next = 0;
    auto reg = [&]() { return next < regs.size() ? regs[next++] : 63u; };
    for (int i = 0; i < s.paired; ++i) {
        HwPairedInput r = Paired(reg(), Pick(rng, 0, 3) == 0 ? 63 : reg(), 2 * Pick(rng, 100, 120), Pick(rng, 0, 60),
                                 Pick(rng, 0, 60));
        r.m_ucSlot = static_cast<MUINT8>(Pick(rng, 0, 31));
        r.m_ucCount = static_cast<MUINT8>(Pick(rng, 1, 4));
        p->AddPairedInput(r);
    }
    for (int i = 0; i < s.inputs; ++i) p->DeclareRegister(reg(), Pick(rng, 0, 30), Pick(rng, 0, 0x1FF));
    for (int i = 0; i < s.extras; ++i) p->AddExtraInput(reg(), 65516 + Pick(rng, 0, 10), 0);
    for (int i = 0; i < s.outputPairs; ++i)
        p->AddOutputPair(reg(), Pick(rng, 0, 2) == 0 ? 63 : reg(), Pick(rng, 0, 30));
    for (int i = 0; i < s.outputs; ++i) p->AddOutputDeclaration(reg(), Pick(rng, 0, 30), 0);
    for (int i = 0; i < s.temps; ++i) p->MarkRegisterUsed(reg());
    for (int i = 0; i < s.constants; ++i) p->MapConstant(Pick(rng, 0, 63), 0x100 + Pick(rng, 0, 60));
    for (int i = 0; i < s.units; ++i) {
        HwUnitBinding b = {};
        b.m_ucUnit = static_cast<MUINT8>(Pick(rng, 0, 11));
        b.m_usValue = static_cast<MUINT16>(Pick(rng, 0, 20));
        b.m_ucMode1 = static_cast<MUINT8>(Pick(rng, 0, 15));
        p->AddUnitBinding(b);
    }
    for (int i = 0; i < s.specials; ++i) p->AddSpecialRegister(32 + Pick(rng, 0, 15), Pick(rng, 0, 20));
    for (int i = 0; i < s.words; ++i) {
        Fields f;
        f.cls = static_cast<uint32_t>(Pick(rng, 8, 11));
        f.op = static_cast<uint32_t>(Pick(rng, 0, 29));
        f.slot = static_cast<uint32_t>(Pick(rng, 28, 30));
        f.dest = static_cast<uint32_t>(Pick(rng, 0, 40));
        f.a = static_cast<uint32_t>(Pick(rng, 0, 127));
        f.b = static_cast<uint32_t>(Pick(rng, 0, 50));
        f.c = static_cast<uint32_t>(Pick(rng, 0, 127));
        f.e = static_cast<uint32_t>(Pick(rng, 0, 127));
        RandomPairs(rng, f);
        p->AppendInstruction(Encode(f));
    }
    p->m_ucFlags = s.flags;
    p->m_usPairMask = static_cast<MUINT16>(Pick(rng, 0, 0xFFFF));
    if (Pick(rng, 0, 5) == 0) {
        p->m_ucGroupLength = static_cast<MUINT8>(Pick(rng, 2, 4));
        p->m_ucMarkedIndex = static_cast<MUINT8>(Pick(rng, 0, 1));
    }
    return p;
}

// Straight-line code over the program's registers: ALU words in both slots
// or one, some reading constants, some dual, and moves between registers.
// Reads come from registers that hold a value; outputs are written at the end.
inline void AppendCode(std::mt19937& rng, HwProgram& p, int words, std::vector<MUINT32> live,
                       const std::vector<MUINT32>& temps, const std::vector<MUINT32>& outputs) {
    auto any = [&](const std::vector<MUINT32>& v) {
        return v[static_cast<size_t>(Pick(rng, 0, static_cast<int>(v.size()) - 1))];
    };
    const int body = std::max(0, words - static_cast<int>(outputs.size()));
    for (int i = 0; i < body + static_cast<int>(outputs.size()); ++i) {
        const bool output = i >= body;
        const MUINT32 dest = output ? outputs[static_cast<size_t>(i - body)] : (temps.empty() ? 127 : any(temps));
        Fields f;
        const int kind = Pick(rng, 0, 9);
        f.slot = output ? 28 : static_cast<uint32_t>(Pick(rng, 0, 5) == 0 ? Pick(rng, 29, 30) : 28);
        f.dest = dest;
        if (kind <= 2 && !live.empty()) {
            // A register move.
            f.cls = 10;
            f.op = 20;
            f.a = any(live);
            f.p40 = 3;
            f.p44 = 3;
            f.p42 = 3;
            f.p36 = static_cast<uint32_t>(Pick(rng, 0, 6) == 0 ? 1 : 2);
        } else {
            f.cls = kind == 9 ? 11 : 10;
            f.op = static_cast<uint32_t>(
                std::array<int, 8>{1, 2, 3, 4, 8, 10, 17, 19}[static_cast<size_t>(Pick(rng, 0, 7))]);
            f.b = live.empty() ? 127 : any(live);
            f.c = live.empty() ? 127 : any(live);
            RandomPairs(rng, f);
            f.p44 = 0;
            if (f.cls == 11) {
                f.a = static_cast<uint32_t>(Pick(rng, 0, 7));
                f.e = static_cast<uint32_t>(Pick(rng, 0, 7));
            } else {
                f.a = live.empty() ? 127 : any(live);
            }
            f.mode = static_cast<uint32_t>(Pick(rng, 0, 7) == 0 ? 4 : 0);
        }
        p.AppendInstruction(Encode(f));
        if (dest != 127 && std::find(live.begin(), live.end(), dest) == live.end()) live.push_back(dest);
    }
}

// Two linked sets: the programs of S (a vertex stage) read attributes nobody
// produces (link values from 65480) and the outputs of earlier programs of S; the programs of O (a
// pixel stage) read what S's last programs write and what earlier programs
// of O write. Outputs come in pairs where possible. Every program has about
// the given number of words.
inline void LinkedSets(std::mt19937& rng, HwProgramSet& s, HwProgramSet& o, int nS, int nO, int words) {
    MUINT32 nextValue = 1;
    std::vector<MUINT32> sOut, oOut;  // values produced so far
    auto build = [&](HwProgramSet& set, int count, bool pixel) {
        for (int k = 0; k < count; ++k) {
            ProgramPtr p = NewProgram();
            std::vector<MUINT32> live, temps, outputs;
            MUINT32 reg = 0;
            const int nIn = Pick(rng, 1, 4);
            for (int i = 0; i < nIn; ++i) {
                MUINT32 v;
                std::vector<MUINT32>& pool = pixel ? (oOut.empty() || Pick(rng, 0, 1) == 0 ? sOut : oOut) : sOut;
                if (pool.empty() || (!pixel && Pick(rng, 0, 2) == 0))
                    v = 65480 + static_cast<MUINT32>(Pick(rng, 0, 30));
                else
                    v = pool[static_cast<size_t>(Pick(rng, 0, static_cast<int>(pool.size()) - 1))];
                bool again = false;
                for (MUINT32 j = 0; j < p->m_ucInputDeclCount; ++j) again |= p->m_aInputDecls[j].m_usValue == v;
                if (again) continue;
                p->DeclareRegister(reg, v, 0);
                live.push_back(reg);
                reg += 2;
            }
            for (int i = 0; i < 4; ++i, reg += 2) {
                p->MarkRegisterUsed(reg);
                temps.push_back(reg);
            }
            const int nOut = Pick(rng, 1, 4);
            for (int i = 0; i < nOut; ++i, reg += 2) {
                p->AddOutputDeclaration(reg, nextValue, 0);
                (pixel ? oOut : sOut).push_back(nextValue++);
                outputs.push_back(reg);
            }
            const MUINT32 nConst = static_cast<MUINT32>(Pick(rng, 0, 6));
            for (MUINT32 c = 0; c < nConst; ++c) p->MapConstant(c, 0x200 + static_cast<MUINT32>(Pick(rng, 0, 20)));
            AppendCode(rng, *p, words, live, temps, outputs);
            set.AddProgram(~0u, p.get(), nullptr);
        }
    };
    build(s, nS, false);
    build(o, nO, true);
}

}  // namespace shadertest
