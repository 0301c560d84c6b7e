// Object-code instruction records of the GLSL back end into instruction
// records: operands resolved through the declarations the reader filed and
// through the temporary map, flags, control byte and relative reaches copied.

#include "shader/codegen/TokenReader.h"

using namespace TokenStream;

namespace {

constexpr MUINT32 kWrittenMark = 1u << 19;  // word 3 of an output declaration: usage 10 was written

constexpr MUINT32 UsageField(const CgDeclRecord& d) { return (d.m_uiFields >> 9) & 31; }
constexpr MUINT32 UsageIndex(const CgDeclRecord& d) { return (d.m_uiFields >> 14) & 31; }

// The first declaration whose object-code id (word 1) is the operand's.
CgDeclRecord* FindDecl(CgVector<CgDeclRecord>& list, MUINT32 uiId) {
    for (CgDeclRecord& d : list)
        if (d.m_auiReaderWords[0] == uiId) return &d;
    return nullptr;
}

// The same for the constant declarations, of which a program may have
// thousands: through an index by id, extended to the records filed since the
// last lookup; without memory for it, by the scan.
const CgDeclRecord* FindConstDecl(CodeGenContext& ctx, MUINT32 uiId) {
    CgVector<CgDeclRecord>& list = ctx.m_vConstDecls;
    constexpr MUINT32 kShort = 16;
    if (list.Size() < kShort) return FindDecl(list, uiId);
    if (ctx.m_uiConstDeclsIndexed > list.Size()) {  // the list was emptied and filled again
        ctx.m_mConstDeclIndex.Clear();
        ctx.m_uiConstDeclsIndexed = 0;
    }
    for (MUINT32& k = ctx.m_uiConstDeclsIndexed; k < list.Size(); ++k) {
        const MUINT32 id = list[k].m_auiReaderWords[0];
        if (ctx.m_mConstDeclIndex.Find(id) == nullptr && ctx.m_mConstDeclIndex.Insert(id, k) == 0)
            return FindDecl(list, uiId);
    }
    const MUINT32* at = ctx.m_mConstDeclIndex.Find(uiId);
    return at != nullptr ? &list[*at] : nullptr;
}

// The first register index of an object-code temporary; a new one takes
// uiSize indices from the counter kept under key 0. Sizes that would carry
// the counter past the register range are refused.
bool LookupTemporary(CodeGenContext& ctx, MUINT32 uiId, MUINT32 uiSize, MUINT32* pN) {
    if (const CgTempRecord* t = ctx.m_mTemporaries.Find(uiId); t != nullptr && uiId != 0) {
        *pN = t->m_uiFirstIndex;
        return true;
    }
    if (ctx.m_mTemporaries.Find(0) == nullptr && ctx.m_mTemporaries.Insert(0, CgTempRecord{0, 0, {0, 0}}) == 0)
        return false;
    CgTempRecord* counter = ctx.m_mTemporaries.Find(0);
    const MUINT32 c = counter->m_uiFirstIndex;
    if (uiId == 0 || uiSize > kMaxRegister + 1 - c) return false;
    if (ctx.m_mTemporaries.Insert(uiId, CgTempRecord{c, uiId, {0, 0}}) == 0) return false;
    // The insertion may move the records: find the counter again.
    ctx.m_mTemporaries.Find(0)->m_uiFirstIndex = c + uiSize;
    *pN = c;
    return true;
}

// The register number of an operand that names an array element: its base
// plus the element offset when relatively addressed; above the range refused.
bool Element(const MUINT32* op, MUINT32 uiBase, MUINT32* pN) {
    const MUINT64 n = MUINT64{uiBase} + (Relative(op) ? op[kOffset] : 0);
    if (n > kMaxRegister) return false;
    *pN = static_cast<MUINT32>(n);
    return true;
}

// What every converter shares: the register part of a source or a
// destination (bDest), or 0 when refused.
bool RegisterPart(CodeGenContext& ctx, const MUINT32* op, bool bDest, OperandWord* pWord) {
    const MUINT32 kind = Kind(op);
    const bool rel = Relative(op);
    const MUINT32 id = op[kId];
    MUINT32 n = 0;
    switch (kind) {
    case 0:
    case 30:
    case 31:
    case 3: {
        if (kind == 3 && rel) return false;
        MUINT32 base;
        if (!LookupTemporary(ctx, id, rel ? op[kRelativeSize] : op[kSize], &base) || !Element(op, base, &n))
            return false;
        *pWord = 2 * n;
        return true;
    }
    case 1:
    case 17: {
        if (bDest) return false;
        const CgDeclRecord* d = FindDecl(ctx.m_vType1Decls, id);
        if (d == nullptr) return false;
        if (kind == 17 && UsageField(*d) == 31) {
            if (rel) return false;
            *pWord = KindBits(kKindMisc) + UsageIndex(*d);
            return true;
        }
        if (!Element(op, d->m_uiRegister, &n)) return false;
        *pWord = kind == 1 ? 2 * n + KindBits(kKindInput) : n + KindBits(kKindMisc);
        return true;
    }
    case 2:
    case 7:
    case 14: {
        if (bDest) return false;
        const CgDeclRecord* d = FindConstDecl(ctx, id);
        if (d == nullptr || !Element(op, d->m_uiRegister, &n)) return false;
        *pWord = 2 * n + KindBits(kKindConstant);
        return true;
    }
    case 6: {
        CgDeclRecord* d = FindDecl(ctx.m_vType6Decls, id);
        if (d == nullptr) return false;
        if (UsageField(*d) == 12) {
            if (rel) return false;
            *pWord = kDepthOutput;
        } else {
            // Outputs 0 to 15 sit below the depth output; a further element
            // would name a special register.
            if (!Element(op, d->m_uiRegister, &n) || n >= 16) return false;
            *pWord = kOutputBase + 2 * n;
        }
        if (bDest && UsageField(*d) == 10) d->m_uiFields |= kWrittenMark;
        return true;
    }
    case 10: {
        if (bDest) return false;
        const CgDeclRecord* d = FindDecl(ctx.m_vType10Decls, id);
        if (d == nullptr || !Element(op, d->m_uiRegister, &n)) return false;
        *pWord = n + KindBits(kKindSampler);
        return true;
    }
    case 18:
        if (bDest || rel || id > kMaxRegister) return false;
        *pWord = id + KindBits(kKindLabel);
        return true;
    case 19:
        if (!bDest || rel || id > kMaxRegister) return false;
        *pWord = 2 * id + KindBits(kKindPredicate);
        return true;
    default: return false;
    }
}

}  // namespace

