/*
 * Builds default seed values for a compiled shader, keyed by variable name, from the lists its
 * compiled handle exports. PlainInputSeeds walks the uniforms, then the attributes of a vertex
 * shader or the varyings of another stage, and Put places each register in its variable's vector.
 * Built-in inputs come last and by plain assignment, so they replace whatever the lists entered
 * under the same name.
 */
#include <string.h>

#include "testbed/glsl/GlslShaderRunner.h"

namespace tb {

namespace {

constexpr GlslQuad kPlain{0.5f, 0.25f, 0.75f, 1.0f};

// The variable a leaf belongs to: its name up to the first field or subscript.
std::string TopName(const char* pszName) { return std::string(pszName, strcspn(pszName, ".[")); }

// Registers may arrive in any order: the vector grows to reach the one written, and those skipped
// stay kPlain. Writing register 2 of a new name leaves 0 and 1 plain.
void Put(GlslValues& seeds, const std::string& name, MUINT32 uiRegister, const GlslQuad& quad) {
    std::vector<GlslQuad>& quads = seeds[name];
    if (quads.size() <= uiRegister) quads.resize(uiRegister + 1, kPlain);
    quads[uiRegister] = quad;
}

}  // namespace

GlslValues PlainInputSeeds(ShHandle compiled, EShLanguage language) {
    GlslValues seeds;
    if (const auto* pUniforms = static_cast<const TUniformList*>(ShGetSymbolMapB(compiled))) {
        for (MUINT32 i = 0; i < pUniforms->count; ++i) {
            const UniformExportRecord& u = pUniforms->records[i];
            const std::string top = TopName(u.name);
            const float v = u.basicType == 2 || u.basicType == 3 ? 1.0f : 0.5f;
            const MUINT32 uiColumns = u.isMatrix ? u.nominalSize : 1;
            for (MUINT32 c = 0; c < uiColumns; ++c) {
                GlslQuad q = u.basicType == 1 ? kPlain : GlslQuad{v, v, v, v};
                if (u.isMatrix) {
                    // Column c holds 0.5 at component c alone, so the matrix is half the identity;
                    // its second column is (0, 0.5, 0, 0).
                    q = GlslQuad{0, 0, 0, 0};
                    q[c] = 0.5f;
                }
                // Leaves of one structure share the top name, and the record's offset keeps their
                // registers apart within that one vector.
                Put(seeds, top, u.offset + c, q);
            }
        }
    }
    if (language == LanguageVertex) {
        if (const auto* pAttributes = static_cast<const TAttributeList*>(ShGetAttributeMap(compiled))) {
            for (MUINT32 i = 0; i < pAttributes->count; ++i) {
                const AttributeRecord& a = pAttributes->records[i];
                const MUINT32 uiColumns = a.isMatrix ? static_cast<MUINT32>(a.nominalSize) : 1;
                for (MUINT32 c = 0; c < uiColumns; ++c) Put(seeds, a.name, c, kPlain);
            }
        }
        for (const char* name : {"gl_Vertex", "gl_Color", "gl_SecondaryColor", "gl_MultiTexCoord0", "gl_MultiTexCoord1",
                                 "gl_MultiTexCoord2", "gl_MultiTexCoord3", "gl_FogCoord"})
            seeds[name] = {kPlain};
        // Of unit length: 0.36 + 0.64 = 1.
        seeds["gl_Normal"] = {{0.0f, 0.6f, 0.8f, 0.0f}};
    } else {
        if (const auto* pVaryings = static_cast<const TVaryingList*>(ShGetVaryingMap(compiled))) {
            for (MUINT32 i = 0; i < pVaryings->count; ++i) {
                const VaryingExportRecord& v = pVaryings->records[i];
                for (MUINT32 s = 0; s < v.slotCount; ++s) Put(seeds, v.name, s, kPlain);
            }
        }
        seeds["gl_Color"] = {kPlain};
        seeds["gl_SecondaryColor"] = {kPlain};
        seeds["gl_TexCoord"] = std::vector<GlslQuad>(8, kPlain);
        seeds[kGlslRawFragCoord] = {{10.5f, 20.5f, 0.5f, 1.0f}};
        seeds[kGlslRawFace] = {{1.0f, 0.0f, 0.0f, 0.0f}};
        // The constants that turn the raw inputs into gl_FragCoord and gl_FrontFacing.
        seeds["__Tolvan_FragCoordCorrection"] = {{-1.0f, 250.0f, 0.0f, 0.0f}};
        seeds["__Tolvan_FaceConversion"] = {{0.5f, 0.5f, 0.0f, 0.0f}};
    }
    return seeds;
}

}  // namespace tb
