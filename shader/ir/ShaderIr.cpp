/*
 * Turns a shader token stream into a list of instructions, and also builds single instructions
 * from operands a caller supplies. ParseTokens reads the version, then DecodeTokens takes each
 * opcode token, picks an operand layout by opcode and version, and has DecodeOperands fill the
 * operands allocated with the instruction. The operand decoders only peek at a token;
 * DecodeOperands moves the cursor past it. An instruction needs its version before decoding, since
 * the version decides how many tokens follow. The program owns an instruction once it is inserted;
 * until then whoever created it must delete it.
 */
#include "shader/ir/ShaderIr.h"

#include "core/runtime/MemOps.h"

namespace {

// Operand layout of an opcode: destinations, sources, whether a predicate
// token and relative addressing are read. Opcodes whose layout depends on
// the version, and those read by steps of their own (dcl, def, defi, defb,
// nop), are settled in code.
struct IrLayout {
    // 0 marks an opcode without a layout. Decoding must stop there, because the number of tokens
    // to consume cannot be told.
    MUINT8 known;
    MUINT8 dests;
    MUINT8 sources;
    MUINT8 predicate;
    MUINT8 relative;
};

// One layout shared by the opcodes first to last, both included.
struct IrLayoutRow {
    MUINT32 first, last;
    IrLayout layout;
};

constexpr IrLayout kArith1 = {1, 1, 1, 1, 1};
constexpr IrLayout kArith2 = {1, 1, 2, 1, 1};
constexpr IrLayout kArith3 = {1, 1, 3, 1, 1};

constexpr IrLayoutRow kIrLayoutRows[] = {
    {1, 1, kArith1},           {2, 3, kArith2},           {4, 4, kArith3},           {5, 5, kArith2},
    {6, 7, kArith1},           {8, 13, kArith2},          {14, 16, kArith1},         {17, 17, kArith2},
    {18, 18, kArith3},         {19, 19, kArith1},         {20, 24, kArith2},         {25, 25, {1, 0, 1, 0, 0}},
    {26, 27, {1, 0, 2, 0, 0}}, {28, 29, {1, 0, 0, 0, 0}}, {30, 30, {1, 0, 1, 0, 0}}, {32, 33, kArith2},
    {34, 34, kArith3},         {35, 36, kArith1},         {38, 38, {1, 0, 1, 0, 0}}, {39, 39, {1, 0, 0, 0, 0}},
    {40, 40, {1, 0, 1, 0, 0}}, {41, 41, {1, 0, 2, 0, 1}}, {42, 44, {1, 0, 0, 0, 0}}, {45, 45, {1, 0, 2, 0, 1}},
    {46, 46, kArith1},         {65, 65, {1, 1, 0, 1, 1}}, {67, 74, kArith1},         {76, 76, kArith2},
    {77, 79, kArith1},         {80, 80, kArith3},         {82, 86, kArith1},         {87, 87, {1, 1, 0, 1, 1}},
    {88, 88, kArith3},         {89, 89, kArith2},         {90, 90, kArith3},         {91, 92, kArith1},
    {93, 93, {1, 1, 4, 1, 1}}, {94, 95, kArith2},         {96, 96, {1, 0, 1, 0, 0}},
};

struct IrLayoutTable {
    IrLayout rows[97];
};

// Expands the ranges at compile time into a table indexed by opcode. Opcodes in no range keep the
// zero layout and so count as unknown. A range reaching past 96 would index outside the rows and
// fail to compile.
constexpr IrLayoutTable MakeLayoutTable() {
    IrLayoutTable t = {};
    for (const IrLayoutRow& r : kIrLayoutRows)
        for (MUINT32 op = r.first; op <= r.last; ++op) t.rows[op] = r.layout;
    return t;
}
constexpr IrLayoutTable kIrLayouts = MakeLayoutTable();
static_assert(kIrLayouts.rows[93].sources == 4 && kIrLayouts.rows[41].relative == 1 &&
              kIrLayouts.rows[41].predicate == 0);
static_assert(kIrLayouts.rows[75].known == 0 && kIrLayouts.rows[49].known == 0 && kIrLayouts.rows[63].known == 0);

// The layout of an opcode at a version; known 0 for an opcode outside the table.
constexpr IrLayout LayoutOf(MUINT32 op, MUINT32 version) {
    // These cases come before the table because the same opcode has a different token count from
    // version to version. Opcode 37, for example, reads three sources at 0x200 but one at 0x300.
    switch (op) {
    case kIrOpSinCos: return {1, 1, static_cast<MUINT8>(version > 0x2FF ? 1 : 3), 1, 1};
    case kIrOpTexCoord: return {1, 1, static_cast<MUINT8>(version == 0x104 ? 1 : 0), 1, 1};
    case kIrOpTex:
        // Before 1.4 the instruction has a destination only; 1.4 adds one source, and later
        // versions read two sources and allow a predicate and relative addressing.
        if (version < 0x104) return {1, 1, 0, 0, 0};
        if (version == 0x104) return {1, 1, 1, 0, 0};
        return {1, 1, 2, 1, 1};
    default: return op < 97 ? kIrLayouts.rows[op] : IrLayout{};
    }
}
static_assert(LayoutOf(37, 0x300).sources == 1 && LayoutOf(37, 0x200).sources == 3);
static_assert(LayoutOf(66, 0x103).sources == 0 && LayoutOf(66, 0x200).relative == 1);

}  // namespace

