/*
 * Turns 2D requests for a board (solid fills, copies, Render-style composites, memory transfers,
 * scan-out lookups) into work for the render-core device held in the board's Qarn2DContext. Fills,
 * copies and composites run as prepare, draw, done: prepare records surfaces and parameters in the
 * context, draw calls collect rectangles or quads there, and done sends what is left. Transfers
 * pass through chunks of a command ring instead. A flush returns a 64-bit tag, and the CPU waits
 * on such tags before it refills a vertex buffer or reads downloaded rows. Qarn2DConstruct and
 * Qarn2DInit come first, Qarn2DShutdown last.
 */
#include "Linux/lib/libqarn/Qarn2D.h"

#include "Linux/lib/libqarn/LinuxDevice.h"

#include <cstdlib>
#include <cstring>

#include "Linux/lib/libqarn/PBoard.h"
#include "Linux/lib/libqarn/Qarn.h"
#include "core/runtime/LogPrintf.h"
#include "Linux/lib/services/LinuxServices.h"
#include "WDDM/Resources/MmSurfDesc.h"
#include "WDDM/RsDeviceConfig.h"
#include "core/mm/BrdgClient.h"
#include "shader/program/VertexDeclaration.h"

// Receives the message just before the process aborts; it may stay null, as Fatal tests it first.
void (*g_pfnQarnFatalError)(const char* pszMessage) = nullptr;

