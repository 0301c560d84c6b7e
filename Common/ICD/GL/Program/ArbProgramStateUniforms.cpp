/*
 * Builds the fixed table that maps the uniform name of a GL state item to its list index and
 * group. Table's constructor generates the names run by run and files each under the index that
 * the header's ranges give, so names, lists and groups stay in step. The lookups share one static
 * instance through TheTable, filled on the first call and only read afterwards. The map's keys are
 * views into the table's own character array, so a Table has to stay where it was built.
 */
#include "Common/ICD/GL/Program/ArbProgramStateUniforms.h"

#include <boost/unordered_map.hpp>
#include <cstdio>
#include <cstring>

namespace arbstate {
namespace {

constexpr const char* kMaterialItems[] = {"ambient", "diffuse", "specular", "emission", "shininess"};
constexpr const char* kLightItemNames[] = {"light_ambient_",  "light_diffuse_",     "light_specular_",
                                           "light_position_", "light_attenuation_", "light_spot_direction_",
                                           "light_half_"};
constexpr const char* kLightModelItems[] = {"lightmodel_ambient", "lightmodel_front_scenecolor",
                                            "lightmodel_back_scenecolor"};
constexpr const char* kLightProductNames[] = {"lightprod_front_ambient_",  "lightprod_front_diffuse_",
                                              "lightprod_front_specular_", "lightprod_back_ambient_",
                                              "lightprod_back_diffuse_",   "lightprod_back_specular_"};
constexpr const char* kTexGenItemNames[] = {"texgen_eye_s_",    "texgen_eye_t_",    "texgen_eye_r_",
                                            "texgen_eye_q_",    "texgen_object_s_", "texgen_object_t_",
                                            "texgen_object_r_", "texgen_object_q_"};
// Indexed by the matrix kind modulo 4. The plain form adds nothing, so its names run straight from
// prefix to number, as in mvp_0.
constexpr const char* kMatrixForms[] = {"", "inverse_", "transpose_", "invtrans_"};
// A name added to either array without a new stride in the header would spill into the next
// light's lists, so the build stops here instead.
static_assert(std::size(kLightItemNames) == kLightItems && std::size(kLightProductNames) == kLightProductItems);
// The longest name, lightmodel_front_scenecolor, has 27 characters and fits with its terminator.
// snprintf would cut a longer one, and two names cut to the same text would share one map entry.
constexpr MUINT32 kNameBytes = 32;

struct Table {
    // Process-wide and built before any context may need it: the C++ heap,
    // not the allocator whose life follows the GL side's.
    using Map = boost::unordered_map<std::string_view, StateUniformEntry, boost::hash<std::string_view>>;
    char names[kItems][kNameBytes] = {};
    Map map;

    // Inserts the next item in table order; the names' storage is this table's.
    void Add(MUINT32 uiList, MUINT32 uiGroup, const char* pszFormat, const char* a = "", MINT32 n = -1, MINT32 m = -1) {
        // The format takes a string first, then one integer for each of n and m that is not
        // negative. Names without a variable part pass an empty string.
        char* psz = names[uiList];
        if (m >= 0)
            std::snprintf(psz, kNameBytes, pszFormat, a, n, m);
        else if (n >= 0)
            std::snprintf(psz, kNameBytes, pszFormat, a, n);
        else
            std::snprintf(psz, kNameBytes, pszFormat, a);
        // emplace does not replace a key that is present, so a repeated name would keep its first
        // entry.
        map.emplace(std::string_view(psz), StateUniformEntry{MUINT16(uiList), MUINT16(uiGroup)});
    }

