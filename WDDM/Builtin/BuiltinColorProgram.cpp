/*
 * Assembles the words and constants of a blit program as a fixed prefix followed by a replaceable
 * tail. Init has to run first: it loads the prefix and notes how many constants belong to it, and
 * BuildFill, PrepareShiftedCopy and BuildTail cut back to that point before appending. BuildTail
 * runs the stages whose flags Prepare has set, handing a Registers record from one to the next so
 * that each finds where the samples now lie, and EmitOutput comes last. The first two builders
 * raise the fill tail flag, by which the next Prepare knows that the processing tail is gone.
 */
#include "WDDM/Builtin/BuiltinColorProgram.h"

#include "WDDM/Resources/RsSurface.h"
#include "shader/hw/HwInstructionWord.h"

namespace B1 = Group1Blocks;
namespace B4 = Group4Blocks;

namespace {

constexpr MUINT32 K = kKeepOperand;

constexpr MUINT64 Op(MUINT64 base, MUINT32 dest, MUINT32 a = K, MUINT32 b = K, MUINT32 c = K, MUINT32 e = K) {
    return StageWord(base, dest, a, b, c, e);
}

constexpr MUINT64 kPrefix[BuiltinColorProgram::kPrefixWords] = {
    0xE0840C1FFFC02D1D,
    0xA0840C1FFFC12D1E,
    0,
    0,
    0xEE1FFC181E62041C,
    0xAE1FFC185E62851C,
    0xA0840C1FFFC22D1D,
    0xA0840C1FFFC2AD1E,
    0xE0840C1FFFC22D1D,
    0xA0840C1FFFC32D1E,
    0,
    0,
    0xEC9FCDD01FCC081C,
    0xAC9FCDD05FCD091C,
    0xA040CF5FE20C2D1D,
    0xA040CF5FE24D2D1E,
    0xEE9FCF3FFFC12D1D,
    0xAE9FCF3FFFC12D1E,
    0,
    0,
    0xA020C34FE0BF851C,
    0xE020C34FE03F841C,
    0xA0840FFFFFC2861D,
    0xAC5FCD1301822D1D,
    0xAC5FCD134182AD1E,
    0xAE9FCF1FFFC4001C,
    0xEE9FCF0FFFC7021D,
    0xAE84030FFFFF821E,
    0xE020814FE03FAD1D,
    0xA020C14FE0BFAD1E,
    0,
    0,
    0xEE9FCF0FFFC02D1D,
    0xAE9FCF0FFFC02D1E,
    0,
    0,
    0xE0444C5FE00C111C,
    0xA0444C5FE08D131C,
    0,
    0,
    0xE024404FE03F911C,
    0xA024404FE0BF931C,
    0,
    0,
    0xE024404FE63F911C,
    0xA024404FE6BF931C,
    0,
    0,
    0xE0844C1FFFCC111C,
    0xA0844C1FFFCD131C,
    0,
    0,
    0xF56445400609AD1D,
    0xB5648540468A2D1E,
    0,
    0,
};

// The fill tail: the colour writes (all spans), then the span test (spans
// whose ends are not multiples of 8). The marker comes with the closing.
constexpr MUINT64 kFillWords[7] = {0xAC85800F5FFF841D, 0xA2C5F30FE13F851D, 0xA3C5C30FE17F83BC, 0xAE86031FFFFF9100,
                                   0xAE86031FFFFF9300, 0xAE86431FFFFF9110, 0xAE86431FFFFF9310};
constexpr MUINT64 kFillSpanWords[8] = {0xA2C6F10FE13F951C, 0xAC8581F2BFFF961C, 0xB045C0DFE588171C, 0xAC9FCC12DFCB941C,
                                       0xA3C6804FE53F8C1C, 0xA3C6834FE53F8C2F, 0xAE9FCF1FFFCC1102, 0xAE9FCF1FFFCD1303};

// The shifted copy: position test, the four fetch selections (SrcA set per
// shift), the span test and the closing writes.
constexpr MUINT64 kShiftWords[14] = {
    0xAC85C00F5FFF941D, 0xA2C6310FE53F951C, 0xAC85C1F2BFFF961C, 0xB04640DFE588171C, 0xAC9FCC12DFCB941C,
    0xA3C6814FE5FF831C, 0xAE9FCF1FFFC11100, 0xAE9FCF1FFFC31110, 0xAE9FCF1FFFC41301, 0xAE9FCF1FFFC61311,
    0xE3C5804FE53F8C1C, 0xA3C5834FE53F8C2F, 0xAE9FCF1FFFCC1102, 0xAE9FCF1FFFCD1303,
};
// Index in kShiftWords of the first of the four selection words; it must move with them if words
// are inserted ahead.
constexpr MUINT32 kShiftSelectFirst = 6;

// The offsets of a shift s: e0..e5.
constexpr MUINT8 kShiftTable[8][6] = {
    {0, 8, 0, 0, 8, 0}, {0, 8, 0, 1, 7, 5}, {1, 6, 5, 1, 7, 5}, {1, 6, 5, 2, 5, 6},
    {2, 4, 6, 2, 5, 6}, {2, 4, 6, 3, 3, 7}, {3, 2, 7, 3, 3, 7}, {3, 2, 7, 8, 8, 8},
};

// Stage word bases (operand fields replaced per use; no closing marker).
constexpr MUINT64 kOutputPair[2] = {0xA0840C1FFFC02D1D, 0xA0840C1FFFC12D1E};
constexpr MUINT64 kOutputVariant[2] = {0xA024034FE03F911C, 0xA024034FE0BF931C};
constexpr MUINT64 kOutputPlanar[4] = {0xA3C000CFFFFF819C, 0xAC9FCC0FFFC02D18, 0x8C2043CFE03FAD08, 0x8C20430FE0BFAD04};
constexpr MUINT64 kOutputModeWord = 0xA3E57C3FE0BFC2FC;
constexpr MUINT64 kOutputKey[3] = {0xA3E5BC3FE63FC2BC, 0xA3E5BFFFE63FC2BC, 0xA3E5FC3FE6BFC2BC};
constexpr MUINT64 kScalePair[2] = {0xA025804FE03F841C, 0xA025804FE0BF851C};
constexpr MUINT64 kAverageAdd[2] = {0xA0458C5FE104001C, 0xA0458C5FE184821C};
constexpr MUINT64 kRound[2][2] = {{0xA045807FE03F841C, 0xA29FCF1FFFC2001C}, {0xA045807FE0BF851C, 0xA29FCF1FFFC2821C}};
constexpr MUINT64 kSignFix[4] = {0xAF1FCDD01FC0041C, 0xAF1FCDD05FC1051C, 0xA305804FE13F807C, 0xA305804FE17F827C};
constexpr MUINT64 kBias[4] = {0xAC9FCDD01FCC041C, 0xAC9FCDD05FCD051C, 0xAC5FCF50410C061C, 0xAC5FCF50414D071C};
constexpr MUINT64 kSwizzleBase = 0xAE9FCF0FFFFF8000;
constexpr MUINT64 kClampLimit = 0xA285B30FFFFF861D;
constexpr MUINT64 kClamp[5] = {0xA305C04FE03F845C, 0xA306004FE13F853C, 0xA325CF5FE002849C, 0xA3260F5FE002059C,
                               0xAEDFF100A1BF801C};
constexpr MUINT64 kLuma[5] = {0xA025800FE03F841D, 0xE0458FCFE002051D, 0xAE9FCF0FFFFF851E, 0xA045CC0FE082AD1D,
                              0xA045CD5FE082AD1E};

// Indexed by a two-bit mask of the halves to write: 0 needs no word, 1 and 2 are the single
// halves, 3 is both at once.
constexpr MUINT32 kSlotOfMask[4] = {0, 29, 30, 28};

constexpr float Bits(MUINT32 v) { return __builtin_bit_cast(float, v); }

}  // namespace

