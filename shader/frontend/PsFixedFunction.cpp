// Pixel 1.x programs built from fixed-function state: the texture stages
// of the bytecode model (colour and alpha operations over argument
// selectors) or the GL side's fixed fragment state. The programs then go up
// the chain like parsed 1.x programs.
#include "WDDM/Interface/RsStateGroups.h"
#include "shader/fixed/FixedFragmentState.h"
#include "shader/frontend/TokenTranslator.h"

namespace {

using Op = ShaderIrOperand;
using Instr = PsTranslator1x::Instruction;

// Texture-stage operations.
enum : MUINT32 {
    kTopDisable = 1,
    kTopSelectArg1 = 2,
    kTopSelectArg2 = 3,
    kTopModulate = 4,
    kTopModulate2x = 5,
    kTopModulate4x = 6,
    kTopAdd = 7,
    kTopAddSigned = 8,
    kTopAddSigned2x = 9,
    kTopSubtract = 10,
    kTopAddSmooth = 11,
    kTopBlendDiffuseAlpha = 12,
    kTopBlendTextureAlpha = 13,
    kTopBlendFactorAlpha = 14,
    kTopBlendTextureAlphaPm = 15,
    kTopBlendCurrentAlpha = 16,
    kTopPremodulate = 17,
    kTopModAlphaAddColour = 18,
    kTopModColourAddAlpha = 19,
    kTopModInvAlphaAddColour = 20,
    kTopModInvColourAddAlpha = 21,
    kTopBumpEnvMap = 22,
    kTopBumpEnvMapLum = 23,
    kTopDotProduct3 = 24,
    kTopMultiplyAdd = 25,
    kTopLerp = 26,
    kTopCompare = 27,
};
// Argument selectors and modifier bits; bits 16-18 are the builder's own
// sign-scale, negate and bias requests.
enum : MUINT32 {
    kTaDiffuse = 0,
    kTaCurrent = 1,
    kTaTexture = 2,
    kTaFactor = 3,
    kTaSpecular = 4,
    kTaTemp = 5,
    kTaConstant = 6,
    kTaCompareConst = 11,
    kTaZero = 12,
    kTaHalf = 13,
    kTaOne = 14,
    kTaComplement = 0x10,
    kTaAlphaReplicate = 0x20,
    kArgSignScale = 1u << 16,
    kArgNegate = 1u << 17,
    kArgBias = 1u << 18,
};
// Result descriptors.
enum : MUINT32 {
    kResRgb = 1u << 20,
    kResAlpha = 1u << 21,
    kResShift1 = 1u << 22,
    kResShift2 = 1u << 23,
    kResSat = 1u << 24
};

constexpr MUINT32 kTextureFactor = 31744, kStageConstant = 31761, kCompareConstant = 31769, kConstK = 31969;
constexpr MUINT32 kFragmentConstant = 31944;

enum : MUINT32 {
    kNop = 0,
    kMov = 1,
    kAdd = 2,
    kSub = 3,
    kMad = 4,
    kMul = 5,
    kDp3 = 8,
    kDp4 = 9,
    kLrp = 18,
    kTex = 66,
    kTexBem = 67,
    kTexBemL = 68,
    kCmp = 88
};

// The start of the register table: written components 0, redirections
// (colour, alpha) per selector.
constexpr MUINT32 TableEntry(MUINT32 colour, MUINT32 alpha) { return (colour | alpha << 4) << 8; }
constexpr MUINT32 kTableStart[16] = {
    TableEntry(0, 0),
    TableEntry(0, 0),
    TableEntry(2, 2),
    TableEntry(3, 3),
    TableEntry(4, 4),
    TableEntry(12, 12),
    TableEntry(6, 6),
    0,
    0,
    0,
    0,
    TableEntry(11, 11),
    TableEntry(12, 12),
    TableEntry(13, 13),
    TableEntry(14, 14),
    0,
};

struct StageField {
    MUINT32 uiOp, uiA0, uiA1, uiA2, uiResult;
};
StageField Decode(MUINT32 w, bool bColour) {
    auto arg = [](MUINT32 a) { return (a & 0xF) >= 7 ? 0u : a; };
    return {w & 0x1F, arg((w >> 5) & 0x3F), arg((w >> 11) & 0x3F), arg((w >> 17) & 0x3F), bColour ? (w >> 23) & 7 : 0u};
}
MUINT32 LimitOp(MUINT32 op, MINT32 iLevel) {
    if (iLevel <= 3) return op > 24 && op != kTopCompare ? 0u : op;
    return op > 27 ? 0u : op;
}

// Builds one program from texture stages: the register table and the
// instruction makers of the stage operations.
class StageBuilder {
public:
    StageBuilder(PsTranslator1x& p, const ShaderInterface* pIf) : m_p(p), m_pIf(pIf) {
        for (MUINT32 i = 0; i < 16; ++i) m_p.m_auiRegisterTable[i] = kTableStart[i];
    }