// ---- operands

ShaderIrOperand::~ShaderIrOperand() = default;

void ShaderIrOperand::Reset() {
    // Only the named fields are cleared, so the reserved flag and the unassigned high bits survive
    // a reset.
    const MUINT32 keep1 = m_uiWord1 & ~(DestFlag::kMask | RegNumber::kMask | RegType::kMask | Relative::kMask);
    m_uiWord1 = keep1;
    m_uiWord2 = WriteMask::Set(m_uiWord2 & ~(WriteMask::kMask | ResultModifier::kMask | ShiftScale::kMask), 0xF);
    // 0xE4 is 11 10 01 00 in binary: two bits per component, lowest first, so each component
    // selects itself (0, 1, 2, 3).
    m_uiWord3 = Swizzle::Set(m_uiWord3 & ~(SourceModifier::kMask | Swizzle::kMask), 0xE4);
}

MBOOL ShaderIrOperand::Validate() const { return MTRUE; }

ShaderIrOperand* ShaderIrOperand::Create() {
    ShaderIrOperand* p = MNew<ShaderIrOperand>();
    if (p != nullptr) p->Reset();
    return p;
}

namespace {

// The register type of a token: bits 28-30, and bits 11-12 above them.
constexpr MUINT32 TokenRegisterType(MUINT32 t) { return ((t >> 28) & 7) | (((t >> 11) & 3) << 3); }

}  // namespace

// The type is split over two bit groups: a token with 2 in bits 28-30 and 1 in bits 11-12 gives 2
// | (1 << 3) = 10, the sampler type. The number is the low 11 bits.
void ShaderIrOperand::TakeRegister(MUINT32 t) { SetRegister(TokenRegisterType(t), t & 0x7FF); }

MBOOL ShaderIrOperand::DecodeSource(const TokenReader& reader, bool bAddressToken) {
    MUINT32 t;
    if (!reader.Peek(&t)) return MFALSE;
    const MUINT32 modifier = (t >> 24) & 0xF;
    const MUINT32 type = TokenRegisterType(t);
    // Fields are tested before anything is stored, so a token rejected here leaves the operand as
    // it was.
    if (bAddressToken) {
        if ((modifier != 0 && modifier != 11) || (type != kIrRegAddress && type != kIrRegLoop)) return MFALSE;
    } else {
        if (modifier > 13 || type > 19) return MFALSE;
        m_uiWord1 = Relative::Set(m_uiWord1, (t >> 13) & 1);
    }
    m_uiWord1 = DestFlag::Set(m_uiWord1, 0);
    TakeRegister(t);
    m_uiWord3 = Swizzle::Set(SourceModifier::Set(m_uiWord3, modifier), (t >> 16) & 0xFF);
    // Validate is virtual and runs last, so an override sees the fully decoded operand.
    return Validate() != 0 ? MTRUE : MFALSE;
}