// Constants 7 to 10 belong to the prefix, so Prepare can change the alpha values in them without
// having the tail rebuilt.
MUINT32 BuiltinColorProgram::BuildPrefix() {
    LoadWords(kPrefix, kPrefixWords);
    for (MUINT32 i = 7; i <= 10; ++i) Bind(m_aoBlitConst[i]);
    return kPrefixWords;
}

MBOOL BuiltinColorProgram::Init() {
    if (!BuiltinProgram::Init()) return MFALSE;
    HwStateParts& p = m_oState;
    p.g4.uiInUse |= B4::Flag(B4::kControl) | B4::Flag(B4::kProgram) | B4::Flag(B4::kConstants);
    p.g4.uiReg89 = 0x10007FF8u;
    p.g4.oProgramSurface = kDefaultSurfaceAddress;
    SetInstructionCount(BuildPrefix());
    p.g1.uiRegEC = 0;
    p.g1.uiRegEF = 0x08000055u;
    // These are integer bit patterns carried in floats, not the numbers 8192 and 128. EmitOutput
    // uses the register for the mode word.
    m_aoStageConst[3] = Vec2f(Bits(8192), Bits(128));
    m_uiModeConstRegister = Bind(m_aoStageConst[3]);
    // Taken after the prefix and mode constants are bound. Tails roll the count back to this
    // value, so a constant bound later is lost with the next tail.
    m_uiSavedConstantCount = ConstantCount();
    m_aoBlitConst[0] = Vec2f(8191.5f, 8192.0f);
    m_aoBlitConst[1] = Vec2f(16376.0f, 8195.0f);
    m_aoBlitConst[2] = Vec2f(2.0f, 8196.0f);
    m_adProcAmp[0] = 0.0, m_adProcAmp[1] = 1.0, m_adProcAmp[2] = 0.0, m_adProcAmp[3] = 1.0;
    // The two factors are 1 + 2^-16 and 1 - 2^-16; BuildTail binds them for the scale stages.
    m_aoStageConst[4] = Vec2f(Bits(0x3F800080u), Bits(0x3F7FFF00u));
    for (MUINT8& b : m_aucStageFlags) b = 0;
    m_uiSourceClass = m_uiDestClass = 0;
    // ClassifyResource yields layouts 0 to 6 on success, so 7 differs from them all and the first
    // Prepare marks the tail for building.
    m_iSourceLayout = m_iDestLayout = 7;
    m_uiTransferMatrix = 0;
    // The values are about 0.3, 0.5892, 0.1147 and 1.0039; the first three add up to the fourth.
    m_aoLumaConst[0] = Vec2f(Bits(0x3E99999Au), Bits(0x3F16D6D7u));
    m_aoLumaConst[1] = Vec2f(Bits(0x3DEAEAEBu), Bits(0x3F808081u));
    return MTRUE;
}