    // One operation's instruction, appended; null on failure.
    Instr* EmitColourOp(MUINT32 op, MUINT32 a1, MUINT32 a2, MUINT32 a0, MUINT32 r, MUINT32 s) {
        return Emit(op, a1, a2, a0, r, s, false);
    }
    Instr* EmitAlphaOp(MUINT32 op, MUINT32 a1, MUINT32 a2, MUINT32 a0, MUINT32 r, MUINT32 s) {
        return Emit(op, a1 | kTaAlphaReplicate, a2 | kTaAlphaReplicate, a0 | kTaAlphaReplicate, r, s, true);
    }
    MUINT32 CurrentWritten() const { return m_p.m_auiRegisterTable[kTaCurrent] & 0xF; }
    void SetRedirect(MUINT32 sel, MUINT32 colour, MUINT32 alpha) {
        m_p.m_auiRegisterTable[sel] = (m_p.m_auiRegisterTable[sel] & 0xFF) | TableEntry(colour, alpha);
    }

    void MakeArgumentSource(Op& o, MUINT32 arg, MUINT32 s) const {
        MUINT32 mod = (arg & kTaComplement) ? 6u : 0u;
        if (arg & kArgSignScale) mod |= 4;
        if (arg & kArgNegate) mod |= 1;
        if (arg & kArgBias) mod |= 2;
        const bool alpha = (arg & kTaAlphaReplicate) != 0;
        MUINT32 swizzle = alpha ? 0xFF : 0xE4;
        MUINT32 sel = arg & 0xF;
        const MUINT32 entry = m_p.m_auiRegisterTable[sel];
        if (!alpha && (entry & 0xF) != 0xF)
            sel = (entry >> 8) & 0xF;
        else if (alpha && (entry & 0x8) == 0)
            sel = (entry >> 12) & 0xF;
        o.m_uiWord3 = Op::Swizzle::Set(Op::SourceModifier::Set(o.m_uiWord3, mod), swizzle);
        switch (sel) {
        case kTaDiffuse: o.SetRegister(kIrRegInput, 0); break;
        case kTaCurrent: o.SetRegister(kIrRegTemp, 0); break;
        case kTaTexture: o.SetRegister(kIrRegAddress, s); break;
        case kTaFactor: o.SetRegister(kIrRegConst, kTextureFactor); break;
        case kTaSpecular: o.SetRegister(kIrRegInput, 1); break;
        case kTaTemp: o.SetRegister(kIrRegTemp, 1); break;
        case kTaConstant: o.SetRegister(kIrRegConst, kStageConstant + s); break;
        case kTaCompareConst:
            swizzle = 0x00;
            o.SetRegister(kIrRegConst, kCompareConstant);
            break;
        case kTaZero:
            swizzle = 0x00;
            o.SetRegister(kIrRegConst, kConstK);
            break;
        case kTaHalf:
            swizzle = 0xFF;
            o.SetRegister(kIrRegConst, kConstK);
            break;
        case kTaOne:
            swizzle = 0xAA;
            o.SetRegister(kIrRegConst, kConstK);
            break;
        default: return;  // not a source: the operand stays r0
        }
        o.m_uiWord3 = Op::Swizzle::Set(o.m_uiWord3, swizzle);
    }

