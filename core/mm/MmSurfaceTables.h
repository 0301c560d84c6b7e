// The board's surface alignment tables, by element class (rows 0..8) and
// column: 0..2 the narrow layout for memory-configuration index 0, 1, 2,
// 3..5 the wide (large-tile) layout for the same indexes. Shared by the
// memory manager's surface layout and the render core's surface descriptor.
#pragma once

#include "core/runtime/MTypes.h"

namespace MmSurfaceTables {

constexpr MUINT32 kClasses = 9;
constexpr MUINT32 kColumns = 6;
using Table = MUINT32[kClasses][kColumns];

// Pitch alignment in elements.
inline constexpr Table kPitchAlign = {
    {4, 4, 4, 16, 8, 8},      {8, 8, 8, 32, 16, 16},    {16, 16, 16, 32, 32, 32},
    {8, 8, 8, 8, 8, 8},       {16, 16, 16, 32, 32, 32}, {16, 16, 16, 32, 32, 32},
    {16, 16, 16, 64, 32, 32}, {16, 16, 16, 64, 32, 32}, {128, 128, 128, 256, 256, 256},
};
// Height alignment in rows.
inline constexpr Table kHeightAlign = {
    {4, 4, 4, 16, 16, 16}, {4, 4, 4, 16, 16, 16},    {4, 4, 4, 32, 16, 16},
    {8, 8, 8, 8, 8, 8},    {4, 4, 4, 32, 16, 16},    {4, 4, 4, 32, 16, 16},
    {8, 8, 8, 32, 32, 32}, {16, 16, 16, 64, 64, 64}, {16, 16, 16, 128, 64, 64},
};
// Alignment of the total size in bytes.
inline constexpr Table kSizeAlign = {
    {4096, 2048, 2048, 4096, 2048, 2048}, {1024, 1024, 1024, 4096, 2048, 2048}, {1024, 1024, 1024, 4096, 2048, 2048},
    {1024, 1024, 1024, 1024, 1024, 1024}, {512, 512, 512, 2048, 1024, 1024},    {256, 256, 256, 1024, 512, 512},
    {512, 512, 512, 2048, 1024, 1024},    {512, 512, 512, 2048, 1024, 1024},    {1024, 1024, 1024, 4096, 2048, 2048},
};
// Row alignment value (the tile size in bytes).
inline constexpr Table kRowAlign = {
    {1024, 1024, 1024, 1024, 1024, 2048}, {1024, 1024, 1024, 1024, 1024, 2048}, {1024, 1024, 1024, 1024, 1024, 2048},
    {1024, 1024, 2048, 1024, 1024, 2048}, {512, 512, 512, 512, 512, 1024},      {256, 256, 256, 256, 256, 512},
    {512, 512, 512, 512, 512, 1024},      {512, 512, 512, 512, 512, 1024},      {1024, 1024, 1024, 1024, 1024, 2048},
};
// Placement (base) alignment by selector (0 / not 0) and configuration index.
inline constexpr MUINT32 kPlacementAlign[2][3] = {{4096, 2048, 2048}, {32768, 4096, 2048}};

static_assert(kPitchAlign[8][3] == 256 && kHeightAlign[8][3] == 128 && kSizeAlign[0][0] == 4096);
static_assert(kRowAlign[3][2] == 2048 && kRowAlign[5][5] == 512 && kPlacementAlign[1][0] == 32768);

constexpr MUINT64 AlignUp(MUINT64 v, MUINT64 a) { return (v + a - 1) / a * a; }
constexpr MUINT64 AlignDown(MUINT64 v, MUINT64 a) { return v / a * a; }

}  // namespace MmSurfaceTables
