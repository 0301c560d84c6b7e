// The raster side of a pipeline in the form the render core needs until the
// shader objects land: the raster group with its companion table, the
// pixel-pass table, the unit's flag byte and its three bound objects.
#pragma once

#include "WDDM/Context/RsPassRecords.h"
#include "WDDM/Context/RsStateGroups.h"

class RsPipeline;

struct RasterTable {
    MUINT32 auiFlags[4];
};

class RasterStageUnit {
public:
    static constexpr MUINT8 kFlagBit3 = 1u << 3;
    static constexpr MUINT8 kFlagBit7 = 1u << 7;

    RasterStageUnit() = default;
    ~RasterStageUnit() = default;
    RasterStageUnit(const RasterStageUnit&) = delete;
    RasterStageUnit& operator=(const RasterStageUnit&) = delete;

    // Points group pointers 10-11 at the group and its table and sets their defaults.
    MBOOL Init(RsPipeline* poPipeline);
    MBOOL Generate();
    MBOOL Finish() { return MTRUE; }
    // Word 1 of a primitive setup record: cleared, then filled from the
    // flag byte, the raster state and the type.
    void ComputeSetupWord(MUINT32 uiType, MUINT32* puiWord, MUINT32) const;

    RasterGroup oRaster{};
    RasterTable oTable{};
    PixelPassTable oPixelPasses{};
    MUINT8 ucFlags = 0;
    RsDrawResource* apBound[3] = {};

private:
    RsPipeline* m_poPipeline = nullptr;
};
