// r7v-run step of the display library on a simulated board: the BIOS from
// the SPI flash, the board EEPROM, the four DDC buses with an analog monitor
// on head 0, a DVI monitor with a CEA-861 extension on head 1, nothing on
// head 2 and a deep-colour DisplayPort monitor on head 3; the library brings
// the board up and reports what it found.
#include <cstdio>
#include <memory>
#include <vector>

#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispBringUp.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispOsGlue.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTopology.h"
#include "testbed/board/SimDisplayBoard.h"
#include "testbed/run/RunSteps.h"

namespace tb {

bool RunDispBoard() {
    SimClock::Instance().Reset();
    SimBoard board;
    SimBoardOsServices os(board);
    SimDisplayBoard dev(board);
    dev.Plug(0, AnalogMonitorEdid());
    dev.Plug(1, DviCeaMonitorEdid());
    dev.Plug(3, DeepColourMonitorEdid());
    dev.Flash();

    auto shared = std::make_unique<DispSharedData>();
    std::vector<MUINT8> area(DISP_RECORD_AREA_SIZE);
    LLOSGlue glue;
    glue.poBoard = &os;
    glue.pfnDelayUs = SimDelayUs;
    DispContext ctx{shared.get(), area.data(), MUINT32(area.size()), &glue};
    LL_InitSharedHeader(&ctx);
    MUINT32 size = 0;
    LL_InitBiosData(&ctx, &size);
    const MUINT32 status = LL_InitLibrary(&ctx, size, nullptr, 0);

    const DispBoardInfo& bi = shared->oBoardInfo;
    std::printf("   board %04X:%04X revision %u, BIOS \"%s\" (0x%08X), status %u\n", bi.usVendorId, bi.usDeviceId,
                bi.uiRevision, bi.szBiosVersion, bi.uiBiosVersion, status);
    if (const DispBoardDesc* d = LL_GetBoardDesc(&ctx))
        std::printf("   description: type %u \"%s\", %u heads, clocks %u/%u kHz, %u features, flags %u\n", d->usType,
                    d->acText, d->uiHeads, d->uiMaxAnalogClock, d->uiMaxDigitalClock, d->usFeatureCount, d->uiFlags);
    bool ok = status == 0;
    for (MUINT32 n = 0; n < 4; ++n) {
        const DispConnector* k = LL_GetConnector(&ctx, n);
        const DispMonitorState* m = LL_GetMonitorState(&ctx, n);
        if (k == nullptr || m == nullptr) {
            ok = false;
            continue;
        }
        const DispLinkRecord* l = k->ucLink != DISP_NONE8 ? LL_GetLink(&ctx, k->ucLink) : nullptr;
        MUINT32 cls = 0;
        LL_GetOutputClass(&ctx, n, &cls);
        DispMonitorDescription desc;
        LL_DescribeMonitor(&ctx, n, &desc);
        const DispI2cBus* ddc = m->iDdcBus >= 0 ? LL_GetBus(&ctx, MUINT32(m->iDdcBus)) : nullptr;
        std::printf(
            "   output %u: DAC %3d encoder %3d link %-7s DDC bus %2d (line %2u)  present %u  EDID %3u  "
            "class %2u  type %u  format %2d  %2u bpc  %s\n",
            n, k->ucDac == DISP_NONE8 ? -1 : k->ucDac, k->ucEncoder == DISP_NONE8 ? -1 : k->ucEncoder,
            l == nullptr                      ? "none"
            : l->uiLinkKind == DISP_LINK_TMDS ? "TMDS"
                                              : "other",
            m->iDdcBus, ddc ? ddc->uiLineKind : 0, m->uiPresent, m->uiEdidLength, cls, LL_GetDisplayType(&ctx, n),
            m->iFormatCode, k->uiBitsPerComponent, desc.szDescription);
    }
    return ok;
}

}  // namespace tb
