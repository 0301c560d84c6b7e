// The binding information of a shader-model-4.0 program: the texture units
// the translator and the code generator bind (resource, sampler, flag), the
// constant-buffer limits of counted loops, and the declared constant-buffer
// sizes. One lives with each shader object and is reset at every compile.
#pragma once

#include "core/runtime/RecordArray.h"
#include "core/runtime/MTypes.h"

struct Sm4BindingInfo {
    static constexpr MUINT32 kNoSampler = 1023;
    static constexpr MUINT32 kNone = 0xFFFFFFFFu;
    static constexpr MUINT32 kConstantBufferSlots = 15;
    static constexpr MUINT32 kMaxLoopLimits = 16;
    static constexpr MUINT32 kMaxUnit = 31;

    // A unit entry: {unit 10 bits, sampler 10, resource 10, used 1, flag 1}.
    static constexpr MUINT32 Unit(MUINT32 e) { return e & 0x3FF; }
    static constexpr MUINT32 Sampler(MUINT32 e) { return (e >> 10) & 0x3FF; }
    static constexpr MUINT32 Resource(MUINT32 e) { return (e >> 20) & 0x3FF; }
    static constexpr MUINT32 Used(MUINT32 e) { return (e >> 30) & 1; }
    static constexpr MUINT32 Flag(MUINT32 e) { return e >> 31; }
    static constexpr MUINT32 MakeUnit(MUINT32 unit, MUINT32 sampler, MUINT32 resource, MUINT32 used, MUINT32 flag) {
        return (unit & 0x3FF) | ((sampler & 0x3FF) << 10) | ((resource & 0x3FF) << 20) | ((used & 1) << 30) |
               ((flag & 1) << 31);
    }
    // A loop-limit entry: {slot 4 bits, element 12, component 2, integer 1}.
    static constexpr MUINT32 MakeLimit(MUINT32 slot, MUINT32 element, MUINT32 component, MUINT32 integer) {
        return (slot & 0xF) | ((element & 0xFFF) << 4) | ((component & 3) << 16) | ((integer & 1) << 18);
    }

    Sm4BindingInfo() = default;
    virtual ~Sm4BindingInfo() = default;
    Sm4BindingInfo(const Sm4BindingInfo&) = delete;
    Sm4BindingInfo& operator=(const Sm4BindingInfo&) = delete;

    // Empties both arrays (keeping their storage), clears sizes and masks.
    virtual MUINT32 Reset();

    // The unit of a resource with a sampler (or kNoSampler) and a flag,
    // appending an entry when none matches; kNone when it cannot be added.
    MUINT32 BindRegister(MUINT32 uiResource, MUINT32 uiSampler, MUINT32 uiFlag);
    // The unit of the first entry of a resource, or kNone; changes nothing.
    MUINT32 FindResource(MUINT32 uiResource) const;
    void MarkUsed(MUINT32 uiUnit);

    RecordArray<MUINT32> m_aUnits;
    RecordArray<MUINT32> m_aLoopLimits;
    MUINT32 m_auiConstantBufferSize[kConstantBufferSlots] = {};
    MUINT16 m_usDynamicIndexMask = 0;
    MUINT32 m_uiSamplerlessMask = 0;
};
