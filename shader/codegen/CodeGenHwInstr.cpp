/*
 * Packs shader instruction nodes into machine words and hands them to an HwProgram. For arithmetic
 * nodes the setters store the operation, its variant flags and the unit in one control word, the
 * readers and queries decode that same word, and encoding moves its bits into a 64-bit word before
 * the placed operand registers go over them. Sample nodes become a paired-input record instead,
 * and flow nodes use a word layout of their own. Set the unit before the opcode, and the secondary
 * operation before the placement of source D, because each later step depends on or overwrites the
 * earlier one. Encoders return 1 on success and 0 when the program refuses the data.
 */
#include "shader/codegen/CodeGenHwInstr.h"

#include <utility>

#include "shader/codegen/CodeGenBlock.h"
#include "shader/codegen/PassForm.h"
#include "shader/hw/HwProgram.h"

namespace {

// ---- operation variants
//
// An effective operation code is 9 bits: bit 8 is a variant kept in a flag
// bit of the control word. Per base code: the control bits the code owns,
// those it always sets and those that mark the variant. These are the
// opcode's bits; the secondary operation's bits are one lower, and a unit
// of the variant pairs writes both.
struct HwVariant {
    MUINT32 code;
    MUINT32 owned;
    MUINT32 always;
    MUINT32 variant;
};
inline constexpr HwVariant kHwVariants[] = {
    {1, 1u << 11, 0, 1u << 11},  {4, 1u << 7, 0, 1u << 7},
    {16, 1u << 13, 0, 1u << 13}, {17, (1u << 13) | (1u << 7), 1u << 13, 1u << 7},
    {19, 1u << 13, 0, 1u << 13},
};
// The secondary operations 130 and 131 keep their variant in bit 26.
inline constexpr MUINT32 kSecondaryVariant130 = 1u << 26;

constexpr MUINT32 kVariantCount = sizeof(kHwVariants) / sizeof(kHwVariants[0]);
// The row of each base code below 32 (kVariantCount: none); every setter
// and reader looks its code up, so by index rather than by a scan.
struct VariantRows {
    MUINT8 row[32];
};
constexpr VariantRows MakeVariantRows() {
    VariantRows t = {};
    for (MUINT8& r : t.row) r = kVariantCount;
    // Filling from the last row down lets the earliest row win if two rows ever share a code.
    // Codes must stay below 32, the size of the index.
    for (MUINT32 k = kVariantCount; k-- > 0;) t.row[kHwVariants[k].code] = static_cast<MUINT8>(k);
    return t;
}
inline constexpr VariantRows kVariantRows = MakeVariantRows();

constexpr const HwVariant* FindVariant(MUINT32 base) {
    // The bound comes first because secondary codes such as 130 lie past the 32 entries.
    if (base >= 32 || kVariantRows.row[base] == kVariantCount) return nullptr;
    return &kHwVariants[kVariantRows.row[base]];
}
static_assert(FindVariant(17) == &kHwVariants[3] && FindVariant(1) == &kHwVariants[0] && FindVariant(2) == nullptr &&
              FindVariant(131) == nullptr);
static_assert(FindVariant(20) == nullptr);  // IsOpcode20Form reads the field alone

// Clears all owned bits before setting any, so a variant left by an earlier call cannot survive
// when bVariant is false. Control bits outside the owned mask pass through unchanged.
constexpr MUINT32 ApplyVariant(MUINT32 control, MUINT32 owned, MUINT32 always, MUINT32 variant, bool bVariant) {
    return (control & ~owned) | always | (bVariant ? variant : 0);
}

// The variant is reported only when its always bits and its variant bits are all set. Code 17 with
// bits 13 and 7 (0x2080) reads as 273, but with bit 13 alone as 17. With shift 1, the secondary
// form, the same test uses bits 12 and 6.
constexpr MUINT32 ReadVariant(MUINT32 control, MUINT32 base, MUINT32 shift) {
    const HwVariant* v = FindVariant(base);
    if (v == nullptr) return base;
    const MUINT32 need = (v->always | v->variant) >> shift;
    return (control & need) == need ? base + 0x100 : base;
}

// ---- implicit operands by the condition selector (bits 0-4)

struct SelectorRow {
    OperandWord source;
    MUINT8 mask;
};

// The special selectors 28-31 and 12-15 must be sorted out first; what remains, 0-11 and 16-27,
// repeats with period 16. Selector 23 gives group 1 and lane index 3, so its source is half 1 lane
// 1 and its mask 0x8 | 3 = 0xB. Selector 26 gives group 2 and index 2: half 1 lane 0, mask 0x4.
constexpr SelectorRow SelectorRowOf(MUINT32 sel) {
    constexpr OperandWord kByLane[4] = {kP0Half0Lane0, kP0Half0Lane1, kP0Half1Lane0, kP0Half1Lane1};
    constexpr MUINT8 kMaskBoth[4] = {0xC, 0xF, 0xC, 0xF};  // both lanes tested
    if (sel >= 28 && sel <= 30) return {kEmptyOperand, 0x2};
    if (sel == 31) return {kP1Both, 0xE};
    if (sel >= 12 && sel <= 15) return {(sel & 1) != 0 ? kP0Half1Both : kP0Half0Both, 0xE};
    const MUINT32 group = (sel & 15) >> 2;  // 0 both lanes, 1 lane 1, 2 lane 0
    const MUINT8 m =
        group == 0 ? kMaskBoth[sel & 3]
                   : static_cast<MUINT8>(group == 1 ? 0x8 | ((sel & 1) != 0 ? 3 : 0) : 0x4 | ((sel & 1) != 0 ? 3 : 0));
    return {kByLane[sel & 3], m};
}

struct SelectorTable {
    SelectorRow rows[32];
};
constexpr SelectorTable MakeSelectorTable() {
    SelectorTable t = {};
    for (MUINT32 s = 0; s < 32; ++s) t.rows[s] = SelectorRowOf(s);
    return t;
}
inline constexpr SelectorTable kSelectors = MakeSelectorTable();
static_assert(kSelectors.rows[0].source == kP0Half0Lane0 && kSelectors.rows[24].source == kP0Half0Lane0 &&
              kSelectors.rows[27].source == kP0Half1Lane1 && kSelectors.rows[14].source == kP0Half0Both &&
              kSelectors.rows[15].source == kP0Half1Both && kSelectors.rows[29].source == kEmptyOperand &&
              kSelectors.rows[31].source == kP1Both);
static_assert(kSelectors.rows[18].mask == 0xC && kSelectors.rows[19].mask == 0xF && kSelectors.rows[22].mask == 0x8 &&
              kSelectors.rows[23].mask == 0xB && kSelectors.rows[26].mask == 0x4 && kSelectors.rows[27].mask == 0x7 &&
              kSelectors.rows[13].mask == 0xE && kSelectors.rows[31].mask == 0xE && kSelectors.rows[30].mask == 0x2);

// Only a single lane or both lanes of one predicate half, or of the second predicate, can be named
// as one operand. Any other combination, such as 5, and a zero mask give the empty operand.
constexpr OperandWord ImplicitDestOf(MUINT32 mask) {
    switch (mask) {
    case 1: return kP0Half0Lane0;
    case 2: return kP0Half0Lane1;
    case 3: return kP0Half0Both;
    case 4: return kP0Half1Lane0;
    case 8: return kP0Half1Lane1;
    case 12: return kP0Half1Both;
    case 16: return kP1Lane0;
    case 32: return kP1Lane1;
    case 48: return kP1Both;
    default: return kEmptyOperand;
    }
}

inline constexpr OperandWord kSecondaryImplicit[8] = {kP0Half0Lane0, kP0Half0Lane1, kP0Half1Lane0, kP0Half1Lane1,
                                                      kP1Lane0,      kP1Lane1,      kEmptyOperand, kEmptyOperand};

// The operand fields in placement order, with their word fields.
struct PlacementRow {
    MUINT8 bit;
    HwField field;
    MUINT8 source;  // HwSrc, or kAltD / kAltC / kDest below
};
inline constexpr MUINT8 kAltD = 10, kAltC = 11, kDestField = 12;
// The order decides who wins a shared word field: rC takes AltC over source E over source C, and
// rD takes AltD over source D.
inline constexpr PlacementRow kPlacementOrder[] = {
    {kPlaceSrcA, kWordRA, kSrcA}, {kPlaceSrcB, kWordRB, kSrcB}, {kPlaceSrcC, kWordRC, kSrcC},
    {kPlaceSrcD, kWordRD, kSrcD}, {kPlaceSrcE, kWordRC, kSrcE}, {kPlaceDest, HwField::Dest, kDestField},
    {kPlaceAltD, kWordRD, kAltD}, {kPlaceAltC, kWordRC, kAltC},
};

// Register code of an operand field: low 7 bits, kind 11 plus 64.
constexpr MUINT32 FieldRegister(OperandWord w, bool bKind11Offset) {
    // The offset is added before the mask, so a kind 11 operand with register 5 gives 69, and one
    // with register 64 wraps to 0.
    const MUINT32 r = OperandRegister(w) + (bKind11Offset && OperandKindOf(w) == kKindFlowNode ? 64 : 0);
    return r & 0x7F;
}

// One placement row into the word. The rows are unrolled at compile time
// (PlaceRows), so each row's field and source are constants.
template <size_t K>
void PlaceRow(const CodeGenHwInstr& n, HwInstructionWord& w) {
    constexpr PlacementRow row = kPlacementOrder[K];
    if ((n.m_ucPlacement & row.bit) == 0) return;
    MUINT32 r;
    if constexpr (row.source == kAltD)
        r = n.m_usAltRegD & 0x7F;
    else if constexpr (row.source == kAltC)
        r = n.m_usAltRegC & 0x7F;
    else if constexpr (row.source == kDestField)
        r = FieldRegister(n.m_uiDest, false);
    else
        r = FieldRegister(n.Src(static_cast<HwSrc>(row.source)), row.source == kSrcD || row.source == kSrcE);
    w.Set(row.field, r);
}
template <size_t... K>
void PlaceRows(const CodeGenHwInstr& n, HwInstructionWord& w, std::index_sequence<K...>) {
    (PlaceRow<K>(n, w), ...);  // in table order: a later row overwrites a shared field
}

// Variants 386 and 387 are listed beside their base codes because GetSecondaryOp returns the full
// code, not the base.
bool IsPredicateSecondary(MUINT32 s) { return s == 129 || s == 130 || s == 131 || s == 386 || s == 387; }

}  // namespace

