// The names under which bindings appear in the generated GLSL, and the
// messages of the grammar actions. The state and parameter names are a
// contract with the program state, which binds uniforms by these names.
#pragma once

#include "Common/ICD/ArbTranslator/ArbTypes.h"

// ---- state bindings
inline constexpr char kArbMaterialFront[] = "material_front_%s";
inline constexpr char kArbMaterialBack[] = "material_back_%s";
inline constexpr char kArbLightProperty[] = "light_%s_%d";
inline constexpr char kArbLightAttenuation[] = "light_attenuation_%d";
inline constexpr char kArbLightSpotDirection[] = "light_spot_direction_%d";
inline constexpr char kArbLightModelAmbient[] = "lightmodel_ambient";
inline constexpr char kArbLightModelFrontSceneColor[] = "lightmodel_front_scenecolor";
inline constexpr char kArbLightModelBackSceneColor[] = "lightmodel_back_scenecolor";
inline constexpr char kArbLightProdFront[] = "lightprod_front_%s_%d";
inline constexpr char kArbLightProdBack[] = "lightprod_back_%s_%d";
inline constexpr char kArbTexEnvColor[] = "texenv_color_%d";
inline constexpr char kArbTexGenEye[] = "texgen_eye_%s_%d";
inline constexpr char kArbTexGenObject[] = "texgen_object_%s_%d";
inline constexpr char kArbFogColor[] = "fog_color";
inline constexpr char kArbFogParams[] = "fog_params";
inline constexpr char kArbDepthRange[] = "depth_range";
inline constexpr char kArbClipPlane[] = "clip_plane_%d";
inline constexpr char kArbPointSize[] = "point_size";
inline constexpr char kArbPointAttenuation[] = "point_attenuation";

// ---- program parameters: single names, and range patterns with one "%d" left open
inline constexpr char kArbProgramEnv[] = "program_env_%d";
inline constexpr char kArbProgramLocal[] = "program_local_%d";
inline constexpr char kArbProgramEnvRange[] = "program_env_%%d";
inline constexpr char kArbProgramLocalRange[] = "program_local_%%d";

// ---- samplers and constants
inline constexpr char kArbSamplerName[] = "texture%d";
inline constexpr char kArbConstantName[] = "__constant__%d";

// ---- matrices: the name, whether the uniform name keeps the matrix's
// index, and which limit bounds the index (none for projection and mvp).
enum ArbMatrix : MINT32 {
    ArbMatrixModelview,
    ArbMatrixProjection,
    ArbMatrixMvp,
    ArbMatrixTexture,
    ArbMatrixPalette,
    ArbMatrixProgram,
};
struct ArbMatrixName {
    const char* name;
    bool keepsIndex;
    MINT32 ArbProgramLimits::*limit;  // null: no index check
};
inline constexpr ArbMatrixName kArbMatrices[] = {
    {"modelview", false, &ArbProgramLimits::vertexUnitLimit},
    {"projection", false, nullptr},
    {"mvp", false, nullptr},
    {"texture", true, &ArbProgramLimits::textureCoordLimit},
    {"palette", true, &ArbProgramLimits::paletteMatrixLimit},
    {"program", true, &ArbProgramLimits::programMatrixLimit},
};
static_assert(sizeof kArbMatrices / sizeof kArbMatrices[0] == ArbMatrixProgram + 1, "one row per matrix");

// One row: "%s_%d_%d" (name, index, row) or "%s_%d" (name, row); with a
// modifier "%s_%s_%d_%d" or "%s_%s_%d". The range patterns leave the row open.
inline constexpr const char* kArbMatrixRow[2][2] = {{"%s_%d", "%s_%d_%d"}, {"%s_%s_%d", "%s_%s_%d_%d"}};
inline constexpr const char* kArbMatrixRows[2][2] = {{"%s_%%d", "%s_%d_%%d"}, {"%s_%s_%%d", "%s_%s_%d_%%d"}};
inline constexpr MINT32 kArbMatrixRowLimit = 4;

// ---- messages of the grammar actions
inline constexpr char kArbNoRectangle[] =
    "Symbol not available: neither ARB_texture_rectangle nor EXT_texture_rectangle are supported.";
inline constexpr char kArbNoShadow[] = "symbol only available with ARB_fragment_program_shadow option";
inline constexpr char kArbNoMatrixPalette[] = "Symbol not available: ARB_matrix_palette is not supported.";
inline constexpr char kArbNoVertexWeighting[] =
    "Symbol not available: neither EXT_vertex_weighting nor EXT_vertex_blend are supported.";
inline constexpr char kArbPositionInvariantResult[] = "symbol cannot be used with the ARB_position_invariant option";
