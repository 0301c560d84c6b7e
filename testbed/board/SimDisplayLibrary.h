// The display library on a simulated display board, as the display engine
// sets it up: the shared data, the record area and the glue over the
// board's services with delays on the simulated clock. Tests and benchmarks
// that drive the library without the display manager use it.
#pragma once

#include <memory>
#include <vector>

#include "Linux/lib/Disp/DispBringUp.h"
#include "Linux/lib/Disp/DispOsGlue.h"
#include "Linux/lib/Disp/DispShared.h"
#include "testbed/board/SimBoard.h"

namespace tb {

// Identification, BIOS data, then the library with property overrides:
// the library's status.
MUINT32 BringUpDisplayLibrary(DispContext* ctx, const DispPropertyOverride* overrides = nullptr, MUINT32 n = 0);

struct SimDisplayLibrary {
    explicit SimDisplayLibrary(IOsServices& os) {
        *shared = DispSharedData{};
        glue.poBoard = &os;
        glue.pfnDelayUs = SimDelayUs;
        ctx = {shared.get(), area.data(), MUINT32(area.size()), &glue};
    }
    MUINT32 BringUp() { return BringUpDisplayLibrary(&ctx); }

    std::unique_ptr<DispSharedData> shared = std::make_unique<DispSharedData>();
    std::vector<MUINT8> area = std::vector<MUINT8>(DISP_RECORD_AREA_SIZE, 0);
    LLOSGlue glue;
    DispContext ctx{};
};

}  // namespace tb
