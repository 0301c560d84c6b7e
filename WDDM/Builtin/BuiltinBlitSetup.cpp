// The processed blit's set-up: from a blit request to the colour program's
// parameters and stage flags, rebuilding the tail when anything changed.
#include "WDDM/Builtin/BuiltinColorProgram.h"
#include "WDDM/Blit/ColorConverter.h"
#include "WDDM/Resources/RsSurface.h"

namespace B4 = Group4Blocks;

namespace {

constexpr bool In(MUINT32 v, std::initializer_list<MUINT32> list) {
    for (MUINT32 x : list)
        if (x == v) return true;
    return false;
}
bool Wide(MUINT32 f) { return In(f, {11, 18, 45, 57, 59, 135}); }
bool OutputVariant(MUINT32 f) { return In(f, {11, 18, 41, 42, 45, 57, 59, 74, 135}); }
// Formats allowed for a destination of kind 8; 68 and 69 lie in the gap and are refused.
bool YccDestination(MUINT32 f) { return (f >= 62 && f <= 67) || (f >= 70 && f <= 74); }

// The bit patterns are 1/2.4 (about 0.41667) and 2.4. EmitGamma takes exponents between 0.35 and 1
// for encoding and above 1 for decoding, so both fit.
constexpr float kEncode = __builtin_bit_cast(float, 0x3ED55555u);
constexpr float kDecode = __builtin_bit_cast(float, 0x4019999Au);

}  // namespace

// The format class gives a first answer, which certain formats then refine: the layout in general,
// the class too for planar 11 and 48. On null or another format class both outputs are still
// written, as 0 and -1, before failure is returned.
MBOOL BuiltinColorProgram::ClassifyResource(RsSurface* s, MUINT32* puiClass, MINT32* piLayout) {
    const MUINT32 kind = s != nullptr ? s->GetFormatClass() : 0;
    if (kind >= 1 && kind <= 7)
        *puiClass = 2, *piLayout = 0;
    else if (kind == 8)
        *puiClass = 1, *piLayout = 1;
    else {
        *puiClass = 0, *piLayout = -1;
        return MFALSE;
    }
    const MUINT32 f = s->GetFormat();
    const bool planar = s->IsAllocationPlanar() != 0;
    if (f == 11 && planar)
        *puiClass = 1, *piLayout = 5;
    else if (f == 48 && planar)
        *puiClass = 1, *piLayout = 4;
    else if (f == 60)
        *piLayout = 2;
    else if (f == 61)
        *piLayout = 3;
    else if (f == 62 || f == 65)
        *piLayout = 4;
    else if (f == 63 || f == 64 || f == 66 || f == 67)
        *piLayout = 5;
    else if (f == 73 || f == 74)
        *piLayout = 6;
    return MTRUE;
}

