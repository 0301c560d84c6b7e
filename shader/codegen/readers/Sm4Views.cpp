// Two features of shader-model-4.0 programs that the hardware nodes lack:
// registers addressed through an index in another register, and integer
// values. A relatively addressed source becomes a select chain comparing a
// counter with every register the index can reach; a relatively addressed
// destination is written through a temporary and scattered by the twin
// chain. Every register has a float view and an integer view; a pre-pass
// marks the instructions after which the other view must be made.
#include "shader/codegen/BuiltinConstants.h"
#include "shader/codegen/NodeBuilder.h"
#include "shader/codegen/Sm4Input.h"
#include "shader/codegen/Sm4Views.h"

namespace {

inline constexpr OperandWord kNoMatch = builtin::k65535;  // a counter value that matches no element
// The three codes say how a select record compares its first source with 0: equal, greater or
// less. Where the comparison holds the result is the second source, otherwise the third.
inline constexpr MUINT32 kSelectEq = 0x20000;
inline constexpr MUINT32 kSelectGt = 0x10000;
inline constexpr MUINT32 kSelectLt = 0x40000;
// Upper bound on the registers one chain visits, and so on the records it emits. An element past
// the 64th is never compared: a source index naming it reads as 0, and a destination index naming
// it writes nothing.
inline constexpr MUINT32 kMaxChain = 64;

// A register as a destination under a mask, or as a source read straight.
constexpr OperandWord Masked(OperandWord reg, MUINT32 mask) { return (reg & 0xF000FFFF) | (mask << 16); }
// Puts the identity swizzle in place of whatever selection bits the word carried, so a register
// written under a mask is read back with its components in the same places.
constexpr OperandWord Straight(OperandWord reg) { return (reg & kIdentityMask) | kIdentitySwizzle; }
// Clears the swizzle bits, which makes every component read the first one. The chain counters are
// written under mask 1 and need this to steer all four components.
constexpr OperandWord X(OperandWord reg) { return reg & 0xF000FFFF; }

// One record through one appender.
void Emit(CodeGenContext& ctx, void (CodeGenContext::*append)(CodeGenInstr&), MUINT32 op, MUINT32 control,
          OperandWord dest, OperandWord s0, OperandWord s1 = 0, OperandWord s2 = 0, MUINT32 mode = 0) {
    CodeGenInstr r;
    r.m_uiModeWord = mode;
    r.m_uiOpcode = op;
    r.m_uiControl = control;
    r.m_auiDest[0] = dest;
    r.m_auiSrc[0] = s0;
    r.m_auiSrc[1] = s1;
    r.m_auiSrc[2] = s2;
    (ctx.*append)(r);
}
void Mov(CodeGenContext& ctx, OperandWord d, OperandWord s, MUINT32 m = 0) {
    Emit(ctx, &CodeGenContext::AppendUnary, 1, 0, d, s, 0, 0, m);
}
void Select(CodeGenContext& ctx, MUINT32 code, OperandWord d, OperandWord s0, OperandWord s1, OperandWord s2,
            MUINT32 m = 0) {
    Emit(ctx, &CodeGenContext::AppendTernaryB, 88, code, d, s0, s1, s2, m);
}
void Sub(CodeGenContext& ctx, OperandWord d, OperandWord s0, OperandWord s1, MUINT32 m = 0) {
    Emit(ctx, &CodeGenContext::AppendBinary, 3, 0, d, s0, s1, 0, m);
}
void MinMaxMul(CodeGenContext& ctx, MUINT32 op, OperandWord d, OperandWord s0, OperandWord s1) {
    Emit(ctx, &CodeGenContext::AppendMulMinMax, op, 0, d, s0, s1);
}

// Register numbers advance by two per register, hence the division. A number below the base wraps
// to a huge unsigned value, fails the test against 32 and counts as undeclared.
bool InputDeclared(const CodeGenContext& ctx, MUINT32 reg) {
    const MUINT32 j = (reg - kSm4InputBase) / 2;
    return j < 32 && ctx.m_auiInputRanges[j] != 0;
}
bool OutputDeclared(const CodeGenContext& ctx, MUINT32 reg) {
    const MUINT32 j = (reg - kOutputBase) / 2;
    return j < 32 && ctx.m_auiOutputRanges[j] != 0;
}

}  // namespace