namespace {

constexpr MUINT32 kConfigLevel = 5;
constexpr MUINT32 kConfigB = 1536;
constexpr MUINT32 kConfigC = 0;
constexpr MUINT32 kNoTimeLimit = 0xFFFFFFFFu;
constexpr MUINT32 kVertexBufferPool = 3;
constexpr MUINT32 kQuadPrimitive = 7;  // what DrawPrimitive is told for a quad's two triangles

// Texture-stage states (Direct3D 8 numbering, the constant as in Direct3D 9).
enum : MUINT32 {
    kTssColorOp = 1,
    kTssColorArg1 = 2,
    kTssColorArg2 = 3,
    kTssAlphaOp = 4,
    kTssAlphaArg1 = 5,
    kTssAlphaArg2 = 6,
    kTssTexCoordIndex = 11,
    kTssAddressU = 13,
    kTssAddressV = 14,
    kTssBorderColor = 15,
    kTssMagFilter = 16,
    kTssMinFilter = 17,
    kTssMipFilter = 18,
    kTssConstant = 32,
};
// As in Direct3D, the select operations pass one argument through, and BlendTextureAlpha yields
// arg1 * a + arg2 * (1 - a), where a is the alpha of the stage's own texture. SetMaskStage depends
// on that formula.
enum : MUINT32 { kOpDisable = 1, kOpSelectArg1 = 2, kOpSelectArg2 = 3, kOpModulate = 4, kOpBlendTextureAlpha = 13 };
// kArgAlphaReplicate is a modifier bit, or-ed onto an argument to spread its alpha over the colour
// channels: a replicated texture is 2 | 0x20 = 0x22.
enum : MUINT32 { kArgCurrent = 1, kArgTexture = 2, kArgConstant = 6, kArgAlphaReplicate = 0x20 };
enum : MUINT32 { kAddressWrap = 1, kAddressBorder = 4 };
enum : MUINT32 { kRsSrcBlend = 19, kRsDestBlend = 20, kRsAlphaBlendEnable = 27 };

// The composite vertex declaration: position (pre-transformed), two texture coordinates.
constexpr VertexElement9 kCompositeDeclaration[4] = {
    {0, 0, 3, 0, 9, 0},   // FLOAT4, POSITIONT
    {0, 16, 1, 0, 5, 0},  // FLOAT2, TEXCOORD0
    {0, 24, 1, 0, 5, 1},  // FLOAT2, TEXCOORD1
    {0xFF, 0, 17, 0, 0, 0},
};

// Gives the context whether or not the device is up, which is enough for calls that record
// parameters or lock a surface. Code that draws goes through LiveContext.
Qarn2DContext* ContextOf(PBoard* poBoard) { return poBoard != nullptr ? poBoard->m_po2D : nullptr; }

// The context of a present board with its device, or null.
Qarn2DContext* LiveContext(PBoard* poBoard) {
    Qarn2DContext* c = ContextOf(poBoard);
    // A context exists before Qarn2DInit and remains after a failed one, so the device and its
    // flag are tested before the board is asked whether it is still present. Drawing calls on an
    // absent board therefore drop out early.
    return c != nullptr && c->poDevice != nullptr && c->bDeviceUp && poBoard->IsBoardPresent() ? c : nullptr;
}

// Does not return: the abort follows even when the hook comes back. The flush functions call it
// when a submission yields tag 0.
void Fatal(const char* pszMessage) {
    LogPrintf(LOG_LEVEL_ERROR, "%s\n", pszMessage);
    if (g_pfnQarnFatalError != nullptr) g_pfnQarnFatalError(pszMessage);
    std::abort();
}

void WaitTag(Qarn2DContext* c, MUINT64 ullTag) {
    // Tag 0 means there is nothing to wait for. The service takes the tag in two halves, low word
    // first: 0x100000002 is passed as 2 and 1. No time limit applies, so the call blocks until the
    // service returns.
    if (c->poServices != nullptr && ullTag != 0)
        c->poServices->WaitForTag(static_cast<MUINT32>(ullTag), static_cast<MUINT32>(ullTag >> 32), kNoTimeLimit);
}

// Sends the batch as it stands and leaves the count alone. Qarn2DSolid resets it after a full
// batch; after the final send the next prepare call does.
MBOOL SendSolid(Qarn2DContext* c) {
    if (c->poSolidSurface == nullptr) return MFALSE;
    return c->poSolidSurface->FillRects(c->uiSolidForeground, reinterpret_cast<const MUINT32*>(c->aiBatch),
                                        c->uiSolidCount, c->uiSolidRop, c->uiSolidPlaneMask) != 0;
}

MBOOL SendCopy(Qarn2DContext* c) {
    if (c->poCopyDestination == nullptr || c->poCopySource == nullptr) return MFALSE;
    return c->poCopyDestination->CopyRects(c->poCopySource, reinterpret_cast<const MUINT32*>(c->aiBatch),
                                           c->uiCopyCount, c->uiCopyRop, c->uiCopyPlaneMask) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life

void Qarn2DConstruct(Qarn2DContext* po2D, PBoard* poBoard, LinuxServices* poServices) {
    // The zeroes matter: Qarn2DInit and Qarn2DShutdown tell from null pointers and a zero
    // declaration handle what has been created. The board, bridge and services are borrowed, and
    // shutdown leaves them alone.
    std::memset(po2D, 0, sizeof *po2D);
    po2D->poBoard = poBoard;
    po2D->poBridge = poBoard != nullptr ? poBoard->m_poBridge : nullptr;
    po2D->poServices = poServices;
}

// A second call returns the outcome of the first. After a failure that left a device object
// behind, repeating the call just returns MFALSE; Qarn2DShutdown has to clear the context before
// another attempt can be made.
MBOOL Qarn2DInit(Qarn2DContext* c) {
    if (c->poDevice != nullptr) return c->bDeviceUp;
    c->poDevice = MNew<LinuxDevice>();
    if (c->poDevice == nullptr) return MFALSE;
    if (c->poConfig == nullptr) {
        c->poConfig = MNew<RsDeviceConfig>();
        if (c->poConfig == nullptr) return MFALSE;
        RsDeviceConfig::Fill(c->poConfig);
        RsDeviceConfig::SetDefaults(c->poConfig, kConfigLevel, kConfigB, kConfigC);
    }
    if (!c->poDevice->Init(c->poServices, c->poConfig)) {
        LogPrintf(LOG_LEVEL_ERROR, "Qarn2DInit: the render-core device did not come up\n");
        return MFALSE;
    }
    // The transfer ring is made for the kernel requester alone. Its absence does not fail the
    // initialisation; uploads and downloads then return MFALSE through the QarnCmdBufReady test in
    // Transfer.
    if (c->poRing == nullptr && c->poBridge != nullptr && c->poBridge->GetRequesterType() == BRDG_REQUESTER_KERNEL) {
        c->poRing = MNew<QarnCmdBuf>();
        if (c->poRing != nullptr) {
            QarnCmdBufConstruct(c->poRing, c, c->poBridge);
            QarnCmdBufInit(c->poRing);  // without a buffer, transfers refuse
        }
    }
    LinuxDevice* d = c->poDevice;
    // Stage n reads coordinate set n, so the source samples with s0/t0 and the mask with s1/t1 of
    // the vertices StageQuad writes.
    for (MUINT32 stage = 0; stage < 2; ++stage) d->SetSamplerState(stage, kTssTexCoordIndex, stage);
    for (MUINT32 i = 0; i < 2; ++i) {
        // A buffer that cannot be made or mapped leaves its CPU pointer null. Initialisation still
        // succeeds: fills and copies need no vertices, and StageQuad refuses quads for such a
        // buffer.
        c->apoVertexBuffer[i] =
            static_cast<LinuxStreamBuffer*>(d->CreateStreamBuffer(QARN_VERTEX_BUFFER_BYTES, kVertexBufferPool));
        MUINT32 uiDevice = 0;
        void* pv = nullptr;
        if (c->apoVertexBuffer[i] != nullptr && QarnStreamBufferMap(c->apoVertexBuffer[i], &pv, &uiDevice))
            c->apucVertexCpu[i] = static_cast<MUINT8*>(pv);
    }
    c->aullVertexTag[0] = c->aullVertexTag[1] = 0;
    c->uiQuads = c->uiFirstUndrawn = c->uiCurrentBuffer = 0;
    d->CreateVertexShader(&c->uiDeclaration, 3, kCompositeDeclaration);
    d->SetVertexShader(c->uiDeclaration);
    d->SetRenderState(kRsAlphaBlendEnable, 1);
    // Samples outside a non-repeating picture read this border, transparent black, so a source
    // with alpha adds no colour beyond its edges. It is set once here; the composite code selects
    // border addressing and counts on the value.
    for (MUINT32 stage = 0; stage < 2; ++stage) d->SetSamplerState(stage, kTssBorderColor, 0);
    // Set last, because LiveContext lets drawing calls through from this point.
    c->bDeviceUp = MTRUE;
    return MTRUE;
}

// Also serves after a failed Qarn2DInit: parts that were not made are skipped, and the pointers
// are reset so that Qarn2DInit can run again on the same context.
void Qarn2DShutdown(Qarn2DContext* c) {
    if (c->poDevice != nullptr) {
        LinuxDevice* d = c->poDevice;
        // Submitted work may still read the tile and the vertex buffers released below, so the
        // last submission has to pass first.
        if (d->IsInitialised() && c->bDeviceUp) WaitTag(c, d->Flush());
        if (c->uiDeclaration != 0) d->DeleteVertexShader(c->uiDeclaration);
        c->uiDeclaration = 0;
        if (c->poInTile != nullptr) LinuxDevice::DestroyResource(c->poInTile);
        c->poInTile = nullptr;
        for (MUINT32 i = 2; i-- > 0;) {
            if (c->apoVertexBuffer[i] == nullptr) continue;
            QarnStreamBufferUnmap(c->apoVertexBuffer[i]);
            LinuxDevice::DestroyResource(c->apoVertexBuffer[i]);
            c->apoVertexBuffer[i] = nullptr;
            c->apucVertexCpu[i] = nullptr;
        }
    }
    // The device goes before the ring (its writer may still list the ring's
    // tag records) and before its configuration record (it reads it until
    // it is gone).
    delete c->poDevice;
    c->poDevice = nullptr;
    c->bDeviceUp = MFALSE;
    if (c->poRing != nullptr) {
        QarnCmdBufRelease(c->poRing);
        MDelete(c->poRing);
        c->poRing = nullptr;
    }
    delete c->poConfig;
    c->poConfig = nullptr;
    c->poSolidSurface = c->poCopySource = c->poCopyDestination = nullptr;
    c->uiSolidCount = c->uiCopyCount = 0;
}

// Nothing is left to do here, since Qarn2DShutdown releases what the context owns.
void Qarn2DDestroy(Qarn2DContext*) {}

// ---------------------------------------------------------------------------
// Solid fills and copies

MBOOL QARN2DPrepareSolid(PBoard* poBoard, LinuxTexture* poSurface, MUINT32 uiRop, MUINT32 uiPlaneMask,
                         MUINT32 uiForeground) {
    // No drawing happens yet. The surface pointer is borrowed and must stay valid until the done
    // call. Zeroing the count discards the entries that the previous sequence's final send left in
    // the batch.
    Qarn2DContext* c = ContextOf(poBoard);
    if (c == nullptr || poSurface == nullptr) return MFALSE;
    c->poSolidSurface = poSurface;
    c->uiSolidForeground = uiForeground;
    c->uiSolidRop = uiRop;
    c->uiSolidPlaneMask = uiPlaneMask;
    c->uiSolidCount = 0;
    return MTRUE;
}

void Qarn2DSolid(PBoard* poBoard, MINT32 iX1, MINT32 iY1, MINT32 iX2, MINT32 iY2) {
    Qarn2DContext* c = LiveContext(poBoard);
    if (c == nullptr || c->poSolidSurface == nullptr) return;
    // Empty rectangles draw nothing; the render core's entries are {x, y, width, height}.
    if (iX2 <= iX1 || iY2 <= iY1 || iX1 < 0 || iY1 < 0) return;
    // With two rectangles pending, corners (10, 20) and (110, 70) go to entry 2 as {10, 20, 100,
    // 50}; the second corner is exclusive.
    MINT32* e = c->aiBatch + QARN_SOLID_WORDS * c->uiSolidCount;
    e[0] = iX1, e[1] = iY1, e[2] = iX2 - iX1, e[3] = iY2 - iY1;
    // A full batch goes out at once, which keeps the index below QARN_BATCH_ENTRIES and lets a
    // caller add rectangles without a limit of its own.
    if (++c->uiSolidCount == QARN_BATCH_ENTRIES) {
        SendSolid(c);
        c->uiSolidCount = 0;
    }
}

// Sends the remainder; the count is 0 if the last rectangle happened to fill a batch. The result
// speaks for this send alone.
MBOOL Qarn2DDoneSolid(PBoard* poBoard) {
    Qarn2DContext* c = LiveContext(poBoard);
    return c != nullptr ? SendSolid(c) : MFALSE;
}

// Works like QARN2DPrepareSolid with a separate count, but both kinds of entry live in aiBatch. A
// fill sequence has to be done before the first Qarn2DCopy, or its pending rectangles are
// overwritten.
MBOOL Qarn2DPrepareCopy(PBoard* poBoard, LinuxTexture* poDestination, LinuxTexture* poSource, MUINT32 uiRop,
                        MUINT32 uiPlaneMask) {
    Qarn2DContext* c = ContextOf(poBoard);
    if (c == nullptr || poDestination == nullptr || poSource == nullptr) return MFALSE;
    c->poCopyDestination = poDestination;
    c->poCopySource = poSource;
    c->uiCopyRop = uiRop;
    c->uiCopyPlaneMask = uiPlaneMask;
    c->uiCopyCount = 0;
    return MTRUE;
}

void Qarn2DCopy(PBoard* poBoard, MINT32 iSrcX, MINT32 iSrcY, MINT32 iDstX, MINT32 iDstY, MINT32 iWidth,
                MINT32 iHeight) {
    Qarn2DContext* c = LiveContext(poBoard);
    if (c == nullptr || c->poCopyDestination == nullptr || iWidth <= 0 || iHeight <= 0 || iSrcX < 0 || iSrcY < 0 ||
        iDstX < 0 || iDstY < 0)
        return;
    // An entry holds the source corner, the destination corner and the size. Negative coordinates
    // were rejected above, not clipped, so a caller has to clip beforehand.
    MINT32* e = c->aiBatch + QARN_COPY_WORDS * c->uiCopyCount;
    e[0] = iSrcX, e[1] = iSrcY, e[2] = iDstX, e[3] = iDstY, e[4] = iWidth, e[5] = iHeight;
    if (++c->uiCopyCount == QARN_BATCH_ENTRIES) {
        SendCopy(c);
        c->uiCopyCount = 0;
    }
}

MBOOL Qarn2DDoneCopy(PBoard* poBoard) {
    Qarn2DContext* c = LiveContext(poBoard);
    return c != nullptr ? SendCopy(c) : MFALSE;
}

// ---------------------------------------------------------------------------
// Composites

void QarnCompositeBlend(MUINT32 uiOperator, MUINT32 uiDestinationFormat, MUINT32* puiSource, MUINT32* puiDestination) {
    // A number past the 13 operators uses entry 3, which is Over in Render's numbering.
    // Qarn2DPrepareComposite refuses such numbers before it gets here.
    const QarnBlendOp& op = kQarnBlendOps[uiOperator < 13 ? uiOperator : 3];
    MUINT32 src = op.uiSource;
    // For an A8 target the alpha travels in the colour channels (SetSourceStage replicates the
    // source alpha into them), so a factor that reads destination alpha has to read destination
    // colour instead.
    if (uiDestinationFormat == QARN_PICT_A8) {
        if (src == QARN_BLEND_DEST_ALPHA)
            src = QARN_BLEND_DEST_COLOR;
        else if (src == QARN_BLEND_INV_DEST_ALPHA)
            src = QARN_BLEND_INV_DEST_COLOR;
    }
    // A target without alpha counts as opaque. With alpha 1, the factor DEST_ALPHA becomes 1 and
    // INV_DEST_ALPHA becomes 1 - 1 = 0, so the result does not depend on bits the format leaves
    // undefined.
    if (uiDestinationFormat < 11 && !kQarnPictFormats[uiDestinationFormat].bAlpha && op.bReadsDestAlpha) {
        if (src == QARN_BLEND_DEST_ALPHA)
            src = QARN_BLEND_ONE;
        else if (src == QARN_BLEND_INV_DEST_ALPHA)
            src = QARN_BLEND_ZERO;
    }
    *puiSource = src;
    *puiDestination = op.uiDestination;
}

namespace {

// The register format level 0's descriptor holds.
MUINT32 RegisterFormatOf(LinuxTexture* poSurface) {
    RsSurface* s = poSurface->GetLevelSurfacePart(0);
    // The format is the top seven bits of descriptor word 0; a surface without level 0 yields 0.
    return s != nullptr ? s->GetDescriptor()->Options().m_auiWord[0] >> 25 : 0;
}

}  // namespace

// Refines a class that sampling alone would allow; other classes pass through unchanged.
MUINT32 Qarn2DCompositeClass(MINT32 iSourceFormat, MBOOL bRepeat, MUINT32 uiSamplingClass) {
    if (uiSamplingClass != QARN_COMPOSITE_DRAWN) return uiSamplingClass;
    const bool bAlpha = iSourceFormat >= 0 && iSourceFormat < 11 && kQarnPictFormats[iSourceFormat].bAlpha;
    // Past its edge a non-repeating source should be transparent, but SetSourceStage gives formats
    // without alpha a constant alpha of 1, which would make the border opaque black. Repeating
    // sources have no edge. A format of -1 without repeat also lands in ALPHA_PAST_EDGE, because
    // the range test keeps it out of the table.
    return bAlpha || bRepeat ? QARN_COMPOSITE_DRAWN : QARN_COMPOSITE_ALPHA_PAST_EDGE;
}

MBOOL Qarn2DCompositeReachesBoard(MUINT32 uiClass) {
    return uiClass < QARN_COMPOSITE_CLASSES ? kQarnCompositeRules[uiClass].bReachesBoard : MFALSE;
}

namespace {

// Used by the tile passes: the first indexes kQarnPictFormats, the second kQarnBlendOps.
constexpr MUINT32 kPictA8r8g8b8 = 7;
constexpr MUINT32 kPictSrc = 1;

// Stage 0: the source S as a composite onto a destination of generic format
// uiDestinationFormat reads it, its texture, filters and address modes.
void SetSourceStage(LinuxDevice* d, const QarnCompositeSurface& S, MUINT32 uiDestinationFormat) {
    const bool bSrcAlpha = kQarnPictFormats[S.uiFormat].bAlpha;
    // Colour of stage 0.
    if (uiDestinationFormat == QARN_PICT_A8) {
        if (bSrcAlpha) {
            // An A8 target takes its value from colour, so the texture's alpha is copied into the
            // colour channels.
            d->SetSamplerState(0, kTssColorArg1, kArgTexture | kArgAlphaReplicate);
            d->SetSamplerState(0, kTssColorOp, kOpSelectArg1);
        } else {
            // A source without alpha is opaque, hence white: its alpha of 1 written as colour.
            d->SetSamplerState(0, kTssColorArg2, kArgConstant);
            d->SetSamplerState(0, kTssColorOp, kOpSelectArg2);
            d->SetSamplerState(0, kTssConstant, 0xFFFFFFFFu);
        }
    } else if (S.uiFormat == QARN_PICT_A8) {
        // An A8 picture has no colour of its own and counts as black with alpha. The stage has a
        // single constant, so this black holds only while the alpha part below reads the texture
        // and leaves the constant alone.
        d->SetSamplerState(0, kTssColorArg2, kArgConstant);
        d->SetSamplerState(0, kTssColorOp, kOpSelectArg2);
        d->SetSamplerState(0, kTssConstant, 0xFF000000u);
    } else {
        d->SetSamplerState(0, kTssColorArg1, kArgTexture);
        d->SetSamplerState(0, kTssColorOp, kOpSelectArg1);
    }
    // Alpha of stage 0.
    if (bSrcAlpha) {
        d->SetSamplerState(0, kTssAlphaArg1, kArgTexture);
        d->SetSamplerState(0, kTssAlphaOp, kOpSelectArg1);
    } else {
        // Alpha is forced to 1 whatever the texture returns. The constant may be rewritten here,
        // since the colour part uses either the texture or this same white.
        d->SetSamplerState(0, kTssAlphaArg2, kArgConstant);
        d->SetSamplerState(0, kTssAlphaOp, kOpSelectArg2);
        d->SetSamplerState(0, kTssConstant, 0xFFFFFFFFu);
    }
    // Stage 0 sampling.
    d->SetSamplerState(0, kTssMinFilter, S.uiFilter);
    d->SetSamplerState(0, kTssMipFilter, S.uiFilter);
    d->SetSamplerState(0, kTssMagFilter, S.uiFilter);
    // One flag governs both axes: a picture repeats in both directions or in neither.
    const MUINT32 srcAddress = (S.uiFlags & QARN_PICT_REPEAT) ? kAddressWrap : kAddressBorder;
    d->SetSamplerState(0, kTssAddressU, srcAddress);
    d->SetSamplerState(0, kTssAddressV, srcAddress);
    d->SetTexture(0, S.poSurface);
}

// Stage 1: the mask's alpha scales the current colour (M null: stage 1 off).
void SetMaskStage(LinuxDevice* d, const QarnCompositeSurface* M, bool bSrcAlpha) {
    // In Direct3D a disabled colour operation switches off the whole stage, so its other states
    // can keep their old values.
    if (M == nullptr) {
        d->SetSamplerState(1, kTssColorOp, kOpDisable);
        return;
    }
    d->SetTexture(1, M->poSurface);
    d->SetSamplerState(1, kTssColorArg1, kArgCurrent);
    d->SetSamplerState(1, kTssColorArg2, kArgConstant);
    // With arg1 the current colour and arg2 a constant 0, the blend reduces to current * a. A
    // colour of 0.8 under a mask alpha of 0.5 gives 0.8 * 0.5 + 0 * 0.5 = 0.4.
    d->SetSamplerState(1, kTssColorOp, kOpBlendTextureAlpha);
    d->SetSamplerState(1, kTssConstant, 0);
    if (bSrcAlpha) {
        d->SetSamplerState(1, kTssAlphaArg1, kArgCurrent);
        d->SetSamplerState(1, kTssAlphaArg2, kArgTexture);
        d->SetSamplerState(1, kTssAlphaOp, kOpModulate);
    } else {
        // An opaque source has alpha 1, and 1 * a = a, so the mask's alpha is taken directly.
        d->SetSamplerState(1, kTssAlphaArg1, kArgTexture);
        d->SetSamplerState(1, kTssAlphaOp, kOpSelectArg1);
    }
    const MUINT32 maskAddress = (M->uiFlags & QARN_PICT_REPEAT) ? kAddressWrap : kAddressBorder;
    d->SetSamplerState(1, kTssAddressU, maskAddress);
    d->SetSamplerState(1, kTssAddressV, maskAddress);
    d->SetSamplerState(1, kTssMinFilter, M->uiFilter);
    d->SetSamplerState(1, kTssMipFilter, M->uiFilter);
    d->SetSamplerState(1, kTssMagFilter, M->uiFilter);
}

// The operator's blend onto a destination of the format, the target and
// the viewport over it.
void SetTarget(LinuxDevice* d, MUINT32 uiOperator, LinuxTexture* poTarget, MUINT32 uiFormat, MUINT32 uiWidth,
               MUINT32 uiHeight) {
    MUINT32 src = 0, dst = 0;
    // Factors depend on the target's format as well as the operator, so the tile and the final
    // destination each get their own lookup.
    QarnCompositeBlend(uiOperator, uiFormat, &src, &dst);
    d->SetRenderState(kRsSrcBlend, src);
    d->SetRenderState(kRsDestBlend, dst);
    d->SetRenderTarget(poTarget, 0);
    d->SetViewport(0, 0, static_cast<MINT32>(uiWidth), static_cast<MINT32>(uiHeight));
}

// The tile of a masked composite as the source of its second pass.
QarnCompositeSurface InTileRecord(const Qarn2DContext* c) {
    QarnCompositeSurface r;
    // The zeroed flags select border addressing, and with bNoTransform set, Coords just divides by
    // the tile size: pixel 8 maps to 8 / kQarnInTile.
    std::memset(&r, 0, sizeof r);
    r.poSurface = c->poInTile;
    r.uiWidth = r.uiHeight = kQarnInTile;
    r.uiFormat = kPictA8r8g8b8;
    r.bNoTransform = 1;
    return r;
}

// First pass of a masked composite: the source through the mask, as
// Render's Src onto the a8r8g8b8 tile.
void SetInPass(Qarn2DContext* c) {
    LinuxDevice* d = c->poDevice;
    SetSourceStage(d, c->oSource, kPictA8r8g8b8);
    SetMaskStage(d, &c->oMask, kQarnPictFormats[c->oSource.uiFormat].bAlpha);
    // Src replaces what the quad covers, so remains of the previous tile need no clearing.
    SetTarget(d, kPictSrc, c->poInTile, kPictA8r8g8b8, kQarnInTile, kQarnInTile);
}

// Second pass: the tile onto the destination under the operator.
void SetOutPass(Qarn2DContext* c) {
    LinuxDevice* d = c->poDevice;
    SetSourceStage(d, InTileRecord(c), c->oDestination.uiFormat);
    SetMaskStage(d, nullptr, false);
    // The mask is of no use in this pass, and unbinding it keeps stage 1 from holding on to its
    // surface. The next first pass binds it again.
    d->SetTexture(1, nullptr);
    SetTarget(d, c->uiOperator, c->oDestination.poSurface, c->oDestination.uiFormat, c->oDestination.uiWidth,
              c->oDestination.uiHeight);
}

}  // namespace

MBOOL Qarn2DPrepareComposite(PBoard* poBoard, MUINT32 uiOperator, const QarnCompositeSurface* S,
                             const QarnCompositeSurface* M, const QarnCompositeSurface* D) {
    Qarn2DContext* c = LiveContext(poBoard);
    if (c == nullptr || S == nullptr || D == nullptr || uiOperator >= 13 || S->uiFormat > 10 || D->uiFormat > 10)
        return MFALSE;
    // A mask record without a surface counts as no mask at all.
    const bool bMask = M != nullptr && M->poSurface != nullptr;
    if (bMask && M->uiFormat > 10) return MFALSE;
    // x8b8g8r8 surfaces are read and written as such. A 32-bit surface that
    // an earlier composite left so (one depth-24 pixmap can carry pictures
    // of both orders) is read in its own order again.
    for (const QarnCompositeSurface* r : {S, bMask ? M : nullptr, D}) {
        if (r == nullptr) continue;
        if (r->uiFormat == QARN_PICT_X8B8G8R8) {
            if (r->poSurface == nullptr) return MFALSE;
            // The change stays on the surface after this composite, which is why the branch below
            // has to restore the ordinary order later.
            r->poSurface->SetRegisterFormat(kQarnPictFormats[QARN_PICT_X8B8G8R8].uiRegFormat);
        } else if (r->poSurface != nullptr && r->uiFormat < 11 && kQarnPictFormats[r->uiFormat].uiBpp == 32 &&
                   RegisterFormatOf(r->poSurface) == kQarnPictFormats[QARN_PICT_X8B8G8R8].uiRegFormat) {
            r->poSurface->SetRegisterFormat(kQarnPictFormats[r->uiFormat].uiRegFormat);
        }
    }
    if (S->poSurface == nullptr || D->poSurface == nullptr) return MFALSE;
    const bool bCombined = bMask && !(M->uiFlags & QARN_PICT_COMPONENT_ALPHA);
    // The tile is made on first use, kept for later masked composites and released by
    // Qarn2DShutdown.
    if (bCombined && c->poInTile == nullptr) {
        c->poInTile = Qarn2DCreateSurface(c, kQarnInTile, kQarnInTile, 32, 0);
        if (c->poInTile == nullptr) return MFALSE;
    }
    // The records are copied, so the caller's structures may go away after this call; the surfaces
    // they point to must last until Qarn2DDoneComposite.
    c->oSource = *S;
    // Qarn2DComposite chooses its path by oMask.poSurface, so a mask left over from an earlier
    // composite has to be cleared here.
    if (bCombined)
        c->oMask = *M;
    else
        std::memset(&c->oMask, 0, sizeof c->oMask);
    c->oDestination = *D;
    c->uiOperator = uiOperator;
    // A masked composite sets each pass's state before its quads
    // (Qarn2DComposite); an unmasked one draws in one pass.
    if (bCombined) return MTRUE;
    LinuxDevice* d = c->poDevice;
    // This state stays in force until Qarn2DDoneComposite, as unmasked quads are staged now and
    // drawn later. Preparing another composite before that would draw them under the wrong state.
    SetSourceStage(d, *S, D->uiFormat);
    SetMaskStage(d, nullptr, false);
    SetTarget(d, uiOperator, D->poSurface, D->uiFormat, D->uiWidth, D->uiHeight);
    return MTRUE;
}

namespace {

// Texture coordinates of a corner (u, v) of a picture.
void Coords(const QarnCompositeSurface& r, float u, float v, float* s, float* t) {
    // A size of 0 is replaced by 1 to avoid dividing by zero. For a picture 200 wide, u = 50 gives
    // s = 0.25.
    const float w = r.uiWidth != 0 ? static_cast<float>(r.uiWidth) : 1.0f;
    const float h = r.uiHeight != 0 ? static_cast<float>(r.uiHeight) : 1.0f;
    if (r.bNoTransform) {
        *s = u / w;
        *t = v / h;
        return;
    }
    // Just the first two rows of the matrix are used, so the mapping is affine with no perspective
    // divide. Normalising comes after the transform, whose offsets are thus in picture pixels.
    const float* m = r.afTransform;
    *s = (m[0] * u + m[1] * v + m[2]) / w;
    *t = (m[3] * u + m[4] * v + m[5]) / h;
}

// Copies the staged quads not yet drawn into the current vertex buffer and
// draws each of them.
void DrawStaged(Qarn2DContext* c) {
    const MUINT32 b = c->uiCurrentBuffer;
    MUINT8* dst = c->apucVertexCpu[b];
    if (dst == nullptr || c->uiFirstUndrawn >= c->uiQuads) return;
    // Staging and vertex buffer share one layout, so a single offset serves both. Earlier quads
    // are not rewritten, since submitted draws may still read them.
    const MUINT32 from = c->uiFirstUndrawn * QARN_QUAD_BYTES;
    std::memcpy(dst + from, c->aucStaging + from, (c->uiQuads - c->uiFirstUndrawn) * QARN_QUAD_BYTES);
    // A quad owns four vertices: with uiFirstUndrawn 3 and uiQuads 5, two quads are copied and
    // drawn from vertices 12 and 16.
    for (MUINT32 q = c->uiFirstUndrawn; q < c->uiQuads; ++q) c->poDevice->DrawPrimitive(kQuadPrimitive, 4 * q, 2);
    c->uiFirstUndrawn = c->uiQuads;
}

// One picture's part of a quad: the picture (null for none) and the corner
// (x, y) of the quad in its space.
struct QuadPicture {
    const QarnCompositeSurface* poPicture;
    float fX, fY;
};

// Stages one quad of w x h pixels at (x, y) of the target, with its
// source and mask coordinates; `bDraw` draws the quads staged so far under
// the state set now. A full stage draws, submits and moves to the other
// buffer.
MBOOL StageQuad(Qarn2DContext* c, float x, float y, float w, float h, const QuadPicture& a, const QuadPicture& b,
                bool bDraw) {
    const MUINT32 buffer = c->uiCurrentBuffer;
    if (c->apoVertexBuffer[buffer] == nullptr || c->apucVertexCpu[buffer] == nullptr) return MFALSE;
    // The first quad overwrites the start of the buffer, so the submission that last used it has
    // to finish. Qarn2DDoneComposite does not reset the count: later composites append to the same
    // buffer and need neither the wait nor a new binding.
    if (c->uiQuads == 0) {
        WaitTag(c, c->aullVertexTag[buffer]);
        c->poDevice->SetStreamSource(0, c->apoVertexBuffer[buffer], QARN_VERTEX_BYTES);
    }
    QarnCompositeVertex* v = reinterpret_cast<QarnCompositeVertex*>(c->aucStaging + c->uiQuads * QARN_QUAD_BYTES);
    const float cx[4] = {0, w, w, 0}, cy[4] = {0, 0, h, h};
    for (MUINT32 i = 0; i < 4; ++i) {
        QarnCompositeVertex& q = v[i];
        // Direct3D 9 puts pixel centres at whole coordinates, so the quad shifts by half a pixel.
        // x = 10 and w = 4 span 9.5 to 13.5, covering pixels 10 to 13, and texels are sampled at
        // their centres.
        q.x = x - 0.5f + cx[i];
        q.y = y - 0.5f + cy[i];
        q.z = q.w = 1.0f;
        // The source picture is dereferenced unchecked and must be given; the mask picture may be
        // null.
        Coords(*a.poPicture, a.fX + cx[i], a.fY + cy[i], &q.s0, &q.t0);
        if (b.poPicture != nullptr)
            Coords(*b.poPicture, b.fX + cx[i], b.fY + cy[i], &q.s1, &q.t1);
        else
            q.s1 = q.t1 = 0.0f;
    }
    ++c->uiQuads;
    if (bDraw) DrawStaged(c);
    if (c->uiQuads < QARN_STAGED_QUADS) return MTRUE;
    // Happens even when bDraw is false, as the stage has no room left. The state must therefore
    // already suit the staged quads, which Qarn2DPrepareComposite ensures for unmasked ones.
    DrawStaged(c);
    // The tag is kept per buffer, so the wait is put off until this buffer's turn comes round
    // again, while the other one is being filled.
    c->aullVertexTag[buffer] = c->poDevice->Flush();
    c->uiQuads = c->uiFirstUndrawn = 0;
    c->uiCurrentBuffer = buffer ^ 1;
    return MTRUE;
}

}  // namespace

MBOOL Qarn2DComposite(PBoard* poBoard, MINT32 iSrcX, MINT32 iSrcY, MINT32 iMaskX, MINT32 iMaskY, MINT32 iDstX,
                      MINT32 iDstY, MINT32 iWidth, MINT32 iHeight) {
    Qarn2DContext* c = LiveContext(poBoard);
    if (c == nullptr) return MFALSE;
    const auto F = [](MINT32 v) { return static_cast<float>(v); };
    // An unmasked quad is just staged here; Qarn2DDoneComposite or a full stage draws it.
    if (c->oMask.poSurface == nullptr)
        return StageQuad(c, F(iDstX), F(iDstY), F(iWidth), F(iHeight), {&c->oSource, F(iSrcX), F(iSrcY)},
                         {nullptr, 0, 0}, false);
    // A masked composite, tile by tile: the source through the mask into
    // the tile, then the tile onto the destination. Each pass draws under
    // its own state before the next is set.
    if (c->poInTile == nullptr) return MFALSE;
    const QarnCompositeSurface oTile = InTileRecord(c);
    constexpr MINT32 T = static_cast<MINT32>(kQarnInTile);
    for (MINT32 oy = 0; oy < iHeight; oy += T)
        for (MINT32 ox = 0; ox < iWidth; ox += T) {
            // Tiles at the right and bottom edges are cut to the remainder: a width of T + 10
            // gives one column of T and one of 10. A width or height of 0 skips the loops and
            // returns MTRUE.
            const float w = F(iWidth - ox < T ? iWidth - ox : T), h = F(iHeight - oy < T ? iHeight - oy : T);
            SetInPass(c);
            if (!StageQuad(c, 0, 0, w, h, {&c->oSource, F(iSrcX + ox), F(iSrcY + oy)},
                           {&c->oMask, F(iMaskX + ox), F(iMaskY + oy)}, true))
                return MFALSE;
            SetOutPass(c);
            if (!StageQuad(c, F(iDstX + ox), F(iDstY + oy), w, h, {&oTile, 0, 0}, {nullptr, 0, 0}, true)) return MFALSE;
        }
    return MTRUE;
}

MBOOL Qarn2DDoneComposite(PBoard* poBoard) {
    Qarn2DContext* c = LiveContext(poBoard);
    if (c == nullptr) return MFALSE;
    // Draws the waiting unmasked quads before textures and target are unbound; masked ones were
    // drawn tile by tile. Nothing is submitted here, so the caller still has to flush.
    DrawStaged(c);
    LinuxDevice* d = c->poDevice;
    d->SetTexture(0, nullptr);
    d->SetTexture(1, nullptr);
    return d->SetRenderTarget(nullptr, 0);
}

// ---------------------------------------------------------------------------
// Transfers

namespace {

// The descriptor of a rectangle of the surface's layout in the ring's address
// space: its aligned pitch and size.
bool RingDescriptor(Qarn2DContext* c, LinuxTexture* s, MUINT32 w, MUINT32 h, Zor::MmSurfDescEx* out) {
    RsSurface* part = s->GetLevelSurfacePart(0);
    if (part == nullptr) return false;
    Zor::SurfDescInitOpt o = part->GetDescriptor()->Options();
    // Only the low 19 bits are replaced (16 of width, 3 of mode), so the format in the upper bits
    // stays that of the surface. Width and height each have 16 bits of room.
    o.m_auiWord[0] = (o.m_auiWord[0] & ~0x7FFFFu) | (w & 0xFFFF);  // width; the three layout-mode bits cleared
    o.m_auiWord[1] = (o.m_auiWord[1] & ~0xFFFFu) | (h & 0xFFFF);
    o.m_auiWord[12] = c->poBridge != nullptr ? c->poBridge->GetMemConfig() : o.m_auiWord[12];
    // The caller's block comes straight from the allocator and was not constructed, so it is
    // zeroed and its locations reset before Init reads them.
    std::memset(out, 0, sizeof *out);
    for (SurfaceLocation& l : out->m_aoLocations) SurfaceLocation::Reset(&l);
    out->Init(o);
    return out->IsInitialised() && out->m_uiPitch != 0;
}

bool IsLinear(LinuxTexture* s) {
    RsSurface* part = s->GetLevelSurfacePart(0);
    return part != nullptr && part->GetDescriptor()->m_eMode == 0;
}

MBOOL Transfer(PBoard* poBoard, LinuxTexture* s, const QarnTransferRect* r, MUINT8* pbSystem, MUINT32 uiPitch,
               bool bUpload, MUINT32 uiSubresource, MUINT32 uiLevel) {
    Qarn2DContext* c = LiveContext(poBoard);
    if (c == nullptr || s == nullptr || r == nullptr || pbSystem == nullptr || !QarnCmdBufReady(c->poRing))
        return MFALSE;
    if (bUpload && r->uiHeight <= 1) return MFALSE;
    // The engine's upload blit writes its target in tile mode 1: a linear
    // surface (the desktop, shadows and pixmaps) would get its rows
    // scattered, so those take uploads through the CPU (the caller's
    // software path) instead.
    if (bUpload && IsLinear(s)) return MFALSE;
    if (r->uiWidth == 0 || r->uiHeight == 0 || r->iX < 0 || r->iY < 0 || r->uiBitsPerPixel == 0) return MFALSE;
    Zor::MmSurfDescEx* desc = static_cast<Zor::MmSurfDescEx*>(g_poAllocator->Alloc(sizeof(Zor::MmSurfDescEx)));
    if (desc == nullptr) return MFALSE;
    // From here on failures go through ok instead of a return, so that the descriptor is freed at
    // the end.
    MBOOL ok = RingDescriptor(c, s, r->uiWidth, r->uiHeight, desc) ? MTRUE : MFALSE;
    QarnCmdBuf* ring = c->poRing;
    const MUINT32 P = desc->m_uiPitch;
    // 100 pixels of 32 bits make 400 bytes. A row longer than the ring pitch would run into the
    // next one, so the transfer fails instead.
    const MUINT64 rowBytes = MUINT64(r->uiWidth) * r->uiBitsPerPixel / 8;
    if (rowBytes > P) ok = MFALSE;
    MUINT32 band = r->uiHeight;
    // A rectangle too big for the ring goes in bands of at most half of it. With a ring of 1048576
    // bytes, a pitch of 4096 and 300 rows, the band is 524288 / 4096 = 128, and the passes take
    // 128, 128 and 44 rows. Testing ok first avoids dividing by a zero pitch.
    if (ok && desc->m_uiSize > ring->uiSize) band = (ring->uiSize / 2) / P;
    if (band == 0) ok = MFALSE;
    StreamWriterSubclass* writer = c->poDevice->Writer();
    for (MUINT32 done = 0; ok && done < r->uiHeight;) {
        const MUINT32 n = r->uiHeight - done < band ? r->uiHeight - done : band;
        QarnCmdBufReserve(ring, n * P);
        RsResourceBase* rec = QarnCmdBufTagRecord(ring);
        MUINT8* chunk = QarnCmdBufChunkCpuAddress(ring);
        if (rec == nullptr || chunk == nullptr) {
            ok = MFALSE;
            break;
        }
        // The tag record stands for the chunk as a resource: given the chunk's device address, it
        // serves as the other side of the blit.
        rec->m_uiBaseAddress = QarnCmdBufChunkDeviceAddress(ring);
        rec->m_uiAddressBits = ring->uiAddressSpace;
        // The last band can be shorter, so the descriptor's height follows the rows really held in
        // the chunk.
        desc->m_uiHeight = n;
        const MUINT32 y = static_cast<MUINT32>(r->iY) + done;
        // Rows are copied singly because the two pitches differ. System memory starts at the
        // rectangle's first row, not at the surface origin, and advances by done; the chunk starts
        // again at 0 for every band.
        if (bUpload) {
            for (MUINT32 row = 0; row < n; ++row)
                std::memcpy(chunk + MUINT64(row) * P, pbSystem + MUINT64(done + row) * uiPitch, rowBytes);
            ok = s->UploadLevel(rec, desc, static_cast<MUINT32>(r->iX), y, r->uiWidth, n, uiLevel, uiSubresource)
                     ? MTRUE
                     : MFALSE;
        } else {
            ok = s->Download(rec, desc, static_cast<MUINT32>(r->iX), y, r->uiWidth, n) ? MTRUE : MFALSE;
        }
        // The chunk is in use until the engine passes this submission.
        if (ok && writer != nullptr) rec->SetTag(writer->GetNextTag(), kDmaTagBoth, QARN_RING_MAIN_ENGINE);
        if (ok && !bUpload) {
            // Downloaded rows reach the chunk only once the engine has run, so each band is
            // submitted and waited for before the CPU reads it. Uploads do not wait.
            WaitTag(c, Qarn2DFlushDevice(c));
            for (MUINT32 row = 0; row < n; ++row)
                std::memcpy(pbSystem + MUINT64(done + row) * uiPitch, chunk + MUINT64(row) * P, rowBytes);
        }
        done += n;
    }
    g_poAllocator->Free(desc);
    // Submits the upload bands still queued. After a failure this is skipped, and rows moved by
    // earlier bands are not undone.
    if (ok) Qarn2DFlush(poBoard);
    return ok;
}

}  // namespace

MBOOL Qarn2DUpload(PBoard* poBoard, LinuxTexture* poSurface, const QarnTransferRect* poRect, const void* pvSource,
                   MUINT32 uiSourcePitch, MUINT32 uiSubresource, MUINT32 uiLevel) {
    // Transfer takes one pointer type for both directions; an upload merely reads through it, so
    // dropping const is harmless here.
    return Transfer(poBoard, poSurface, poRect, static_cast<MUINT8*>(const_cast<void*>(pvSource)), uiSourcePitch, true,
                    uiSubresource, uiLevel);
}

MBOOL Qarn2DDownload(PBoard* poBoard, LinuxTexture* poSurface, const QarnTransferRect* poRect, void* pvDestination,
                     MUINT32 uiDestinationPitch) {
    return Transfer(poBoard, poSurface, poRect, static_cast<MUINT8*>(pvDestination), uiDestinationPitch, false, 0, 0);
}

// ---------------------------------------------------------------------------
// CPU access

void* Qarn2DBeginAccess(PBoard* poBoard, LinuxTexture* poSurface) {
    // Works without a live device. A non-null result leaves the surface locked, and
    // Qarn2DEndAccess has to follow it.
    if (ContextOf(poBoard) == nullptr || poSurface == nullptr) return nullptr;
    void* pv = nullptr;
    return poSurface->Lock(&pv, nullptr) ? pv : nullptr;
}

void Qarn2DEndAccess(PBoard* poBoard, LinuxTexture* poSurface) {
    if (ContextOf(poBoard) == nullptr || poSurface == nullptr) return;
    poSurface->Unlock();
}

// ---------------------------------------------------------------------------
// Submission

MUINT64 Qarn2DFlushDevice(Qarn2DContext* c) {
    return c != nullptr && c->poDevice != nullptr && c->bDeviceUp && c->poDevice->IsInitialised() ? c->poDevice->Flush()
                                                                                                  : 0;
}

void Qarn2DFlush(PBoard* poBoard) {
    Qarn2DContext* c = LiveContext(poBoard);
    // With a backlog the flush is skipped and the queued work stays for a later one, so returning
    // from here does not prove a submission.
    if (c == nullptr || !c->poDevice->IsInitialised() || c->poDevice->IsBacklogged()) return;
    if (c->poDevice->Flush() == 0) Fatal("problem with bm flush");
}

// Unlike Qarn2DFlush, this neither skips on a backlog nor asks whether the board is present.
void Qarn2DFlushAndWait(Qarn2DContext* c) {
    if (c == nullptr || c->poDevice == nullptr || !c->bDeviceUp || !c->poDevice->IsInitialised()) return;
    const MUINT64 tag = c->poDevice->Flush();
    if (tag == 0) Fatal("problem with bm flush");
    WaitTag(c, tag);
}

void Qarn2DWaitIdle(PBoard* poBoard) {
    Qarn2DFlush(poBoard);
    Qarn2DContext* c = LiveContext(poBoard);
    // Waits for what has been submitted, which leaves out work that Qarn2DFlush held back because
    // of a backlog.
    if (c != nullptr) WaitTag(c, c->poDevice->LastSubmittedTag());
}

// ---------------------------------------------------------------------------
// Scan-out slots, surfaces

void Qarn2DSetScanoutSlot(Qarn2DContext* po2D, MUINT32 uiSlot, MUINT32 uiScanout, MINT32 iX, MINT32 iY, MINT32 iWidth,
                          MINT32 iHeight) {
    if (po2D == nullptr || uiSlot >= QARN_SCANOUT_SLOTS) return;
    // Corners are stored inclusive in 16 bits: iX 1920 with iWidth 1280 gives 1920 to 3199. A
    // width of 0 puts the right edge left of the left one, so no point matches the slot.
    po2D->aoScanout[uiSlot] =
        Qarn2DScanoutSlot{uiScanout, static_cast<MINT16>(iX), static_cast<MINT16>(iY),
                          static_cast<MINT16>(iX + iWidth - 1), static_cast<MINT16>(iY + iHeight - 1)};
}

MINT32 Qarn2DFindScanoutSlot(Qarn2DContext* po2D, MUINT32 uiScanout, MINT32 iX, MINT32 iY) {
    if (po2D == nullptr) return -1;
    for (MUINT32 i = 0; i < QARN_SCANOUT_SLOTS; ++i) {
        const Qarn2DScanoutSlot& s = po2D->aoScanout[i];
        // When several slots show the same scan-out at this point, the lowest index wins.
        if (s.uiScanout == uiScanout && iX >= s.sX1 && iX <= s.sX2 && iY >= s.sY1 && iY <= s.sY2)
            return static_cast<MINT32>(i);
    }
    return -1;
}

LinuxTexture* Qarn2DCreateSurface(Qarn2DContext* po2D, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiBpp,
                                  MUINT32 uiPurpose) {
    const MINT32 iFormat = QarnFormatFromBpp(uiBpp);
    if (po2D == nullptr || po2D->poDevice == nullptr || iFormat < 0 || uiWidth == 0 || uiHeight == 0) return nullptr;
    // Purposes without a case, such as the 0 used for the mask tile, keep pool 3 and default
    // placement. Linear placement is added for all of them.
    MUINT32 pool = 3, placement = kPlaceDefault;
    switch (uiPurpose) {
    case 1: placement = kPlaceScanout; break;
    case 3: placement = kPlaceFlagged; break;
    case 4: pool = 4; break;
    default: break;
    }
    return po2D->poDevice->CreateTextureEx(uiWidth, uiHeight, 1, 1, static_cast<MUINT32>(iFormat), pool,
                                           placement | kPlaceLinear, 0, nullptr);
}

MUINT32 Qarn2DGetSurfaceAlignment(PBoard* poBoard) {
    // Without a bridge there is no memory configuration to ask, so 4096 is returned.
    return poBoard != nullptr && poBoard->m_poBridge != nullptr
               ? MinAlignmentForMemConfig(poBoard->m_poBridge->GetMemConfig())
               : 4096;
}
