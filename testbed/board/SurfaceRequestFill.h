// Fills the header of a private allocation data record as the render core
// does: a plain resource of kind 3 with the given formats, layout and sizes.
// Layout flags carry bits 2-3 level kind, 4 border, 5 and 6 options.
#pragma once

#include "WDDM/Resources/RsAllocationData.h"

inline void FillSurfaceRequest(RsAllocationData& roRequest, MUINT32 format, MUINT32 hwFormat, MUINT32 mode, MUINT32 w,
                               MUINT32 h, MUINT32 d, MUINT32 levels, MUINT32 layoutFlags) {
    roRequest.uiKind = 3;
    roRequest.uiFormatId = format;
    roRequest.uiAttributes = RsAllocationData::PackAttributes(hwFormat, mode, 0, 0, 0, 0) | (layoutFlags & 0xFF) << 8;
    roRequest.uiWidth = w;
    roRequest.uiHeight = h;
    roRequest.uiDepth = d;
    roRequest.uiCount = levels;
}