    void MakeResultDestination(Op& o, MUINT32 desc, MUINT32 n) {
        const MUINT32 kind = desc & 0xF;
        o.m_uiWord1 = Op::DestFlag::Set(o.m_uiWord1, 1);
        if (kind == kTaTexture)
            o.SetRegister(kIrRegAddress, n);
        else if (kind == kTaTemp)
            o.SetRegister(kIrRegTemp, 1);
        else
            o.SetRegister(kIrRegTemp, 0);
        const MUINT32 mask = (desc & kResRgb ? 7u : 0u) | (desc & kResAlpha ? 8u : 0u);
        const MUINT32 shift = desc & kResShift1 ? 1u : desc & kResShift2 ? 2u : 0u;
        o.m_uiWord2 = Op::ShiftScale::Set(
            Op::ResultModifier::Set(Op::WriteMask::Set(o.m_uiWord2, mask), desc & kResSat ? 1u : 0u), shift);
        if (kind < 16) m_p.m_auiRegisterTable[kind] |= mask;
        if (kind == kTaTemp) SetRedirect(kTaTemp, kTaTemp, kTaTemp);
    }

    // tex, texbem or texbeml of stage s inserted at the index.
    MBOOL EmitStageTexture(MUINT32 op, MUINT32 s, MUINT32 index) {
        Instr* t = Instr::Create();
        if (t == nullptr) return MFALSE;
        t->m_uiOpcode = op == kTopBumpEnvMap ? kTexBem : op == kTopBumpEnvMapLum ? kTexBemL : kTex;
        t->m_uiDestCount = 1;
        t->m_pDest->m_uiWord1 = Op::DestFlag::Set(t->m_pDest->m_uiWord1, 1);
        t->m_pDest->SetRegister(kIrRegAddress, s);
        if (t->m_uiOpcode != kTex) {
            t->m_uiSourceCount = 1;
            t->m_apSource[0]->SetRegister(kIrRegAddress, s - 1);
            t->m_uiBumpStage = s - 1;
        }
        if (!m_p.InsertInstruction(t, index)) {
            delete t;
            return MFALSE;
        }
        return MTRUE;
    }

