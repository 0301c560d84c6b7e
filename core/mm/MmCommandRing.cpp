#include "core/mm/MmCommandRing.h"

#include "core/mm/CoreSession.h"
#include "core/runtime/LogPrintf.h"
#include "core/runtime/MemOps.h"
#include "core/mm/MmBuffer.h"
#include "core/mm/MmMemoryMap.h"
#include "core/mm/MmTagCounter.h"
#include "core/runtime/RegSettings.h"

namespace {

constexpr MUINT32 kPlaceholder = 0xFFBEEF00;
constexpr MUINT32 kBlockTemplateOffset = 1792;

MUINT32 BmDebugFlags(const CoreDevice* poDevice) {
    if (poDevice == nullptr || poDevice->m_poSettings == nullptr || poDevice->m_poSettings->m_poBmDebugFlags == nullptr)
        return 0;
    return poDevice->m_poSettings->m_poBmDebugFlags->Get();
}

inline MBOOL Bit(MUINT32 v, MUINT32 b) { return (v >> b) & 1; }

// The word a template word becomes in block i.
MUINT32 TemplateWord(MUINT32 uiWord, MUINT32 uiBlock, MUINT32 G, MUINT32 L, MUINT32 uiBufferGpu,
                     MUINT32 uiHeaderBytes) {
    if ((uiWord & 0xFFFFFF00u) != kPlaceholder) return uiWord;
    switch (uiWord & 0xFF) {
    case 0: return L | G;
    case 1: return (G + 1024) | 1;
    case 2: return L | uiBufferGpu;
    case 3: return uiBufferGpu + uiHeaderBytes;
    case 4: return uiBlock == 1 ? 0x0C000000u : 0x62000000u;
    case 5: return (G + 156) | L;
    case 6: return (G + 160) | 1;
    case 7:
    case 8: return (G + 1088) | L;
    case 9: return G + 1248;
    default: return kMmRingFill;
    }
}

}  // namespace

MmCommandRing::MmCommandRing(CoreDevice* poDevice, MUINT32 uiVariant) : m_uiVariant(uiVariant), m_poDevice(poDevice) {}

MmCommandRing::~MmCommandRing() { Release(); }

void MmCommandRing::Release() {
    m_uiBlocks = 0;
    delete m_poBuffer;
    m_poBuffer = nullptr;
}

MUINT32 MmCommandRing::GpuAddress() const { return m_poBuffer != nullptr ? m_poBuffer->m_uiGpuAddress : 0; }
MUINT32 MmCommandRing::Location() const { return m_poBuffer != nullptr ? m_poBuffer->m_uiCurLocation : 0; }

MBOOL MmCommandRing::Resize(MUINT32 uiBlocks) {
    if (uiBlocks == m_uiBlocks && (m_poBuffer != nullptr || uiBlocks == 0)) return MTRUE;
    Release();
    const MUINT32 uiBytes = MmRingBytes(uiBlocks);
    if (uiBlocks == 0 || uiBytes == 0) return uiBlocks == 0 ? MTRUE : MFALSE;

    const MUINT32 M = MmFlags(m_poDevice);
    const MUINT32 D = BmDebugFlags(m_poDevice);
    const MUINT32 uiCaps =
        m_poDevice != nullptr && m_poDevice->m_poTagRecord != nullptr ? m_poDevice->m_poTagRecord->m_uiCapabilities : 0;
    const MBOOL bNoLocal = Bit(M, 7) && Bit(D, 6);
    const MBOOL bSysTables = Bit(M, 3) && Bit(M, 6);
    MmBufferRequest r;
    r.m_uiFlag = 1;
    auto add = [&r, uiBytes](MUINT32 uiKind) {
        r.m_auiKind[r.m_uiCount] = uiKind;
        r.m_auiSize[r.m_uiCount] = uiBytes;
        r.m_uiCount += 1;
    };
    if (!bNoLocal && (!bSysTables || !Bit(D, 5))) add(0);
    if (!Bit(D, 4) && !bNoLocal && (uiCaps & 0x300004u) == 0x300004u) add(1);
    if (!Bit(D, 4) && (!bSysTables || !Bit(D, 5))) add(2);

    m_poBuffer = MmBuffer::Create(m_poDevice, 0, &r);
    if (m_poBuffer == nullptr) return MFALSE;
    MUINT8* pvCpu = m_poBuffer->Cpu();
    if (pvCpu == nullptr) {
        LogPrintf(LOG_LEVEL_ERROR, "MmCommandRing::Resize: the ring buffer has no CPU address\n");
        Release();
        return MFALSE;
    }
    m_uiBlocks = uiBlocks;
    Write(pvCpu);
    return MTRUE;
}

void MmCommandRing::Write(MUINT8* pvCpu) {
    const MUINT32 uiSize = m_poBuffer->m_uiSize;
    auto* puiWords = reinterpret_cast<MUINT32*>(pvCpu);
    for (MUINT32 i = 0; i < uiSize / 4; ++i) puiWords[i] = kMmRingFill;
    MemCopy(pvCpu, g_auiMmRingHeader, sizeof g_auiMmRingHeader);
    m_uiHeaderBytes = sizeof g_auiMmRingHeader;

    const MUINT32* puiTemplate = m_uiVariant == 2 ? g_auiMmRingTemplateB : g_auiMmRingTemplateA;
    const MUINT32 L = m_poBuffer->m_uiCurLocation;
    const MUINT32 uiGpu = m_poBuffer->GpuOf(pvCpu);
    for (MUINT32 i = 0; i < m_uiBlocks; ++i) {
        const MUINT32 G = m_poBuffer->GpuOf(pvCpu + kMmRingHeaderArea + i * kMmRingBlockBytes);
        auto* puiBlock = reinterpret_cast<MUINT32*>(pvCpu + kBlockTemplateOffset + i * kMmRingBlockBytes);
        for (MUINT32 w = 0; w < kMmRingTemplateWords; ++w)
            puiBlock[w] = TemplateWord(puiTemplate[w], i, G, L, uiGpu, m_uiHeaderBytes);
    }
    m_uiTemplateBytes = sizeof g_auiMmRingTemplateA;
    m_uiVariantValue = m_uiVariant == 2 ? 8 : 0;
}
