// The draw-time constant update's dispatcher: which constant steps run
// before a draw, in which order, under which change bits. It reads the
// change words the render context's setters left in the pipeline's state
// records and the shader state's own dirty word, runs only the steps whose
// inputs changed, refreshes both stages' program bindings and finally
// gathers the constants. The steps themselves belong to the shader state;
// the dispatcher reaches them through a policy (the shader state in the
// driver, a recording double in tests), so the order and the conditions
// live in one place.
#pragma once

#include "core/runtime/MTypes.h"

namespace drawupdate {

// Bits of the shader state's dirty word.
inline constexpr MUINT32 kAll = 0x01;           // everything must be recomputed
inline constexpr MUINT32 kGather = 0x02;        // gather into the constant buffer
inline constexpr MUINT32 kVertexUpload = 0x04;  // vertex constants changed
inline constexpr MUINT32 kPixelUpload = 0x08;   // pixel constants changed
inline constexpr MUINT32 kLights = 0x10;        // light-direction matrix recomputed
inline constexpr MUINT32 kWorldViews = 0x20;    // multi-matrix world-views recomputed
inline constexpr MUINT32 kClipScale = 0x40;     // guard-band clip scale recomputed

inline constexpr MUINT32 kTriggerMasks = 15;

// The change words the dispatcher reads, as the records hold them (bit n of
// byte k of a word is bit 8k + n).
struct ChangeWords {
    MUINT32 uiVertex;  // the vertex record's change word
    MUINT32 uiVertexWord2, uiVertexWord3;
    MUINT8 ucVertexOptionA;  // bit 7 OpenGL side, bits 1-6 user clip planes
    MUINT8 ucVertexOptionB;  // bit 0 double precision
    MUINT32 uiGeneration;    // the device generation
    MUINT32 auiPixel[6];     // the pixel record's words; [0] is its change word
    MUINT32 uiPixelShader;   // 0: no pixel shader
    MUINT8 ucPixelAux;       // bit 5 sign table, bits 2-4 auxiliary textures
    MUINT32 uiFixed;         // the fixed-function record's change word
    MUINT32 uiLightChange;
    MUINT64 ullOutput;  // the output-state record's change bytes 0-7
    MUINT32 uiRasterOption;
    MUINT32 uiFog;
    MUINT32 uiPoint;
    MUINT32 bPixelStage, bVertexStage;
    MUINT32 bFixedPath;                         // pass-through, or no vertex shader in use
    MUINT32 uiVertexSetFlags, uiPixelSetFlags;  // bit 1: constant-buffer texture
    const MUINT32* puiMasks;                    // the fifteen trigger masks of the control block
};

constexpr bool Bit(MUINT64 v, MUINT32 n) { return ((v >> n) & 1) != 0; }

// Light record types: 1 and 2 point-style, 3 directional; others are skipped.
enum LightKind : MUINT32 { kSkip, kPointLight, kDirectionalLight };
constexpr LightKind LightStep(MUINT32 uiType) {
    return uiType == 1 || uiType == 2 ? kPointLight : uiType == 3 ? kDirectionalLight : kSkip;
}

// Runs one update over the policy S: it holds the dirty word (Dirty()) and
// the steps; steps marked "must succeed" stop the update with 0, the others'
// answers are ignored. The dirty word is re-read after every step (steps
// set bits in it); a successful update clears it, a failed one leaves it as
// the completed steps left it.
template <class S>
MBOOL Run(S& s, const ChangeWords& w) {
    MUINT32& d = s.Dirty();
    const bool gl = Bit(w.ucVertexOptionA, 7);
    const bool dbl = Bit(w.ucVertexOptionB, 0);
    const bool clip = (w.ucVertexOptionA & 0x7E) != 0;
    const MUINT32 p0 = w.auiPixel[0];
    const MUINT32* m = w.puiMasks;
    const MUINT32 out6 = static_cast<MUINT32>(w.ullOutput >> 48) & 0xFF;
    const bool outViewport = Bit(w.ullOutput, 56);

    if (((d & kAll) || Bit(p0, 13)) && !s.UpdateResourceBudgets()) return MFALSE;

    bool toPixel = false;  // continue at the pixel-constant step
    bool toAux = false;    // continue at the sign-table step
    if (!w.bVertexStage) {
        if (gl) {
            if ((d & kAll) || outViewport || Bit(out6, 7)) s.UpdatePixelOffset();
            toPixel = true;
        }
    } else {
        if (!w.bFixedPath) {
            if (clip && ((d & kAll) || (w.uiVertex & 0x30)) && !s.UpdateTransforms(dbl, true)) return MFALSE;
            d = (d & ~kVertexUpload) | (Bit(w.uiVertex, 8) ? kVertexUpload : 0);
        } else {
            if (((d & kAll) || (w.uiVertex & 0x78)) && !s.UpdateTransforms(dbl, false)) return MFALSE;
            if ((d & (kAll | kLights)) || Bit(w.uiFixed, 9) || w.uiLightChange != 0)
                for (MUINT32 i = 0; i < s.LightCount(); ++i) switch (LightStep(s.LightType(i))) {
                    case kPointLight: s.UpdatePointLight(i, dbl); break;
                    case kDirectionalLight: s.UpdateDirectionalLight(i, dbl); break;
                    case kSkip: break;
                    }
            if ((d & kAll) || Bit(w.uiVertex, 11)) s.UpdateWeightPair();
            if ((d & kAll) || Bit(w.uiFog, 2)) s.UpdateFogConstants();
            d = (d & ~kVertexUpload) | ((d & kWorldViews) ? kVertexUpload : 0);
        }
        if ((d & kAll) || outViewport || (out6 & 0x88)) s.UpdateViewportConstants();
        if (clip && ((d & (kAll | kClipScale)) || (w.uiVertex & 0x1030))) s.UpdateClipPlanes(dbl);
        if ((d & kAll) || Bit(w.uiPoint, 8) || (gl && Bit(w.ullOutput, 44))) s.UpdatePointConstants();
        toPixel = gl;
    }
    if (!toPixel && w.uiGeneration <= 5) toAux = true;
    if (!toAux && w.bPixelStage && w.uiPixelShader != 0) d = (d & ~kPixelUpload) | (Bit(p0, 1) ? kPixelUpload : 0);

    const bool auxTextures = (w.ucPixelAux & 0x1C) != 0;
    if ((d & kAll) || Bit(p0, 16)) {
        if (Bit(w.ucPixelAux, 5)) s.UploadSignTable();
        if (d & kAll) {
            if (auxTextures) s.BindAuxiliaryTextures();
        } else if (Bit(p0, 22) && auxTextures) {
            s.BindAuxiliaryTextures();
        }
    } else if (Bit(p0, 22) && auxTextures) {
        s.BindAuxiliaryTextures();
    }

    const MUINT32 out1 = static_cast<MUINT32>(w.ullOutput >> 32);
    if (w.bPixelStage &&
        ((d & kAll) || (m[0] & p0) || (m[1] & w.auiPixel[1]) || (m[2] & w.auiPixel[3]) || (m[3] & w.auiPixel[4]) ||
         (m[4] & w.auiPixel[5]) || (m[5] & w.uiRasterOption)) &&
        !s.RefreshPixelBinding())
        return MFALSE;
    if (w.bVertexStage) {
        if (((d & kAll) || Bit(p0, 14)) && !s.SelectVec4Store()) return MFALSE;
        if (((d & kAll) || (m[6] & p0) || (m[7] & w.auiPixel[1]) || (m[10] & w.uiVertex) || (m[8] & w.uiVertexWord2) ||
             (m[9] & w.uiVertexWord3) || (m[12] & w.uiPoint) || (m[11] & w.uiFixed) || (m[13] & out1) ||
             (m[14] & w.uiFog) || w.uiLightChange != 0) &&
            !s.RefreshVertexBinding())
            return MFALSE;
        if (Bit(w.uiVertexSetFlags, 1) && (d & (kAll | kVertexUpload))) s.UploadVertexConstantBuffers();
    }
    if ((gl || w.uiGeneration > 5) && w.bPixelStage && w.uiPixelShader != 0 && Bit(w.uiPixelSetFlags, 1) &&
        (d & (kAll | kPixelUpload)))
        s.UploadPixelConstantBuffers();
    if (((d & kAll) || Bit(w.uiVertex, 21)) && !s.UpdateVertexSamplerConstants()) return MFALSE;
    if (((d & kAll) || Bit(p0, 30) || Bit(w.uiVertex, 22)) && !s.UpdatePixelSamplerConstants()) return MFALSE;
    if (((d & kAll) || Bit(p0, 31)) && !s.UpdateFaceSign()) return MFALSE;

    for (MUINT32 i = 0; i < s.RecordCount(); ++i)
        if (s.RecordWantsGather(i)) d |= kGather;
    if ((d & (kAll | kGather)) == 0) {
        d = 0;
        return MTRUE;
    }
    if (!s.GatherProgramConstants()) return MFALSE;
    d = 0;
    return MTRUE;
}

}  // namespace drawupdate
