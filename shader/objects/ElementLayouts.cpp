// Element layouts that describe program registers rather than stream bytes:
// the outputs of hardware programs, of a CPU geometry-shader module and of
// a CPU shader-model-4.0 vertex program.
#include "shader/frontend/VertexDeclaration.h"
#include "shader/hw/HwProgramSet.h"
#include "shader/sw/GsEmulator.h"
#include "shader/sw/Sm4Program.h"

namespace {
namespace B = VertexElementBits;

constexpr MUINT32 kUsageDistance = 14, kUsageCode = 16, kUsageClipCode = 17, kUsageTransformed = 9;

// The output index of a register: 0xFFC2 + 2 x index, 0xFFFE for index 17.
constexpr MUINT32 kFirstOutput = 0xFFC2;
MUINT32 OutputIndex(MUINT32 reg) { return reg == 0xFFFE ? 17 : (reg - kFirstOutput) / 2; }

MUINT32 Word(MUINT32 slot, MUINT32 type, MUINT32 usage, MUINT32 index) {
    return B::kStream.Put(slot) | B::kType.Put(type) | B::kUsage.Put(usage) | B::kUsageIndex.Put(index);
}
}  // namespace

MBOOL NotifierB::SetFromProgramOutputs(const HwProgramSet* poSet, MUINT32 uiFirst, MUINT32 uiLast) {
    if (uiElementCount != 0 || poSet == nullptr || uiFirst > uiLast) return MFALSE;
    if (poSet->m_usCount == 0) return MTRUE;
    if (uiLast >= poSet->m_usCount) uiLast = poSet->m_usCount - 1u;
    if (uiFirst > uiLast) return MTRUE;
    MUINT32 slot = 0;
    // One output register: a slot, and an element for each of its bindings
    // that writes a component.
    auto output = [&](MUINT32 value) -> bool {
        // A value below the output registers is carried to a later
        // program of the set, not out of the stage.
        if (value < kFirstOutput) return true;
        const MUINT32 index = OutputIndex(value);
        MUINT32 at = 0;
        const HwBinding* b = poSet->FindBinding(6, index, &at);
        if (b == nullptr) return false;
        for (; b != nullptr; ++at, b = poSet->FindBinding(6, index, &at)) {
            const MUINT32 mask = b->m_ucGroup & 15u;
            if (mask == 0) continue;
            if (uiElementCount >= kMaxElements) return false;
            const MUINT32 type = b->m_ucKind == kUsageCode ? kDeclDriver22 : kDeclFloat4;
            aElements[uiElementCount++] = Element{Word(slot, type, b->m_ucKind, b->m_ucSlot), mask | (index & 31) << 4};
        }
        slot = (slot + 1) & 63;
        return true;
    };
    for (MUINT32 k = uiFirst; k <= uiLast; ++k) {
        const HwProgram& p = poSet->m_pPrograms[k];
        // A program's outputs leave the stage through its output pairs (a
        // register for x, y and one for z, w). Its output declarations
        // store values under link values for the later programs of the set
        // to read, even those of the output registers' numbers, which the
        // set's last programs then write through their pairs.
        for (MUINT32 d = 0; d < p.m_ucOutputPairCount && d < HwProgram::kMaxOutputPairs; ++d)
            if (!output(p.m_aOutputPairs[d].m_usValue)) return MFALSE;
    }
    return MTRUE;
}

MBOOL NotifierB::SetFromGsOutputs(const GsModule* poModule) {
    if (poModule == nullptr) return MFALSE;
    for (const GsOutputRecord& r : poModule->aOutputs) {
        const MUINT32 mask = r.uiMask & 15u;
        if (mask == 0) continue;
        MUINT32 type = kDeclFloat4, usage = r.uiUsage, index = 0;
        if (r.uiUsage == kUsageCode)
            type = kDeclDriver22;
        else if (r.uiUsage == kUsageClipCode)
            type = kDeclDriver20, index = 7;
        else if (r.uiUsage == kUsageDistance)
            index = r.uiRegister;
        if (uiElementCount >= kMaxElements) return MFALSE;
        aElements[uiElementCount++] = Element{Word(r.uiPlane, type, usage, index), mask};
    }
    return MTRUE;
}

MBOOL NotifierB::SetFromSm4Outputs(const Sm4Program* poProgram) {
    if (poProgram == nullptr) return MFALSE;
    MUINT32 slot = 0, position = 0;
    Sm4OutputDescription d{};
    while (poProgram->NextOutputDeclaration(&position, &d)) {
        const MUINT32 mask = d.uiMask & 15u;
        if (mask == 0) continue;
        if (uiElementCount >= kMaxElements) return MFALSE;
        const MUINT32 index = d.uiUsage != 0 && d.uiUsage != 12 ? d.uiRegister : 0;
        aElements[uiElementCount++] =
            Element{Word(slot, kDeclFloat4, d.uiUsage, index), mask | (d.uiRegister & 31) << 4};
        slot = (slot + 1) & 63;
    }
    // The screen position and the clip code follow the program's outputs.
    if (uiElementCount + 2 > kMaxElements) return MFALSE;
    aElements[uiElementCount++] = Element{Word(slot, kDeclFloat4, kUsageTransformed, 0), 15u | 16u << 4};
    aElements[uiElementCount++] = Element{Word(slot + 1, kDeclDriver22, kUsageCode, 0), 1u | 17u << 4};
    return MTRUE;
}