// ---- value types

MUINT32 Sm4ValueTypes(const CodeGenContext& ctx, const Sm4Instruction& instr, MUINT32* puiFloat, MUINT32* puiInteger,
                      MUINT32 uiForSources, const Sm4StageRecord* pStage, const Sm4BindingInfo* pBinding) {
    const MUINT32 op = instr.m_ucOpcode;
    *puiFloat = *puiInteger = 0;
    // Loads and samples cannot be typed by opcode alone: their result type belongs to the resource
    // they read, so they are settled before the per-instruction flags are looked at.
    if (op == kSm4Ld || op == kSm4LdMs || (op >= kSm4Sample && op <= kSm4SampleB)) {
        // For the sources only the address matters: a load takes integer coordinates, a sample
        // takes float ones.
        if (uiForSources != 0) {
            *puiInteger = op == kSm4Ld || op == kSm4LdMs ? 1 : 0;
            *puiFloat = *puiInteger != 0 ? 0 : 1;
            return 0;
        }
        const MUINT32 reg = instr.m_aSrc[1].m_aIndex[0].m_uiValue;
        // Without binding information the entry becomes 0xFFFFFFFF, which fails the range test
        // below, and the declared component types decide instead.
        const MUINT32 entry = pBinding != nullptr ? pBinding->FindResource(reg) : 0xFFFFFFFF;
        // An integer return type known from the binding wins over the declaration and covers the
        // whole result, so the float mask returned is 0.
        if (pStage != nullptr && entry < Sm4StageRecord::kBindings && (pStage->m_aucIntegerReturn[entry] & 7) != 0) {
            *puiInteger = 1;
            return 0;
        }
        MUINT32 types = 5;  // an undeclared resource: float x, the rest as 0
        for (const CgDeclRecord& d : ctx.m_vResourceDecls)
            if (d.m_uiRegister == reg) {
                types = d.m_auiReaderWords[1] & 0xFFFF;
                break;
            }
        // Each component has a four-bit type, of which 3 and 4 are the integer ones. With types
        // 0x5535 the second component is integer and the others float: both outputs become 1 and
        // the mask is 0xD0000.
        MUINT32 mask = 0;
        for (MUINT32 c = 0; c < 4; ++c) {
            const MUINT32 t = (types >> (4 * c)) & 0xF;
            if (t == 3 || t == 4) {
                *puiInteger = 1;
            } else {
                *puiFloat = 1;
                mask |= 1u << (16 + c);
            }
        }
        return mask;
    }
    // Moves carry bits without interpreting them, so both views are copied. That is why the
    // planning pass mostly leaves them unmarked.
    if (op == kSm4Mov || op == kSm4Movc) {
        *puiFloat = *puiInteger = 1;
        return 0;
    }
    // Sources are taken as wholly integer or wholly float, so exactly one of the two outputs is
    // set here. For results, further down, the two flags are independent.
    if (uiForSources != 0) {
        *puiInteger = instr.m_ucIntegerSources != 0 ? 1 : 0;
        *puiFloat = *puiInteger != 0 ? 0 : 1;
        return 0;
    }
    *puiFloat = instr.m_ucFloatResult != 0 ? 1 : 0;
    *puiInteger = instr.m_ucIntegerResult != 0 ? 1 : 0;
    return *puiFloat != 0 ? 0xF0000 : 0;
}

// ---- select chains