void BuiltinColorProgram::SetControl(MUINT32 uiControl) {
    if (uiControl != m_oState.g1.uiRegF0) {
        m_oState.g1.uiRegF0 = uiControl;
        m_oState.g1.uiDirty |= B1::Flag(B1::kControl);
    }
}

// Takes a single slice only, and flag bit 1 only with format 12. The rectangle to draw is returned
// in aiOut, which may be wider than the request; the span words then hold the colour to the
// requested columns.
MBOOL BuiltinColorProgram::BuildFill(RsSurface* poTarget, const FillRequest& q, MINT32 aiOut[4]) {
    if (q.z1 - q.z0 != 1 || poTarget == nullptr || !poTarget->GetDescriptor()->IsInitialised() ||
        !poTarget->IsLocationValid(9) || (q.ucFlags & 1) || ((q.ucFlags & 2) && q.uiFormat != 12))
        return MFALSE;
    // Rounds outwards to multiples of 8: x from 5 to 18 becomes 0 to 24. Clearing the low bits
    // rounds down for negative x as well.
    aiOut[0] = q.x0 & ~7;
    aiOut[1] = q.y0;
    aiOut[2] = (q.x1 + 7) & ~7;
    aiOut[3] = q.y1;
    m_aoBlitConst[5] = Vec2f(q.ausColor[0] / 65535.0f, q.ausColor[1] / 65535.0f);
    m_aoBlitConst[6] = Vec2f(q.ausColor[2] / 65535.0f, q.ausColor[3] / 65535.0f);
    SetInstructionCount(kPrefixWords);
    SetConstantCount(m_uiSavedConstantCount);
    // The fill words are appended unchanged and the registers Bind returns are dropped, so the
    // words count on this binding order.
    for (MUINT32 i : {0u, 2u, 5u, 6u}) Bind(m_aoBlitConst[i]);
    for (MUINT64 w : kFillWords) Append(w);
    MUINT32 control = 0xC0380000u;
    if ((q.x0 & 7) != 0 || (q.x1 & 7) != 0) {
        m_aoBlitConst[4] = Vec2f(static_cast<float>(q.x0), static_cast<float>(q.x1));
        Bind(m_aoBlitConst[4]);
        Bind(m_aoBlitConst[1]);
        for (MUINT64 w : kFillSpanWords) Append(w);
        control = 0xC1380000u;
    }
    SetMarker(InstructionCount() - 4, 1);
    m_oState.g4.uiDirty |= B4::Flag(B4::kProgram) | B4::Flag(B4::kKey);
    SetControl(control);
    SetStage(kStageFillTail, true);
    return MTRUE;
}

