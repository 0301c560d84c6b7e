/*
 * Maps each combination of resource, sampler and flag to a texture unit, where an entry's unit is
 * its position in the list when it was appended.
 */
#include "shader/sw/Sm4BindingInfo.h"

MUINT32 Sm4BindingInfo::Reset() {
    m_aUnits.Clear();
    m_aLoopLimits.Clear();
    for (MUINT32& s : m_auiConstantBufferSize) s = 0;
    m_usDynamicIndexMask = 0;
    m_uiSamplerlessMask = 0;
    return 0;
}

MUINT32 Sm4BindingInfo::BindRegister(MUINT32 uiResource, MUINT32 uiSampler, MUINT32 uiFlag) {
    uiResource &= 0x3FF;
    uiSampler &= 0x3FF;
    uiFlag &= 1;
    for (MUINT32& e : m_aUnits) {
        if (Resource(e) != uiResource) continue;
        if (uiSampler == kNoSampler) {
            // A bind without a sampler takes the first entry of the resource whatever sampler that
            // has, and refreshes the flag only if the entry has none.
            if (Sampler(e) == kNoSampler) e = MakeUnit(Unit(e), kNoSampler, uiResource, Used(e), uiFlag);
            m_uiSamplerlessMask |= 1u << (Unit(e) & 31);
            return Unit(e);
        }
        // An entry still without a sampler adopts this one, so the resource keeps the unit it
        // already had.
        if (Sampler(e) == kNoSampler) e = MakeUnit(Unit(e), uiSampler, uiResource, Used(e), uiFlag);
        if (Sampler(e) == uiSampler && Flag(e) == uiFlag) return Unit(e);
    }
    // Units 0 to 31: a 33rd distinct binding has no unit.
    const MUINT32 n = m_aUnits.Size();
    if (n > kMaxUnit) return kNone;
    const MUINT32 unit = n;
    if (!m_aUnits.Append(MakeUnit(unit, uiSampler, uiResource, 0, uiFlag))) return kNone;
    if (uiSampler == kNoSampler) m_uiSamplerlessMask |= 1u << unit;
    return unit;
}

MUINT32 Sm4BindingInfo::FindResource(MUINT32 uiResource) const {
    for (MUINT32 e : m_aUnits)
        if (Resource(e) == (uiResource & 0x3FF)) return Unit(e);
    return kNone;
}

void Sm4BindingInfo::MarkUsed(MUINT32 uiUnit) {
    for (MUINT32& e : m_aUnits)
        if (Unit(e) == uiUnit) {
            e |= 1u << 30;
            return;
        }
}
