// The configuration record of a render-core device: 70 words addressed by
// number, filled by the device's creator before the device is initialised
// and read-only afterwards. Words 44 to 48 point at words 65 to 69 of the same
// record; they hold addresses, so they are pointer-wide here and the record
// is reached through Word()/Pointer() rather than by byte offset.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class RsDeviceConfig : public MObject {
public:
    static constexpr MUINT32 kWords = 70;
    static constexpr MUINT32 kFilledWords = 52;  // words Fill sets to the fill pattern
    static constexpr MUINT32 kFillPattern = 0xFEFEFEFEu;
    static constexpr MUINT32 kFirstPointer = 44;  // words 44..48 point at words 65..69
    static constexpr MUINT32 kPointers = 5;
    static constexpr MUINT32 kPointerTarget = 65;

    // Words with a meaning outside the device base.
    enum : MUINT32 {
        kHardwareLevel = 0,
        kExtendedConstants = 2,
        kMarkParameter = 3,
        kMarkCount = 17,
        kDirectPathVeto = 18,
        kMultisample = 25,
        kHolderWord = 30,
        kSpace5Size = 33,
        kSpace4Size = 34,
        kVertexStoreSize = 35,
        kTextureLimitA = 35,
        kTextureLimitB = 36,
        kMultiPass = 37,
        kExtraState = 39,
        kDrawLimit = 43,
    };

    // The value word `n` (any word but 44..48).
    MUINT32& Word(MUINT32 n) { return n < kFirstPointer ? m_auiHead[n] : m_auiTail[n - kFirstPointer - kPointers]; }
    MUINT32 Word(MUINT32 n) const { return const_cast<RsDeviceConfig*>(this)->Word(n); }
    // The pointer word `n` (44..48).
    MUINT32*& Pointer(MUINT32 n) { return m_apuiPointer[n - kFirstPointer]; }

    // Sets words 0..51 to the fill pattern (the pointer words to its bytes too).
    static void Fill(RsDeviceConfig* poConfig);
    // Writes the X side's defaults, words 0, 1 and 2 from a, b and c; 1.
    static MBOOL SetDefaults(RsDeviceConfig* poConfig, MUINT32 uiA, MUINT32 uiB, MUINT32 uiC);

private:
    MUINT32 m_auiHead[kFirstPointer];
    MUINT32* m_apuiPointer[kPointers];
    MUINT32 m_auiTail[kWords - kFirstPointer - kPointers];
};
