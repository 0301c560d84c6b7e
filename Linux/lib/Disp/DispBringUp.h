// Library bring-up as far as the board's identity, buses, topology and
// monitors go: the shared data's identification, the BIOS data, the
// properties and record tables, the board description, the topology and the
// first detection of every output.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispPropertyOverride {
    MUINT32 uiProperty, uiValue;
};

// Format word and PCI identification.
void LL_InitSharedData(DispContext* ctx);
// The BIOS data into the shared data; the record area size the library needs.
MUINT32 LL_LoadBios(DispContext* ctx, MUINT32* puiAreaSize);
// Properties, record tables, buses, board description, topology, detection.
MUINT32 LL_BringUp(DispContext* ctx, MUINT32 uiAreaSize, const DispPropertyOverride* overrides, MUINT32 uiCount);