MBOOL ShaderIrOperand::DecodeDestination(const TokenReader& reader, bool bAddressToken) {
    MUINT32 t;
    if (!reader.Peek(&t)) return MFALSE;
    const MUINT32 resultModifier = (t >> 20) & 0xF;
    const MUINT32 type = TokenRegisterType(t);
    // An address token carries no mask or shift into the operand; word 2 keeps what Reset gave it.
    if (bAddressToken) {
        if (resultModifier != 0 || (type != kIrRegAddress && type != kIrRegLoop)) return MFALSE;
    } else {
        if (resultModifier > 7 || type > 19) return MFALSE;
        m_uiWord1 = Relative::Set(m_uiWord1, (t >> 13) & 1);
        m_uiWord2 = ShiftScale::Set(ResultModifier::Set(WriteMask::Set(m_uiWord2, (t >> 16) & 0xF), resultModifier),
                                    (t >> 24) & 0xF);
    }
    m_uiWord1 = DestFlag::Set(m_uiWord1, 1);
    TakeRegister(t);
    return Validate() != 0 ? MTRUE : MFALSE;
}

// ---- instructions

ShaderIrInstruction::~ShaderIrInstruction() {
    // Slots may still be null when CreateWith gives up halfway; deleting null does nothing, so the
    // same destructor serves that case.
    ForEachOperandSlot([](ShaderIrOperand*& p) {
        delete p;
        p = nullptr;
    });
}

// Clears kind and version too, so code that needs them afterwards must save them or set them
// again, as SetDeclaration does for the kind.
void ShaderIrInstruction::Reset() {
    m_uiShaderKind = m_uiIrVersion = m_uiCoIssue = m_uiPredicated = m_uiHasAddressOperands = 0;
    m_uiDestCount = m_uiSourceCount = m_uiOpcode = m_uiControl = 0;
    ForEachOperandSlot([](ShaderIrOperand*& p) {
        if (p != nullptr) p->Reset();
    });
    for (MUINT32& v : m_auiLiterals) v = 0;
    m_uiUsage = m_uiUsageIndex = m_uiDeclValue = 0;
}

MBOOL ShaderIrInstruction::Validate() const { return MTRUE; }

MBOOL ShaderIrInstruction::Set(MUINT32 uiOpcode, const ShaderIrOperand* pDest, const ShaderIrOperand* pSrc0,
                               const ShaderIrOperand* pSrc1, const ShaderIrOperand* pSrc2, MUINT32 uiControl) {
    // Runs before the copies, so the operands passed in must not be this instruction's own: they
    // would be cleared before being read.
    Reset();
    m_uiOpcode = uiOpcode;
    m_uiControl = uiControl;
    if (pDest != nullptr) {
        m_pDest->CopyValueFrom(*pDest);
        m_uiDestCount = 1;
    }
    const ShaderIrOperand* sources[3] = {pSrc0, pSrc1, pSrc2};
    for (MUINT32 i = 0; i < 3; ++i) {
        if (sources[i] == nullptr) continue;
        m_apSource[i]->CopyValueFrom(*sources[i]);
        ++m_uiSourceCount;
    }
    return MTRUE;
}

MBOOL ShaderIrInstruction::SetExtraOperands(MUINT32 uiOpcode, const ShaderIrOperand* pDest,
                                            const ShaderIrOperand* pSrc0, const ShaderIrOperand* pSrc1,
                                            const ShaderIrOperand* pSrc2, const ShaderIrOperand* pAddr0,
                                            const ShaderIrOperand* pAddr1, const ShaderIrOperand* pAddr2,
                                            MUINT32 uiControl) {
    // Set must come first, as its Reset clears the address operands and their flag.
    Set(uiOpcode, pDest, pSrc0, pSrc1, pSrc2, uiControl);
    const ShaderIrOperand* addresses[3] = {pAddr0, pAddr1, pAddr2};
    for (MUINT32 i = 0; i < 3; ++i) {
        if (addresses[i] == nullptr) continue;
        m_apSourceAddress[i]->CopyValueFrom(*addresses[i]);
        m_uiHasAddressOperands = 1;
    }
    return MTRUE;
}

