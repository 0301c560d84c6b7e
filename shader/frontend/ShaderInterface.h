// The interface record of a shader stage as the pixel translators read it:
// the level, the flag byte, the texture-coordinate component masks and one
// slot entry per texture stage. 39 32-bit words.
#pragma once

#include "core/runtime/MTypes.h"

struct ShaderInterface {
    static constexpr MUINT32 kSlots = 32;
    // Flag byte.
    static constexpr MUINT32 kColourMaskFlag = 1;   // colour inputs take their mask
    static constexpr MUINT32 kSpecularAddFlag = 2;  // add the specular colour at the end
    // Slot entry fields.
    static constexpr MUINT32 SlotProjected(MUINT32 e) { return e & 1u; }
    static constexpr MUINT32 SlotTextureType(MUINT32 e) { return (e >> 1) & 7u; }
    static constexpr MUINT32 SlotCoordIndex(MUINT32 e) { return (e >> 6) & 7u; }
    static constexpr MUINT32 kSlotDefault = 6u << 24;  // code 6 in the top byte, every field clear

    MUINT32 uiGeneration;      // word 0
    MINT32 iLevel;             // above 3 the stage builder takes operations 25-27
    MUINT32 uiOptions;         // bit 0: newer shader hardware
    MUINT32 uiFlags;           // the flag byte (bits 0-7)
    MUINT32 auiCoordMasks[2];  // sixteen 4-bit fields, field k at bit 4k of the 64-bit word
    MUINT32 uiUsageWord;       // the second usage word stands in word 6
    MUINT32 auiSlots[kSlots];

    // Header words cleared after the first, every slot code 6, the
    // generation stored and bit 0 of the options set above generation 5.
    void Reset(MUINT32 uiDeviceGeneration) {
        uiGeneration = uiDeviceGeneration;
        iLevel = 0;
        uiOptions = uiDeviceGeneration > 5 ? 1u : 0u;
        uiFlags = 0;
        auiCoordMasks[0] = auiCoordMasks[1] = 0;
        uiUsageWord = 0;
        for (MUINT32& s : auiSlots) s = kSlotDefault;
    }
    MUINT32 CoordMask(MUINT32 k) const {
        const MUINT64 w = (static_cast<MUINT64>(auiCoordMasks[1]) << 32) | auiCoordMasks[0];
        return k < 16 ? static_cast<MUINT32>(w >> (4 * k)) & 0xFu : 0u;
    }
    void SetCoordMask(MUINT32 k, MUINT32 uiMask) {
        MUINT64 w = (static_cast<MUINT64>(auiCoordMasks[1]) << 32) | auiCoordMasks[0];
        w = (w & ~(0xFull << (4 * k))) | (static_cast<MUINT64>(uiMask & 0xF) << (4 * k));
        auiCoordMasks[0] = static_cast<MUINT32>(w);
        auiCoordMasks[1] = static_cast<MUINT32>(w >> 32);
    }
    MUINT32 Slot(MUINT32 s) const { return s < kSlots ? auiSlots[s] : 0u; }
};
static_assert(sizeof(ShaderInterface) == 39 * 4);