void CodeGenContext::ExpandIndexedSource(OperandWord* puiSource, OperandWord* puiIndex, MUINT32 uiDestMask,
                                         MUINT32 uiFloat, MUINT32 uiInteger, MUINT32 n) {
    // Eight register numbers are four registers: a pair of counters and a pair of running results.
    // Each step reads one of a pair and writes the other.
    const MUINT32 T0 = TakeTemporaries(8);
    MUINT32 C0 = T0, C1 = T0 + 2, A0 = T0 + 4, A1 = T0 + 6;
    const MUINT32 count = n < kMaxChain ? n : kMaxChain;
    const MUINT32 M = uiDestMask & 0xF;
    const OperandWord S = *puiSource;
    Mov(*this, Masked(C0, 1), *puiIndex);
    // The running result starts at 0, and that is what remains when the index matches no element
    // of the chain.
    if (uiFloat != 0) Mov(*this, Masked(A0, M), kBuiltinZero);
    if (uiInteger != 0) {
        Mov(*this, Masked(IntegerAlias(A0), M), kBuiltinZero);
        Mov(*this, Masked(IntegerAlias(A0) + 2, M), kBuiltinZero);
    }
    // Covers an empty chain: with no element visited, the zeroed register is the result.
    MUINT32 last = A0;
    for (MUINT32 k = 0; k < count;) {
        // Adding 2 * k changes only the register number. The source's swizzle stays in the word
        // and is applied as each element is read.
        const OperandWord element = S + 2 * k;
        // With index 2 over consecutive registers the counter runs 2, 1, 0, so the third element
        // is taken. It is negative afterwards, and the later selects just carry the result along.
        if (uiFloat != 0) Select(*this, kSelectEq, Masked(A1, M), X(C0), element, Straight(A0));
        if (uiInteger != 0) {
            // The integer view takes two registers, the low half at the alias and the high half
            // two numbers further on. Both halves follow the same counter.
            for (MUINT32 part = 0; part < 4; part += 2) {
                Select(*this, kSelectEq, Masked(IntegerAlias(A1) + part, M), X(C0), IntegerAlias(element) + part,
                       Straight(IntegerAlias(A0) + part));
            }
        }
        Sub(*this, Masked(C1, 1), X(C0), kBuiltinOne);
        last = A1;
        // Inputs that no range declares are not reachable.
        if (OperandRegister(S) >= kSm4InputBase)
            while (k + 1 < count && !InputDeclared(*this, OperandRegister(S) + 2 * (k + 1))) ++k;
        if (++k >= count) break;
        // Exchanges the roles in both pairs, so the values just written become the inputs of the
        // next step.
        MUINT32 t = A0;
        A0 = A1, A1 = t;
        t = C0;
        C0 = C1, C1 = t;
    }
    *puiSource = Straight(last);
    *puiIndex = kEmptyOperand;
}

void CodeGenContext::ExpandRelativeSources(CodeGenInstr& rec, const Sm4Instruction& instr, MUINT32 uiDestMask,
                                           MUINT32 uiFloat, MUINT32 uiInteger) {
    // Source k of the record must come from operand k of the instruction, because the operand's
    // type and array number are looked up by the same position.
    for (MUINT32 k = 0; k < 4; ++k) {
        OperandWord& src = rec.m_auiSrc[k];
        OperandWord& index = rec.m_auiSrcIndex[k];
        if (IsEmptyOperand(src) || IsEmptyOperand(index)) continue;
        const Sm4Operand& o = instr.m_aSrc[k];
        // A constant-buffer element stays relatively addressed for the board;
        // only the immediate constant buffer is expanded.
        if (OperandKindOf(src) == kKindConstant && o.m_ucType != kSm4ImmediateConstantBuffer) continue;
        // Becomes the number of registers from the source's fixed base to the end of its array,
        // which is as far as the chain may go.
        MUINT32 n = 0;
        const MUINT32 reg = OperandRegister(src);
        if (OperandKindOf(src) == kKindMisc) {
            n = 0;  // the position input
        } else if (reg >= kSm4InputBase && OperandKindOf(src) == kKindGeneral) {
            const MUINT32 j = (reg - kSm4InputBase) / 2;
            n = j < 32 ? 32 - j : 0;
            while (n != 0 && !InputDeclared(*this, OperandRegister(src))) {
                src += 2;
                --n;
            }
        } else if (o.m_ucType == kSm4ImmediateConstantBuffer) {
            // With 10 entries and a fixed offset of 3, 7 remain reachable. A base at or past the
            // end gives 0, and so does one below the start, because the subtraction wraps.
            const MUINT32 used = (reg - OperandRegister(m_uiIcbBase)) / 2;
            n = used < m_uiIcbEntries ? m_uiIcbEntries - used : 0;
        } else if (const CgIndexableArray* a = m_mIndexableTemps.Find(o.m_aIndex[0].m_uiValue)) {
            const MUINT32 used = (reg - a->m_uiFirstRegister) / 2;
            n = used < a->m_uiLength ? a->m_uiLength - used : 0;
        }
        // Nothing can be reached, so both words are emptied and no chain is emitted for this
        // source.
        if (n == 0) {
            src = kEmptyOperand;
            index = kEmptyOperand;
            continue;
        }
        const MUINT32 T = TakeTemporaries(2);
        // Kept because ExpandIndexedSource empties the index word it is given, while the index's
        // high half is still needed for the final select.
        const OperandWord decodedIndex = index;
        OperandWord chain = src;
        ExpandIndexedSource(&chain, &index, uiDestMask, uiFloat, uiInteger, n);
        // The second part of the integer index must be 0 for a match.
        Select(*this, kSelectEq, Masked(T, uiDestMask & 0xF), decodedIndex + 2, chain, kBuiltinZero);
        // The swizzle already took effect inside the chain; keeping it here would rearrange the
        // components a second time.
        src = Straight(T);
    }
}

