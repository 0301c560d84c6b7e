// The built-in timing tables: per source a list that gives each mode its key
// (the index of its mode identifier), a reference to its parameter row, its
// timing type and its name; and the parameter tables that hold the timings
// (DMT, television encoder, CEA-861 and serial-digital).
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispTimingListRow {
    MUINT32 uiKey;
    MUINT32 uiParam;  // DMT: row number; others: key of the parameter row
    MUINT32 uiType;   // timing type (word 1 of a mode timing)
    const char* pszName;
};

struct DispTimingParamRow {
    MUINT32 uiKey;
    MUINT32 uiHActive, uiVActive, uiRefresh, uiPixelClock;
    MUINT32 uiHFrontPorch, uiHSync, uiHBackPorch;
    MUINT32 uiVFrontPorch, uiVSync, uiVBackPorch;  // per field for interlaced rows
    MUINT32 uiVBorder;                             // with DISP_FLAG_VBORDER_SPLIT: top << 16 | bottom
    MUINT32 uiFlags;
};

struct DispSdiParamRow {
    DispTimingParamRow oTiming;
    MUINT8 aucSerializer[16];  // serializer bytes in storage order
};

enum : MUINT32 {
    DISP_DMT_ROWS = 86,
    DISP_TV_PARAM_ROWS = 67,
    DISP_CEA_ROWS = 23,
    DISP_SDI_ROWS = 22,
    DISP_SDTV_ROWS = 39,
    DISP_HDTV_ROWS = 24,
    DISP_TV_ROWS = 2,
    DISP_ROW_NAME_SIZE = 64,
};

// The list of a table source (DMT, SDTV, HDTV, CEA, SDI, TV); null otherwise.
const DispTimingListRow* LL_GetTimingList(MUINT32 uiSource, MUINT32* puiCount);
const DispTimingParamRow* LL_GetDmtParamRow(MUINT32 uiRow);
const DispTimingParamRow* LL_FindTvParamRow(MUINT32 uiKey);
const DispTimingParamRow* LL_FindCeaParamRow(MUINT32 uiKey);
const DispSdiParamRow* LL_FindSdiParamRow(MUINT32 uiKey);
const DispTimingParamRow* LL_GetTvParamTable(MUINT32* puiCount);

// Fills the timing words of a record from a parameter row (no identifier,
// type or rates).
void LL_FillFromParamRow(DispModeTiming* rec, const DispTimingParamRow* row);

// Television parameter key of a source-9 identifier (index 0 or 1), with the
// list row; 0 and no row for any other identifier.
MUINT32 LL_GetTvParamKey(DispModeId id, const DispTimingListRow** ppRow);
// SDI parameter key of a source-8 identifier with index at most 21: 1 and the key.
MUINT32 LL_GetSdiParamKey(DispModeId id, MUINT32* puiKey);
// The first DMT row equal to the timing (LL_SameTiming): 1 and its number.
MUINT32 LL_FindDmtRow(DispContext* ctx, const DispModeTiming* t, MUINT32* puiRow);
