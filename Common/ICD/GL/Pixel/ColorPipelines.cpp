// Run methods and destructors of the colour pipelines.
#include "Common/ICD/GL/Pixel/ColorPipelines.h"

#include <cmath>

#include "Common/ICD/GL/Pixel/ClientStages.h"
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
            // The clamped component times the last index, rounded to the
            // nearest entry (GL 2.0 section 3.6.5, RGBA to RGBA lookup);
            // a tie goes to the even entry.
            const GLfloat fLast = static_cast<GLfloat>(oMode.Map(eMap).size - 1);
            const double dIndex = static_cast<double>(ClampUnitFloat(afRgba[c]) * fLast);
            double dNearest = std::floor(dIndex + 0.5);
            if (dNearest - dIndex == 0.5 && std::fmod(dNearest, 2.0) != 0.0) dNearest -= 1.0;
            const MUINT32 uiIndex = static_cast<MUINT32>(TruncSaturate(dNearest, 0, oMode.Map(eMap).size - 1));
            GLfloat f = 0.0f;
            oMode.GetMapValue(eMap, uiIndex, &f);
            afRgba[c] = f;
        }
    }
    for (MUINT32 c = 0; c < 4; ++c) q.c[3 - c] = bClamp ? ClampUnitFloat(afRgba[c]) : afRgba[c];
}

// The transfer over a row: without maps and at unit scale and zero bias it is
// q + 0.0 (which only turns -0.0 into +0.0) and the clamp; without maps the
// scale and bias are taken once per row; with maps pixel by pixel.
static void ApplyColorTransferRow(const PixelModeState& oMode, FloatQuad* poQuads, MINT32 iCount, bool bClamp) {
    if (oMode.mapColor) {
        for (MINT32 i = 0; i < iCount; ++i) ApplyColorTransfer(oMode, poQuads[i], bClamp);
        return;
    }
    // Quad order A, B, G, R against the record's R, G, B, A.
    const GLfloat afScale[4] = {oMode.scale[3], oMode.scale[2], oMode.scale[1], oMode.scale[0]};
    const GLfloat afBias[4] = {oMode.bias[3], oMode.bias[2], oMode.bias[1], oMode.bias[0]};
    const bool bIdentity = afScale[0] == 1.0f && afScale[1] == 1.0f && afScale[2] == 1.0f && afScale[3] == 1.0f &&
                           afBias[0] == 0.0f && afBias[1] == 0.0f && afBias[2] == 0.0f && afBias[3] == 0.0f;
    GLfloat* pf = poQuads[0].c;
    const MINT64 iFloats = static_cast<MINT64>(iCount) * 4;
    if (bIdentity) {
        if (bClamp)
            for (MINT64 i = 0; i < iFloats; ++i) pf[i] = ClampUnitFloat(pf[i] + 0.0f);
        else
            for (MINT64 i = 0; i < iFloats; ++i) pf[i] = pf[i] + 0.0f;
        return;
    }
    for (MINT32 i = 0; i < iCount; ++i)
        for (MUINT32 c = 0; c < 4; ++c) {
            const GLfloat f = poQuads[i].c[c] * afScale[c] + afBias[c];
            poQuads[i].c[c] = bClamp ? ClampUnitFloat(f) : f;
        }
}

QuadUploadPipeline::~QuadUploadPipeline() {
    ReleaseSlot(directStage);
    ReleaseSpan(scratch);
    ReleaseSlot(destWriter);
    ReleaseSlot(clientReader);
    ReleaseSlot(byteOrder);
}

void QuadUploadPipeline::run(void* pvClient, void* pvSurface) {
    const void* pvHost = byteOrder->HostRow(pvClient);
    if (directStage != nullptr) {
        directStage->process(pvHost, pvSurface, 0);
        return;
    }
    clientReader->process(pvHost, scratch, 0);
    ApplyColorTransferRow(*pixelMode, scratch, count, clampToUnit != 0);
    destWriter->process(scratch, pvSurface, 0);
}

DirectUploadPipeline::~DirectUploadPipeline() { ReleaseSlot(directStage); }

void DirectUploadPipeline::run(void* pvClient, void* pvSurface) { directStage->process(pvClient, pvSurface, 0); }

ReadbackPipeline::~ReadbackPipeline() {
    ReleaseSlot(directStage);
    ReleaseSpan(scratch);
    ReleaseSlot(clientWriter);
    ReleaseSlot(destReader);
    ReleaseSlot(byteOrder);
}

void ReadbackPipeline::run(void* pvClient, void* pvSurface) {
    if (directStage != nullptr) {
        directStage->positiveZero = applyTransfer;
        directStage->process(pvSurface, pvClient, reverse);
        byteOrder->swapInPlace(pvClient);
        return;
    }
    destReader->process(pvSurface, scratch, 0);
    if (applyTransfer) {
        ApplyColorTransferRow(*pixelMode, scratch, count, true);
    } else {
        GLfloat* pf = scratch[0].c;
        const MINT64 iFloats = static_cast<MINT64>(count) * 4;
        for (MINT64 i = 0; i < iFloats; ++i) pf[i] = ClampUnitFloat(pf[i]);
    }
    clientWriter->process(scratch, pvClient, reverse);
    byteOrder->swapInPlace(pvClient);
}

void ReadbackPipeline::runRows(MUINT8* pbyClient, MINT64 llClientStep, MUINT8* pbySurface, MINT64 llSurfaceStep,
                               MINT32 iRows) {
    // The direct route with client bytes already in order is one conversion
    // a row: the direct stage takes all the rows at once.
    if (directStage != nullptr && !byteOrder->ReordersBytes()) {
        directStage->positiveZero = applyTransfer;
        directStage->processRows(pbySurface, llSurfaceStep, pbyClient, llClientStep, iRows, reverse);
        return;
    }
    PixelPipeline::runRows(pbyClient, llClientStep, pbySurface, llSurfaceStep, iRows);
}

UnpackToQuadsPipeline::~UnpackToQuadsPipeline() {
    ReleaseSpan(scratch);
    ReleaseSlot(clientReader);
    ReleaseSlot(byteOrder);
}

void UnpackToQuadsPipeline::run(void* pvClient, void*) {
    const void* pvHost = byteOrder->get(pvClient);
    clientReader->process(pvHost, scratch, 0);
    // The transfer over the whole row first: scale and bias taken once.
    ApplyColorTransferRow(*pixelMode, scratch, count, true);
    for (MINT32 i = 0; i < count; ++i) {
        const FloatQuad& q = scratch[i];
        if (colorSink != nullptr) colorSink->Color4f(q.c[kQuadR], q.c[kQuadG], q.c[kQuadB], q.c[kQuadA]);
        EmitZoomedPixelSpan(this, static_cast<MUINT32>(i));
    }
    ++row;
}