MBOOL ConvertTokenSourceOperand(CodeGenContext& ctx, const MUINT32* op, OperandWord* pOut) {
    *pOut = kEmptyOperand;
    OperandWord w;
    if (!RegisterPart(ctx, op, false, &w)) return MFALSE;
    *pOut = w | (Swizzle(op) << 16);
    return MTRUE;
}

MBOOL ConvertTokenDestOperand(CodeGenContext& ctx, const MUINT32* op, OperandWord* pOut) {
    *pOut = kEmptyOperand;
    OperandWord w;
    if (!RegisterPart(ctx, op, true, &w)) return MFALSE;
    *pOut = w | (WriteMask(op) << 16);
    return MTRUE;
}

MBOOL ConvertTokenPredicateOperand(CodeGenContext& ctx, const MUINT32* op, OperandWord* pOut) {
    *pOut = kEmptyOperand;
    // An element at a fixed offset (a boolean member of a structure) names
    // its register directly; an element chosen by an index register cannot
    // be a predicate.
    if (Relative(op) && IndexKind(op) != kNoIndexKind) return MFALSE;
    const MUINT32 kind = Kind(op);
    OperandWord w;
    switch (kind) {
    case 14:
    case 30:
        if (!RegisterPart(ctx, op, false, &w)) return MFALSE;
        break;
    case 19:
        if (!RegisterPart(ctx, op, true, &w)) return MFALSE;
        break;
    default: return MFALSE;
    }
    *pOut = w | (Swizzle(op) << 16);
    return MTRUE;
}