// Copies between equal formats at equal size when source and destination x differ modulo 8. One
// request becomes up to four chained ones in aoScratch, each fetching the source at another
// offset, and the program picks from the fetched samples. The chain points into aoScratch, so the
// caller must keep the array as long as the chain is used.
MBOOL BuiltinColorProgram::PrepareShiftedCopy(RsSurface* poDst, const BlitRequest* q, BlitRequest aoScratch[5]) {
    RsSurface* src = q != nullptr ? q->poSource : nullptr;
    if (src == nullptr || poDst == nullptr || src->GetFormat() != poDst->GetFormat()) return MFALSE;
    for (MUINT32 k = 0; k < 3; ++k)
        if (q->aiSourceBox[k + 3] - q->aiSourceBox[k] != q->aiDestBox[k + 3] - q->aiDestBox[k]) return MFALSE;
    if (((q->ucFlags0 | q->ucFlags1 << 8) & 0x1CE1) != 0) return MFALSE;
    BlitRequest& first = aoScratch[0];
    first = *q;
    first.aiDestBox[0] &= ~7;
    first.aiDestBox[3] = (first.aiDestBox[3] + 7) & ~7;
    // The unsigned cast and the mask give 0 to 7 for negative differences too: source 3 and
    // destination 5 give 6.
    const MUINT32 s = static_cast<MUINT32>(q->aiSourceBox[0] - q->aiDestBox[0]) & 7;
    if (s == 0 && first.aiDestBox[0] == q->aiDestBox[0] && first.aiDestBox[3] == q->aiDestBox[3])
        return Prepare(poDst, &first, nullptr);
    const MUINT8* e = kShiftTable[s];
    MUINT32 offsets[4], n = 0;
    // Equal offsets share one fetch. Shift 1 has the entries 0, 0, 1, 5 here, which leaves offsets
    // 0, 1, 5 and three requests; shift 2 needs just 1 and 5.
    for (MUINT32 k : {0u, 2u, 3u, 5u}) {
        bool seen = false;
        for (MUINT32 j = 0; j < n; ++j) seen = seen || offsets[j] == e[k];
        if (!seen) offsets[n++] = e[k];
    }
    // The source column for the widened left edge, rounded down to a multiple of 8. Source 14 and
    // destination 5 give 14 + 0 - 5 = 9, so base is 8 and the remainder 1 is the shift.
    const MINT32 base = (q->aiSourceBox[0] + first.aiDestBox[0] - q->aiDestBox[0]) & ~7;
    const MINT32 width = first.aiDestBox[3] - first.aiDestBox[0];
    // A copy is needed because first is aoScratch[0], which the loop overwrites in its first pass.
    const BlitRequest widened = first;
    for (MUINT32 j = 0; j < n; ++j) {
        BlitRequest& r = aoScratch[j];
        r = widened;
        r.aiSourceBox[0] = base + static_cast<MINT32>(offsets[j]);
        r.aiSourceBox[3] = r.aiSourceBox[0] + width;
        if (j + 1 < n) {
            r.ucFlags1 |= kBlit1Continues;
            r.poNext = &aoScratch[j + 1];
        } else {
            r.poNext = nullptr;
        }
    }
    m_aoBlitConst[3] = Vec2f(static_cast<float>(e[1]), static_cast<float>(e[4]));
    m_aoBlitConst[4] = Vec2f(static_cast<float>(q->aiDestBox[0]), static_cast<float>(q->aiDestBox[3]));
    SetInstructionCount(kPrefixWords);
    SetConstantCount(m_uiSavedConstantCount);
    for (MUINT32 i : {4u, 0u, 1u, 2u, 3u}) Bind(m_aoBlitConst[i]);
    // The code a fetch's sample arrives in: record j's pair, low or high by
    // the parity of the shift.
    const bool odd = (s & 1) != 0;
    // The search ends because every offset asked for was recorded above. With shift 1, e0 and e2
    // sit in request 0 and give code 2, e3 in request 1 gives 4, and e5 in request 2 gives 8; an
    // even shift exchanges the + 2 between the two groups.
    auto code = [&](MUINT32 offset, bool firstPair) {
        MUINT32 j = 0;
        while (offsets[j] != offset) ++j;
        return 4 * j + ((firstPair == odd) ? 2 : 0);
    };
    for (MUINT32 k = 0; k < 14; ++k) {
        MUINT64 w = kShiftWords[k];
        if (k >= kShiftSelectFirst && k < kShiftSelectFirst + 4) {
            static constexpr MUINT32 kFetch[4] = {0, 2, 3, 5};
            const MUINT32 f = kFetch[k - kShiftSelectFirst];
            w = SetHwField(w, HwField::SrcA, code(e[f], f < 3));
        }
        Append(w);
    }
    m_oState.g4.uiDirty |= B4::Flag(B4::kProgram) | B4::Flag(B4::kKey);
    SetControl(0xC1380000u);
    SetStage(kStageFillTail, true);
    return MTRUE;
}