// ---- scatter

void CodeGenContext::ScatterIndexedDest(MUINT32 uiArray, OperandWord dest, OperandWord index, OperandWord value,
                                        MUINT32 uiFloat, MUINT32 uiInteger, MUINT32 uiModeWord) {
    MUINT32 n = 0;
    OperandWord D = dest;
    // Outputs are bounded by the declared output ranges. For other registers uiArray names the
    // indexable array whose length sets the bound.
    const bool output = OperandRegister(D) >= kOutputBase;
    if (output) {
        const MUINT32 j = (OperandRegister(D) - kOutputBase) / 2;
        n = j < 32 ? 32 - j : 0;
        while (n != 0 && !OutputDeclared(*this, OperandRegister(D))) {
            D += 2;
            --n;
        }
    } else if (const CgIndexableArray* a = m_mIndexableTemps.Find(uiArray)) {
        const MUINT32 used = (OperandRegister(D) - a->m_uiFirstRegister) / 2;
        n = used < a->m_uiLength ? a->m_uiLength - used : 0;
    }
    const MUINT32 count = n < kMaxChain ? n : kMaxChain;
    // With no reachable element the write is dropped and no record is emitted.
    if (count == 0) return;
    // Three registers: two counters used in turn, and one that holds each element's new value
    // before it is copied back.
    const MUINT32 T = TakeTemporaries(6);
    MUINT32 C0 = T, C1 = T + 2;
    const MUINT32 W = T + 4, m = uiModeWord, M = OperandWriteMask(D);
    // The counter gets the index's low half only if the high half is 0. Otherwise it starts at
    // 65535 and, after at most 63 decrements, is still 65472 at the last comparison, so no element
    // matches.
    Select(*this, kSelectEq, Masked(C0, 1), index + 2, index, kNoMatch, m);
    for (MUINT32 k = 0; k < count;) {
        const OperandWord element = D + 2 * k;
        if (uiFloat != 0) {
            // Every visited element is rewritten, but only the one where the counter is 0 receives
            // the new value; the others get their own contents back.
            Select(*this, kSelectEq, Masked(W, M), X(C0), Straight(value), Straight(element), m);
            Mov(*this, Masked(element, M), Straight(W), m);
        }
        if (uiInteger != 0) {
            // The halves are handled one after the other, because both pass through the same
            // temporary.
            for (MUINT32 part = 0; part < 4; part += 2) {
                Select(*this, kSelectEq, Masked(W, M), X(C0), Straight(IntegerAlias(value) + part),
                       Straight(IntegerAlias(element) + part), m);
                Mov(*this, Masked(IntegerAlias(element) + part, M), Straight(W), m);
            }
        }
        Sub(*this, Masked(C1, 1), X(C0), kBuiltinOne, m);
        if (output)
            while (k + 1 < count && !OutputDeclared(*this, OperandRegister(D) + 2 * (k + 1))) ++k;
        if (++k >= count) break;
        const MUINT32 t = C0;
        C0 = C1, C1 = t;
    }
}

// ---- the second view