MBOOL ShaderIrInstruction::SetDefinition(MUINT32 uiRegister, MUINT32 x, MUINT32 y, MUINT32 z, MUINT32 w) {
    Reset();
    m_uiOpcode = kIrOpDef;
    m_uiDestCount = 1;
    // The four values live in the literals rather than in source operands, which stay in their
    // reset state.
    m_uiSourceCount = 4;
    m_pDest->m_uiWord1 = ShaderIrOperand::DestFlag::Set(m_pDest->m_uiWord1, 1);
    m_pDest->SetRegister(kIrRegConst, uiRegister);
    m_pDest->m_uiWord2 = ShaderIrOperand::WriteMask::Set(m_pDest->m_uiWord2, 0xF);
    m_auiLiterals[0] = x;
    m_auiLiterals[1] = y;
    m_auiLiterals[2] = z;
    m_auiLiterals[3] = w;
    return MTRUE;
}

MBOOL ShaderIrInstruction::SetDeclaration(MUINT32 uiType, MUINT32 uiRegister, MUINT32 uiUsage, MUINT32 uiUsageIndex,
                                          MUINT32 uiDeclValue, MUINT32 uiWriteMask) {
    // Saved across Reset because the usage index rule below depends on it.
    const MUINT32 kind = m_uiShaderKind;
    Reset();
    m_uiShaderKind = kind;
    m_uiOpcode = kIrOpDcl;
    m_uiDestCount = 1;
    m_uiUsage = uiUsage;
    // Sample declarations, and position inputs of pixel programs, have one
    // index only (a vertex program may declare several positions).
    m_uiUsageIndex = (uiUsage == 13 || (uiUsage == 0 && kind == 0)) ? 0 : uiUsageIndex;
    m_uiDeclValue = uiDeclValue;
    m_pDest->m_uiWord1 = ShaderIrOperand::DestFlag::Set(m_pDest->m_uiWord1, 1);
    m_pDest->SetRegister(uiType & 0x1F, uiRegister);
    m_pDest->m_uiWord2 = ShaderIrOperand::WriteMask::Set(m_pDest->m_uiWord2, uiWriteMask & 0xF);
    return MTRUE;
}

MBOOL ShaderIrInstruction::DecodeDeclaration(TokenReader& reader) {
    MUINT32 t;
    if (!reader.Take(&t)) return MFALSE;
    // Token 0x90000000, for example, gives usage 0, index 0 and declaration value 2: bits 27-30
    // are taken and bit 31 is dropped.
    m_uiUsage = t & 0xF;
    m_uiUsageIndex = (t >> 16) & 0xF;
    m_uiDeclValue = (t >> 27) & 0xF;
    // Usage 15 is refused; the cursor has already passed the token by then.
    return m_uiUsage == 15 ? MFALSE : MTRUE;
}

// The count must not exceed 4, the size of the literal array. On a short stream the values already
// read remain stored.
MBOOL ShaderIrInstruction::DecodeLiterals(TokenReader& reader, MUINT32 uiCount) {
    for (MUINT32 i = 0; i < uiCount; ++i)
        if (!reader.Take(&m_auiLiterals[i])) return MFALSE;
    return MTRUE;
}