// ---------------------------------------------------------------------------
// The processing tail

MBOOL BuiltinColorProgram::BuildTail(MUINT32 uiMode) {
    MUINT32 control;
    // With no stage set there is no tail to build and the control word carries the mode: 36 gives
    // 0xC1240400, 40 gives 0xC0280400. Once a stage is set, uiMode has no effect.
    if ((m_aucStageFlags[0] | m_aucStageFlags[1] | m_aucStageFlags[2]) == 0) {
        const bool alt = uiMode == 36 || uiMode == 44 || uiMode == 48 || uiMode == 52;
        control = uiMode << 16 | (alt ? 0xC1000400u : 0xC0000400u);
    } else {
        // Nothing changed, so the words and the control of the last build stay in force.
        if (m_bTailDirty == 0) return MTRUE;
        m_oState.g4.uiDirty |= B4::Flag(B4::kConstants);
        SetInstructionCount(kPrefixWords);
        SetConstantCount(m_uiSavedConstantCount);
        const MUINT32 n = SourceCount() < 4 ? SourceCount() : 4;
        Registers r{};
        for (MUINT32 i = 0; i < 4; ++i) r.a[i] = 4 * i, r.b[i] = 4 * i + 2;
        MUINT32 scale = 16;
        if (Stage(kStageScale) || Stage(kStageOutputScale)) {
            if (!RoomFor(2 * n, 1)) return MFALSE;
            scale = Bind(m_aoStageConst[4]);
            if (Stage(kStageScale))
                for (MUINT32 i = 0; i < n; ++i) {
                    // The scaled copies go behind the sample codes, which end at 4n - 1: with two
                    // samples they take 8 and 9, then 10 and 11.
                    Append(Op(kScalePair[0], 4 * n + 2 * i, K, r.a[i], K, scale));
                    Append(Op(kScalePair[1], 4 * n + 2 * i + 1, K, r.b[i], K, scale));
                    r.a[i] = 4 * n + 2 * i, r.b[i] = 4 * n + 2 * i + 1;
                }
        }
        // The order is part of the result, since each stage reads the registers the one before
        // left in r. Up to the sign fix, stages treat all samples; later ones leave their result
        // in entry 0, which is why the second swizzle passes 1. A failure returns with
        // m_bTailDirty still set, so the next call tries again.
        if ((Stage(kStageSwizzleA) && !EmitSwizzle(r, n, m_uiStageParamA)) ||
            (Stage(kStageSignFix) && !EmitSignFix(r, n)) || (Stage(kStageMatrix) && !EmitMatrix(r)) ||
            (Stage(kStageGamma) && !EmitGamma(r)) || (Stage(kStageBias) && !EmitBias(r)) ||
            (Stage(kStageLuma) && !EmitLuma(r)) || (Stage(kStageAverage) && !EmitAverage(r)) ||
            (Stage(kStageRound) && !EmitRound(r)) || (Stage(kStageHalfClamp) && !EmitHalfClamp(r)) ||
            (Stage(kStageSwizzleB) && !EmitSwizzle(r, 1, m_uiStageParamB)) || !EmitOutput(r, scale))
            return MFALSE;
        // Close: the marker on the fourth word from the end, padding with
        // empty words until the program is long enough and the word takes it.
        for (;;) {
            // At 59 words one empty word is added, and the marker is then tried on index 56.
            if (InstructionCount() > 59 && SetMarker(InstructionCount() - 4, 1)) break;
            if (InstructionCount() >= kMaxWords) return MFALSE;
            Append(0);
        }
        m_oState.g4.uiDirty |= B4::Flag(B4::kProgram) | B4::Flag(B4::kKey);
        m_bTailDirty = 0;
        control = (Stage(kStageColorKey) || Stage(kStageBias)) ? 0xC1380000u : 0xC0380000u;
    }
    SetControl(control);
    return MTRUE;
}

