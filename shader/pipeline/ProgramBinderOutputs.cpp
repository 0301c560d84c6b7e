// The program binder's outputs: depth and colour output state, the
// output declarations and channels of pixel and vertex programs.
#include "shader/pipeline/ProgramBinders.h"

// ---------------------------------------------------------------------------
// Outputs

void ProgramBinder::SetDepthOutputState() {
    OutputPart& o = poPart->oOutput;
    // Init calls this after the part has been reset, so a program without declared outputs leaves
    // both enable words at zero here.
    if (poProgram->m_ucOutputDeclCount != 0) o.auiEnable[0] = o.auiEnable[1] = 0xFFFFFFFFu;
    // These bits, 0x730 together, go straight into word 2, the word into which FinishOutputs later
    // merges word 1.
    for (MUINT32 f : {4u, 5u, 8u, 9u, 10u}) o.auiFieldBits[2] |= 1u << f;
}

namespace {
// Takes bits 0, 1 and 5 out of the flag byte, so 0xFF becomes 0xDC. AdjustOutputMode tests bits 0
// and 5, so a call after this one settles on mode 0 when the kind is 0 or 3.
void ClearOutputBlend(OutputPart::DepthSlot* d) {
    d->ucFlagByte &= static_cast<MUINT8>(~0x23u);
    d->uiWrite = d->uiOutputMode = 0;
}
// The register group of an output without a target (the depth-and-kill
// output, register 33 once normalised: group 4). The group is not folded
// into the four colour groups: its channel field is the fifth, which tells
// the hardware that register 33 holds the program's depth rather than a
// temporary.
MUINT32 DepthKillGroup(const HwOutputPair& op) {
    // Registers 16 to 31 give groups 0 to 3, and 33 gives (33 - 16) / 4 = 4. The subtraction is
    // unsigned, so a register below 16 wraps to a huge number and ends in group 4, as do registers
    // from 36 up.
    const MUINT32 g = (op.m_ucFirstReg - 16u) / 4;
    return g < 5 ? g : 4;
}
}  // namespace

// Derives uiOutputMode from the slot's flag byte and write code, so both must be settled before
// the call. p is the part's pass mode and q the kind held in bits 4 to 6 of the group's ucKind.
// The output group must not be null.
void ProgramBinder::AdjustOutputMode(OutputPart::DepthSlot* d, MUINT32 p, MUINT32 q) {
    const BinderOutputGroup& g = *poState->poOutputGroup;
    const MUINT8 f = d->ucFlagByte;
    const bool q03 = q == 0 || q == 3;
    MUINT32 O;
    if (q03 && (f & 0x21)) {
        const MUINT32 fmt = g.uiDepthFormat;
        // Mode 2 is tried before the other rules. A flag byte of 0x1D has bits 2 to 4 set and bit
        // 5 clear, so with format 124, sample class 0 and write code 0 it gives mode 2.
        if (g.uiDepthSampleClass < 2 && (fmt == 124 || fmt == 125) && !(f & 0x20) && ((f >> 2) & 7) == 7 &&
            d->uiWrite < 2)
            O = 2;
        else if (!(g.ucDepthFlags & 2) && (f & 1))
            O = 1;
        else if ((f & 0x20) && ((g.uiDepthCount < 255 && fmt == 125) || (g.uiDepthCount != 1 && fmt == 93)))
            O = 1;
        else if (!(poProgram->m_ucFlags & 0x10) && d->uiWrite == 3 && (f & 1))
            O = 3;
        else
            O = 1;
    } else if (q03) {
        O = 0;
    } else {
        // For the remaining kinds the depth format and flag byte play no part; the pass mode alone
        // decides.
        O = p == 0 || p == 3 ? 1 : 0;
    }
    // This comes last because it overrides whatever the rules above chose for a pixel program in
    // pass mode 1.
    if (poState->bPassWord && !bVertex && p == 1) O = 0;
    d->uiOutputMode = O;
}

