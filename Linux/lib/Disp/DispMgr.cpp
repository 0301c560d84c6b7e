#include "Linux/lib/Disp/DispMgr.h"

#include <cstring>

#include "core/runtime/IOsServices.h"
#include "core/runtime/LogPrintf.h"

MBOOL DispEngine::Init() {
    const MUINT32 uiWindow = m_poBoard != nullptr ? m_poBoard->GetWindowSize() : 0;
    m_uiMemorySize = uiWindow > DISP_BOARD_MEMORY ? uiWindow : DISP_BOARD_MEMORY;
    return m_poBoard != nullptr ? MTRUE : MFALSE;
}

void DispEngine::Start(MUINT32 bCold) {
    ++m_uiStarts;
    if (bCold) ++m_uiColdStarts;
}

void DispEngine::ReleaseHeads() {
    if (m_poMgr == nullptr) return;
    for (MUINT32 i = 0; i < m_poMgr->m_uiNbCrtc; ++i) {
        m_poMgr->m_apoCrtc[i]->uiPower = 3;
        m_poMgr->m_apoCrtc[i]->bModeSet = 0;
    }
}

void DispEngine::HandleHotPlug(MUINT32 uiHead) {
    if (uiHead >= DISP_MAX_HEADS) return;
    ++m_uiHotPlugs[uiHead];
    if (m_uiHotPlugEvents < 8) m_auiHotPlugOrder[m_uiHotPlugEvents] = uiHead;
    ++m_uiHotPlugEvents;
}

MBOOL DispMgr::Init(IOsServices* poBoard) {
    m_poEngine = MNew<DispEngine>(poBoard);
    if (m_poEngine == nullptr) return MFALSE;
    m_poEngine->m_poMgr = this;
    for (MUINT32 uiHead = 0; uiHead < DISP_MAX_HEADS; ++uiHead) {
        DispCrtc* poCrtc = static_cast<DispCrtc*>(g_poAllocator->Alloc(sizeof(DispCrtc)));
        DispOutput* poOutput = static_cast<DispOutput*>(g_poAllocator->Alloc(sizeof(DispOutput)));
        if (poCrtc == nullptr || poOutput == nullptr) {
            g_poAllocator->Free(poCrtc);
            g_poAllocator->Free(poOutput);
            Teardown();
            return MFALSE;
        }
        std::memset(poCrtc, 0, sizeof *poCrtc);
        std::memset(poOutput, 0, sizeof *poOutput);
        poCrtc->uiHead = uiHead;
        poCrtc->uiPower = 3;
        poOutput->uiHead = uiHead;
        m_apoCrtc[m_uiNbCrtc++] = poCrtc;
        m_aoOutputs[m_uiNbOutput++] = DispOutputDesc{poOutput, uiHead + 1, 1u << uiHead, 0};
    }
    return MTRUE;
}

void DispMgr::Teardown() {
    for (MUINT32 i = 0; i < m_uiNbCrtc; ++i) g_poAllocator->Free(m_apoCrtc[i]);
    for (MUINT32 i = 0; i < m_uiNbOutput; ++i) g_poAllocator->Free(m_aoOutputs[i].poOutput);
    m_uiNbCrtc = m_uiNbOutput = 0;
    delete m_poEngine;
    m_poEngine = nullptr;
}

MBOOL DispMgr::SetForceDvi(MUINT32 uiHead, MUINT32 uiOn) {
    if (uiHead >= DISP_MAX_HEADS) return MFALSE;
    for (MUINT32 i = 0; i < m_uiNbOutput; ++i)
        if (m_aoOutputs[i].poOutput->uiHead == uiHead) m_aoOutputs[i].poOutput->bForceDvi = uiOn;
    return MTRUE;
}

MUINT32 DispMgr::ValidateMode(DispOutput*, const DispXTiming* poTiming) {
    if (poTiming == nullptr) return 1;
    return m_uiMaxClockKHz != 0 && static_cast<MUINT32>(poTiming->iClockKHz) > m_uiMaxClockKHz ? 1 : 0;
}

MBOOL DispMgr::SetMode(DispOutput* poOutput, DispCrtc* poCrtc, const DispXTiming* poTiming, MUINT32 uiBpp,
                       MUINT32 uiScanout, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiPitch) {
    if (poOutput == nullptr || poCrtc == nullptr || poTiming == nullptr) return MFALSE;
    poCrtc->uiWidth = uiWidth;
    poCrtc->uiHeight = uiHeight;
    poCrtc->oTiming = *poTiming;
    poCrtc->uiBitsPerPixel = uiBpp;
    poCrtc->uiScanout = uiScanout;
    poCrtc->uiPitch = uiPitch;
    poCrtc->uiPower = 0;
    poCrtc->bModeSet = 1;
    return MTRUE;
}

MUINT32 DispMgr::DetectOutput(DispOutput* poOutput) {
    return poOutput != nullptr && poOutput->bAttached ? DISP_DETECT_ATTACHED : DISP_DETECT_NONE;
}

MUINT32 DispMgr::IsDigitalOutput(DispOutput* poOutput) { return poOutput != nullptr ? poOutput->bForceDvi : 0; }

MBOOL DispMgr::ReadEdid(DispOutput*, MUINT8*, MUINT32) { return MFALSE; }

void DispMgr::SetCrtcPower(DispCrtc* poCrtc, MUINT32 uiLevel) {
    if (poCrtc != nullptr && uiLevel <= 3) poCrtc->uiPower = uiLevel;
}

void DispMgr::SetCrtcOrigin(DispCrtc* poCrtc, MINT32 iX, MINT32 iY) {
    if (poCrtc == nullptr) return;
    poCrtc->iOriginX = iX;
    poCrtc->iOriginY = iY;
}

MBOOL DispMgr::SetGamma(DispCrtc* poCrtc, const MUINT16* pusRed, const MUINT16* pusGreen, const MUINT16* pusBlue,
                        MUINT32 uiSize) {
    if (uiSize != DISP_GAMMA_SIZE) {
        LogPrintf(LOG_LEVEL_ERROR, "invalid gamma set size (should be 256)\n");
        return MFALSE;
    }
    if (poCrtc == nullptr || pusRed == nullptr || pusGreen == nullptr || pusBlue == nullptr) return MFALSE;
    std::memcpy(poCrtc->ausGamma[0], pusRed, sizeof poCrtc->ausGamma[0]);
    std::memcpy(poCrtc->ausGamma[1], pusGreen, sizeof poCrtc->ausGamma[1]);
    std::memcpy(poCrtc->ausGamma[2], pusBlue, sizeof poCrtc->ausGamma[2]);
    poCrtc->bGammaSet = 1;
    return MTRUE;
}
