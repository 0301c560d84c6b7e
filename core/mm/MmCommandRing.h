// The command ring the engine is pointed at: one buffer laid out as a
// 512-byte header area and n blocks of 1536 bytes, written from fixed
// templates whose placeholder words take the block's addresses.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class MmBuffer;
struct CoreDevice;

constexpr MUINT32 kMmRingHeaderArea = 512;
constexpr MUINT32 kMmRingBlockBytes = 1536;
constexpr MUINT32 kMmRingHeaderWords = 62;
constexpr MUINT32 kMmRingTemplateWords = 20;
constexpr MUINT32 kMmRingFill = 0x45454545;

// The header written at the start of the ring, and the two block templates
// whose words 0xFFBEEF00..09 take the block's addresses.
inline constexpr MUINT32 g_auiMmRingHeader[kMmRingHeaderWords] = {
    0x45454747, 0xEEEDEFF0, 0xF4F3F2EC, 0x47474747, 0xB3B2B1B0, 0xB7B6B5B4, 0xBBBAB9B8, 0x45BDBCBE, 0x47474747,
    0xABAAA9A8, 0xF6F5AEAC, 0xA5A7C0AF, 0xC7C6C5C4, 0x45454547, 0xADA4A3A1, 0x47474747, 0xC28A8988, 0x8E8D8CC3,
    0x75797874, 0x78767978, 0x45454547, 0x79787779, 0x47474747, 0x7A797870, 0x83827D7C, 0x81808584, 0x45877F7E,
    0x47474747, 0x7A797871, 0x83827D7C, 0x81808584, 0x45457F7E, 0x47474747, 0x7A797872, 0x83827D7C, 0x81808584,
    0x45457F7E, 0x47474747, 0x7A797873, 0x83827D7C, 0x81808584, 0x45457F7E, 0x45474747, 0xD1D0EBEA, 0x45D4D3ED,
    0xC1D68B8F, 0x47474747, 0x93929190, 0x97969594, 0x9B9A9998, 0x9F9E9D9C, 0x47474747, 0x6B6A6968, 0x456E6D6C,
    0x63626160, 0x67666564, 0x45474747, 0x45F3D7F1, 0xDAD9D8D7, 0xDEDDDCDB, 0x45454547, 0xE8D5A2D2,
};

inline constexpr MUINT32 g_auiMmRingTemplateA[kMmRingTemplateWords] = {
    0x454545E6, 0x624F7FFF, 0x45E3E6E6, 0xFFBEEF04, 0x00000002, 0xFFFFFFF0, 0x2F2E3C28,
    0x00000000, 0x00000000, 0xFFBEEF00, 0xFFBEEF01, 0x45454543, 0xFFFFFFF0, 0x45452F2E,
    0xFFBEEF02, 0xFFBEEF03, 0x453EE6E6, 0x08000000, 0x624FBFBF, 0xFFBEEF07,
};

inline constexpr MUINT32 g_auiMmRingTemplateB[kMmRingTemplateWords] = {
    0x454545E6, 0x624F7FFF, 0x62680000, 0x45454444, 0x00000000, 0x00000000, 0x2F2E3C28,
    0x00000000, 0x00000000, 0xFFBEEF00, 0xFFBEEF01, 0x45452F2E, 0xFFBEEF02, 0xFFBEEF03,
    0x45E62F2E, 0xFFBEEF08, 0xFFBEEF09, 0x62608000, 0x454545E6, 0x35000000,
};

static_assert(g_auiMmRingHeader[61] == 0xE8D5A2D2 && g_auiMmRingTemplateA[19] == 0xFFBEEF07 &&
              g_auiMmRingTemplateB[19] == 0x35000000);

// Bytes of a ring of n blocks: the header area plus the blocks, whole pages;
// 0 past 32 bits.
constexpr MUINT32 MmRingBytes(MUINT64 ullBlocks) {
    const MUINT64 ullBytes = (ullBlocks * kMmRingBlockBytes + 4607) & ~MUINT64(4095);
    return ullBytes > 0xFFFFFFFFull ? 0 : static_cast<MUINT32>(ullBytes);
}
static_assert(MmRingBytes(1024) == 385 * 4096, "1024 blocks take 385 pages");

class MmCommandRing : public MObject {
public:
    MmCommandRing(CoreDevice* poDevice, MUINT32 uiVariant);
    virtual ~MmCommandRing();

    // Rebuilds the ring with n blocks; nothing when n is the current count.
    // 0 (ring left without a buffer) when no candidate places, or when the
    // buffer has no CPU address to write the ring through.
    MBOOL Resize(MUINT32 uiBlocks);
    void Release();

    MUINT32 GpuAddress() const;
    MUINT32 Location() const;

    MUINT32 m_uiVariant;  // 2: template B, else A
    CoreDevice* m_poDevice;
    MUINT32 m_uiBlocks = 0;
    MUINT32 m_uiReserved = 0;
    MUINT32 m_uiHeaderBytes = 0;    // 248 once built
    MUINT32 m_uiTemplateBytes = 0;  // 80 once built
    MUINT32 m_uiVariantValue = 0;   // 0 for template A, 8 for template B
    MmBuffer* m_poBuffer = nullptr;

private:
    void Write(MUINT8* pvCpu);
};
