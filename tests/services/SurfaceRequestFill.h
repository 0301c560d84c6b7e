// Fills a render-core surface request whose result table (uiResultCount
// entries) lies at pvResults, behind the request in the same record.
#pragma once

#include "Linux/lib/services/IServices.h"

inline void FillSurfaceRequest(RsSurfaceRequest& roRequest, const void* pvResults, MUINT32 uiResultCount,
                               MUINT32 format, MUINT32 hwFormat, MUINT32 mode, MUINT32 w, MUINT32 h, MUINT32 d,
                               MUINT32 levels, MUINT32 layoutFlags) {
    roRequest.m_uiType = 3;
    roRequest.m_uiFormat = format;
    roRequest.Format = hwFormat;
    roRequest.Mode = mode;
    roRequest.m_uiWidth = w;
    roRequest.m_uiHeight = h;
    roRequest.m_uiDepth = d;
    roRequest.m_uiLevels = levels;
    roRequest.m_uiLayoutFlags = layoutFlags;
    roRequest.m_uiResultCount = uiResultCount;
    roRequest.m_uiResultOffset = static_cast<MUINT32>(static_cast<const MUINT8*>(pvResults) -
                                                      reinterpret_cast<const MUINT8*>(&roRequest));
}
