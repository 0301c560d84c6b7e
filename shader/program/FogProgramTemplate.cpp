/*
 * Builds the fog part of a pixel program from the fog state group. Generate decodes the mode bits,
 * refreshes the numeric parameters for modes 1 to 3 and encodes words that bring the fog input to
 * register 7 and the fog factor to register 6. It also records which path it took. Emit relies on
 * that record to choose the binding kind and program flag, so it must follow Generate, and
 * WriteConstants uses the parameters last stored by UpdateParameters.
 */
#include "shader/program/FogProgramTemplate.h"

#include <bit>

#include "WDDM/Interface/RsStateGroups.h"
#include "shader/hw/HwProgramSet.h"

// Bit 0 enables fog, bit 2 forces the depth path and bits 3 and 4 hold the mode: 0x15 is enabled,
// forced, mode 2.
MUINT32 FogProgramTemplate::Flags(const FogStateGroup& f) { return f.uiMode & 0xFF; }

void FogProgramTemplate::UpdateParameters(const FogStateGroup& f) {
    // The state group stores floats as raw bits, so they are reinterpreted, not converted.
    m_fDensity = std::bit_cast<float>(f.uiDensity);
    m_fStart = std::bit_cast<float>(f.uiStart);
    m_fEnd = std::bit_cast<float>(f.uiEnd);
    m_uiColour = f.uiColour;
    const float d = m_fEnd - m_fStart;
    // Without this case an end of 0 would give 0 / 0, a NaN.
    if (d == 0.0f) {
        // Start equal to end: finite values from two small constants.
        m_fScale = 1.0f / (std::bit_cast<float>(0x33D6BF95u) + d);
        m_fOffset = m_fEnd / (d + std::bit_cast<float>(0x358637BDu));
    } else {
        // Offset - depth * scale equals (end - depth) / (end - start). With start 10 and end 50
        // the scale is 0.025 and the offset 1.25, so depth 30 gives 0.5.
        m_fScale = 1.0f / d;
        m_fOffset = m_fEnd / d;
    }
}

void FogProgramTemplate::WriteConstants(ProgramConstantBlock* b) const {
    const float log2e = std::bit_cast<float>(0x3FB8AA3Bu);
    // The factor log2(e) turns a natural exponential into a power of two: e^(-density * z) is
    // 2^(exp * z), and the squared form is 2^(exp2 * z * z).
    const float exp = -m_fDensity * log2e, exp2 = -(m_fDensity * m_fDensity) * log2e;
    const float values[] = {m_fStart, m_fStart, m_fEnd, m_fEnd, m_fScale, m_fOffset, exp, exp, exp2, exp2};
    for (MUINT32 i = 0; i < 10; ++i) b->SetFloat(18 + i, values[i]);
    // Red comes first, from bits 16 to 23: colour 0xFF8000 gives 1, 128/255 and 0 in entries 30 to
    // 32.
    for (MUINT32 i = 0; i < 3; ++i)
        b->SetFloat(30 + i, static_cast<float>((m_uiColour >> (16 - 8 * i)) & 0xFF) / 255.0f);
    static constexpr MUINT32 kTail[] = {0,           0x40000000u, 0x437F0000u, 0x3AF71C15u, 0x3C130514u,
                                        0x3D64B436u, 0x3E75EA9Eu, 0x3F317271u, 0x3F800000u};
    for (MUINT32 i = 0; i < 9; ++i) b->SetBits(33 + i, kTail[i]);
}

