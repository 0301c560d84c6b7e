// The hardware's size limits of a surface by register format, tiling mode,
// level, tile class and the guard flag.
#pragma once

#include "core/runtime/MTypes.h"

struct SurfLimit {
    MUINT32 m_uiMaxWidth;
    MUINT32 m_uiMaxHeight;
    MUINT32 m_uiMaxDepth;
    constexpr bool operator==(const SurfLimit&) const = default;
};

// The surface the limits are asked for: its register format, tiling mode,
// level, tile class, guard flag, width, height and 12-bit depth field.
struct SurfLimitQuery {
    MUINT32 m_uiFormat;
    MUINT32 m_uiMode;
    MUINT32 m_uiLevel;
    MUINT32 m_uiTileClass;
    MUINT32 m_bGuard;
    MUINT32 m_uiWidth;
    MUINT32 m_uiHeight;
    MUINT32 m_uiDepthField;
};

SurfLimit LookupSurfLimit(const SurfLimitQuery& roQuery);
