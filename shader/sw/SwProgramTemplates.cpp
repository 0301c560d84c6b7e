/*
 * Builds short runs of hardware instruction words in a slot buffer and copies them into a
 * HwProgram. Generation empties the buffer first, so a state that asks for nothing leaves it
 * empty. Templates 2604 and 178 split the work: Generate fills the buffer, then Emit appends it
 * and maps the constants those words read. Template 222 does both in Generate, because its
 * bindings and constants depend on the path taken through the state.
 */
#include "shader/sw/SwProgramTemplates.h"

#include "shader/program/GeneratorRecords.h"

using namespace swtemplates;

// ---------------------------------------------------------------------------
// 2604: the alpha-discard fragment

void GenProgramTemplate2604::Generate(MUINT8 ucFlags) {
    // Resetting before the flag test matters: with kFlagOn clear the buffer stays empty and Emit
    // then does nothing. Flags 0x40 therefore yield no words, 0x20 the three closing ones, and
    // 0x60 the prefix followed by those three.
    m_oSlots.Reset();
    if ((ucFlags & kFlagOn) == 0) return;
    SlotWriter next{m_oSlots};
    if ((ucFlags & kFlagPrefix) != 0) {
        // The prefix encoder fills five words together, so their slots are reserved and collected
        // before it runs.
        m_oSlots.Reserve(5);
        HwInstructionWord* slots[5];
        for (HwInstructionWord*& s : slots) s = next();
        HwInstructionWord::EncodeFiveWords(slots, 9, 1, 0);
    }
    next.Fixed(0xA04443CFE4BF801Dull);
    EncodeC(next(), 0, 0, 1, 0, 0, 0);
    EncodeB(next(), 0, 0, 0, 4, 0, 0, 0, 0);
}

void GenProgramTemplate2604::Generate(const ProgramGenState& roState) { Generate(roState.ucOutputControl); }

void GenProgramTemplate2604::Emit(HwProgram* poProgram) const {
    if (IsEmpty() || poProgram == nullptr) return;
    EmitTo(poProgram);
    poProgram->MapConstant(17, 0xF850);
    poProgram->MapConstant(39, 0xF9E9);
}

// ---------------------------------------------------------------------------
// 178: the second-colour output

void GenProgramTemplate178::EmitComponentPair(MUINT32 uiSelector, MUINT32 R, MUINT32 M, MUINT32 X, MUINT32 Y,
                                              MUINT32 uiOption) {
    // Appends to the buffer without resetting it, so calls accumulate in order. The two bits of M
    // go in swapped: bit 0 lands at bit 37 and bit 1 at bit 36, and uiOption is placed the same
    // way in the second word.
    SlotWriter next{m_oSlots};
    next.Fixed(0xB360004FE000005Cull | static_cast<MUINT64>(R & 0x7F) << 22 | static_cast<MUINT64>(M & 1) << 37 |
               static_cast<MUINT64>((M >> 1) & 1) << 36);
    // The low five bits of the template word are cleared to make room for the selector's slot
    // code.
    MUINT64 w = (0xADC00C0FE000021Cull & ~MUINT64{0x1F}) | HwSlotCodeOfSelector(uiSelector);
    w |= static_cast<MUINT64>(Y & 0x7F) << 15 | static_cast<MUINT64>(X & 0x7F) << 46;
    w |= static_cast<MUINT64>(uiOption & 1) << 37 | static_cast<MUINT64>((uiOption >> 1) & 1) << 36;
    next.Fixed(w);
}

void GenProgramTemplate178::Generate(MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 D, MUINT32 E) {
    m_oSlots.Reset();
    // Each mask holds two bits for the even register and two for the odd one. D = 0x7 gives d0 = 3
    // and d1 = 1, so with b = 8 registers 16 and 17 are both written.
    const MUINT32 d0 = D & 3, d1 = (D >> 2) & 3, e0 = E & 3, e1 = (E >> 2) & 3;
    if (d0 != 0) EmitComponentPair(1, 2 * b, d0, 34, 127, 0);
    // Y depends on whether the even half was emitted: 2 after it, 127 when this pair stands alone.
    if (d1 != 0) EmitComponentPair(1, 2 * b + 1, d1, 35, d0 != 0 ? 2 : 127, 0);
    if (e0 != 0) EmitComponentPair(2, 2 * c, e0, 36, 127, 0);
    if (e1 != 0) EmitComponentPair(2, 2 * c + 1, e1, 37, e0 != 0 ? 2 : 127, e0 != 0 ? 3 : 0);
    SlotWriter next{m_oSlots};
    if (E != 0) next.Fixed(0xAE9FCC3FFFC1001Dull);
    const MUINT64 reg = (2 * a) & 127;
    MUINT64 last = 0xAC9FCD001FC1001Cull | reg << 8 | reg << 29;
    if (E != 0) last = SetHwField(SetHwField(last, HwField::SrcB, 0), HwField::Op, 2);
    next.Fixed(last);
}