// Fills the depth slot from the output group, puts the kind into bits 4 to 6 of *puiOut, and works
// out the write code in W. AdjustOutputMode runs at the end because it reads the finished write
// code and flag byte.
void ProgramBinder::ResolveOutputFormat(OutputPart::DepthSlot* d, MUINT32* puiOut, MUINT32 bFlag) {
    const BinderOutputGroup& g = *poState->poOutputGroup;
    const MUINT32 p = poPart->uiPassMode, q = (g.ucKind >> 4) & 7;
    const bool K = (g.ucKind & 8) != 0;
    d->auiWords[0] = g.auiDepthWords[0];
    d->auiWords[1] = g.auiDepthWords[1];
    // Reloading the flag byte on entry undoes bits that ClearOutputBlend removed in an earlier
    // call, so the result depends on the group's present words and not on the last update.
    d->ucFlagByte = static_cast<MUINT8>(g.auiDepthWords[0]);
    *puiOut = (*puiOut & ~0x70u) | q << 4;
    if (g.uiFlags & 0x10) {
        // With group flag 0x10 set, pass modes 0 to 2 leave the slot cleared, and pass mode 3 gets
        // write code 0 with a mode chosen for it.
        if (p < 3) {
            ClearOutputBlend(d);
            return;
        }
        d->uiWrite = 0;
        AdjustOutputMode(d, p, q);
        return;
    }
    MUINT32 W = 0;
    if (g.ucDepthFlags & 0x21) {
        // The starting code is 3 in pass modes 0 and 1 and 2 in pass modes 2 and 3, provided bit 3
        // of the kind byte is set; otherwise it is 0.
        W = K ? 3 : 0;
        if (p == 2 || p == 3) W = K ? 2 : 0;
    } else {
        d->uiOutputMode = 0;
    }
    const bool q03 = q == 0 || q == 3;
    const MUINT8 pf = poProgram->m_ucFlags;
    // Both branches below apply this rule last, so a code they have lowered to 1 still becomes 2,
    // while a code of 0 stays 0.
    const auto noTargetRule = [&] {
        if (bNoTarget && poState->bPassControlOutput && W != 0) W = 2;
    };
    if (p != 0 && !(pf & 0x18)) {
        if (q03) {
            // A flag value above 63 means that bit 6 or bit 7 of the set's flags is on. Without
            // either, pass mode 1 keeps its starting code.
            if ((p == 1 && poSet->m_ucFlags > 63) || p == 2 || p == 3) {
                ClearOutputBlend(d);
                W = 0;
            }
        } else if (p == 2) {
            ClearOutputBlend(d);
            W = 0;
        } else if (p == 1) {
            W = K && (d->ucFlagByte & 0x21) ? 1 : 0;
        }
        // This test precedes the bPassWord rule: a code of 3 dropped to 0 here is no longer 2 or
        // 3, so the next line cannot turn it back into 1.
        if ((W == 1 || W == 3) && bFlag) W = 0;
        if (poState->bPassWord && !bVertex && p == 1 && (W == 2 || W == 3)) W = 1;
        noTargetRule();
    } else {
        // Here pass mode 0 keeps a reduced write: with bFlag set, a starting code of 3 becomes 2
        // instead of 0.
        if ((W == 1 || W == 3) && bFlag) {
            if (p == 1 || p == 2)
                W = 0;
            else if (p == 0 && W == 3)
                W = 2;
        }
        if (poState->bPassWord && !bVertex && p == 1 && W == 3) W = 1;
        noTargetRule();
    }
    d->uiWrite = W;
    AdjustOutputMode(d, p, q);
}