// The destination layout decides first, so a planar target gets its four words whatever the
// variant, key or mode flags say. No branch changes r, as nothing runs after this.
MBOOL BuiltinColorProgram::EmitOutput(Registers& r, MUINT32 uiScale) {
    const MUINT32 a = r.a[0], b = r.b[0];
    if (m_iDestLayout == 4 || m_iDestLayout == 5) {
        if (!RoomFor(4, 0)) return MFALSE;
        const MUINT32 dest = m_iDestLayout == 4 ? 45 : 17;
        Append(kOutputPlanar[0]);
        Append(Op(kOutputPlanar[1], dest, a));
        Append(Op(kOutputPlanar[2], dest, K, a));
        Append(Op(kOutputPlanar[3], dest, K, b));
        return MTRUE;
    }
    if (Stage(kStageOutputVariant)) {
        if (!RoomFor(4, 0)) return MFALSE;
        const MUINT32 e = Stage(kStageOutputScale) ? uiScale : 16;
        Append(Op(kOutputVariant[0], K, K, a, K, e));
        Append(Op(kOutputVariant[1], K, K, b, K, e));
        return MTRUE;
    }
    if (!RoomFor(2, 0)) return MFALSE;
    if (Stage(kStageColorKey)) {
        // Five words are the three key words plus the closing pair; the mode word branch needs one
        // plus the pair.
        if (!RoomFor(5, 2)) return MFALSE;
        const MUINT32 k0 = Bind(m_aoMatrixConst[0]), k1 = Bind(m_aoMatrixConst[1]);
        Append(Op(kOutputKey[0], K, K, K, K, k0));
        Append(Op(kOutputKey[1], K, K, K, K, k0));
        Append(Op(kOutputKey[2], K, K, K, K, k1));
    } else if (Stage(kStageModeWord)) {
        if (!RoomFor(3, 0)) return MFALSE;
        Append(Op(kOutputModeWord, K, K, b, K, m_uiModeConstRegister));
    }
    Append(Op(kOutputPair[0], K, a));
    Append(Op(kOutputPair[1], K, b));
    return MTRUE;
}

// Keeps a running sum, with the first sample weighted into temporaries and the others added one by
// one. Two samples get the weight 0.5. Two words per sample and one constant cover it.
MBOOL BuiltinColorProgram::EmitAverage(Registers& r) {
    const MUINT32 n = SourceCount() < 4 ? (SourceCount() == 0 ? 1 : SourceCount()) : 4;
    MUINT32 t[2];
    if (!RoomFor(2 * n, 1) || !AllocateTemporaries(t, 2, r.a, r.b, n)) return MFALSE;
    m_aoStageConst[0] = Vec2f(1.0f / static_cast<float>(SourceCount() != 0 ? SourceCount() : 1), 0.0f);
    const MUINT32 k = Bind(m_aoStageConst[0]);
    Append(Op(kScalePair[0], t[0], K, r.a[0], K, k));
    Append(Op(kScalePair[1], t[1], K, r.b[0], K, k));
    MUINT32 sa = t[0], sb = t[1];
    for (MUINT32 i = 1; i < n; ++i) {
        // Sample i - 1 is already in the sum, so its registers can take the new one and two
        // temporaries are enough.
        Append(Op(kAverageAdd[0], r.a[i - 1], sa, r.a[i], K, k));
        Append(Op(kAverageAdd[1], r.b[i - 1], sb, r.b[i], K, k));
        sa = r.a[i - 1], sb = r.b[i - 1];
    }
    r.a[0] = sa, r.b[0] = sb;
    return MTRUE;
}

MBOOL BuiltinColorProgram::EmitRound(Registers& r) {
    MUINT32 t[2];
    if (!RoomFor(4, 1) || !AllocateTemporaries(t, 2, r.a[0], r.b[0])) return MFALSE;
    // Plain rounding adds 0.5. The reduced values lie just below it: 0.5 - 2^-16 for 57, 59 and
    // 135, 0.5 - 2^-10 for 58 and 0.5 - 2^-8 for the rest.
    MUINT32 c = 0x3F000000u;
    if (Stage(kStageRoundReduced)) {
        if (m_uiDestFormat == 57 || m_uiDestFormat == 59 || m_uiDestFormat == 135)
            c = 0x3EFFFE00u;
        else if (m_uiDestFormat == 58)
            c = 0x3EFF8000u;
        else
            c = 0x3EFE0000u;
    }
    m_aoStageConst[1] = Vec2f(Bits(c), 1.0f);
    const MUINT32 k = Bind(m_aoStageConst[1]);
    const MUINT32 in[2] = {r.a[0], r.b[0]};
    for (MUINT32 h = 0; h < 2; ++h) {
        // Mask 7 gives 3 and then 1, so slots 28 and 29; mask 1 leaves nothing for the second
        // pair, which is skipped. The second word writes back to the input register, so r stays as
        // it is.
        const MUINT32 slot = kSlotOfMask[(m_uiRoundMask >> (2 * h)) & 3];
        if (slot == 0) continue;
        Append(SetHwField(Op(kRound[h][0], t[h], K, in[h], K, k), HwField::SlotCode, slot));
        Append(SetHwField(Op(kRound[h][1], in[h], t[h]), HwField::SlotCode, slot));
    }
    return MTRUE;
}