MBOOL BuiltinColorProgram::Prepare(RsSurface* D, const BlitRequest* q, MUINT32* puiFlag) {
    RsSurface* S = q != nullptr ? q->poSource : nullptr;
    if (S == nullptr || D == nullptr) return MFALSE;
    if (q->ucFlags0 & (kBlit0ModeWord | kBlit0ColorKey)) m_oState.r.uiKind = 1;
    const float g = (q->ucFlags1 & kBlit1GammaEncode) ? kEncode : (q->ucFlags1 & kBlit1GammaDecode) ? kDecode : 1.0f;
    MUINT32 sc, dc;
    MINT32 sl, dl;
    if (!ClassifyResource(S, &sc, &sl) || !ClassifyResource(D, &dc, &dl)) return MFALSE;
    Store(m_uiSourceClass, sc);
    Store(m_uiDestClass, dc);
    const MUINT32 sf = S->GetFormat(), df = D->GetFormat();
    // Equal layouts still need the matrix when they are 4 to 6 and the formats differ: 62 and 65
    // are both layout 4, yet a blit between them goes through it.
    SetStage(kStageMatrix, sl != dl || (sl >= 4 && sl <= 6 && sf != df));
    SetStage(kStageBias, (q->ucFlags2 & kBlit2Bias) != 0);
    const MUINT32 sk = S->GetFormatClass(), dk = D->GetFormatClass();
    bool convert = false;
    if (sk == 6 || sk == 7) {
        if (dk == 6 || dk == 7) {
            // Rotations 1 and 3 exchange the axes, so source width is held against destination
            // height: 100x50 to 50x100 counts as unscaled. Between equal formats only a size
            // change or averaging asks for conversion.
            const bool crosswise = (q->ucFlags0 & kBlit0RotationValid) && (q->uiRotation == 1 || q->uiRotation == 3);
            const MINT32 sw = q->aiSourceBox[3] - q->aiSourceBox[0], sh = q->aiSourceBox[4] - q->aiSourceBox[1];
            const MINT32 dw = q->aiDestBox[3] - q->aiDestBox[0], dh = q->aiDestBox[4] - q->aiDestBox[1];
            convert = crosswise ? (sw != dh || sh != dw) : (sw != dw || sh != dh);
            convert = sf == df ? (convert || (q->ucFlags1 & kBlit1Average)) : true;
        } else if (dk != 3) {
            return MFALSE;
        }
    }
    if (!((sk == 6 || sk == 7) && dk == 3)) {
        if ((dk == 6 || dk == 7) && !(sk == 6 || sk == 7)) convert = true;
        if (dk == 8 && !YccDestination(df)) return MFALSE;
    }
    if (convert && (df == 54 || (df == 53 && !(q->ucFlags3 & kBlit3SwizzleB)))) return MFALSE;
    // A new layout, or a format change to or from 72, changes the tail.
    auto side = [this](MINT32 layout, MUINT32 format, MINT32& myLayout, MUINT32& myFormat) {
        // The remembered format is refreshed only on a layout change or when 72 is involved, so
        // between two other formats of one layout the old number stays. Apart from reduced
        // rounding, which stores the destination format itself further down, rely on it only to
        // tell 72 from the rest.
        if (layout != myLayout) {
            myLayout = layout, myFormat = format;
            m_bTailDirty = 1;
        } else if (format != myFormat && (format == 72 || myFormat == 72)) {
            myFormat = format;
            m_bTailDirty = 1;
        }
    };
    side(sl, sf, m_iSourceLayout, m_uiSourceFormat);
    side(dl, df, m_iDestLayout, m_uiDestFormat);
    SetStage(kStageLuma, (q->ucFlags3 & kBlit3Luma) != 0);
    SetStage(kStageAverage, (q->ucFlags1 & kBlit1Average) != 0);
    SetStage(kStageRound, convert);
    Store(m_uiTransferMatrix, (q->ucFlags2 & kBlit2TransferMatrix) ? q->auiParams[0] : 0u);
    SetStage(kStageSwizzleA, (q->ucFlags3 & kBlit3SwizzleA) != 0);
    if (Stage(kStageSwizzleA)) Store(m_uiStageParamA, q->auiParams[1]);
    SetStage(kStageSwizzleB, (q->ucFlags3 & kBlit3SwizzleB) != 0);
    if (Stage(kStageSwizzleB)) Store(m_uiStageParamB, q->auiParams[2]);
    if (convert) {
        // Two bits for each register pair, the low two for the first: 7 covers both halves of the
        // first pair and one of the second.
        MUINT32 mask = 0;
        if (df == 53 || df == 55 || df == 57)
            mask = 3;
        else if (df == 56 || df == 59)
            mask = 15;
        else if (df == 58)
            mask = 7;
        else if (df == 135 || df == 139)
            mask = 1;
        Store(m_uiRoundMask, mask);
        SetStage(kStageRoundReduced, sk == 3);
        if (Stage(kStageRoundReduced)) Store(m_uiDestFormat, df);
    }
    SetStage(kStageOutputVariant, !(q->ucFlags2 & kBlit2Alpha) && (dk == 3 || dk == 4 || OutputVariant(df)));
    if (g != 1.0f && m_iDestLayout == 0) {
        // Compared before the exponents are overwritten; afterwards the test would hold every time
        // and a switch from encoding to decoding would go unnoticed.
        const bool same =
            Stage(kStageGamma) && m_afGammaExponent[0] == g && m_afGammaExponent[1] == g && m_afGammaExponent[2] == g;
        for (float& e : m_afGammaExponent) e = g;
        SetStage(kStageGamma, true);
        if (!same) m_bTailDirty = 1;
    } else {
        SetStage(kStageGamma, false);
    }
    // Reads the rounding and gamma flags, so it has to follow the lines that set them.
    SetStage(kStageSignFix, sk == 3 && (Stage(kStageRound) || Stage(kStageGamma)));
    SetStage(kStageHalfClamp, (q->ucFlags3 & kBlit3HalfClamp) != 0);
    const bool mode = (q->ucFlags0 & kBlit0ModeWord) != 0, key = (q->ucFlags0 & kBlit0ColorKey) != 0;
    // EmitOutput returns from its output variant branch before it looks at key or mode word, and
    // takes the key ahead of the mode word, so a combination would lose one of them.
    if ((mode && key) || ((mode || key) && Stage(kStageOutputVariant))) return MFALSE;
    SetStage(kStageModeWord, mode);
    SetStage(kStageColorKey, key);
    if (key) {
        float c[4] = {0, 0, 0, 0};
        ColorConverter::UnpackColor(df, q->uiKeyColor, &c[0], &c[1], &c[2], &c[3]);
        if (c[0] != m_aoMatrixConst[0].x || c[1] != m_aoMatrixConst[0].y || c[2] != m_aoMatrixConst[1].x ||
            c[3] != m_aoMatrixConst[1].y) {
            m_aoMatrixConst[0] = Vec2f(c[0], c[1]);
            m_aoMatrixConst[1] = Vec2f(c[2], c[3]);
            m_bTailDirty = 1;
        }
    }
    // A fill or shifted copy has put its own words behind the prefix, so the tail must be built
    // again even if no stage differs.
    if (Stage(kStageFillTail)) {
        SetStage(kStageFillTail, false);
        m_bTailDirty = 1;
    }
    bool o = puiFlag != nullptr && *puiFlag != 0;
    // Matrix or gamma turn the flag on, but rounding turns it off whatever else is set.
    o = (o || Stage(kStageMatrix) || Stage(kStageGamma)) && !Stage(kStageRound);
    if (puiFlag != nullptr) *puiFlag = o ? 1 : 0;
    SetStage(kStageScale, o && Wide(sf));
    SetStage(kStageOutputScale, o && Wide(df));
    MUINT32 outputMode = 0;
    if (q->ucFlags2 & kBlit2Alpha) {
        const float a = __builtin_bit_cast(float, q->auiParams[4]);
        // Mode 2 works by channel, and a byte of k counts only when it is exactly 0xFF. With k =
        // 0x00FF0000 and a = 0.5 the constants become (0.5, 0), (0, 0), (0, 1) and (1, 1).
        if (q->auiParams[3] == 2) {
            const MUINT32 k = q->auiParams[5];
            const float mr = ((k >> 16) & 0xFF) == 0xFF ? 1.0f : 0.0f, mg = ((k >> 8) & 0xFF) == 0xFF ? 1.0f : 0.0f;
            const float mb = (k & 0xFF) == 0xFF ? 1.0f : 0.0f, ma = (k >> 24) == 0xFF ? 1.0f : 0.0f;
            m_aoBlitConst[7] = Vec2f(a * mr, a * mg);
            m_aoBlitConst[8] = Vec2f(a * mb, a * ma);
            m_aoBlitConst[9] = Vec2f(1.0f - mr, 1.0f - mg);
            m_aoBlitConst[10] = Vec2f(1.0f - mb, 1.0f - ma);
        } else {
            m_aoBlitConst[7] = Vec2f(a, a);
        }
        m_oState.g4.uiDirty |= B4::Flag(B4::kKey);
        static constexpr MUINT32 kModes[5] = {36, 40, 52, 44, 48};
        outputMode = q->auiParams[3] < 5 ? kModes[q->auiParams[3]] : 0;
    }
    if (q->ucFlags3 & kBlit3ProcAmp)
        for (MUINT32 i = 0; i < 4; ++i) Store(m_adProcAmp[i], q->adProcAmp[i]);
    return BuildTail(outputMode);
}