// Copies the output group into the part, one block per change bit, or all of it on a refresh. A
// null group, or missing output buffers when they are needed, gives MFALSE, and blocks written
// before that point stay written.
MBOOL ProgramBinder::UpdatePixelOutputs() {
    BinderState& st = *poState;
    if (st.poOutputGroup == nullptr) return MFALSE;
    const BinderOutputGroup& g = *st.poOutputGroup;
    const HwProgram& prog = *poProgram;
    OutputPart& o = poPart->oOutput;
    const bool R = (uiFlags & BinderFlags::Flag(BinderFlags::kRefresh)) != 0;
    const MUINT8 C1 = g.ucChange1, C2 = g.ucChange2, K = g.ucKind;
    const bool alternate = (g.uiFlags & 0x10) != 0;
    namespace OF = OutputFormatBits;
    // The group count only grows in the loops that follow, and bNoTarget is only ever raised
    // there, so a refresh has to start both afresh.
    if (R) {
        o.uiGroupCount = 0;
        bNoTarget = 0;
    }
    for (MUINT32 i = 0; i < prog.m_ucOutputPairCount; ++i) {
        const HwOutputPair& op = prog.m_aOutputPairs[i];
        // Four registers share a group: registers 16 to 19 give group 0 and 20 to 23 give group 1.
        // The mask keeps the result within the four colour slots.
        const MUINT32 grp = ((op.m_ucFirstReg - 16u) / 4) & 3;
        // The value 0xFFFE marks an output without a target. It binds no colour surface, and its
        // channel entry may be the fifth, which the masked group number could not reach.
        if (op.m_usValue == 0xFFFE) {
            if (R) {
                poPart->auiChannel[DepthKillGroup(op)] = 1;
                poPart->auiDirty[1] |= 1;
                bNoTarget = 1;
            }
            continue;
        }
        const BinderOutputGroup::Target& t = g.aTargets[op.m_usValue & 7];
        if (R || (C1 & 0xC0)) {
            if (o.uiGroupCount < grp + 1) o.uiGroupCount = grp + 1;
            o.aoColour[grp] = alternate ? t.oAddress.At(uiPassToggle << 16) : t.oAddress;
            o.auiColourFormat[grp] = t.uiFormatWord;
            o.Mark(grp);
            poPart->auiChannel[grp] =
                SelectChannelSource(OF::kRegisterFormat.Get(t.uiFormatWord), OF::kMode.Get(t.uiFormatWord));
            poPart->auiDirty[1] |= 1;
        }
        // The comparison runs on every update, whatever the change bits say, so that a changed
        // target kind raises the flag that makes the codes below be rebuilt.
        const MUINT32 kind = t.uiKind >= 1 && t.uiKind <= 3 ? 1 : 0;
        if (kind != auiTargetKind[grp]) uiFlags |= BinderFlags::Flag(BinderFlags::kTargetKindChanged);
        auiTargetKind[grp] = kind;
    }
    const bool shape = R || (C1 & 3) || (C2 & 1);
    if (prog.m_ucOutputDeclCount != 0 && shape) {
        ResolveOutputFormat(&o.aDepth[0], &o.auiKind[1], g.uiFlags & 1);
        o.uiMask = g.uiMask | 0x80000000u;
        o.Mark(8);
        o.Mark(13);
    }
    if (R || (C2 & 8)) {
        // Bit 28 is added only for the first program of a set that holds several.
        o.uiControl = g.uiControl | (uiIndex == 0 && uiCount > 1 ? 1u << 28 : 0);
    }
    if (prog.m_ucOutputPairCount != 0) {
        if (shape) {
            // Both words are zeroed before ResolveOutputFormat, which merges the kind into the
            // second one. A program with declarations and pairs passes through both blocks, and
            // this one, being later, decides the mask's top bit.
            o.auiKind[0] = o.auiKind[1] = 0;
            // A kind byte of 0x35 gives 1 from bit 0, 2 because bit 2 is set, and 0x30 from the
            // upper field, 0x33 in all.
            o.auiKind[0] = (K & 1u) | ((K & 6) != 0 ? 2u : 0u) | (K & 0x70u);
            o.Mark(13);
            ResolveOutputFormat(&o.aDepth[0], &o.auiKind[1], g.uiFlags & 1);
            o.uiMask = (g.uiMask & 0x7FFFFFFFu) | (uiPassToggle != 0 ? 0x80000000u : 0);
            o.Mark(8);
        }
        if ((uiFlags & BinderFlags::kRefreshBits) || (C1 & 2)) {
            MUINT32 codes = 0;
            // Two bits per group land in bits 8 to 15. If only group 0 has target kind 1, bit 7 of
            // K is set and ucKindNext is even, the codes are 2, 1, 1, 1, packed as 0x56.
            for (MUINT32 t = 0; t < 4; ++t)
                codes |= (auiTargetKind[t] ? 2u : ((K >> 7) & 1u) + 2u * (g.ucKindNext & 1u)) << (2 * t);
            o.auiKind[1] = (o.auiKind[1] & ~0xFF00u) | codes << 8;
        }
        if (R || (C2 & 8)) {
            for (MUINT32 i = 0; i < prog.m_ucOutputPairCount; ++i) {
                const HwOutputPair& op = prog.m_aOutputPairs[i];
                if (op.m_usValue == 0xFFFE) continue;
                o.ausSample[((op.m_ucFirstReg - 16u) / 4) & 3] = g.ausSample[op.m_usValue & 7];
            }
            o.Mark(9);
        }
    }
    if (R || (C1 & 0x80)) {
        const BinderOutputGroup::Surface& z = g.aSurfaces[0];
        // Only the first surface follows the pass toggle; the second keeps its plain address.
        o.aDepth[0].oAddress = alternate ? z.oAddress.At(uiPassToggle << 16) : z.oAddress;
        o.aDepth[0].uiExtra = z.uiExtra;
        o.aDepth[1].oAddress = g.aSurfaces[1].oAddress;
        o.aDepth[1].uiExtra = g.aSurfaces[1].uiExtra;
        o.Mark(4);
        o.Mark(5);
    }
    const MUINT32 q = (K >> 4) & 7;
    // The auxiliary surfaces are copied only for kinds other than 0 and 3.
    if ((R || (C2 & 2)) && q != 0 && q != 3) {
        for (MUINT32 i = 0; i < 3; ++i) o.aoAux[i] = g.aSurfaces[2 + i].oAddress;
        o.uiAuxExtra = g.aSurfaces[2].uiExtra;
        o.auiFurther[0] = g.auiFurther[0];
        o.auiFurther[1] = g.auiFurther[1];
        o.Mark(6);
        o.Mark(7);
    }
    if (R || (C2 & 4)) {
        for (MUINT32 i = 0; i < 4; ++i) o.auiControl[i] = g.auiControl[i];
        o.Mark(10);
    }
    if (R || (C2 & 0x10)) {
        o.auiControl[4] = g.auiControl[4];
        o.Mark(12);
    }
    if (R || (st.uiDirty & 0x20)) {
        if (st.poOutputControl == nullptr || st.poOutputBuffer == nullptr) return MFALSE;
        o.oObject = *st.poOutputControl;
        o.Mark(11);
        BindOutputDeclarations();
    }
    // This must follow the steps that set channel sources, since it derives the write modes when
    // those have changed.
    FinishOutputs(q);
    return MTRUE;
}