// Corrects each sample in place, so all can share the two temporaries and r does not change. When
// rounding follows, the last two words are limited to the halves in the rounding mask.
MBOOL BuiltinColorProgram::EmitSignFix(Registers& r, MUINT32 n) {
    MUINT32 t[2];
    if (!RoomFor(4 * n, 1) || !AllocateTemporaries(t, 2, r.a, r.b, n)) return MFALSE;
    m_aoStageConst[2] = Vec2f(0.0f, -1.0f);
    const MUINT32 k = Bind(m_aoStageConst[2]);
    const bool round = Stage(kStageRound);
    const MUINT32 p0 = round ? HwPairFromSlotMask(m_uiRoundMask & 3) : 0;
    const MUINT32 p1 = round ? HwPairFromSlotMask((m_uiRoundMask >> 2) & 3) : 0;
    for (MUINT32 i = 0; i < n; ++i) {
        Append(Op(kSignFix[0], t[0], r.a[i], K, r.a[i]));
        Append(Op(kSignFix[1], t[1], r.b[i], K, r.b[i]));
        MUINT64 w2 = Op(kSignFix[2], r.a[i], K, t[0], K, k), w3 = Op(kSignFix[3], r.b[i], K, t[1], K, k);
        w2 = SetHwField(SetHwField(w2, HwField::Pair36, p0), HwField::Pair40, p0);
        w3 = SetHwField(SetHwField(w3, HwField::Pair36, p1), HwField::Pair40, p1);
        Append(w2);
        Append(w3);
    }
    return MTRUE;
}

MBOOL BuiltinColorProgram::EmitBias(Registers& r) {
    MUINT32 t[4];
    if (!RoomFor(4, 0) || !AllocateTemporaries(t, 4, r.a[0], r.b[0])) return MFALSE;
    Append(Op(kBias[0], t[0], K, K, r.a[0]));
    Append(Op(kBias[1], t[1], K, K, r.b[0]));
    // Both closing words read the old r.b[0], so r may be redirected only after them.
    Append(Op(kBias[2], t[2], K, t[0], r.b[0]));
    Append(Op(kBias[3], t[3], K, t[1], r.b[0]));
    r.a[0] = t[2], r.b[0] = t[3];
    return MTRUE;
}

MBOOL BuiltinColorProgram::EmitLuma(Registers& r) {
    MUINT32 t[2];
    if (!RoomFor(5, 2) || !AllocateTemporaries(t, 2, r.a[0], r.b[0])) return MFALSE;
    const MUINT32 k0 = Bind(m_aoLumaConst[0]), k1 = Bind(m_aoLumaConst[1]);
    // The words form a chain: the second reads t[0], and the last two read the t[1] written before
    // them, so they cannot be reordered.
    Append(Op(kLuma[0], t[0], K, r.a[0], K, k0));
    Append(Op(kLuma[1], t[1], t[0], r.a[0], K, k0));
    Append(Op(kLuma[2], t[1]));
    Append(Op(kLuma[3], K, t[1], r.b[0], K, k1));
    Append(Op(kLuma[4], K, t[1], r.b[0], K, k1));
    r.a[0] = t[0], r.b[0] = t[1];
    return MTRUE;
}

