/*
 * Works out which attributes a vertex has to carry from the lighting, texture, fog and shader
 * state. Only the bytes whose state group is dirty are recomputed, so the set must persist between
 * calls; a fragment shader's inputs then override the fixed-function answers. The result tells the
 * caller whether to choose the vertex layout again.
 */
#include "Common/ICD/GL/Vertex/RequiredAttributes.h"

namespace {

// Generation that reads the eye-space normal.
bool UsesNormal(const GLenum aeGen[3]) {
    for (MUINT32 c = 0; c < 3; ++c) {
        const GLenum e = aeGen[c];
        // Sphere mapping counts for s and t only, the coordinates GL defines it for.
        if (c < 2 && e == glenum::SPHERE_MAP) return true;
        if (e == glenum::NORMAL_MAP || e == glenum::REFLECTION_MAP) return true;
    }
    return false;
}
}  // namespace

bool UpdateRequiredAttributes(RequiredAttributes* poSet, const RequiredAttributeInputs& in) {
    RequiredAttributes& r = *poSet;
    const bool L = in.lighting, F = in.fragmentDirty, D1 = in.enablesDirty, D3 = in.fogDirty, T = in.textureDirty;
    // Nothing is written: only the position is needed.
    if (in.colorWritesNone && !in.alphaTest) {
        if (!F) return false;
        r.color = r.secondaryColor = r.normal = r.fogCoord = 0;
        for (MUINT8& b : r.texCoord) b = 0;
        return true;
    }
    // Lit vertices without colour material take their colour from the material, so the current
    // colour is not needed.
    if (F || D1) r.color = !(L && !in.colorMaterial && !in.fastColorMaterial);
    bool bNormalForTextures = false;
    const bool bTextures = T || F || D1;
    if (bTextures) {
        for (MUINT32 k = 0; k < 4; ++k) {
            r.texCoord[k] = in.texturing[k] ? 1 : 0;
            if (in.texturing[k] && UsesNormal(in.texGen[k])) bNormalForTextures = true;
        }
    }
    if (D1 || D3 || F) r.secondaryColor = !L && in.colorSum;
    if (D3 || F) r.fogCoord = in.fog && in.fogSource != glenum::FRAGMENT_DEPTH;
    bool bEdgeNoticed = false;
    // Reported once: after the byte is set, later calls no longer see the latch as news.
    if (in.edgeFlagLatch && !r.edgeFlags) {
        r.edgeFlags = 1;
        bEdgeNoticed = true;
    }
    bool bShaderChanged = false;
    if (in.fragmentShader) {
        auto set = [&](MUINT8& b, bool v) {
            if (b != MUINT8(v)) bShaderChanged = true;
            b = v;
        };
        // Runs after the fixed-function values so that the shader's inputs win.
        for (MUINT32 k = 0; k < 4; ++k) set(r.texCoord[k], in.shaderReadsTex[k]);
        set(r.fogCoord, in.shaderReadsFog);
        set(r.secondaryColor, in.shaderReadsSecondary && !L);
    }
    if (!F && !D1 && !T) return D3 || bEdgeNoticed || bShaderChanged;
    // Getting here means F, D1 or T is set, the same condition under which the texture loop ran,
    // so bNormalForTextures is up to date.
    r.normal = L || bNormalForTextures;
    return true;
}

bool AllCoordinatesGenerated(MUINT32 uiSourceSize, const bool abGenerated[4]) {
    // A source size outside 1 to 4 counts as not generated, which also keeps the loop inside the
    // array.
    if (uiSourceSize < 1 || uiSourceSize > 4) return false;
    for (MUINT32 c = 0; c < uiSourceSize; ++c)
        if (!abGenerated[c]) return false;
    return true;
}