MBOOL ShaderIrInstruction::DecodeTokens(TokenReader& reader) {
    MUINT32 t;
    // The cursor moves past the opcode token here, so everything below starts at the token after
    // it.
    if (!reader.Take(&t)) return MFALSE;
    m_uiCoIssue = (t >> 30) & 1;
    m_uiPredicated = (t >> 28) & 1;
    m_uiOpcode = t & 0xFFFF;
    m_uiControl = (t >> 16) & 0xFF;
    // The full 16-bit opcode is compared, since the phase, comment and end codes lie far outside
    // the layout table.
    switch (m_uiOpcode) {
    case kIrOpComment: {
        const MUINT32 length = (t >> 16) & 0x7FFF;
        // The body is skipped whole; a comment that claims more tokens than
        // the stream holds fails, so its payload is never read as code.
        if (length > reader.Remaining()) return MFALSE;
        reader.m_puiCursor += length;
        return MTRUE;
    }
    case kIrOpEnd:
    case kIrOpPhase:
    case kIrOpNop: return MTRUE;
    case kIrOpDcl:
        // The usage token stands before the register token, so it has to be read first.
        if (!DecodeDeclaration(reader)) return MFALSE;
        return DecodeOperands(reader, 1, 0, false, false);
    case kIrOpDef:
    case kIrOpDefI:
    case kIrOpDefB:
        // Here the order is the reverse of a declaration: the register comes first, then one
        // literal for defb or four for the other two.
        if (!DecodeOperands(reader, 1, 0, false, false)) return MFALSE;
        return DecodeLiterals(reader, m_uiOpcode == kIrOpDefB ? 1 : 4);
    default: {
        // Relies on m_uiIrVersion, which ParseTokens sets before the call; a wrong version would
        // misjudge the length and put every later token out of step.
        const IrLayout l = LayoutOf(m_uiOpcode, m_uiIrVersion);
        if (l.known == 0) return MFALSE;
        return DecodeOperands(reader, l.dests, l.sources, l.predicate != 0, l.relative != 0);
    }
    }
}

// Consumes tokens in stream order: destination, its address token, predicate, then each source
// directly followed by its own address token. On failure the instruction is left partly filled and
// the cursor stays at the operand that failed.
MBOOL ShaderIrInstruction::DecodeOperands(TokenReader& reader, MUINT32 uiDests, MUINT32 uiSources,
                                          bool bPredicateAllowed, bool bRelativeAllowed) {
    m_uiDestCount = uiDests;
    m_uiSourceCount = uiSources;
    if (uiDests != 0) {
        if (!m_pDest->DecodeDestination(reader, false)) return MFALSE;
        reader.Advance();
        // Where the layout does not allow relative addressing, the operand keeps its relative flag
        // but no address token is read.
        if (m_pDest->IsRelative() && bRelativeAllowed) {
            if (!m_pDestAddress->DecodeDestination(reader, true)) return MFALSE;
            m_uiHasAddressOperands = 1;
            reader.Advance();
        }
    }
    if (bPredicateAllowed && m_uiPredicated != 0) {
        if (!m_pPredicate->DecodeSource(reader, false)) return MFALSE;
        reader.Advance();
    } else {
        // Drops the flag for opcodes that take no predicate, so a set flag means that m_pPredicate
        // was decoded.
        m_uiPredicated = 0;
    }
    for (MUINT32 i = 0; i < uiSources && i < kSources; ++i) {
        ShaderIrOperand* src = m_apSource[i];
        if (!src->DecodeSource(reader, false)) return MFALSE;
        reader.Advance();
        if (src->IsRelative() == 0 || !bRelativeAllowed) continue;
        ShaderIrOperand* addr = m_apSourceAddress[i];
        // From 2.0 on, a relative source is followed by an address token. For 0x104 the address
        // operand is filled in without moving the cursor, so the next token is already the next
        // source.
        if (m_uiIrVersion > 0x1FF) {
            if (!addr->DecodeSource(reader, true)) return MFALSE;
            reader.Advance();
        } else {
            // Shaders before 2.0 name no address token: the index is a0.x.
            addr->m_uiWord1 = ShaderIrOperand::DestFlag::Set(addr->m_uiWord1, 0);
            addr->SetRegister(kIrRegAddress, 0);
            addr->m_uiWord3 = ShaderIrOperand::Swizzle::Set(addr->m_uiWord3, 0);
        }
        // Set in both cases, so readers of the address operands need not know the version.
        m_uiHasAddressOperands = 1;
    }
    return MTRUE;
}