// ---- creation

CodeGenHwInstr::CodeGenHwInstr(const CodeGenHwInstr& o)
    : RefCounted(FreshCount{}),
      m_uiControl(o.m_uiControl),
      m_ucSelector(o.m_ucSelector),
      m_ucDestMask(o.m_ucDestMask),
      m_ucPlacement(o.m_ucPlacement),
      m_ucStatus(o.m_ucStatus),
      m_uiSrcD(o.m_uiSrcD),
      m_uiSrcA(o.m_uiSrcA),
      m_uiSrcB(o.m_uiSrcB),
      m_uiDest(o.m_uiDest),
      m_uiSrcC(o.m_uiSrcC),
      m_uiSrcE(o.m_uiSrcE),
      m_usAltRegD(o.m_usAltRegD),
      m_usAltRegC(o.m_usAltRegC),
      m_uiImplicitSrcReg(o.m_uiImplicitSrcReg),
      m_uiImplicitDstReg(o.m_uiImplicitDstReg),
      m_pLink(o.m_pLink) {
    for (MUINT32 i = 0; i < kHwSrcCount; ++i) m_ausModifier[i] = o.m_ausModifier[i];
    // The initializer copied the bare pointer. This reference pairs with the Release in the
    // destructor; without it, destroying the copy would drop a reference that belongs to the
    // original.
    if (m_pLink != nullptr) m_pLink->AddRef();
}