void CodeGenContext::SyncValueView(OperandWord dest, MUINT32 uiMask, MUINT32 uiModeWord, MUINT32 uiToInteger,
                                   const Sm4StageRecord* pStage) {
    if (uiMask == 0 || IsEmptyOperand(dest)) return;
    const OperandWord D = Masked(dest, uiMask & 0xF);
    const OperandWord S = Straight(dest);
    // A0 is the low half of the integer view and A1 the high half; a value that fits in 16 bits
    // without a sign has A1 equal to 0.
    const OperandWord A0 = Straight(IntegerAlias(dest)), A1 = A0 + 2;
    const MUINT32 m = uiModeWord;
    const MUINT32 reg = OperandRegister(dest);
    const MUINT32 r = (reg - kOutputBase) / 2;
    // The class stays 0 for anything but the first eight outputs, and for every register when no
    // stage record is given. The plain conversion is then used.
    const MUINT32 c =
        pStage != nullptr && IsGeneralRegister(dest) && reg >= kOutputBase && r < 8 ? pStage->OutputClass(r) : 0;
    CodeGenInstr view;
    view.m_uiModeWord = m;
    // Only pixel-program outputs of classes 1 to 3 need clamping and scaling. Everything else just
    // gets its missing view, split from the float or joined from the two halves.
    if (m_iProgramKind != kCgPixelProgram || c < 1 || c > 3) {
        if (uiToInteger != 0) {
            view.m_auiDest[0] = A1;
            view.m_auiDest[1] = A0;
            view.m_auiSrc[0] = S;
            SplitFloatView(view, 1, 0);
        } else {
            view.m_auiDest[0] = D;
            view.m_auiSrc[0] = A1;
            view.m_auiSrc[1] = A0;
            JoinIntegerHalves(view);
        }
        return;
    }
    // An integer output format: clamp the integer value and scale it into
    // the output's range.
    const bool g = pStage->OutputVariant(r) != 0;
    // Four registers are used whatever the variant (the counter must not
    // hand them out again within the instruction).
    const MUINT32 T = TakeTemporaries(8);
    const MUINT32 M = uiMask & 0xF;
    // The clamping below works on the integer halves, so a float result is split into them first.
    if (uiToInteger != 0) {
        view.m_auiDest[0] = A1;
        view.m_auiDest[1] = A0;
        view.m_auiSrc[0] = S;
        SplitFloatView(view, 1, 0);
    }
    const auto at = [T](MUINT32 k) { return Straight(T + k); };
    // A high half above 0 means the value is too large for 16 bits, so the upper limit replaces
    // the low half.
    Select(*this, kSelectGt, Masked(T + 2, M), A1, g ? builtin::k32767 : kNoMatch, A0, m);
    if (g) Sub(*this, Masked(T + 4, M), A1, kBuiltinOne, m);
    // Classes 1 and 2 have a narrower limit still to apply, so their value waits in T + 6. Class 3
    // is finished and goes straight to T, where the final multiplication reads it.
    const MUINT32 clampTo = c == 1 || c == 2 ? T + 6 : T;
    Select(*this, kSelectLt, Masked(clampTo, M), g ? at(4) : A1, g ? builtin::k32768 : kBuiltinZero, at(2), m);
    if (c == 1 || c == 2) {
        if (g) {
            MinMaxMul(*this, 10, Masked(T + 2, M), at(6), builtin::k127);
            MinMaxMul(*this, 11, Masked(T + 4, M), at(6), builtin::k65408);
            Sub(*this, Masked(T + 6, M), at(4), builtin::k65280, m);
            Select(*this, kSelectLt, Masked(T, M), A1, at(6), at(2), m);
        } else {
            // In class 1 a value of 300 is cut to 255 here, and the scale below then makes it
            // 255/256.
            MinMaxMul(*this, 10, Masked(T, M), at(6), c == 1 ? builtin::k255 : builtin::k1023);
        }
    }
    // Indexed by class. The entry for 0 is never used, since only classes 1 to 3 get this far.
    static constexpr OperandWord kScale[4] = {0, builtin::kInv256, builtin::kInv1024, builtin::kInv65536};
    MinMaxMul(*this, 5, D, at(0), kScale[c]);
}

// ---- conversion planning