// ---- programs

ShaderIrProgram::~ShaderIrProgram() { DeleteInstructions(); }

void ShaderIrProgram::DeleteInstructions() {
    for (MUINT32 i = 0; i < m_uiCount; ++i) {
        // Clearing each entry as it is deleted leaves no dangling pointer in the array.
        delete m_apInstructions[i];
        m_apInstructions[i] = nullptr;
    }
    m_uiCount = 0;
}

MUINT32 ShaderIrProgram::GetMemberCount() const { return 0; }

IrInputRecord* ShaderIrProgram::GetMember(MUINT32) { return nullptr; }

void ShaderIrProgram::Reset() { m_uiShaderKind = m_uiIrVersion = m_uiSourceVersion = m_uiCount = 0; }

// Virtual so that ParseTokens fills a subclass's own instruction and operand types.
ShaderIrInstruction* ShaderIrProgram::CreateInstruction() { return ShaderIrInstruction::Create(); }

MBOOL ShaderIrProgram::InsertInstruction(ShaderIrInstruction* pInstr, MUINT32 uiIndex) {
    // On failure the program does not take the instruction, and the caller still has to delete it.
    // The full-list test also guarantees a free entry for the shift below.
    if (pInstr == nullptr || m_uiCount >= kMaxInstructions) return MFALSE;
    // Opens a gap by moving the tail up one entry: inserting at 1 in a list of 3 moves entries 1
    // and 2 to 2 and 3.
    if (uiIndex < m_uiCount) {
        MemMove(&m_apInstructions[uiIndex + 1], &m_apInstructions[uiIndex],
                (m_uiCount - uiIndex) * sizeof(ShaderIrInstruction*));
    } else {
        uiIndex = m_uiCount;
    }
    m_apInstructions[uiIndex] = pInstr;
    ++m_uiCount;
    // Overwrites whatever kind and version the instruction had, so all members of the list agree
    // with the program.
    pInstr->m_uiShaderKind = m_uiShaderKind;
    pInstr->m_uiIrVersion = m_uiIrVersion;
    return MTRUE;
}

MBOOL ShaderIrProgram::RemoveInstruction(MUINT32 uiIndex) {
    if (uiIndex >= m_uiCount) return MFALSE;
    // Deleted before the shift, which overwrites the only listed pointer to it. For the last
    // instruction the shift moves zero bytes.
    delete m_apInstructions[uiIndex];
    MemMove(&m_apInstructions[uiIndex], &m_apInstructions[uiIndex + 1],
            (m_uiCount - uiIndex - 1) * sizeof(ShaderIrInstruction*));
    --m_uiCount;
    return MTRUE;
}

MBOOL ShaderIrProgram::ParseTokens(TokenReader& reader) {
    // A program parsed again drops what an earlier parse listed.
    DeleteInstructions();
    // Has to follow DeleteInstructions, which needs the old count to find what to delete.
    Reset();
    MUINT32 version;
    if (!reader.Take(&version)) return MFALSE;
    m_uiIrVersion = m_uiSourceVersion = version & 0xFFFF;
    for (;;) {
        MUINT32 t;
        // Running out of tokens counts as a normal end. An end token is only peeked at, so the
        // cursor stays on it.
        if (!reader.Peek(&t) || t == 0x0000FFFF || t == 0xFFFFFFFF) return MTRUE;
        ShaderIrInstruction* p = CreateInstruction();
        if (p == nullptr) return MFALSE;
        // InsertInstruction also sets the version, but only after decoding, which is too late for
        // choosing the layout.
        p->m_uiIrVersion = m_uiIrVersion;
        // A stream of dcl A, mov, dcl B ends up as B, A, mov. A failed decode or insertion leaves
        // the instruction outside the list, hence the delete here.
        if (!p->DecodeTokens(reader) || !InsertInstruction(p, p->m_uiOpcode == kIrOpDcl ? 0 : m_uiCount)) {
            delete p;
            return MFALSE;
        }
    }
}