    // Whether the two instructions of one stage merge; the alpha one is then
    // removed and its mask joins the colour one's.
    static bool Mergeable(const ShaderIrInstruction& c, const ShaderIrInstruction& a) {
        if (c.m_uiOpcode != a.m_uiOpcode || c.m_uiOpcode > 19) return false;
        if (c.m_uiSourceCount != a.m_uiSourceCount || c.m_uiDestCount != a.m_uiDestCount) return false;
        for (MUINT32 i = 0; i < c.m_uiSourceCount; ++i) {
            const Op& x = *c.m_apSource[i];
            const Op& y = *a.m_apSource[i];
            if (x.Type() != y.Type() || x.Register() != y.Register() || x.SourceMod() != y.SourceMod()) return false;
        }
        if (c.m_uiDestCount != 0) {
            const Op& x = *c.m_pDest;
            const Op& y = *a.m_pDest;
            if (x.Type() != y.Type() || x.Register() != y.Register() || x.ResultMod() != y.ResultMod() ||
                x.Shift() != y.Shift() || (x.Mask() & y.Mask()) != 0)
                return false;
        }
        return true;
    }
    MBOOL MergeColourAlpha(Instr& c, Instr& a) {
        if (!Mergeable(c, a) || m_p.m_uiCount == 0 || m_p.m_apInstructions[m_p.m_uiCount - 1] != &a) return MTRUE;
        if (c.m_uiDestCount != 0)
            c.m_pDest->m_uiWord2 = Op::WriteMask::Set(c.m_pDest->m_uiWord2, c.m_pDest->Mask() | a.m_pDest->Mask());
        return m_p.RemoveInstruction(m_p.m_uiCount - 1);
    }

private:
    Instr* Emit(MUINT32 op, MUINT32 a1, MUINT32 a2, MUINT32 a0, MUINT32 r, MUINT32 s, bool bAlpha) {
        const MUINT32 desc = r | (bAlpha ? kResAlpha : kResRgb) | kResSat;
        MUINT32 opcode = kNop, shift = 0;
        MUINT32 src[3] = {};
        MUINT32 n = 0;
        // The instruction: opcode and its sources' argument descriptors.
        auto use = [&](MUINT32 uiOpcode, MUINT32 uiCount, MUINT32 x, MUINT32 y = 0, MUINT32 z = 0) {
            opcode = uiOpcode;
            n = uiCount;
            src[0] = x;
            src[1] = y;
            src[2] = z;
        };
        auto blend = [&](MUINT32 x) { use(kLrp, 3, x | kTaAlphaReplicate, a1, a2); };
        const MUINT32 invA1 = a1 ^ kTaComplement;
        bool dp3 = false;
        switch (op) {
        case kTopSelectArg1: use(kMov, 1, a1); break;
        case kTopSelectArg2: use(kMov, 1, a2); break;
        case kTopModulate:
        case kTopModulate2x:
        case kTopModulate4x:
            use(kMul, 2, a1, a2);
            shift = op - kTopModulate;
            break;
        case kTopAdd: use(kAdd, 2, a1, a2); break;
        case kTopAddSigned:
        case kTopAddSigned2x:
            // a1 + a2 - 0.5; with a complemented a2, 0.5 - (2 a2 - 1) / 2 + a1.
            shift = op == kTopAddSigned2x ? 1 : 0;
            if ((a2 & kTaComplement) == 0)
                use(kAdd, 2, a1, a2 | kArgBias);
            else
                use(kMad, 3, kTaHalf, (a2 & ~kTaComplement) | kArgSignScale | kArgNegate, a1);
            break;
        case kTopSubtract: use(kSub, 2, a1, a2); break;
        case kTopAddSmooth: use(kMad, 3, invA1, a2, a1); break;
        case kTopBlendDiffuseAlpha: blend(kTaDiffuse); break;
        case kTopBlendTextureAlpha: blend(kTaTexture); break;
        case kTopBlendFactorAlpha: blend(kTaFactor); break;
        case kTopBlendCurrentAlpha: blend(kTaCurrent); break;
        case kTopBlendTextureAlphaPm: use(kMad, 3, kTaTexture | kTaComplement | kTaAlphaReplicate, a2, a1); break;
        // Operations 18-24 have no alpha form.
        case kTopModAlphaAddColour:
            if (!bAlpha) use(kMad, 3, a1 | kTaAlphaReplicate, a2, a1);
            break;
        case kTopModColourAddAlpha:
            if (!bAlpha) use(kMad, 3, a1, a2, a1 | kTaAlphaReplicate);
            break;
        case kTopModInvAlphaAddColour:
            if (!bAlpha) use(kMad, 3, invA1 | kTaAlphaReplicate, a2, a1);
            break;
        case kTopModInvColourAddAlpha:
            if (!bAlpha) use(kMad, 3, invA1, a2, a1 | kTaAlphaReplicate);
            break;
        case kTopDotProduct3: {
            if (bAlpha) break;
            // Both arguments sign-scaled; a complement becomes a negation.
            auto signScaled = [](MUINT32 a) {
                return (a & ~kTaComplement) | kArgSignScale | ((a & kTaComplement) ? kArgNegate : 0u);
            };
            dp3 = true;
            use(kDp3, 2, signScaled(a1), signScaled(a2));
            break;
        }
        case kTopMultiplyAdd: use(kMad, 3, a1, a2, a0); break;
        case kTopLerp: use(kLrp, 3, a0, a1, a2); break;
        case kTopCompare:
            if (bAlpha) use(kCmp, 3, kTaCompareConst, a1, a2);
            break;
        default: break;
        }
        Instr* in = Instr::Create();
        if (in == nullptr) return nullptr;
        in->m_uiOpcode = opcode;
        if (opcode != kNop) {
            MUINT32 d = desc | (shift == 1 ? kResShift1 : shift == 2 ? kResShift2 : 0u);
            if (dp3) d |= kResRgb | kResAlpha;
            in->m_uiDestCount = 1;
            in->m_uiSourceCount = n;
            for (MUINT32 i = 0; i < n; ++i) MakeArgumentSource(*in->m_apSource[i], src[i], s);
            MakeResultDestination(*in->m_pDest, d, s);
        }
        if (!m_p.InsertInstruction(in, 0xFFFFFFFFu)) {
            delete in;
            return nullptr;
        }
        return in;
    }