// D and E must be the masks given to Generate, since the constants mapped here have to match the X
// operands 34 to 37 in the buffered words.
void GenProgramTemplate178::Emit(HwProgram* poProgram, MUINT32 D, MUINT32 E) const {
    if (IsEmpty() || poProgram == nullptr) return;
    EmitTo(poProgram);
    poProgram->MarkRegisterUsed(0);
    poProgram->MarkRegisterUsed(2);
    poProgram->MapConstant(0, 0xF9C2);
    if ((D & 3) != 0) poProgram->MapConstant(34, 0xF9BE);
    if ((D & 0xC) != 0) poProgram->MapConstant(35, 0xF9BF);
    if ((E & 3) != 0) poProgram->MapConstant(36, 0xF9C0);
    if ((E & 0xC) != 0) poProgram->MapConstant(37, 0xF9C1);
}

// ---------------------------------------------------------------------------
// 222: the two-variant comparison fragment

MUINT32 GenProgramTemplate222::CompareCode(MUINT32 f) {
    static constexpr MUINT8 kCodes[6] = {3, 4, 1, 0, 5, 2};  // functions 2 to 7
    // Function 5 reads kCodes[3] and returns 0; 0, 1, 8 and above fall back to 3.
    return f >= 2 && f <= 7 ? kCodes[f - 2] : 3;
}

void GenProgramTemplate222::Generate(MUINT32 i, MUINT32 m, const Template222State& st, MUINT32 uiEnable,
                                     HwProgramSet* poSet, HwProgram* P) {
    m_oSlots.Reset();
    if (uiEnable == 0 || P == nullptr) return;
    const MUINT32 r = m == 1 ? 8 : 9, s = m == 1 ? 12 : 13;
    const MUINT32 T = st.uiTestMode & 3, F = st.uiFunction & 15;
    const bool N = (st.bNegate & 1) != 0, K = (st.bPreMove & 1) != 0;

    P->AddExtraInput(24, 2 * i + 0xFFEC, 0xFFFF);
    P->AddExtraInput(26, 2 * i + 0xFFED, 0xFFFF);

    // The variant: k (none or a value), u (-1: no move), and the four switches.
    constexpr MINT32 kNoK = -1;
    MINT32 k = kNoK, u = 1;
    bool preMove = false, unitBlock = false, compare = false, signMove = false;
    // Only test mode 1 changes the defaults; other modes emit one plain move and a closing word.
    // With T = 1, F = 5 and N = K = 0, the result is the unit block, a compare with code 0, a move
    // with u = 1, two moves with k = 3 and two closing words.
    if (T == 1) {
        if (F == 1) {
            k = 0;
            u = 0;
        } else {
            u = N ? -1 : 1;
            preMove = K;
            unitBlock = !K;
            signMove = N;
            if (F != 8) {
                k = 3;
                compare = true;
            }
        }
    }

    SlotWriter next{m_oSlots};
    if (preMove) EncodeD(next(), 0, 4, 1, 2, 2, 2);
    if (unitBlock) {
        for (MUINT32 unit = 6; unit <= 7; ++unit) {
            HwUnitBinding b{};
            b.m_usValue = static_cast<MUINT16>(0x8000 | unit);
            b.m_ucUnit = static_cast<MUINT8>(unit);
            b.m_ucMode1 = 3;
            P->AddUnitBinding(b);
        }
        const bool g = T != 0 && (st.uiTestMode2 & 3) != 0 && (st.uiCodeG & 3) == 3 &&
                       ((st.uiCodeH & 15) == 6 || (st.uiCodeH & 15) == 5);
        // The set's binding is inserted only for target 0, variant 0, so generating the other
        // targets and variants does not repeat it.
        if (m == 0 && i == 0 && poSet != nullptr) poSet->InsertBinding(1, 0x4003, 15, g ? 9 : 0, 0, 0, 0xFFFFFFFFu);
        if (g) {
            P->m_ucFlags |= 0x40;
            EncodeF(next(), 0, 90, 121, 93, 0, 1);
        } else {
            EncodeF(next(), 1, 90, 121, 93, 0, 0);
            // EncodeE takes the whole buffer instead of one slot because it appends a sequence of
            // its own.
            EncodeE(m_oSlots, 0, 1, 2, 3);
            P->MapConstant(2, 0xF9CA);
            next.Fixed(0xAC3FC000403F849Dull);
            EncodeG(next(), 0, 46, 2, 46, 0, 1, 0, 3, 0, 0, 0, 0, 0);
            P->MapConstant(46, 0xF9C0);
        }
    }
    if (compare) EncodeA(next(), 0, s, CompareCode(F), 0, 0, 3, 0);
    // Negation replaces the plain move: N sets u to -1, so the move below is skipped.
    if (signMove) EncodeD(next(), r, 0, compare ? 4 : 1, 2, 2, 2);
    if (u != -1) EncodeD(next(), r, s, u, 2, 2, 2);
    if (k != kNoK) {
        EncodeD(next(), 8, 12, k, 2, 2, 2);
        EncodeD(next(), 9, 13, k, 2, 2, 2);
    }
    if (compare) {
        EncodeD(next(), 14, 127, 0, 0, 0, 2);
        EncodeD(next(), 14, 127, k, 0, 3, 2);
    } else {
        // Without a compare, q is 0 for test mode 0 and for mode 1 with function 8, else 3.
        const MUINT32 q = (T == 1 && F != 8) || T == 2 || T == 3 ? 3 : 0;
        EncodeD(next(), 14, 127, 0, 0, q, 2);
    }
    EmitTo(P);
}
