/*
 * Copies and rewrites parsed operands, grows a program's instruction list and assigns texture
 * bindings. An operand owns the operands its indices are relative to, so copying clones them and
 * overwriting an index deletes them. A program owns its instructions from the moment they are
 * appended until the list is cleared. The binding table is separate state that maps a resource,
 * sampler and flag to a binding number.
 */
#include "shader/frontend/Sm4Records.h"

#include "core/runtime/MemOps.h"

namespace sm4least {

// The self test comes first because DropRelatives would otherwise free the operands about to be
// cloned. Cloning recurses through this operator, so nested relative operands are copied too.
Operand& Operand::operator=(const Operand& o) {
    if (this == &o) return *this;
    DropRelatives();
    m_ucSelection = o.m_ucSelection;
    m_ucType = o.m_ucType;
    m_ucComponents = o.m_ucComponents;
    m_ucMask = o.m_ucMask;
    m_ucModifier = o.m_ucModifier;
    m_ucSwizzle = o.m_ucSwizzle;
    m_ucDimension = o.m_ucDimension;
    for (MUINT32 i = 0; i < 4; ++i) m_auiValue[i] = o.m_auiValue[i];
    for (MUINT32 i = 0; i < 3; ++i) {
        m_aIndex[i].m_uiValue = o.m_aIndex[i].m_uiValue;
        m_aIndex[i].m_poRelative = nullptr;
        if (o.m_aIndex[i].m_poRelative == nullptr) continue;
        Operand* r = MNew<Operand>();
        if (r != nullptr) *r = *o.m_aIndex[i].m_poRelative;
        m_aIndex[i].m_poRelative = r;
    }
    return *this;
}

void Operand::Set(MUINT32 uiType, MUINT32 uiIndex0, MUINT32 uiIndex1, MUINT32 uiIndex2) {
    m_ucType = static_cast<MUINT8>(uiType);
    const MUINT32 in[3] = {uiIndex0, uiIndex1, uiIndex2};
    // Skipped indices close up: 5, kSm4NoIndex, 7 are stored as 5 and 7 with dimension 2. Entries
    // from n on keep their old contents, relative operands included.
    MUINT32 n = 0;
    for (MUINT32 v : in) {
        if (v == kSm4NoIndex) continue;
        delete m_aIndex[n].m_poRelative;
        m_aIndex[n++] = {v, nullptr};
    }
    m_ucDimension = static_cast<MUINT8>(n);
}

void Operand::SetImmediate4(MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 d) {
    DropRelatives();
    m_ucType = kSm4Immediate32;
    m_ucComponents = 4;
    m_ucSelection = kSm4SelectSwizzle;
    m_ucSwizzle = kSm4IdentitySwizzle;
    m_ucDimension = 0;
    m_auiValue[0] = a;
    m_auiValue[1] = b;
    m_auiValue[2] = c;
    m_auiValue[3] = d;
}

// Takes ownership of p even on failure, so the caller must not delete it afterwards.
MBOOL Program::Append(Instruction* p) {
    if (p == nullptr) return MFALSE;
    if (m_uiCount == m_uiCapacity) {
        // Capacity goes 64, 128, 256 and so on. A doubling above kMaxInstructions is refused like
        // a failed allocation, and the old list stays intact.
        const MUINT32 capacity = m_uiCapacity == 0 ? 64 : m_uiCapacity * 2;
        Instruction** grown = capacity <= kMaxInstructions && g_poAllocator != nullptr
                                  ? static_cast<Instruction**>(g_poAllocator->Alloc(capacity * sizeof(Instruction*)))
                                  : nullptr;
        if (grown == nullptr) {
            delete p;
            return MFALSE;
        }
        if (m_uiCount != 0) MemCopy(grown, m_ppInstructions, m_uiCount * sizeof(Instruction*));
        if (m_ppInstructions != nullptr) g_poAllocator->Free(m_ppInstructions);
        m_ppInstructions = grown;
        m_uiCapacity = capacity;
    }
    m_ppInstructions[m_uiCount++] = p;
    return MTRUE;
}

void Program::ClearList() {
    for (MUINT32 i = 0; i < m_uiCount; ++i) delete m_ppInstructions[i];
    if (m_ppInstructions != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_ppInstructions);
    m_ppInstructions = nullptr;
    m_uiCount = m_uiCapacity = 0;
}

MUINT32 BindingInfo::BindRegister(MUINT32 uiResource, MUINT32 uiSampler, MUINT32 uiFlag) {
    uiResource &= 0x3FF;
    uiSampler &= 0x3FF;
    uiFlag &= 1;
    for (MUINT32 i = 0; i < m_uiEntryCount; ++i) {
        Entry& e = m_aEntries[i];
        if (e.usResource != uiResource) continue;
        // An entry that has the resource but no sampler yet adopts this pair and keeps its
        // binding.
        if (e.usSampler == kUnassigned) {
            e.usSampler = static_cast<MUINT16>(uiSampler);
            e.ucFlag = static_cast<MUINT8>(uiFlag);
        }
        if (e.usSampler == uiSampler && e.ucFlag == uiFlag) return e.ucBinding;
    }
    if (m_uiEntryCount == kMaxEntries) return kNone;
    const MUINT32 binding = m_uiEntryCount < 31 ? m_uiEntryCount : 31;
    m_aEntries[m_uiEntryCount++] = {static_cast<MUINT16>(uiResource), static_cast<MUINT16>(uiSampler),
                                    static_cast<MUINT8>(uiFlag), static_cast<MUINT8>(binding)};
    return binding;
}

}  // namespace sm4least