    PsTranslator1x& m_p;
    const ShaderInterface* m_pIf;
};

// Records of a built program: colour inputs with their mask, texture
// records reset.
void BuiltRecords(PsTranslator1x& p, const ShaderInterface* pIf) {
    const bool colourMask = pIf != nullptr && (pIf->uiFlags & ShaderInterface::kColourMaskFlag) != 0;
    for (MUINT32 c = 0; c < 2; ++c) {
        IrInputRecord& r = p.m_aoRecords[c];
        r.ucField = c == 0 ? 0xFF : 0xF0;
        r.SetMasks(colourMask ? 15 : 0, 0);
        r.SetFlag(IrInputRecord::kProjected, false);
        r.SetFlag(IrInputRecord::kCentroid, false);
        r.SetFlag(IrInputRecord::kColour, true);
    }
    p.m_aoRecords[2] = p.m_aoRecords[0];
    p.m_aoRecords[3] = p.m_aoRecords[1];
    for (MUINT32 i = 4; i < 12; ++i) {
        p.m_aoRecords[i].ucField = 8;
        p.m_aoRecords[i].ucMasks = 0;
        p.m_aoRecords[i].ucFlags = static_cast<MUINT8>(p.m_aoRecords[i].ucFlags & ~7u);
    }
}

bool ReadsTexture(MUINT32 a) { return a == kTaTexture; }

}  // namespace

MBOOL PsTranslator1x::StageReadsTexture(const RecordArray<TextureStageRecord>& st, MUINT32 i) {
    if (i >= st.Size()) return MFALSE;
    const StageField c = Decode(st[i].uiOp1, true);
    const StageField a = Decode(st[i].uiOp2, false);
    if (c.uiOp == kTopBumpEnvMap || c.uiOp == kTopBumpEnvMapLum) return MTRUE;
    if (i > 0) {
        const MUINT32 pc = Decode(st[i - 1].uiOp1, true).uiOp, pa = Decode(st[i - 1].uiOp2, false).uiOp;
        if (pc == kTopPremodulate || pa == kTopPremodulate) return MTRUE;
    }
    auto byOp = [](const StageField& f, bool bColour, bool* pDecided) -> bool {
        *pDecided = true;
        const bool any12 = ReadsTexture(f.uiA1) || ReadsTexture(f.uiA2);
        switch (f.uiOp) {
        case kTopSelectArg1:
        case kTopPremodulate: return ReadsTexture(f.uiA1);
        case kTopSelectArg2: return ReadsTexture(f.uiA2);
        case kTopBlendTextureAlpha: return true;
        case kTopMultiplyAdd:
        case kTopLerp: return any12 || ReadsTexture(f.uiA0);
        default: break;
        }
        if (bColour) {
            if ((f.uiOp >= kTopModulate && f.uiOp <= kTopAddSmooth) || f.uiOp == kTopBlendDiffuseAlpha ||
                f.uiOp == kTopBlendFactorAlpha || f.uiOp == kTopBlendCurrentAlpha ||
                (f.uiOp >= kTopModAlphaAddColour && f.uiOp <= kTopModInvColourAddAlpha) || f.uiOp == kTopDotProduct3)
                return any12;
            if (f.uiOp == kTopBlendTextureAlphaPm) return true;
            *pDecided = f.uiOp != 0 && f.uiOp != kTopDisable && f.uiOp < 27;
            return false;
        }
        if ((f.uiOp >= 4 && f.uiOp <= 12) || (f.uiOp >= 14 && f.uiOp <= 16)) return any12;
        return false;
    };
    bool decided;
    const bool colour = byOp(c, true, &decided);
    if (decided) return colour ? MTRUE : MFALSE;
    return byOp(a, false, &decided) ? MTRUE : MFALSE;
}