MUINT32 Sm4InstructionTouchesRegister(const CodeGenContext& ctx, const Sm4Operand& R, const Sm4Instruction& J,
                                      MUINT32 uiView, MUINT32* puiRead) {
    // Two operands name the same register when type and number agree; for an indexable array the
    // element number must agree as well.
    const auto same = [&R](const Sm4Operand& o) {
        return o.m_ucType == R.m_ucType && o.m_aIndex[0].m_uiValue == R.m_aIndex[0].m_uiValue &&
               (R.m_ucType != kSm4IndexableTemp || o.m_aIndex[1].m_uiValue == R.m_aIndex[1].m_uiValue);
    };
    MUINT32 f, i;
    Sm4ValueTypes(ctx, J, &f, &i, 1, nullptr, nullptr);
    // A nonzero uiView asks about the integer view, zero about the float view. A move reads both,
    // so it counts for either.
    const bool asked = uiView != 0 ? i != 0 : f != 0;
    // Reads are tested before writes because an instruction reads its sources first: one that both
    // reads and overwrites the register still needs the old value. Swizzles are not compared, so
    // reading any component counts.
    for (MUINT32 s = 0; s < J.m_ucSourceCount && s < 5; ++s) {
        const Sm4Operand& o = J.m_aSrc[s];
        // A register used as an index is read as an integer whatever the instruction's own source
        // type, so it matters only when the integer view is asked about.
        const bool relativeUse =
            uiView != 0 && o.m_aIndex[1].m_poRelative != nullptr && same(*o.m_aIndex[1].m_poRelative);
        if ((asked && same(o)) || relativeUse) {
            *puiRead = 1;
            return 0;
        }
    }
    for (MUINT32 d = 0; d < J.m_ucDestCount && d < 2; ++d) {
        const Sm4Operand& o = J.m_aDest[d];
        if (uiView != 0 && o.m_aIndex[1].m_poRelative != nullptr && same(*o.m_aIndex[1].m_poRelative)) {
            *puiRead = 1;
            return 0;
        }
    }
    // Only a write covering all of the operand's components ends its value. With R's mask 3 and a
    // write mask of 1, the second component survives and the answer is 0.
    for (MUINT32 d = 0; d < J.m_ucDestCount && d < 2; ++d) {
        const Sm4Operand& o = J.m_aDest[d];
        if ((o.m_ucType == kSm4Temp || o.m_ucType == kSm4IndexableTemp) && same(o) &&
            (o.m_ucMask & R.m_ucMask) == R.m_ucMask)
            return 1;
    }
    return 0;
}

namespace {

// Whether a later instruction reads the writer's register in the other
// view: the forward scan with its straight-line rules, then, for a writer in
// a loop or a sub-program, the instructions from the loop's start.
bool OtherViewRead(const CodeGenContext& ctx, const Sm4Program& prog, MUINT32 w, const Sm4Operand& R, MUINT32 view,
                   bool inLoop, bool labelsBefore, MUINT32 loopStart) {
    // Block depth relative to the writer. An overwrite inside a nested block may not be executed,
    // so it ends the scan only at level 0.
    MINT32 level = 0;
    bool straight = true;
    for (MUINT32 j = w + 1; j < prog.m_uiCount; ++j) {
        const Sm4Instruction& J = *prog.m_ppInstructions[j];
        const MUINT32 op = J.m_ucOpcode;
        if (op == kSm4Label && !labelsBefore) break;
        MUINT32 read = 0;
        const MUINT32 overwrite = Sm4InstructionTouchesRegister(ctx, R, J, view, &read);
        if (read != 0) return true;
        // On a straight path every later read sees the new value, so the search for readers can
        // stop here.
        if (overwrite != 0 && straight && level == 0) break;
        switch (op) {
        case kSm4Break:
        case kSm4BreakC:
        case kSm4Continue:
        case kSm4ContinueC:
        case kSm4Call:
        case kSm4CallC: straight = false; break;
        case kSm4If:
        case kSm4Loop:
        case kSm4Switch: ++level; break;
        case kSm4EndIf:
        case kSm4EndLoop:
        case kSm4EndSwitch:
            // The scan has left the block that holds the writer. What follows can also be reached
            // without passing through it, so overwrites no longer end the scan.
            if (--level < 0) straight = false;
            break;
        case kSm4Label:
            if (labelsBefore) straight = false;
            break;
        case kSm4Ret:
        case kSm4RetC:
            if (inLoop || labelsBefore) straight = false;
            break;
        default: break;
        }
    }
    if (!inLoop && !labelsBefore) return false;
    // A loop can carry the value back to instructions before the writer, and a sub-program may be
    // called from anywhere ahead of it. The second scan therefore starts at the loop, or at the
    // start of the program.
    const MUINT32 from = labelsBefore ? 0 : loopStart;
    for (MUINT32 j = from; j < w; ++j) {
        MUINT32 read = 0;
        Sm4InstructionTouchesRegister(ctx, R, *prog.m_ppInstructions[j], view, &read);
        if (read != 0) return true;
    }
    return false;
}

}  // namespace

