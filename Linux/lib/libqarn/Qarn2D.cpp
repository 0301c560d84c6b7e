#include "Linux/lib/libqarn/Qarn2D.h"

#include <cstring>

#include "Linux/lib/libqarn/PBoard.h"
#include "Linux/lib/libqarn/QarnSurface.h"
#include "WDDM/RsDeviceConfig.h"
#include "core/mm/BrdgClient.h"

namespace {
constexpr MUINT32 kConfigLevel = 5;
constexpr MUINT32 kConfigB = 1536;
constexpr MUINT32 kConfigC = 0;
}  // namespace

void Qarn2DConstruct(Qarn2DContext* po2D, PBoard* poBoard, LinuxServices* poServices) {
    std::memset(po2D, 0, sizeof *po2D);
    po2D->poBoard = poBoard;
    po2D->poBridge = poBoard != nullptr ? poBoard->m_poBridge : nullptr;
    po2D->poServices = poServices;
}

MBOOL Qarn2DInit(Qarn2DContext* po2D) {
    if (po2D->poConfig == nullptr) {
        po2D->poConfig = static_cast<RsDeviceConfig*>(g_poAllocator->Alloc(sizeof(RsDeviceConfig)));
        if (po2D->poConfig == nullptr) return MFALSE;
        RsDeviceConfig::Fill(po2D->poConfig);
        RsDeviceConfig::SetDefaults(po2D->poConfig, kConfigLevel, kConfigB, kConfigC);
    }
    if (po2D->poRing == nullptr && po2D->poBridge != nullptr &&
        po2D->poBridge->GetRequesterType() == BRDG_REQUESTER_KERNEL) {
        po2D->poRing = MNew<QarnCmdBuf>();
        if (po2D->poRing != nullptr) {
            QarnCmdBufConstruct(po2D->poRing, po2D, po2D->poBridge);
            QarnCmdBufInit(po2D->poRing);   // without a buffer, transfers refuse
        }
    }
    return MTRUE;
}

void Qarn2DShutdown(Qarn2DContext* po2D) {
    if (po2D->poRing != nullptr) {
        QarnCmdBufRelease(po2D->poRing);
        MDelete(po2D->poRing);
        po2D->poRing = nullptr;
    }
    g_poAllocator->Free(po2D->poConfig);
    po2D->poConfig = nullptr;
}

void Qarn2DDestroy(Qarn2DContext*) {}

void Qarn2DFlushDevice(Qarn2DContext*) {}

void Qarn2DFlush(PBoard* poBoard) {
    if (poBoard == nullptr || poBoard->m_po2D == nullptr || !poBoard->IsBoardPresent()) return;
    Qarn2DFlushDevice(poBoard->m_po2D);
}

void Qarn2DSetScanoutSlot(Qarn2DContext* po2D, MUINT32 uiSlot, MUINT32 uiScanout, MINT32 iX, MINT32 iY,
                          MINT32 iWidth, MINT32 iHeight) {
    if (po2D == nullptr || uiSlot >= QARN_SCANOUT_SLOTS) return;
    po2D->aoScanout[uiSlot] = Qarn2DScanoutSlot{uiScanout, static_cast<MINT16>(iX), static_cast<MINT16>(iY),
                                                static_cast<MINT16>(iX + iWidth - 1), static_cast<MINT16>(iY + iHeight - 1)};
}

MINT32 Qarn2DFindScanoutSlot(Qarn2DContext* po2D, MUINT32 uiScanout, MINT32 iX, MINT32 iY) {
    if (po2D == nullptr) return -1;
    for (MUINT32 i = 0; i < QARN_SCANOUT_SLOTS; ++i) {
        const Qarn2DScanoutSlot& s = po2D->aoScanout[i];
        if (s.uiScanout == uiScanout && iX >= s.sX1 && iX <= s.sX2 && iY >= s.sY1 && iY <= s.sY2)
            return static_cast<MINT32>(i);
    }
    return -1;
}

QarnSurface* Qarn2DCreateSurface(Qarn2DContext* po2D, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiBpp, MUINT32) {
    if (po2D == nullptr || QarnFormatFromBpp(uiBpp) < 0) return nullptr;
    return QarnSurface::Create(po2D->poBridge, uiWidth, uiHeight, uiBpp);
}

MUINT32 Qarn2DGetSurfaceAlignment(PBoard* poBoard) {
    return poBoard != nullptr && poBoard->m_poBridge != nullptr ? MinAlignmentForMemConfig(poBoard->m_poBridge->GetMemConfig())
                                                                : 4096;
}