MUINT32 PsTranslator1x::CountActiveStages(const RecordArray<TextureStageRecord>& st,
                                          const RecordArray<SamplerRecord>& sa, MUINT32 uiLevel) {
    MUINT32 n = st.Size() < sa.Size() ? st.Size() : sa.Size();
    if (n > 8) n = 8;
    if (n == 0 || Decode(st[0].uiOp1, true).uiOp == kTopDisable) return 0;
    for (MUINT32 i = 0; i < n; ++i) {
        if (Decode(st[i].uiOp1, true).uiOp == kTopDisable) return i;
        const bool reads = uiLevel > 3 ? StageReadsTexture(st, i) != 0 : Decode(st[i].uiOp1, true).uiA1 == kTaTexture;
        if (sa[i].poTexture == nullptr && reads) return i;
    }
    return n;
}

MBOOL PsTranslator1x::BuildFromStages(const PixelStageGroup* pPixel, const ShaderInterface* pIf) {
    Reset();
    if (pPixel == nullptr) return MFALSE;
    m_uiSourceVersion = 0;
    BuiltRecords(*this, pIf);
    StageBuilder b(*this, pIf);
    const MINT32 level = pIf != nullptr ? pIf->iLevel : 0;
    const MUINT32 n = CountActiveStages(pPixel->oStages, pPixel->oSamplers, pPixel->uiHardwareLevel);
    MUINT32 textures = 0;
    bool pendingBump = false;
    MUINT32 previousOp = kTopDisable, previousCoord = 0, previousProjected = 0;
    for (MUINT32 s = 0; s < n && s < 8; ++s) {
        const TextureStageRecord& rec = pPixel->oStages[s];
        StageField c = Decode(rec.uiOp1, true), a = Decode(rec.uiOp2, false);
        c.uiOp = LimitOp(c.uiOp, level);
        a.uiOp = LimitOp(a.uiOp, level);
        const MUINT32 slot = pIf != nullptr ? pIf->Slot(s) : 0;
        const MUINT32 k = ShaderInterface::SlotCoordIndex(slot);
        const MUINT32 p = pIf != nullptr ? ShaderInterface::SlotProjected(pIf->Slot(k)) : 0;
        const bool bump = c.uiOp == kTopBumpEnvMap || c.uiOp == kTopBumpEnvMapLum;
        if (!bump && c.uiOp == kTopDotProduct3) a.uiOp = kTopDisable;
        Instr* ci = b.EmitColourOp(c.uiOp, c.uiA1, c.uiA2, c.uiA0, c.uiResult, s);
        if (ci == nullptr) return MFALSE;
        Instr* ai = b.EmitAlphaOp(a.uiOp, a.uiA1, a.uiA2, a.uiA0, c.uiResult, s);
        if (ai == nullptr) return MFALSE;
        auto readsT = [s](const ShaderIrInstruction& in) {
            for (MUINT32 i = 0; i < in.m_uiSourceCount; ++i)
                if (in.m_apSource[i]->Type() == kIrRegAddress && in.m_apSource[i]->Register() == s) return true;
            return false;
        };
        const bool uses = !bump && (readsT(*ci) || readsT(*ai));
        if (!b.MergeColourAlpha(*ci, *ai)) return MFALSE;
        // Each texture register's record is its own (register s), so the
        // records line up with the registers the program reads.
        if (uses && !pendingBump) {
            m_aoRecords[4 + s].SetMasks(0, pIf != nullptr ? pIf->CoordMask(k) : 0);
            if (!b.EmitStageTexture(kTopSelectArg1, s, textures)) return MFALSE;
            ++textures;
        } else if (uses) {
            m_aoRecords[4 + s - 1].SetMasks(0, pIf != nullptr ? pIf->CoordMask(previousCoord) : 0);
            m_aoRecords[4 + s - 1].SetFlag(IrInputRecord::kProjected, previousProjected != 0);
            if (!b.EmitStageTexture(kTopSelectArg1, s - 1, textures)) return MFALSE;
            m_aoRecords[4 + s].SetMasks(0, pIf != nullptr ? pIf->CoordMask(k) : 0);
            m_aoRecords[4 + s].SetFlag(IrInputRecord::kProjected, p != 0);
            if (!b.EmitStageTexture(previousOp, s, textures + 1)) return MFALSE;
            textures += 2;
            pendingBump = false;
        } else {
            pendingBump = bump;
        }
        if (!bump) b.SetRedirect(kTaCurrent, kTaCurrent, kTaCurrent);
        previousOp = c.uiOp;
        previousCoord = k;
        previousProjected = p;
    }
    Instr* colour = nullptr;
    if ((b.CurrentWritten() & 7) != 7) {
        colour = b.EmitColourOp(kTopSelectArg1, kTaDiffuse, 0, 0, kTaCurrent, 0);
        if (colour == nullptr) return MFALSE;
    }
    if ((b.CurrentWritten() & 8) == 0) {
        Instr* alpha = b.EmitAlphaOp(kTopSelectArg1, kTaDiffuse, 0, 0, kTaCurrent, 0);
        if (alpha == nullptr) return MFALSE;
        if (colour != nullptr && !b.MergeColourAlpha(*colour, *alpha)) return MFALSE;
    }
    if (pIf != nullptr && (pIf->uiFlags & ShaderInterface::kSpecularAddFlag) != 0 &&
        b.EmitColourOp(kTopAdd, kTaCurrent, kTaSpecular, 0, kTaCurrent, 0) == nullptr)
        return MFALSE;
    return MTRUE;
}

