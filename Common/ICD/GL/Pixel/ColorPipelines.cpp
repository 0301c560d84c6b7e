// Run methods and destructors of the colour pipelines.
#include "Common/ICD/GL/Pixel/ColorPipelines.h"

#include "Common/ICD/GL/Pixel/PixelConvert.h"
#include "Common/ICD/GL/State/PixelState.h"

void ApplyColorTransfer(const PixelModeState& oMode, FloatQuad& q, bool bClamp) {
    // Red, green, blue, alpha: quad elements 3, 2, 1, 0.
    GLfloat afRgba[4];
    for (MUINT32 c = 0; c < 4; ++c) {
        const GLfloat fScaled = q.c[3 - c] * oMode.scale[c];
        afRgba[c] = fScaled + oMode.bias[c];
    }
    if (oMode.mapColor) {
        for (MUINT32 c = 0; c < 4; ++c) {
            const GLenum eMap = 0x0C76 + c;  // R_TO_R, G_TO_G, B_TO_B, A_TO_A
            const GLfloat fLast = static_cast<GLfloat>(oMode.Map(eMap).size - 1);
            const GLfloat fIndex = ClampUnitFloat(afRgba[c]) * fLast;
            const MUINT32 uiIndex = static_cast<MUINT32>(TruncSaturate(fIndex, 0, oMode.Map(eMap).size - 1));
            GLfloat f = 0.0f;
            oMode.GetMapValue(eMap, uiIndex, &f);
            afRgba[c] = f;
        }
    }
    for (MUINT32 c = 0; c < 4; ++c) q.c[3 - c] = bClamp ? ClampUnitFloat(afRgba[c]) : afRgba[c];
}

QuadUploadPipeline::~QuadUploadPipeline() {
    ReleaseSpan(scratch);
    ReleaseSlot(destWriter);
    ReleaseSlot(clientReader);
    ReleaseSlot(byteOrder);
}

void QuadUploadPipeline::run(void* pvClient, void* pvSurface) {
    const void* pvHost = byteOrder->get(pvClient);
    clientReader->process(pvHost, scratch, 0);
    for (MINT32 i = 0; i < count; ++i) ApplyColorTransfer(*pixelMode, scratch[i], clampToUnit != 0);
    destWriter->process(scratch, pvSurface, 0);
}

DirectUploadPipeline::~DirectUploadPipeline() { ReleaseSlot(directStage); }

void DirectUploadPipeline::run(void* pvClient, void* pvSurface) { directStage->process(pvClient, pvSurface, 0); }

ReadbackPipeline::~ReadbackPipeline() {
    ReleaseSpan(scratch);
    ReleaseSlot(clientWriter);
    ReleaseSlot(destReader);
    ReleaseSlot(byteOrder);
}

void ReadbackPipeline::run(void* pvClient, void* pvSurface) {
    destReader->process(pvSurface, scratch, 0);
    if (applyTransfer) {
        for (MINT32 i = 0; i < count; ++i) ApplyColorTransfer(*pixelMode, scratch[i]);
    } else {
        for (MINT32 i = 0; i < count; ++i)
            for (GLfloat& c : scratch[i].c) c = ClampUnitFloat(c);
    }
    clientWriter->process(scratch, pvClient, reverse);
    byteOrder->swapInPlace(pvClient);
}

UnpackToQuadsPipeline::~UnpackToQuadsPipeline() {
    ReleaseSpan(scratch);
    ReleaseSlot(clientReader);
    ReleaseSlot(byteOrder);
}

void UnpackToQuadsPipeline::run(void* pvClient, void*) {
    const void* pvHost = byteOrder->get(pvClient);
    clientReader->process(pvHost, scratch, 0);
    for (MINT32 i = 0; i < count; ++i) {
        FloatQuad& q = scratch[i];
        ApplyColorTransfer(*pixelMode, q);
        if (colorSink != nullptr) colorSink->Color4f(q.c[kQuadR], q.c[kQuadG], q.c[kQuadB], q.c[kQuadA]);
        EmitZoomedPixelSpan(this, static_cast<MUINT32>(i));
    }
    ++row;
}