// Declarations are taken in twos. An even entry binds the output buffer and writes a whole format
// word, and the odd entry after it only raises the mode in its group's word to 3. Both callers
// check poOutputBuffer first.
void ProgramBinder::BindOutputDeclarations() {
    namespace OF = OutputFormatBits;
    const BinderState& st = *poState;
    const HwProgram& prog = *poProgram;
    OutputPart& o = poPart->oOutput;
    const MUINT32 linkByte = (poSet->m_ucReservedBit & 1u) << 7 | (poSet->m_usLinkSlotCount & 0x7Fu);
    // The group mask is rebuilt from zero, so groups named by an earlier binding do not linger.
    o.uiLinkGroups = 0;
    for (MUINT32 i = 0; i < prog.m_ucOutputDeclCount; ++i) {
        const HwLinkDecl& dcl = prog.m_aOutputDecls[i];
        // Registers are accepted with or without the base of 16: register 21 and register 5 both
        // give group 1.
        const MUINT32 grp = (dcl.m_ucRegister >= 16 ? (dcl.m_ucRegister - 16u) / 4 : dcl.m_ucRegister / 4u) & 3;
        if (o.uiGroupCount < grp + 1) o.uiGroupCount = grp + 1;
        o.uiLinkGroups |= 1u << grp;
        if ((i & 1) == 0) {
            o.aoColour[grp] = *st.poOutputBuffer;
            // The low 16 bits of the buffer format are replaced. Kind 0x24 with link byte 0x8C
            // makes them 0x248C.
            const MUINT32 w = (st.uiOutputBufferFormat & ~0xFFFFu) | linkByte | (dcl.m_usKind & 0xFFu) << 8;
            o.auiColourFormat[grp] = OF::kMode.Put(1) | (w & ~OF::kMode.Put(3));
        } else {
            o.auiColourFormat[grp] = OF::kMode.Put(3) | (o.auiColourFormat[grp] & ~OF::kMode.Put(3));
        }
        o.Mark(grp);
        poPart->auiChannel[grp] = SelectChannelSource(OF::kRegisterFormat.Get(o.auiColourFormat[grp]), (i & 1) ? 3 : 1);
        poPart->auiDirty[1] |= 1;
    }
}