// ---- the fixed fragment state

namespace {

constexpr MINT32 kFragmentShift[8] = {0, 1, 2, 3, 0, 0, -2, -1};
constexpr MUINT32 kFragmentSwizzle[5] = {0xE4, 0xAA, 0x55, 0x00, 0xFF};

void FragmentSource(Op& o, const FixedFragmentArg& a, MUINT32 s) {
    const MUINT32 kind = a.m_uiSource;
    if (kind <= 3)
        o.SetRegister(kIrRegAddress, kind);
    else if (kind == 4)
        o.SetRegister(kIrRegTemp, 0);
    else if (kind == 5)
        o.SetRegister(kIrRegTemp, 1);
    else if (kind == 14)
        o.SetRegister(kIrRegConst, kFragmentConstant + 2 * s);
    else if (kind == 15)
        o.SetRegister(kIrRegConst, kFragmentConstant + 2 * s + 1);
    else if (kind == 16)
        o.SetRegister(kIrRegInput, 0);
    else if (kind == 17)
        o.SetRegister(kIrRegInput, 1);
    const MUINT32 m = a.m_uiField1;
    const MUINT32 mod = m <= 5 ? m : m == 15 ? 6u : 0u;
    const MUINT32 sw = a.m_uiField2 < 5 ? kFragmentSwizzle[a.m_uiField2] : 0xE4u;
    o.m_uiWord3 = Op::Swizzle::Set(Op::SourceModifier::Set(o.m_uiWord3, mod), sw);
}

MBOOL AppendFragmentOp(PsTranslator1x& p, const FixedFragmentOp& r, MUINT32 uiMask, MUINT32 s) {
    static constexpr MUINT32 kOpcode[8] = {kMov, kAdd, kSub, kMul, kDp3, kDp4, kNop, kLrp};
    static constexpr MUINT32 kSources[8] = {1, 2, 2, 2, 2, 2, 0, 3};
    const MUINT32 op = r.m_uiOperation < 8 ? r.m_uiOperation : 6u;
    Instr* in = Instr::Create();
    if (in == nullptr) return MFALSE;
    in->m_uiOpcode = kOpcode[op];
    if (in->m_uiOpcode != kNop) {
        in->m_uiDestCount = 1;
        in->m_uiSourceCount = kSources[op];
        Op& d = *in->m_pDest;
        d.m_uiWord1 = Op::DestFlag::Set(d.m_uiWord1, 1);
        const MUINT32 kind = r.m_uiDestination;
        if (kind <= 3)
            d.SetRegister(kIrRegAddress, kind);
        else
            d.SetRegister(kIrRegTemp, kind == 5 ? 1 : 0);
        const MINT32 shift = r.m_uiDestField1 < 8 ? kFragmentShift[r.m_uiDestField1] : 0;
        d.m_uiWord2 = Op::ShiftScale::Set(
            Op::ResultModifier::Set(Op::WriteMask::Set(d.m_uiWord2, uiMask), r.m_uiDestField2 != 0 ? 1u : 0u),
            static_cast<MUINT32>(shift) & 0xF);
        // lrp takes the third triple as its factor.
        static constexpr MUINT32 kLrpOrder[3] = {2, 0, 1};
        for (MUINT32 i = 0; i < in->m_uiSourceCount; ++i)
            FragmentSource(*in->m_apSource[i], r.m_aArgs[in->m_uiOpcode == kLrp ? kLrpOrder[i] : i], s);
    }
    if (!p.InsertInstruction(in, 0xFFFFFFFFu)) {
        delete in;
        return MFALSE;
    }
    return MTRUE;
}

}  // namespace