CodeGenHwInstr::~CodeGenHwInstr() {
    if (m_pLink != nullptr) m_pLink->Release();
}

void CodeGenHwInstr::LinkTo(RefCounted* pBlock) {
    RefPtrAssign(&m_pLink, pBlock);
    // The bit is set whatever pBlock is. The two linked queries test this bit, while the queries
    // that read through the link test the pointer.
    m_ucStatus |= kStatusLinked;
}

// ---- setters

void CodeGenHwInstr::SetOpcode(MUINT32 uiCode) {
    m_uiControl = (m_uiControl & ~(31u << 21)) | ((uiCode & 31) << 21);
    const HwVariant* v = FindVariant(uiCode & 0xFF);
    // The 5-bit field is already written here. A code without a variant row, or above 0x1FF,
    // leaves the flag bits as they stand.
    if (v == nullptr || uiCode > 0x1FF) return;
    const bool pair = IsVariantPairUnit(Unit());
    // On pair units every mask is doubled one bit lower, so the opcode's variant also lands in the
    // secondary operation's bits. Setting 0x111 on unit 4 sets bits 13, 12, 7 and 6; on unit 8 it
    // sets only 13 and 7.
    const auto widen = [pair](MUINT32 m) { return pair ? m | (m >> 1) : m; };
    m_uiControl = ApplyVariant(m_uiControl, widen(v->owned), widen(v->always), widen(v->variant), uiCode >= 0x100);
}