// One limit word and five words for each of the two pairs make the 11. 65504 is the largest finite
// 16-bit float, and the infinities are bound beside it as the values to test against. Results go
// back into the input registers.
MBOOL BuiltinColorProgram::EmitHalfClamp(Registers& r) {
    MUINT32 t[3];
    if (!RoomFor(11, 3) || !AllocateTemporaries(t, 3, r.a[0], r.b[0])) return MFALSE;
    m_aoStageConst[5] = Vec2f(2047.0f, 65504.0f);
    m_aoStageConst[6] = Vec2f(__builtin_inff(), -65504.0f);
    m_aoStageConst[7].x = -__builtin_inff();
    const MUINT32 k5 = Bind(m_aoStageConst[5]), k6 = Bind(m_aoStageConst[6]), k7 = Bind(m_aoStageConst[7]);
    // Computed once, outside the loop, because both pairs read it; t[2] must not be reused inside.
    Append(Op(kClampLimit, t[2], K, K, K, k5));
    for (MUINT32 in : {r.a[0], r.b[0]}) {
        Append(Op(kClamp[0], t[0], K, in, K, k6));
        Append(Op(kClamp[1], t[1], K, t[0], K, k7));
        Append(Op(kClamp[2], t[0], t[1], in, K, k6));
        Append(Op(kClamp[3], t[1], t[0], in, K, k7));
        Append(Op(kClamp[4], in, K, t[2], t[1]));
    }
    return MTRUE;
}

// The selector has three bits per output channel, lowest first; 0 to 3 name an input channel and
// higher values read no register. At most four words per sample are needed, and r receives the new
// location of each pair.
MBOOL BuiltinColorProgram::EmitSwizzle(Registers& r, MUINT32 n, MUINT32 sel) {
    // 0x688 is the selection 0, 1, 2, 3, which changes nothing, so no word is spent.
    if ((sel & 0xFFF) == 0x688) return MTRUE;
    MUINT32 t[2];
    if (InstructionCount() + 4 * n > kMaxWords || !AllocateTemporaries(t, 2, r.a, r.b, n)) return MFALSE;
    const MUINT32 f[4] = {sel & 7, (sel >> 3) & 7, (sel >> 6) & 7, (sel >> 9) & 7};
    constexpr MUINT32 kFirstSlot = 1, kSecondSlot = 2;
    auto odd = [](MUINT32 x) { return x == 1 || x == 3 || x == 5; };
    auto word = [](MUINT32 slot, MUINT32 dest, MUINT32 src, MUINT32 mask) {
        MUINT64 w = SetHwField(kSwizzleBase, HwField::SlotCode, slot);
        w = SetHwField(w, HwField::Dest, dest);
        w = SetHwField(w, HwField::SrcA, src);
        return SetHwField(w, HwField::Pair36, HwPairFromSlotMask(mask));
    };
    for (MUINT32 i = 0; i < n; ++i) {
        const MUINT32 codes[2] = {r.a[i], r.b[i]};
        auto codeOf = [&](MUINT32 x) { return x < 4 ? codes[x >> 1] : kHwNoOperand; };
        MUINT32 out[2];
        bool usedTemp[2] = {false, false};
        for (MUINT32 h = 0; h < 2; ++h) {
            const MUINT32 x = f[2 * h], y = f[2 * h + 1];
            // The wanted pair already exists in this order, so its register is passed on without a
            // word; even exchanging the two whole pairs is free.
            if ((x == 0 && y == 1) || (x == 2 && y == 3)) {
                out[h] = codes[x >> 1];
                continue;
            }
            const bool same = (x < 4 && y < 4 && (x >> 1) == (y >> 1)) || (x >= 4 && y >= 4);
            // One word can read one source register. Selector 0x60A means 2, 1, 0, 3: both halves
            // mix the two pairs, so each takes two words, slot 29 for the first channel and slot
            // 30 for the second.
            if (same) {
                Append(word(28, t[h], codeOf(x), (odd(x) ? kFirstSlot : 0) | (odd(y) ? kSecondSlot : 0)));
            } else {
                Append(word(29, t[h], codeOf(x), (odd(x) ? kFirstSlot : 0) | kSecondSlot));
                Append(word(30, t[h], codeOf(y), odd(y) ? kSecondSlot : 0));
            }
            out[h] = t[h];
            usedTemp[h] = true;
        }
        // The temporaries that became entries are replaced by codes of this
        // sample that no new entry uses.
        const bool aFree = out[0] != codes[0] && out[1] != codes[0];
        // This recycling lets two temporaries serve all samples. After 0x60A the sample lives in
        // t[0] and t[1], and its old registers become the temporaries for the next one. If only
        // one was used, the other new entry still occupies an old register, and aFree tells which.
        if (usedTemp[0] && usedTemp[1]) {
            t[0] = codes[0], t[1] = codes[1];
        } else if (usedTemp[0] || usedTemp[1]) {
            t[usedTemp[0] ? 0 : 1] = aFree ? codes[0] : codes[1];
        }
        r.a[i] = out[0], r.b[i] = out[1];
    }
    return MTRUE;
}