MBOOL PsTranslator1x::BuildFromFragmentState(const PixelStageGroup* pPixel, const ShaderInterface* pIf) {
    Reset();
    if (pPixel == nullptr || pPixel->poFixed == nullptr) return MFALSE;
    const FixedFragmentState& f = *pPixel->poFixed;
    BuiltRecords(*this, pIf);
    const MUINT32 blocks =
        f.m_uiBlockCount < FixedFragmentState::kMaxBlocks ? f.m_uiBlockCount : FixedFragmentState::kMaxBlocks;
    for (MUINT32 i = 0; i < blocks; ++i) {
        const MUINT32 kind = f.m_aBlocks[i].m_uiEnable;
        Instr* in = Instr::Create();
        if (in == nullptr) return MFALSE;
        if (kind == 1 || kind == 5) {
            in->m_uiOpcode = kind == 1 ? kTex : kTexBem;
            in->m_uiDestCount = 1;
            in->m_pDest->m_uiWord1 = Op::DestFlag::Set(in->m_pDest->m_uiWord1, 1);
            in->m_pDest->SetRegister(kIrRegAddress, i);
            if (kind == 5) {
                in->m_uiSourceCount = 1;
                in->m_apSource[0]->SetRegister(kIrRegAddress, i);
            }
        }
        if (!InsertInstruction(in, 0xFFFFFFFFu)) {
            delete in;
            return MFALSE;
        }
    }
    const MUINT32 stages =
        f.m_uiStageCount < FixedFragmentState::kMaxStages ? f.m_uiStageCount : FixedFragmentState::kMaxStages;
    for (MUINT32 s = 0; s < stages; ++s) {
        const FixedFragmentStage& st = f.m_aStages[s];
        const bool separate = st.m_uiAlphaEnable != 0;
        if (!AppendFragmentOp(*this, st.m_oColour, separate ? 7u : 15u, s)) return MFALSE;
        if (separate && !AppendFragmentOp(*this, st.m_oAlpha, 8u, s)) return MFALSE;
    }
    if (pIf != nullptr && (pIf->uiFlags & ShaderInterface::kSpecularAddFlag) != 0) {
        Instr* in = Instr::Create();
        if (in == nullptr) return MFALSE;
        in->m_uiOpcode = kAdd;
        in->m_uiDestCount = 1;
        in->m_uiSourceCount = 2;
        in->m_pDest->m_uiWord1 = Op::DestFlag::Set(in->m_pDest->m_uiWord1, 1);
        // Bit 4 of the pixel flags: the specular add writes .rgb only.
        const bool rgbOnly = (pPixel->uiPixelFlags >> 4 & 1u) != 0;
        in->m_pDest->m_uiWord2 = Op::WriteMask::Set(in->m_pDest->m_uiWord2, rgbOnly ? 7u : 15u);
        in->m_apSource[1]->SetRegister(kIrRegInput, 1);
        if (!InsertInstruction(in, 0xFFFFFFFFu)) {
            delete in;
            return MFALSE;
        }
    }
    return MTRUE;
}