void CodeGenHwInstr::SetSecondaryOp(MUINT32 uiCode) {
    m_uiControl = (m_uiControl & ~(31u << 14)) | ((uiCode & 31) << 14);
    // The secondary code is encoded into rD, the word field source D would overwrite. A caller
    // that wants source D placed must set that placement after this call.
    m_ucPlacement &= static_cast<MUINT8>(~kPlaceSrcD);
    const MUINT32 base = uiCode & 0xFF;
    const bool bVariant = uiCode >= 0x100 && uiCode <= 0x1FF;
    if (base == 130 || base == 131) {
        m_uiControl = ApplyVariant(m_uiControl, kSecondaryVariant130, 0, kSecondaryVariant130, bVariant);
        return;
    }
    const HwVariant* v = FindVariant(base);
    if (v == nullptr || uiCode > 0x1FF) return;
    m_uiControl = ApplyVariant(m_uiControl, v->owned >> 1, v->always >> 1, v->variant >> 1, bVariant);
}

// ---- readers

MUINT32 CodeGenHwInstr::GetOpcode() const { return ReadVariant(m_uiControl, OpcodeField(), 0); }

MUINT32 CodeGenHwInstr::GetSecondaryOp() const {
    const MUINT32 s = SecondaryField();
    // With a nonzero opcode the field is read as an ordinary code below 32. With opcode 0 it
    // stands for the codes from 128 up: field 2 is 130, or 386 when bit 26 is set, and values
    // without a case read as 128. The result therefore changes if the opcode is set later.
    if (OpcodeField() != 0) return ReadVariant(m_uiControl, s, 1);
    const bool v = (m_uiControl & kSecondaryVariant130) != 0;
    switch (s) {
    case 1: return 129;
    case 2: return v ? 386 : 130;
    case 3: return v ? 387 : 131;
    case 5: return 133;
    case 7: return 135;
    case 8: return 136;
    case 9: return 137;
    default: return 128;
    }
}

MUINT32 CodeGenHwInstr::IsSecondary136Or137() const {
    if (Unit() != 8 || GetOpcode() != 0) return 0;
    const MUINT32 s = GetSecondaryOp();
    return s == 136 || s == 137 ? 1 : 0;
}

OperandWord CodeGenHwInstr::GetImplicitSource() const { return kSelectors.rows[m_ucSelector & 31].source; }

void CodeGenHwInstr::GetSelectorMask(MUINT8* puiOut) const {
    *puiOut = static_cast<MUINT8>((*puiOut & 0xF0) | kSelectors.rows[m_ucSelector & 31].mask);
}

OperandWord CodeGenHwInstr::GetImplicitDest() const { return ImplicitDestOf(m_ucDestMask & 0x7F); }