    Table() {
        for (MUINT32 j = 0; j < 5; ++j)
            Add(kFrontMaterialList + j, kFrontMaterialGroup, "material_front_%s", kMaterialItems[j]);
        for (MUINT32 j = 0; j < 5; ++j)
            Add(kBackMaterialList + j, kBackMaterialGroup, "material_back_%s", kMaterialItems[j]);
        // Light 3, item 1 goes to list 10 + 7 * 3 + 1 = 32 and group 2 + 3 = 5 as light_diffuse_3.
        for (MUINT32 L = 0; L < kLights; ++L)
            for (MUINT32 j = 0; j < kLightItems; ++j)
                Add(kLightList + kLightItems * L + j, kLightGroup + L, "%s%d", kLightItemNames[j], MINT32(L));
        for (MUINT32 j = 0; j < 3; ++j) Add(kLightModelList + j, kLightModelGroup, "%s", kLightModelItems[j]);
        for (MUINT32 L = 0; L < kLights; ++L)
            for (MUINT32 j = 0; j < kLightProductItems; ++j)
                Add(kLightProductList + kLightProductItems * L + j, kLightProductGroup + L, "%s%d",
                    kLightProductNames[j], MINT32(L));
        for (MUINT32 U = 0; U < kUnits; ++U) {
            for (MUINT32 j = 0; j < kTexGenItems; ++j)
                Add(kTexGenList + kTexGenItems * U + j, kTexGenGroup + U, "%s%d", kTexGenItemNames[j], MINT32(U));
            // The colours of all units share one group, while the planes above have a group per
            // unit.
            Add(kTexEnvList + U, kTexEnvGroup, "texenv_color_%s%d", "", MINT32(U));
        }
        Add(kFogList, kFogGroup, "fog_color%s");
        Add(kFogList + 1, kFogGroup, "fog_params%s");
        for (MUINT32 P = 0; P < kClipPlanes; ++P)
            Add(kClipPlaneList + P, kClipPlaneGroup + P, "clip_plane_%s%d", "", MINT32(P));
        Add(kPointList, kPointGroup, "point_size%s");
        Add(kPointList + 1, kPointGroup, "point_attenuation%s");
        Add(kDepthRangeList, kDepthRangeGroup, "depth_range%s");
        static constexpr const char* kFixed[] = {"modelview_", "projection_", "mvp_"};
        for (MUINT32 R = 0; R < 4; ++R) {
            for (MUINT32 k = 0; k < kMatrixKinds; ++k) {
                // The texture and program bases, 12 and 44, are multiples of 4, so the remainder
                // is the form for every kind.
                const char* pszForm = kMatrixForms[k % 4];
                char szPrefix[24];
                if (k < kTextureMatrixKind) {
                    std::snprintf(szPrefix, sizeof szPrefix, "%s%s", kFixed[k / 4], pszForm);
                    Add(MatrixRowList(k, R), kMatrixGroup + k, "%s%d", szPrefix, MINT32(R));
                } else {
                    const bool bTexture = k < kProgramMatrixKind;
                    // Kind 29 is a texture matrix: (29 - 12) / 4 = 4 with form 1 gives
                    // texture_inverse_4_0 to texture_inverse_4_3, in lists 316 to 319.
                    const MUINT32 uiIndex = (k - (bTexture ? kTextureMatrixKind : kProgramMatrixKind)) / 4;
                    std::snprintf(szPrefix, sizeof szPrefix, "%s%s", bTexture ? "texture_" : "program_", pszForm);
                    Add(MatrixRowList(k, R), kMatrixGroup + k, "%s%d_%d", szPrefix, MINT32(uiIndex), MINT32(R));
                }
            }
        }
    }
};

const Table& TheTable() {
    static const Table s_oTable;  // built once, even when two threads link their first program together
    return s_oTable;
}

}  // namespace

bool FindStateUniform(std::string_view name, StateUniformEntry* poEntry) {
    const Table& t = TheTable();
    const auto it = t.map.find(name);
    // On a miss the caller's entry keeps its old contents, so it may be read only after true.
    if (it == t.map.end()) return false;
    *poEntry = it->second;
    return true;
}

// Counts map entries, so it equals kItems only while the generated names are all distinct.
MUINT32 StateUniformCount() { return MUINT32(TheTable().map.size()); }

std::string_view StateUniformName(MUINT32 uiList) {
    return uiList < kItems ? TheTable().names[uiList] : std::string_view();
}

}  // namespace arbstate