MBOOL CodeGenContext::PlanValueConversions(const Sm4Program& program, const Sm4StageRecord* pStage,
                                           Sm4BindingInfo* pBinding) {
    // One word per instruction, 0 meaning that no second view is needed. Failing to get this
    // memory is the only case that returns MFALSE.
    if (m_vTranslatorWords.Assign(program.m_uiCount, 0) == 0) return MFALSE;
    MUINT32 depth = 0, outermostLoop = 0;
    bool labels = false;
    const bool pixel = program.m_uiKind == kSm4PixelProgram;
    for (MUINT32 i = 0; i < program.m_uiCount; ++i) {
        const Sm4Instruction& I = *program.m_ppInstructions[i];
        const MUINT32 op = I.m_ucOpcode;
        if (op == kSm4Loop) {
            // Only the outermost loop's start is kept: a value written in an inner loop can still
            // reach readers at the top of the outer one.
            if (depth++ == 0) outermostLoop = i;
            continue;
        }
        if (op == kSm4EndLoop) {
            if (depth != 0) --depth;
            continue;
        }
        // From the first label on, every instruction is treated as part of a sub-program, which
        // makes the reader search cover the code before it too.
        if (op == kSm4Label) {
            labels = true;
            continue;
        }
        if (op == kSm4DclResource) {
            // Files the four component types, 16 bits from bit 4 up, so that Sm4ValueTypes can
            // type later loads and samples. The declaration must therefore come before them.
            const CgDeclRecord d = {I.m_aSrc[0].m_aIndex[0].m_uiValue, {0, (I.m_uiWordA >> 4) & 0xFFFF}, 0};
            if (m_vResourceDecls.PushBack(d) == 0) MarkFailed();
            continue;
        }
        if (op >= kSm4DclInputPs && op <= kSm4DclInputPsSiv) {
            const MUINT32 r = I.m_aDest[0].m_aIndex[0].m_uiValue;
            // Replaces bits 6 to 9 of the input's entry, setting all four when the second word is
            // 1 and clearing them otherwise; the other bits are kept.
            if (r < 32) m_auiDeclTable[r][0] = (m_auiDeclTable[r][0] & ~0x3C0u) | (I.m_uiWordB == 1 ? 0x3C0u : 0u);
            continue;
        }
        if (I.m_ucDestCount == 0) continue;
        MUINT32 F, Iv;
        Sm4ValueTypes(*this, I, &F, &Iv, 0, pStage, pBinding);
        if (F == 0 && Iv == 0) continue;
        const bool move = op == kSm4Mov || op == kSm4Movc;
        MUINT32& flag = m_vTranslatorWords[i];
        for (MUINT32 d = 0; d < I.m_ucDestCount && d < 2 && flag == 0; ++d) {
            const Sm4Operand& o = I.m_aDest[d];
            if (o.m_ucType == kSm4Output) {
                const MUINT32 c = pixel && pStage != nullptr ? pStage->OutputClass(o.m_aIndex[0].m_uiValue) : 0;
                // These classes are marked even for moves and float results, because SyncValueView
                // also does their clamping and scaling.
                if (pixel && c >= 1 && c <= 3)
                    flag = 1;
                else if (pixel && c == 4)
                    flag = Iv != 0 && op != kSm4Mov ? 1 : 0;
                else
                    flag = Iv != 0 && !move ? 1 : 0;
            } else if (o.m_ucType == kSm4OutputDepth) {
                flag = Iv != 0 && !move ? 1 : 0;
            } else if ((o.m_ucType == kSm4Temp || o.m_ucType == kSm4IndexableTemp) && !move) {
                const bool inLoop = depth != 0;
                // A float result matters to later integer reads and an integer result to later
                // float reads, so each search asks for the opposite view. If none is found, no
                // conversion is spent.
                if ((F != 0 && OtherViewRead(*this, program, i, o, 1, inLoop, labels, outermostLoop)) ||
                    (Iv != 0 && OtherViewRead(*this, program, i, o, 0, inLoop, labels, outermostLoop)))
                    flag = 1;
            }
        }
    }
    // The declarations were gathered only for this pass and are not left behind in the list.
    m_vResourceDecls.Clear();
    return MTRUE;
}