OperandWord CodeGenHwInstr::GetSecondaryImplicitSource() const {
    if ((Unit() != 8 && Unit() != 9) || GetOpcode() != 0) return kEmptyOperand;
    const MUINT32 s = GetSecondaryOp();
    // Code 131 and its variant get no implicit source here, although they share the variant bit
    // with 130.
    if (s != 130 && s != 386) return kEmptyOperand;
    return kSecondaryImplicit[m_ucSelector >> 5];
}

MUINT32 CodeGenHwInstr::IsOpcode20Form(MUINT32 uiMode) const {
    // Any nonzero uiMode asks for a node with the mode 2 status bit, and zero for one without it.
    if (((m_ucStatus & kStatusMode2) != 0) != (uiMode != 0)) return 0;
    // The selector and the opcode first: most nodes fail there. Opcode 20
    // has no variant, so its field alone names it.
    const MUINT32 sel = m_ucSelector & 31;
    if ((sel < 28 || sel > 30) || OpcodeField() != 20 || (m_ucSelector >> 5) != 0) return 0;
    const auto bit = [this](MUINT32 b) { return (m_uiControl >> b) & 1; };
    // The accepted values 6 and 10 mean bit 9 set, bit 7 clear and exactly one of bits 13 and 27
    // set. c2 makes the same test one bit lower, for the secondary operation, and counts only on
    // units 8 and 9.
    const MUINT32 c = bit(7) + 2 * bit(9) + 4 * bit(13) + 8 * bit(27);
    const MUINT32 c2 = bit(6) + 2 * bit(8) + 4 * bit(12) + 8 * bit(26);
    const bool pair = IsVariantPairUnit(Unit());
    if (!pair && Unit() != 8 && Unit() != 9) return 0;
    if (c != 6 && c != 10) return 0;
    if (bit(5) != 0 && sel != 30) return 0;
    if (!pair && (GetSecondaryOp() != 20 || (c2 != 6 && c2 != 10))) return 0;
    // Together with the bit 5 test above: bit 4 alone accepts selectors 28 to 30, both bits accept
    // only 30, neither accepts only 29, and bit 5 alone accepts none.
    if (bit(4) != 0) return 1;
    return sel == 29 ? 1 : 0;
}

// ---- queries

MUINT32 CodeGenHwInstr::IsDualSecondary(MUINT32 a, MUINT32 b) const {
    const MUINT32 u = Unit();
    if ((u != 8 && u != 9 && u != 12 && u != 13) || GetOpcode() != 0) return 0;
    // The comparison is with full codes, so a 130 whose bit 26 is set reads as 386 and does not
    // match 130.
    const MUINT32 s = GetSecondaryOp();
    return s == a || s == b ? 1 : 0;
}

MUINT32 CodeGenHwInstr::IsSecondaryOp130Or131() { return IsDualSecondary(130, 131); }
MUINT32 CodeGenHwInstr::IsSecondaryOp129() { return IsDualSecondary(129, 129); }
MUINT32 CodeGenHwInstr::IsLinkedSecondaryOp130Or131() {
    return (m_ucStatus & kStatusLinked) != 0 ? IsSecondaryOp130Or131() : 0;
}
MUINT32 CodeGenHwInstr::IsLinkedSecondaryOp129() { return (m_ucStatus & kStatusLinked) != 0 ? IsSecondaryOp129() : 0; }
MUINT32 CodeGenHwInstr::GetLinkStaticCount() {
    // The cast is unchecked, so whatever is passed to LinkTo must be a CodeGenBlock.
    return m_pLink != nullptr ? static_cast<CodeGenBlock*>(m_pLink)->m_uiStaticCount : 0;
}
MUINT32 CodeGenHwInstr::GetLinkRunsWhole() { return m_pLink != nullptr ? m_pLink->GetLoopLink().m_uiSubPrograms : 0; }

// ---- encoding