void FogProgramTemplate::Generate(const FogStateGroup& f, MUINT32 bPathSelect) {
    InstructionSlotBuffer& s = m_oSlots;
    s.Reset();
    const MUINT32 flags = Flags(f);
    if (!(flags & 1)) return;
    const MUINT32 mode = (flags >> 3) & 3;
    SlotWriter next{s};
    // Mode 0 takes an already computed factor straight into register 6, so the parameters are not
    // updated.
    if (mode == 0) {
        m_bVertexFogOnly = 1;
        HwInstructionWord::EncodeOp16(next(), 6, 90, 121, 93, 4, 0);
        s.EmitSequenceD(6);
        return;
    }
    m_bVertexFogOnly = 0;
    UpdateParameters(f);
    const bool forced = (flags & 4) != 0;
    MUINT32 p;
    // The forced bit overrides bPathSelect. Both branches end with the fog input in register 7; p
    // carries their difference into the mode words below.
    if (forced || !bPathSelect) {
        m_bPixelDepthPrefix = 1;
        p = 0;
        HwInstructionWord::EncodeOp4A(next(), 0, 122, 92, 0, 2, 2, 0);
        next.Fixed(0xA95FDE2B202C021Cull);
        HwInstructionWord::EncodeOp10(next(), 6, 88, 89, 1, 2, 2, 1);
        s.EmitSequenceB(5, 6, 0, 0);
        HwInstructionWord::EncodeOp1C(next(), 1, 1, 5, 0, 2, 0, 0, 1);
        if (!forced) {
            HwInstructionWord::EncodeOp16(next(), 3, 90, 1, 93, 0, 0);
            s.EmitSequenceB(7, 3, 0, 3);
        } else {
            HwInstructionWord::EncodeOp16(next(), 7, 90, 1, 93, 0, 0);
        }
    } else {
        m_bPixelDepthPrefix = 0;
        p = 3;
        HwInstructionWord::EncodeOp16(next(), 7, 90, 121, 93, 0, 0);
    }
    // Modes 1 and 2 leave an intermediate value in register 0, and mode 2 needs a second word that
    // takes register 7 in again. Mode 3 writes register 6 itself.
    switch (mode) {
    case 1: HwInstructionWord::EncodeOp1B(next(), 0, 7, 13, 0, 2, 0, p); break;
    case 2:
        HwInstructionWord::EncodeOp1B(next(), 0, 7, 14, 0, 2, 0, p);
        HwInstructionWord::EncodeOp1C(next(), 0, 0, 7, 0, 0, 0, p, 1);
        break;
    default:
        HwInstructionWord::EncodeOp4D(next(), 0, 11, 7, 1, 0, p, 0);
        HwInstructionWord::EncodeOp1D(next(), 6, 0, 12, 2, 0, 0, 0);
        break;
    }
    // Carries register 0 on to register 6; in mode 3 this would overwrite the finished factor.
    if (mode != 3) s.EmitSequenceA(6, 0, 2, 1);
    s.EmitSequenceD(6);
}

void FogProgramTemplate::Emit(HwProgramSet* set, HwProgram* p) const {
    static constexpr MUINT8 kMarks[] = {10, 12, 14};
    static constexpr FragmentConstant kConstants[] = {{10, 0xF844}, {11, 0xF846}, {12, 0xF848}, {13, 0xF84A},
                                                      {14, 0xF868}, {15, 0xF84C}, {16, 0xF84E}, {18, 0xF852},
                                                      {19, 0xF854}, {20, 0xF856}, {2, 0xF9CA}};
    if (IsEmpty() || p == nullptr) return;
    EmitTo(p);
    for (MUINT32 unit = 6; unit <= 7; ++unit) {
        HwUnitBinding b{};
        b.m_usValue = static_cast<MUINT16>(0x8000 | unit);
        b.m_ucUnit = static_cast<MUINT8>(unit);
        b.m_ucMode1 = 3;
        p->AddUnitBinding(b);
    }
    // Vertex fog is tested first because Generate leaves m_bPixelDepthPrefix unchanged in mode 0,
    // where it may still hold an earlier program's value. The flag test below checks both members
    // for the same reason.
    const MUINT32 kind = m_bVertexFogOnly ? 11 : m_bPixelDepthPrefix ? 9 : 0;
    if (set != nullptr) set->InsertBinding(1, 0x4003, 15, kind, 0, 0, 0xFFFFFFFFu);
    if (!m_bVertexFogOnly && m_bPixelDepthPrefix) p->m_ucFlags |= 2;
    for (MUINT8 r : kMarks) p->MarkRegisterUsed(r);
    for (const FragmentConstant& c : kConstants) p->MapConstant(c.ucRegister, c.uiValue);
}
