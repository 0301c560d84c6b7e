#include "Linux/lib/Disp/DispCrtcRecord.h"

#include "Linux/lib/Disp/DispShared.h"

DispCrtcRecord* LL_FindCrtcRecord(DispContext* ctx, MUINT32 uiId) {
    MUINT32 uiRecords = 0;
    LL_GetProperty(ctx, 0, &uiRecords);
    const MUINT32 uiCount = LL_GetTableCount(ctx, DISP_KIND_CRTC);
    if (uiRecords > uiCount) uiRecords = uiCount;
    for (MUINT32 i = 0; i < uiRecords; ++i) {
        DispCrtcRecord* rec = LL_GetRecordAs<DispCrtcRecord>(ctx, DISP_KIND_CRTC, i);
        if (rec == nullptr) return nullptr;
        if (rec->uiId == uiId) return rec;
    }
    LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    return nullptr;
}