MUINT64 CodeGenHwInstr::EncodeWord() const {
    HwInstructionWord w = {kHwEmptyWord};
    w.Set(HwField::SlotCode, m_ucSelector & 31);
    w.Set(HwField::ModeBits, m_ucSelector >> 5);
    // This is the default for the destination field; when kPlaceDest is set, PlaceRows below
    // replaces it with the register of m_uiDest.
    w.Set(HwField::Dest, m_ucDestMask & 0x7F);
    // Control bits 4-13 are the five flag pairs of word bits 36-45, in
    // order: one move (the empty word has them clear).
    constexpr MUINT64 kPairBits = HwFieldMask(HwField::Pair36) | HwFieldMask(HwField::Pair38) |
                                  HwFieldMask(HwField::Pair40) | HwFieldMask(HwField::Pair42) |
                                  HwFieldMask(HwField::Pair44);
    static_assert(kPairBits == MUINT64{0x3FF} << 36 && (kHwEmptyWord & kPairBits) == 0);
    w.m_ullBits |= static_cast<MUINT64>((m_uiControl >> 4) & 0x3FF) << 36;
    // Seven bits go into rD: the secondary code in the low five and the unit mode in the top two.
    // Code 2 with stored mode 2 gives 2 + 64 = 66. A placed source D or AltD replaces all of them,
    // so PlaceRows has to run after this.
    w.Set(kWordRD, (m_uiControl >> 14) & 0x7F);
    w.Set(HwField::Op, OpcodeField());
    w.Set(HwField::Pair58, (m_uiControl >> 26) & 3);
    w.Set(HwField::Class, Unit());
    PlaceRows(*this, w, std::make_index_sequence<sizeof(kPlacementOrder) / sizeof(kPlacementOrder[0])>{});
    return w.m_ullBits;
}

MUINT32 CodeGenHwInstr::Encode(HwProgram& program) {
    // The flag is raised on the whole program before the append, so it stays set even if the
    // append fails.
    if ((Unit() == 8 || Unit() == 9) && GetOpcode() == 0 && IsPredicateSecondary(GetSecondaryOp()))
        program.m_ucFlags |= kHwFlagNoOptimize;
    return program.AppendInstruction(EncodeWord()) != 0 ? 1 : 0;
}

// ---- sample nodes

CodeGenSampleInstr::CodeGenSampleInstr(const CodeGenSampleInstr& o)
    : RefCounted(FreshCount{}),
      m_usSampleFlags(o.m_usSampleFlags),
      m_uiResource(o.m_uiResource),
      m_uiCoord0(o.m_uiCoord0),
      m_uiCoord1(o.m_uiCoord1),
      m_uiDest(o.m_uiDest),
      m_uiDescriptor0(o.m_uiDescriptor0),
      m_uiDescriptor1(o.m_uiDescriptor1) {
    for (MUINT32 i = 0; i < 4; ++i) {
        m_auiResourceInfo[i] = o.m_auiResourceInfo[i];
        m_auiCoordInfo[i] = o.m_auiCoordInfo[i];
    }
}

MUINT32 CodeGenSampleInstr::Encode(HwProgram& program) {
    // Indexed by a 3-bit code, so eight entries cover every value. Codes 3 and 4 both count three
    // coordinates, and flag 0 adds one more: code 2 with flag 0 set gives 3.
    static constexpr MUINT8 kDimensions[8] = {0, 1, 2, 3, 3, 0, 0, 0};
    const auto field = [this](MUINT32 lo, MUINT32 width) {
        const MUINT32 m = (1u << width) - 1;
        return static_cast<MUINT8>((((m_uiDescriptor1 >> lo) & m) << 2) | ((m_uiDescriptor0 >> lo) & m));
    };
    HwPairedInput r = {};
    r.m_ucFirstReg = kHwNoRegister;
    r.m_ucSecondReg = kHwNoRegister;
    r.m_usValue = static_cast<MUINT16>(OperandRegister(m_uiDest));
    // Only the first coordinate's kind decides this flag; the second coordinate's register is
    // copied without a look at its kind.
    r.m_ucFlag = OperandKindOf(m_uiCoord0) == kKindInput ? 1 : 0;
    r.m_usFirstLink = static_cast<MUINT16>(OperandRegister(m_uiCoord0));
    r.m_usSecondLink = static_cast<MUINT16>(OperandRegister(m_uiCoord1));
    r.m_ucSlot = static_cast<MUINT8>(OperandRegister(m_uiResource));
    r.m_ucCount = static_cast<MUINT8>(kDimensions[Dimension()] + Flag(0));
    r.m_ucFirstKind = r.m_ucSecondKind = 0;
    r.m_aucField[0] = field(0, 4);
    r.m_aucField[1] = field(4, 2);
    r.m_aucField[2] = field(6, 4);
    r.m_aucField[3] = field(10, 2);
    r.m_ucFlagB = static_cast<MUINT8>(Flag(0));
    r.m_ucFlagC = static_cast<MUINT8>(Flag(1));
    r.m_ucFlagD = static_cast<MUINT8>(Flag(2));
    r.m_ucFlagE = static_cast<MUINT8>(Flag(3));
    r.m_ucFlagF = static_cast<MUINT8>(Flag(4));
    r.m_usFieldG = static_cast<MUINT16>((m_usSampleFlags >> 5) & 0x3FF);
    r.m_usFirstLinkSlot = 0xFFFF;
    r.m_usSecondLinkSlot = 0xFFFF;
    return program.AddPairedInput(r) != 0 ? 1 : 0;
}