// The channel write modes after any channel field changed, the blend bit,
// and the merge of the dirty words.
void ProgramBinder::FinishOutputs(MUINT32 q) {
    const BinderState& st = *poState;
    OutputPart& o = poPart->oOutput;
    const bool alternate = st.poOutputGroup != nullptr && (st.poOutputGroup->uiFlags & 0x10) != 0;
    // The write modes are worked out again only if some channel entry was marked as changed.
    if (poPart->auiDirty[1] & 1) {
        ChannelWriteInput in{};
        for (MUINT32 k = 0; k < 4; ++k) {
            in.abMasked[k] = (o.auiChannelMask[k] & 7) == 7;
            in.abNarrow[k] = o.auiChannelClass[k] == 2 || o.auiChannelClass[k] == 3;
            in.abOpen[k] = (o.auiChannelKey[k] & 0xFFFF) == 0xFFFF;
        }
        in.bOverride = o.bOverride;
        in.uiBlendBits = o.uiBlendBits;
        in.bFlags4 = (poProgram->m_ucFlags & 0x10) != 0;
        in.uiPass = poPart->uiPassMode;
        in.uiKind = bVertex ? 0 : q;
        SetChannelWriteModes(in, poPart->auiWriteMode);
        if (bVertex) {
            // For a vertex program the fourth write mode is cleared when its channel has source 7
            // or when an output has no target.
            if (poPart->auiChannel[3] == 7 || bNoTarget) poPart->auiWriteMode[3] = 0;
            poPart->uiBlendBit = bNoTarget;
        } else {
            poPart->uiBlendBit = bNoTarget ? (st.bPassControlOutput ? 1 : (alternate ? 1 : 0)) : 0;
        }
        poPart->auiDirty[0] |= 8;
    }
    // Word 2 gathers what word 1 reports and is only added to here.
    o.auiFieldBits[2] |= o.auiFieldBits[1];
    poPart->auiDirty[2] |= poPart->auiDirty[1];
}

