// The GL-state items that a translated assembly program reads through
// uniforms: 504 items in 113 groups, one uniform name per item ("fog_params",
// "light_diffuse_3", "texture_inverse_3_2" ...), the names the translator
// declares. An item's list index picks the program's location list that
// receives the uniform; its group is the flag raised when the program reads
// any item of the group. Groups are contiguous runs of lists.
#pragma once

#include <string_view>

#include "core/runtime/MTypes.h"

namespace arbstate {

constexpr MUINT32 kItems = 504;
constexpr MUINT32 kGroups = 113;
constexpr MUINT32 kLights = 8;
constexpr MUINT32 kUnits = 8;
constexpr MUINT32 kClipPlanes = 6;
constexpr MUINT32 kMatrixKinds = 76;

// First list index and first group of each run of the table.
constexpr MUINT32 kFrontMaterialList = 0, kBackMaterialList = 5;
constexpr MUINT32 kLightList = 10, kLightItems = 7;
constexpr MUINT32 kLightModelList = 66;
constexpr MUINT32 kLightProductList = 69, kLightProductItems = 6;
constexpr MUINT32 kTexGenList = 117, kTexGenItems = 8;
constexpr MUINT32 kTexEnvList = 181;
constexpr MUINT32 kFogList = 189;
constexpr MUINT32 kClipPlaneList = 191;
constexpr MUINT32 kPointList = 197;
constexpr MUINT32 kDepthRangeList = 199;
constexpr MUINT32 kMatrixList = 200;

constexpr MUINT32 kFrontMaterialGroup = 0, kBackMaterialGroup = 1, kLightGroup = 2, kLightModelGroup = 10,
                  kLightProductGroup = 11, kTexGenGroup = 19, kTexEnvGroup = 27, kFogGroup = 28, kClipPlaneGroup = 29,
                  kPointGroup = 35, kDepthRangeGroup = 36, kMatrixGroup = 37;

static_assert(kBackMaterialList + 5 == kLightList && kLightList + kLights * kLightItems == kLightModelList);
static_assert(kLightModelList + 3 == kLightProductList &&
              kLightProductList + kLights * kLightProductItems == kTexGenList);
static_assert(kTexGenList + kUnits * kTexGenItems == kTexEnvList && kTexEnvList + kUnits == kFogList);
static_assert(kFogList + 2 == kClipPlaneList && kClipPlaneList + kClipPlanes == kPointList);
static_assert(kPointList + 2 == kDepthRangeList && kDepthRangeList + 1 == kMatrixList);
static_assert(kMatrixList + 4 * kMatrixKinds == kItems && kMatrixGroup + kMatrixKinds == kGroups);
static_assert(kLightProductGroup + kLights == kTexGenGroup && kTexGenGroup + kUnits == kTexEnvGroup);
static_assert(kClipPlaneGroup + kClipPlanes == kPointGroup);

// Matrix kinds: 0-3 model-view, 4-7 projection, 8-11 model-view-projection,
// 12 + 4U + form the texture matrix of unit U, 44 + 4M + form program matrix
// M; forms 0 plain, 1 inverse, 2 transpose, 3 inverse transpose.
constexpr MUINT32 kTextureMatrixKind = 12, kProgramMatrixKind = 44;
constexpr MUINT32 MatrixRowList(MUINT32 uiKind, MUINT32 uiRow) { return kMatrixList + 4 * uiKind + uiRow; }

struct StateUniformEntry {
    MUINT16 list;   // 0-503
    MUINT16 group;  // 0-112
};

// The entry of a uniform name; false for a name that is no state item.
// The table is built once per process, at its first use.
bool FindStateUniform(std::string_view name, StateUniformEntry* poEntry);

// The number of names in the table.
MUINT32 StateUniformCount();
// The name of a list index (for tests and diagnostics); empty past the table.
std::string_view StateUniformName(MUINT32 uiList);

}  // namespace arbstate
