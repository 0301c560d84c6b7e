#include "core/mm/MmDmaChannel.h"

namespace {

constexpr MUINT32 kRingBytes = 0x10000;
constexpr MUINT32 kPrimaryReserveWords = 4;

MmRingTemplate ChannelTemplate(MUINT32 uiReserveWords) {
    MmRingTemplate t;
    t.m_uiBufferCount = 1;
    t.m_bKeepCandidates = 1;
    t.m_uiReserveWords = uiReserveWords;
    t.m_oRequest.m_uiCount = 2;
    t.m_oRequest.m_auiKind[0] = 2;
    t.m_oRequest.m_auiSize[0] = kRingBytes;
    t.m_oRequest.m_auiKind[1] = 0;
    t.m_oRequest.m_auiSize[1] = kRingBytes;
    return t;
}

}  // namespace

MmDmaChannel::~MmDmaChannel() { Shutdown(this); }

MBOOL MmDmaChannel::Init(MmDmaChannel* c, CoreDevice* poDevice, MUINT32 uiOwner) {
    if (c->m_bInitialized) return c->m_bEnabled;
    const MmRingTemplate oPrimary = ChannelTemplate(kPrimaryReserveWords);
    const MmRingTemplate oSecondary = ChannelTemplate(0);
    // The rings create no buffers until they are acquired.
    c->m_poPrimary = MNew<MmPrimaryRing>(poDevice, uiOwner, &oPrimary, c);
    c->m_poSecondary = c->m_poPrimary != nullptr ? MNew<MmSecondaryRing>(poDevice, uiOwner, &oSecondary, c) : nullptr;
    if (c->m_poPrimary == nullptr || c->m_poSecondary == nullptr) {
        delete c->m_poPrimary;
        c->m_poPrimary = nullptr;
        c->m_poSecondary = nullptr;
        return c->m_bEnabled;
    }
    c->m_uiMaxInline = kRingBytes - kPrimaryReserveWords;
    c->m_poDevice = poDevice;
    c->m_bInitialized = 1;
    return c->m_bEnabled;
}

MBOOL MmDmaChannel::IsEnabled(const MmDmaChannel* c) { return c != nullptr && c->m_bInitialized && c->m_bEnabled; }

void MmDmaChannel::Disable(MmDmaChannel* c) {
    // The channel takes work only while enabled, which nothing does: there
    // is never work of its own to stop.
    if (!IsEnabled(c)) return;
    c->m_uiBusy = 0;
}

void MmDmaChannel::Quiesce(MmDmaChannel* c) {
    Disable(c);
    c->m_bStopped = 1;
}

void MmDmaChannel::ClearStopped(MmDmaChannel* c) { c->m_bStopped = 0; }

void MmDmaChannel::Shutdown(MmDmaChannel* c) {
    if (!c->m_bInitialized) return;
    Disable(c);
    delete c->m_poSecondary;
    delete c->m_poPrimary;
    c->m_poSecondary = nullptr;
    c->m_poPrimary = nullptr;
    c->m_bInitialized = 0;
}

void* MmDmaChannel::ReserveInline(MUINT32, MUINT32, MUINT32*, MUINT32*) {
    if (!IsEnabled(this)) return nullptr;
    return nullptr;
}

MBOOL MmDmaChannel::WriteMasked(MUINT32, MUINT32, MUINT32) {
    if (!IsEnabled(this)) return MFALSE;
    return MFALSE;
}

MBOOL MmDmaChannel::WriteMaskedRange(MUINT32, const MUINT32*, MUINT32, MUINT32) {
    if (!IsEnabled(this)) return MFALSE;
    return MFALSE;
}