// ---- flow nodes

CodeGenFlowInstr::CodeGenFlowInstr(const CodeGenFlowInstr& o)
    : RefCounted(FreshCount{}),
      m_uiControl(o.m_uiControl),
      m_uiTarget(o.m_uiTarget),
      m_usPlacement(o.m_usPlacement),
      m_uiOperand0(o.m_uiOperand0),
      m_uiOperand1(o.m_uiOperand1),
      m_uiOperand2(o.m_uiOperand2) {}

MUINT64 CodeGenFlowInstr::EncodeWord() const {
    const auto put = [](MUINT64 w, MUINT32 lo, MUINT32 width, MUINT64 v) {
        const MUINT64 m = ((MUINT64{1} << width) - 1) << lo;
        return (w & ~m) | ((v << lo) & m);
    };
    MUINT64 w = 0;
    w = put(w, 32, 8, m_uiControl & 0xFF);
    w = put(w, 40, 1, (m_uiControl >> 8) & 1);
    w = put(w, 54, 5, FlowOpcode());
    w = put(w, 60, 4, m_uiControl >> 28);
    if ((m_usPlacement & kFlowOperand0) != 0) w = put(w, 47, 6, m_uiOperand0 & 0x3F);
    if ((m_usPlacement & kFlowOperand1) != 0) w = put(w, 0, 6, m_uiOperand1 & 0x3F);
    if ((m_usPlacement & kFlowOperand2) != 0) w = put(w, 41, 5, m_uiOperand2 & 0x1F);
    // The order of these writes matters. Mask 0xF7 leaves bit 3 as operand 1 wrote it, so operand
    // 1 of 0x3F with a target of 0 ends as 0x08. A full target, placed last, replaces all of bits
    // 0-31.
    if ((m_usPlacement & kFlowTargetByte) != 0) w = (w & ~MUINT64{0xF7}) | (m_uiTarget & 0xF7);
    if ((m_usPlacement & (kFlowTargetAll | kFlowTargetAll2)) != 0) w = put(w, 0, 32, m_uiTarget);
    return w;
}

MUINT32 CodeGenFlowInstr::Encode(HwProgram& program) {
    MUINT64 w = EncodeWord();
    const MUINT32 op = FlowOpcode();
    // The subtraction is done in 32 bits so that a borrow cannot reach the opcode and unit in the
    // upper half: a low half of 0 becomes 0xFFFFFFFC.
    if (op == 19 || op == 20) w = (w & ~MUINT64{0xFFFFFFFF}) | static_cast<MUINT32>(static_cast<MUINT32>(w) - 4);
    if (program.AppendInstruction(w) == 0) return 0;
    if (op != 19 && op != 20 && op != 21 && op != 22 && op != 25) return 1;
    program.m_ucFlags |= kHwFlagNoOptimize;
    // These opcodes take four words in the program, the instruction and three zero words. If a
    // later append fails, the words already added stay there and the caller only sees 0.
    for (MUINT32 i = 0; i < 3; ++i)
        if (program.AppendInstruction(0) == 0) return 0;
    return 1;
}
