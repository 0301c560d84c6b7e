/*
 * Brings the library up in fixed order: shared header, BIOS data, status clearing, then
 * initialisation, whose status is returned.
 */
#include "testbed/board/SimDisplayLibrary.h"

namespace tb {

MUINT32 BringUpDisplayLibrary(DispContext* ctx, const DispPropertyOverride* overrides, MUINT32 n) {
    LL_InitSharedHeader(ctx);
    MUINT32 size = 0;
    LL_InitBiosData(ctx, &size);
    LL_ClearStatus(ctx);
    return LL_InitLibrary(ctx, ctx->uiRecordAreaSize, overrides, n);
}

}  // namespace tb