MBOOL ProgramBinder::UpdateVertexOutputs() {
    namespace OF = OutputFormatBits;
    BinderState& st = *poState;
    const HwProgram& prog = *poProgram;
    OutputPart& o = poPart->oOutput;
    const bool R = (uiFlags & BinderFlags::Flag(BinderFlags::kRefresh)) != 0;
    if (R) {
        o.uiGroupCount = 0;
        bNoTarget = 0;
    }
    if (st.poLinkOutput == nullptr) return MFALSE;
    const MUINT32 n = st.paOutputElements != nullptr ? st.uiOutputElementCount : 0;
    // The stride of one element's block: (size / (16 n + 4)) / 64, per 1024 of offset.
    const auto advanced = [&](SurfaceAddress a, MUINT32 offset) {
        // The arithmetic is 64-bit and rounds down twice. With a size of 1048576 and four
        // elements, 1048576 / 68 is 15420 and 15420 / 64 is 240, so offset 2 advances the field by
        // 2 * 1024 * 240 = 491520.
        const MUINT64 unit = n != 0 ? (st.uiLinkOutputSize / (16ull * n + 4)) / 64 : 0;
        return a.At(static_cast<MUINT32>((a.Field() + (offset & 63) * 1024ull * unit) & SurfaceAddress::kFieldMask));
    };
    const auto element = [&](MUINT32 index) -> const BinderState::OutputElement* {
        for (MUINT32 i = 0; i < n; ++i)
            if ((st.paOutputElements[i].uiIndex & 31) == index) return &st.paOutputElements[i];
        return nullptr;
    };
    for (MUINT32 i = 0; i < prog.m_ucOutputPairCount; ++i) {
        const HwOutputPair& op = prog.m_aOutputPairs[i];
        const MUINT32 grp = ((op.m_ucFirstReg - 16u) / 4) & 3;
        if (op.m_usValue == 0xFFFE) {
            if (R) {
                poPart->auiChannel[DepthKillGroup(op)] = 1;
                poPart->auiDirty[1] |= 1;
                bNoTarget = 1;
            }
            continue;
        }
        if (!R && !(st.uiDirty & 0x40)) continue;
        if (o.uiGroupCount < grp + 1) o.uiGroupCount = grp + 1;
        if (n == 0 || op.m_usValue < 0xFFC2) return MFALSE;
        // Values run in pairs from 0xFFC2: 0xFFC2 and 0xFFC3 name element 0, and 0xFFC5 names
        // element 1. Smaller values were refused above, so the subtraction cannot wrap.
        const BinderState::OutputElement* e = element((((op.m_usValue & ~1u) - 0xFFC2u) / 2) & 31);
        if (e == nullptr) return MFALSE;
        o.aoColour[grp] = advanced(*st.poLinkOutput, e->uiOffset);
        o.auiColourFormat[grp] = st.uiLinkOutputFormat;
        o.Mark(grp);
        poPart->auiChannel[grp] =
            SelectChannelSource(OF::kRegisterFormat.Get(st.uiLinkOutputFormat), OF::kMode.Get(st.uiLinkOutputFormat));
        poPart->auiDirty[1] |= 1;
    }
    if (prog.m_ucOutputDeclCount != 0 && R) {
        o.uiModeWord &= ~0x23u;
        o.auiKind[0] = o.auiKind[1] = 0;
        o.Mark(8);
        o.Mark(13);
    }
    if (prog.m_ucOutputPairCount != 0) {
        if (R) {
            o.auiKind[0] = o.auiKind[1] = 0;
            o.uiModeWord = 0;
            if (bNoTarget) {
                o.uiModeWord |= 0x1F;
                o.auiKind[1] = (o.auiKind[1] & ~0xC000u) | 2u << 14;
            }
            o.auiEnable[0] = o.auiEnable[1] = 0xFFFFFFFFu;
            o.uiControl = 0x22444442u;
            o.uiMask = 0;
            o.Mark(8);
            o.Mark(9);
            o.Mark(13);
        }
        const BinderState::OutputElement* d = element(17);
        if ((R || (st.uiDirty & 0x40)) && d != nullptr) {
            if (st.poLinkOutputDepth == nullptr) return MFALSE;
            o.aDepth[0].oAddress = advanced(*st.poLinkOutputDepth, d->uiOffset);
            const MUINT32 top = (auiExtraFetch[1] || bExtraFetch) ? 0xEAu : 0xB8u;
            // The two top bytes both have bit 0 clear, so bit 24 of the state's word survives the
            // merge.
            o.aDepth[0].uiExtra = (st.uiLinkOutputDepthWord & 0x01FFFFFFu) | top << 24;
            o.Mark(4);
        }
    }
    if (R || (st.poOutputGroup != nullptr && (st.poOutputGroup->ucChange2 & 2))) {
        o.auiFurther[0] = 32;
        o.auiFurther[1] = 0;
        o.uiAuxExtra = 0;
        o.aDepth[1].oAddress = kDefaultSurfaceAddress;
        o.aDepth[1].uiExtra = 64u | 1u << 16 | 240u << 24;
        o.oObject = kDefaultSurfaceAddress;
        o.Mark(5);
        o.Mark(7);
        o.Mark(11);
    }
    if (R || (st.uiDirty & 0x20)) {
        if (st.poOutputBuffer == nullptr) return MFALSE;
        BindOutputDeclarations();
    }
    FinishOutputs(0);
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Output channels

MUINT32 SelectChannelSource(MUINT32 f, MUINT32 m) {
    // 7 is the answer for a format or mode without an entry. The mode matters for some formats
    // only: format 118 gives 1, 4 or 7 for modes 0, 1 and above.
    if (f < 48 || f > 122) return 7;
    switch (f) {
    case 48:
    case 70:
    case 74:
    case 78:
    case 81:
    case 100:
    case 102:
    case 104:
    case 106: return 0;
    case 50:
    case 83: return m == 0 ? 0 : 7;
    case 52:
    case 56:
    case 60: return 2;
    case 59:
    case 80:
    case 84:
    case 116:
    case 117:
    case 120: return 1;
    case 82:
    case 86: return m == 0 ? 1 : 7;
    case 118:
    case 122: return m == 0 ? 1 : m == 1 ? 4 : 7;
    case 119: return m <= 1 ? 1 : 4;
    default: return 7;
    }
}

void SetChannelWriteModes(const ChannelWriteInput& in, MUINT32* codes) {
    // Picks a code from 0 to 3 for each of four channels. A masked channel gets 0 before any other
    // rule, and the override flag touches channel 0 alone.
    const bool p03 = in.uiPass == 0 || in.uiPass == 3;
    const bool q03 = in.uiKind == 0 || in.uiKind == 3;
    const bool plain = !in.bFlags4 && p03 && (in.uiBlendBits & 3) == 0;
    for (MUINT32 k = 0; k < 4; ++k) {
        if (in.abMasked[k]) {
            codes[k] = 0;
            continue;
        }
        const bool narrow = in.abNarrow[k] != 0, open = in.abOpen[k] != 0, ovr = k == 0 && in.bOverride;
        MUINT32 c;
        // In pass mode 0 with kind 0, no blend bits and bFlags4 clear, a narrow open channel gets
        // 3, a narrow closed one 1 and a wide one 2.
        if (!p03)
            c = narrow ? 3 : 2;
        else if (plain && !q03)
            c = k == 0 ? ((ovr || !open) ? 1 : 3) : (open ? 3 : 1);
        else if (plain)
            c = ovr ? 1 : narrow ? (open ? 3 : 1) : 2;
        else if (!q03)
            c = 1;
        else
            c = ovr ? 1 : narrow ? 1 : 2;
        codes[k] = c;
    }
}