MBOOL ConvertTokenIndexOperand(CodeGenContext& ctx, const MUINT32* op, OperandWord* pOut) {
    *pOut = kEmptyOperand;
    const MUINT32 sel = IndexComponent(op) << 16;
    switch (IndexKind(op)) {
    case kNoIndexKind: *pOut = kEmptyOperand | sel; return MTRUE;
    case kLoopCounterKind: *pOut = kLoopCounterOperand | sel; return MTRUE;
    case 3: {
        MUINT32 n;
        if (!LookupTemporary(ctx, op[kIndexId], op[kRelativeSize], &n)) return MFALSE;
        *pOut = 2 * n | sel;
        return MTRUE;
    }
    default: return MFALSE;
    }
}

MBOOL ConvertTokenInstruction(CodeGenContext& ctx, const MUINT32* w, const MUINT32* /*pTrailer*/, CodeGenInstr& r) {
    const MUINT32* dest = w + kDest;
    const MUINT32* pred = w + kPredicate;
    r.m_uiModeWord = w[1] & 1;
    r.m_uiPredicated = (w[1] >> 1) & 1;
    r.m_uiOpcode = w[0] & 0xFFFF;
    r.m_uiControl = ((w[0] >> 16) & 0xFF) << 16;
    r.m_auiDest[0] = kEmptyOperand;
    if (dest[kId] != 0 && !ConvertTokenDestOperand(ctx, dest, &r.m_auiDest[0])) return MFALSE;
    for (MUINT32 i = 0; i < 4; ++i) {
        r.m_auiSrc[i] = kEmptyOperand;
        const MUINT32* s = w + Source(i);
        if (s[kId] != 0 && !ConvertTokenSourceOperand(ctx, s, &r.m_auiSrc[i])) return MFALSE;
    }
    r.m_uiPredicate = kEmptyOperand;
    // Predicate register p0 has id 0: a predicated record's predicate is
    // present whatever its id.
    if ((pred[kId] != 0 || r.m_uiPredicated != 0) && !ConvertTokenPredicateOperand(ctx, pred, &r.m_uiPredicate))
        return MFALSE;
    r.m_uiDestIndex0 = kEmptyOperand;
    if (Relative(dest) && !ConvertTokenIndexOperand(ctx, dest, &r.m_uiDestIndex0)) return MFALSE;
    for (MUINT32 i = 0; i < 4; ++i) {
        r.m_auiSrcIndex[i] = kEmptyOperand;
        const MUINT32* s = w + Source(i);
        if (Relative(s) && !ConvertTokenIndexOperand(ctx, s, &r.m_auiSrcIndex[i])) return MFALSE;
    }
    r.m_auiDestReach0[0] = dest[kFirst];
    r.m_auiDestReach0[1] = dest[kLast];
    for (MUINT32 i = 0; i < 4; ++i) {
        r.m_auiSrcReach[i][0] = w[Source(i) + kFirst];
        r.m_auiSrcReach[i][1] = w[Source(i) + kLast];
    }
    const MUINT32 destMod = w[0] >> 24;
    r.m_auiDest[0] |= (destMod & 0xF) << 20 | (destMod >> 4) << 24;
    for (MUINT32 i = 0; i < 4; ++i) r.m_auiSrc[i] |= (w[kSourceModifiers + i] & 0xF) << 24;
    r.m_uiPredicate |= (w[kPredicateModifier] & 0xF) << 24;
    r.m_uiRelative = 0;
    const MUINT32* operands[5] = {dest, w + Source(0), w + Source(1), w + Source(2), w + Source(3)};
    for (const MUINT32* op : operands)
        if (Relative(op) && IndexKind(op) != kNoIndexKind) {
            r.m_uiRelative = 1;
            break;
        }
    return MTRUE;
}
