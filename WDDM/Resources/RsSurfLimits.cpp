#include "WDDM/Resources/RsSurfLimits.h"

namespace {

// Tiled modes by level row (levels 0 and 3 share row 0), tile class and guard.
constexpr SurfLimit kNone = {0, 0, 0};
constexpr SurfLimit kTiledLimits[3][9][2] = {
    {
        {{16320, 8192, 1}, {16320, 8190, 1}},
        {{16320, 16376, 1}, {16320, 16376, 1}},
        {{16320, 16376, 1}, {16320, 16376, 1}},
        {{2040, 4094, 0}, kNone},
        {{16320, 16376, 1}, {16320, 16376, 1}},
        {{16320, 16376, 1}, {16320, 16376, 1}},
        {{16320, 16376, 1}, {16320, 16376, 1}},
        {{16320, 16376, 1}, {16320, 16376, 1}},
        {{32768, 32768, 1}, kNone},
    },
    {
        {{4096, 4096, 6}, {4093, 4093, 6}},
        {{4096, 4096, 6}, {4094, 4094, 6}},
        {{8192, 8192, 6}, {8189, 8189, 6}},
        {kNone, kNone},
        {{8192, 8192, 6}, {8190, 8190, 6}},
        {{16320, 16320, 6}, {16320, 16320, 6}},
        {{16320, 16320, 6}, {16320, 16320, 6}},
        {{16320, 16320, 6}, {16320, 16320, 6}},
        {kNone, kNone},
    },
    {
        {{512, 512, 512}, {510, 509, 510}},
        {{1024, 512, 512}, {1021, 510, 510}},
        {{1024, 1024, 512}, {1022, 1021, 510}},
        {kNone, kNone},
        {{1024, 1024, 1024}, {1022, 1021, 1022}},
        {{2048, 1024, 1024}, {2045, 1022, 1022}},
        {{2048, 1024, 1024}, {2045, 1022, 1022}},
        {{2048, 2048, 1024}, {2046, 2045, 1022}},
        {kNone, kNone},
    },
};

}  // namespace

SurfLimit LookupSurfLimit(const SurfLimitQuery& q) {
    const bool guard = q.m_bGuard != 0;
    if (q.m_uiFormat == 127) return guard ? SurfLimit{1022, 1021, 1022} : SurfLimit{1024, 1024, 1024};
    if (q.m_uiFormat == 63) return guard ? SurfLimit{1022, 1021, 1016} : SurfLimit{1024, 1024, 1024};
    if (q.m_uiMode == 0) {
        if (q.m_uiLevel == 0)
            return q.m_uiTileClass == 8 ? SurfLimit{32768, 16376, 1} : SurfLimit{16320, 16376, 0xFFFFFFFF};
        if (q.m_uiLevel == 3) return {16320, 1, 1};
        return kNone;
    }
    const MUINT32 row = q.m_uiLevel == 3 ? 0 : q.m_uiLevel & 3;
    const MUINT32 cls = q.m_uiTileClass < 9 ? q.m_uiTileClass : 2;
    // Volumes of 64-bit elements: the table's entry holds only for short,
    // deep volumes that stay clear of the guarded width.
    if (row == 2 && cls == 1) {
        const bool deep = ((q.m_uiDepthField - 1) & 0xFFF) >= 256;
        if (!(q.m_uiHeight <= 512 && deep && !(guard && q.m_uiWidth >= 1022)))
            return guard ? SurfLimit{1022, 1021, 254} : SurfLimit{1024, 1024, 256};
    }
    return kTiledLimits[row][cls][guard ? 1 : 0];
}
