#include "WDDM/Builtin/EmitterPixelProgram.h"

#include "WDDM/Interface/HwState.h"
#include "WDDM/RsStateEmitter.h"

namespace B4 = Group4Blocks;

namespace {

// The instruction-index flags: the three instructions of the middle stretch
// that read the second constant carry 1.
struct FlagEntry {
    MUINT32 uiKey, uiValue;
};
constexpr FlagEntry kFlags[] = {
    {0, 0},  {4, 0},  {12, 0}, {16, 0}, {24, 0}, {28, 0}, {32, 0},  {37, 0},  {41, 1},  {47, 1},  {55, 1},  {67, 0},
    {71, 0}, {76, 0}, {80, 0}, {88, 0}, {92, 0}, {96, 0}, {102, 0}, {108, 0}, {113, 0}, {117, 0}, {151, 0},
};
static_assert(sizeof kFlags / sizeof kFlags[0] == 23);

// Instruction encoding: the operation in the high word's top bits, the
// destination register in bits 0-6 of the low word, two sources in bits
// 7-13 and 14-20, and the component select in the high word's low bits.
constexpr MUINT64 Instruction(MUINT32 op, MUINT32 dst, MUINT32 srcA, MUINT32 srcB, MUINT32 select) {
    const MUINT32 lo = (dst & 0x7F) | (srcA & 0x7F) << 7 | (srcB & 0x7F) << 14 | 0xFFE00000u;
    const MUINT32 hi = (op & 0xF) << 28 | 0x0280331Fu | (select & 0xF) << 20;
    return MUINT64(hi) << 32 | lo;
}

// The fixed sequence: a pair of register reads, then four combining steps.
constexpr MUINT64 kSequence[6] = {
    Instruction(0xA, 0, 0, 0, 1),    Instruction(0xA, 0, 0, 0, 2),    Instruction(0xE, 32, 32, 33, 3),
    Instruction(0xE, 33, 32, 33, 4), Instruction(0x8, 32, 33, 32, 5), Instruction(0x8, 33, 33, 32, 6),
};

}  // namespace

EmitterPixelProgram::EmitterPixelProgram() : afConstant0{0.0f, 1.0f}, afConstant1{64.0f / 15.0f, 0.0f} {
    oInstructionFlags.Clear();
    for (MUINT32 i = 0; i < kInstructions; ++i) {
        const MUINT64 w = Instruction(0x8 | (i & 6), 32 + (i & 1), 32 + ((i >> 1) & 1), 40 + (i % 24), i & 0xF);
        aullInstruction[2 * i] = static_cast<MUINT32>(w);
        aullInstruction[2 * i + 1] = static_cast<MUINT32>(w >> 32);
    }
    AppendSequence(6, 10, 11);
    AppendSequence(18, 4, 5);
    AppendSequence(61, 4, 5);
    oInstructionFlags.Clear();
    // Each entry goes in with the value 0, then takes its value; an entry
    // whose node cannot be made is left out.
    for (const FlagEntry& f : kFlags) {
        StateMapTree::Node* n = oInstructionFlags.Emplace(f.uiKey, 0);
        if (n != nullptr) n->oValue = f.uiValue;
    }
}

EmitterPixelProgram::~EmitterPixelProgram() { oInstructionFlags.Clear(); }

MUINT32 EmitterPixelProgram::AppendSequence(MUINT32 uiIndex, MUINT32 uiRegA, MUINT32 uiRegB) {
    for (MUINT32 k = 0; k < 6 && uiIndex + k < kInstructions; ++k) {
        MUINT64 w = kSequence[k];
        if (k < 2) w |= (k == 0 ? uiRegA : uiRegB) & 0x7F;
        aullInstruction[2 * (uiIndex + k)] = static_cast<MUINT32>(w);
        aullInstruction[2 * (uiIndex + k) + 1] = static_cast<MUINT32>(w >> 32);
    }
    return uiIndex + 6;
}

void HwStateGroup4::UseEmitterProgram(RsStateEmitter& e) {
    EmitterPixelProgram& p = e.PixelProgram();
    uiDirty = 0;
    uiChanged = 0;
    uiInUse = B4::Flag(B4::kControl) | B4::Flag(B4::kProgram) | B4::Flag(B4::kConstants) | B4::Flag(B4::kKey);
    uiReg88 = 0x00103303;
    uiReg89 = 0x10207FF8;
    uiRegC1 = 0;
    uiReg92 = 0xFFFFFFFF;
    oProgramSurface = kDefaultSurfaceAddress;
    uiProgramId = 0;
    uiProgramLength = EmitterPixelProgram::kInstructions;
    pProgramWords = p.aullInstruction;
    uiConstantId = 0;
    uiVectorConstantCount = 2;
    aVectorConstant[0] = HwVectorConstant{0x0020, p.afConstant0};
    aVectorConstant[1] = HwVectorConstant{0x0022, p.afConstant1};
}
