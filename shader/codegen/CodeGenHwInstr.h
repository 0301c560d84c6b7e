// The leaves of the program tree: hardware instruction nodes, one per
// instruction of the board's scalar shader unit.
// - CodeGenHwInstr: an arithmetic or move instruction, one 64-bit word;
// - CodeGenHwInstrEx: the same with one more word, written at emission as a
//   fixed sequence of seven words that the program can find again;
// - CodeGenSampleInstr: a texture sample or load, a sample record;
// - CodeGenFlowInstr: a control-flow instruction with its own layout.
// Each builds its pass-form record in the tree walk, and at emission writes
// a copy of itself carrying the registers of its record.
#pragma once

#include "shader/codegen/CodeGenInstr.h"
#include "shader/codegen/RefCounted.h"
#include "shader/hw/HwWordForm.h"

// Where the node's fields land in the instruction word (bit ranges of the
// word's own fields): rC bits 15-21, rB 22-28, rA 29-35, rD 46-52.
inline constexpr HwField kWordRC = HwField::SrcA;
inline constexpr HwField kWordRB = HwField::SrcB;
inline constexpr HwField kWordRA = HwField::SrcC;
inline constexpr HwField kWordRD = HwField::SrcE;

// The node's operand fields, in the order of its modifier fields.
enum HwSrc : MUINT32 { kSrcA = 0, kSrcB, kSrcC, kSrcD, kSrcE, kHwSrcCount };

// placement bits: which operand field goes into which word field.
inline constexpr MUINT8 kPlaceSrcD = 0x01;  // rD (kind 11: register + 64)
inline constexpr MUINT8 kPlaceSrcE = 0x02;  // rC (kind 11: register + 64)
inline constexpr MUINT8 kPlaceDest = 0x04;  // rDest
inline constexpr MUINT8 kPlaceAltD = 0x08;  // rD from altRegD
inline constexpr MUINT8 kPlaceAltC = 0x10;  // rC from altRegC
inline constexpr MUINT8 kPlaceSrcA = 0x20;  // rA
inline constexpr MUINT8 kPlaceSrcB = 0x40;  // rB
inline constexpr MUINT8 kPlaceSrcC = 0x80;  // rC

// status bits.
inline constexpr MUINT8 kStatusDest = 0x01;         // the destination (field or mask) is filled
inline constexpr MUINT8 kStatusMade = 0x02;         // made by an appender or builder
inline constexpr MUINT8 kStatusConditional = 0x04;  // conditional write
inline constexpr MUINT8 kStatusSelectorMod = 0x08;  // selector bits 5-7 hold a result modifier
inline constexpr MUINT8 kStatusMode2 = 0x10;        // runs in mode 2
inline constexpr MUINT8 kStatusLinked = 0x20;       // carries a link to its block

// An operand counts as present when its kind is not 15 and a lane bit is set.
constexpr bool IsPresent(OperandWord w) { return OperandKindOf(w) != kKindNone && OperandLanes(w) != 0; }

class CodeGenHwInstr : public RefCounted {
public:
    MUINT32 m_uiControl = 0;
    MUINT8 m_ucSelector = 0;  // bits 0-4 condition selector, bits 5-7 secondary selector
    MUINT8 m_ucDestMask = 0;  // implicit destination: p0 half 0 (bits 0-1), half 1 (2-3), second predicate (4-5)
    MUINT8 m_ucPlacement = 0;
    MUINT8 m_ucStatus = 0;
    OperandWord m_uiSrcD = kEmptyOperand;
    OperandWord m_uiSrcA = kEmptyOperand;
    OperandWord m_uiSrcB = kEmptyOperand;
    OperandWord m_uiDest = kEmptyOperand;
    OperandWord m_uiSrcC = kEmptyOperand;
    OperandWord m_uiSrcE = kEmptyOperand;
    MUINT16 m_usAltRegD = 0;
    MUINT16 m_usAltRegC = 0;
    MUINT16 m_ausModifier[kHwSrcCount] = {};  // low nibble: bit 0 flag, bit 1 flag, bits 2-3 a value
    OperandWord m_uiImplicitSrcReg = kEmptyOperand;
    OperandWord m_uiImplicitDstReg = kEmptyOperand;
    RefCounted* m_pLink = nullptr;  // the block the node belongs to (counted)

    // A new node holding its first reference, or null.
    static CodeGenHwInstr* Create() { return CreateRefCounted<CodeGenHwInstr>(); }
    CodeGenHwInstr() = default;
    // Every field, with a reference of its own on the link; the copy starts
    // without references.
    CodeGenHwInstr(const CodeGenHwInstr& o);
    ~CodeGenHwInstr() override;

    MUINT32 Accept(PassContext& P) override;
    MUINT32 Encode(HwProgram& program) override;
    MUINT32 Expand(HwProgram& program, const IrInstr& instr) override;
    MUINT32 IsSecondaryOp130Or131() override;
    MUINT32 IsLinkedSecondaryOp130Or131() override;
    MUINT32 IsSecondaryOp129() override;
    MUINT32 IsLinkedSecondaryOp129() override;
    MUINT32 GetLinkStaticCount() override;
    MUINT32 GetLinkRunsWhole() override;

    // ---- fields

    // Inline, through a table of the fields (below the class): the walk and
    // the appenders reach the fields in loops over the sources.
    inline OperandWord& Src(HwSrc s);
    OperandWord Src(HwSrc s) const { return const_cast<CodeGenHwInstr*>(this)->Src(s); }
    MUINT32 Unit() const { return m_uiControl >> 28; }
    MUINT32 OpcodeField() const { return (m_uiControl >> 21) & 31; }
    MUINT32 SecondaryField() const { return (m_uiControl >> 14) & 31; }
    MUINT32 UnitMode() const { return (m_uiControl >> 19) & 3; }
    // Sets (v nonzero) or clears the control bits of the mask.
    void SetControl(MUINT32 uiMask, MUINT32 v) {
        m_uiControl = v != 0 ? (m_uiControl | uiMask) : (m_uiControl & ~uiMask);
    }
    void SetLaneCode(MUINT32 uiCode) { m_ucSelector = static_cast<MUINT8>((m_ucSelector & 0xE0) | (uiCode & 31)); }
    void SetSecondarySelector(MUINT32 v) { m_ucSelector = static_cast<MUINT8>((m_ucSelector & 0x1F) | ((v & 7) << 5)); }
    void SetStatus(MUINT8 uiMask, MUINT32 v) {
        m_ucStatus = static_cast<MUINT8>(v != 0 ? (m_ucStatus | uiMask) : (m_ucStatus & ~uiMask));
    }
    void SetPlacement(MUINT8 uiMask, MUINT32 v) {
        m_ucPlacement = static_cast<MUINT8>(v != 0 ? (m_ucPlacement | uiMask) : (m_ucPlacement & ~uiMask));
    }
    // Makes the node link to the block (with a reference) and sets status bit 5.
    void LinkTo(RefCounted* pBlock);

    // ---- setters

    void SetSrcModifier(HwSrc s, MUINT32 uiFlag0, MUINT32 uiFlag1, MUINT32 uiValue2) {
        const MUINT32 nibble = (uiFlag0 & 1) | ((uiFlag1 & 1) << 1) | ((uiValue2 & 3) << 2);
        m_ausModifier[s] = static_cast<MUINT16>((m_ausModifier[s] & ~0xFu) | nibble);
    }
    void SetSrcAModifier(MUINT32 a, MUINT32 b, MUINT32 c) { SetSrcModifier(kSrcA, a, b, c); }
    void SetSrcBModifier(MUINT32 a, MUINT32 b, MUINT32 c) { SetSrcModifier(kSrcB, a, b, c); }
    void SetSrcCModifier(MUINT32 a, MUINT32 b, MUINT32 c) { SetSrcModifier(kSrcC, a, b, c); }
    void SetSrcDModifier(MUINT32 a, MUINT32 b, MUINT32 c) { SetSrcModifier(kSrcD, a, b, c); }
    void SetSrcEModifier(MUINT32 a, MUINT32 b, MUINT32 c) { SetSrcModifier(kSrcE, a, b, c); }
    void SetUnit(MUINT32 uiUnit) { m_uiControl = (m_uiControl & 0x0FFFFFFF) | ((uiUnit & 15) << 28); }
    // The unit of the mode's family: {10, 4, 6} and {11, 5, 7} for modes
    // {1, 2, 3}; units 8 and 9 keep their number and store the mode.
    void SetUnitAndMode(MUINT32 u, MUINT32 uiMode) {
        SetUnit(u);
        if (uiMode < 1 || uiMode > 3) return;
        constexpr MUINT8 kFamilyEven[4] = {0, 10, 4, 6};
        constexpr MUINT8 kFamilyOdd[4] = {0, 11, 5, 7};
        if (u == 4 || u == 6 || u == 10)
            SetUnit(kFamilyEven[uiMode]);
        else if (u == 5 || u == 7 || u == 11)
            SetUnit(kFamilyOdd[uiMode]);
        else if (u == 8 || u == 9)
            m_uiControl = (m_uiControl & ~(3u << 19)) | ((uiMode - 1) << 19);
    }
    // Set the unit first: the variant bits depend on it.
    void SetOpcode(MUINT32 uiCode);
    void SetSecondaryOp(MUINT32 uiCode);

    // ---- readers

    MUINT32 GetOpcode() const;
    MUINT32 GetSecondaryOp() const;
    MUINT32 IsUnit10SecondaryOnly() const { return Unit() == 10 && GetOpcode() == 0 ? 1 : 0; }
    MUINT32 IsSecondary136Or137() const;
    OperandWord GetImplicitSource() const;
    OperandWord GetImplicitDest() const;
    OperandWord GetSecondaryImplicitSource() const;
    // The low nibble of the byte from the condition selector (high nibble kept).
    void GetSelectorMask(MUINT8* puiOut) const;
    MUINT32 IsOpcode20Form(MUINT32 uiMode) const;

    // The instruction word of the node as it stands.
    MUINT64 EncodeWord() const;

    // The walk's visits: kind 2 appends the pass-form record(s), kind 3
    // takes the registers of a record.
    MUINT32 BuildPassInstr(PassContext& P);
    void ApplyPassInstr(const IrInstr& instr);

protected:
    // The secondary-operation queries share one test.
    MUINT32 IsDualSecondary(MUINT32 a, MUINT32 b) const;
};

// The operand fields by source; past the last, the last.
inline constexpr OperandWord CodeGenHwInstr::*kSrcFields[kHwSrcCount] = {
    &CodeGenHwInstr::m_uiSrcA, &CodeGenHwInstr::m_uiSrcB, &CodeGenHwInstr::m_uiSrcC,
    &CodeGenHwInstr::m_uiSrcD, &CodeGenHwInstr::m_uiSrcE,
};
inline OperandWord& CodeGenHwInstr::Src(HwSrc s) { return this->*kSrcFields[s < kSrcE ? s : kSrcE]; }

// A unit of the operation-variant pairs (4, 5, 6, 7, 10, 11).
constexpr bool IsVariantPairUnit(MUINT32 uiUnit) { return uiUnit < 16 && ((0xCF0u >> uiUnit) & 1) != 0; }

class CodeGenHwInstrEx : public CodeGenHwInstr {
public:
    MUINT32 m_uiExMode = 0;  // 1 the head node (writes nothing), 0 a component node (seven words)

    static CodeGenHwInstrEx* Create() { return CreateRefCounted<CodeGenHwInstrEx>(); }
    CodeGenHwInstrEx() = default;
    CodeGenHwInstrEx(const CodeGenHwInstrEx& o) : CodeGenHwInstr(o), m_uiExMode(o.m_uiExMode) {}

    MUINT32 Accept(PassContext& P) override;
    MUINT32 Expand(HwProgram& program, const IrInstr& instr) override;

    void InitHead(const CodeGenInstr& rec);
    void InitComponent(const CodeGenInstr& rec);
};

class CodeGenSampleInstr : public RefCounted {
public:
    MUINT16 m_usSampleFlags = 0;  // bits 0-4 flags F0-F4, bits 5-14 the sample index
    OperandWord m_uiResource = kEmptyOperand;
    OperandWord m_uiCoord0 = kEmptyOperand;
    OperandWord m_uiCoord1 = kEmptyOperand;
    OperandWord m_uiDest = kEmptyOperand;
    MUINT32 m_auiResourceInfo[4] = {};  // the fourth word's bits 6-8 the dimension
    MUINT32 m_auiCoordInfo[4] = {};
    MUINT32 m_uiDescriptor0 = 0;  // fields at bits 0-3, 4-5, 6-9, 10-11
    MUINT32 m_uiDescriptor1 = 0;

    static CodeGenSampleInstr* Create() { return CreateRefCounted<CodeGenSampleInstr>(); }
    CodeGenSampleInstr() = default;
    CodeGenSampleInstr(const CodeGenSampleInstr& o);

    MUINT32 Accept(PassContext& P) override;
    MUINT32 Encode(HwProgram& program) override;
    MUINT32 Expand(HwProgram& program, const IrInstr& instr) override;

    MUINT32 Flag(MUINT32 i) const { return (m_usSampleFlags >> i) & 1; }
    MUINT32 Dimension() const { return (m_auiResourceInfo[3] >> 6) & 7; }
    MUINT32 BuildPassInstr(PassContext& P);
    void ApplyPassInstr(const IrInstr& instr);
};

class CodeGenFlowInstr : public RefCounted {
public:
    MUINT32 m_uiControl = 0;  // byte 0 flags, bit 8 flag, bits 22-26 flow opcode, bits 28-31 unit
    MUINT32 m_uiTarget = 0;
    MUINT16 m_usPlacement = 0;
    OperandWord m_uiOperand0 = kEmptyOperand;
    OperandWord m_uiOperand1 = kEmptyOperand;
    OperandWord m_uiOperand2 = kEmptyOperand;

    static CodeGenFlowInstr* Create() { return CreateRefCounted<CodeGenFlowInstr>(); }
    CodeGenFlowInstr() = default;
    CodeGenFlowInstr(const CodeGenFlowInstr& o);

    MUINT32 Accept(PassContext& P) override;
    MUINT32 Encode(HwProgram& program) override;
    MUINT32 Expand(HwProgram& program, const IrInstr& instr) override;

    MUINT32 FlowOpcode() const { return (m_uiControl >> 22) & 31; }
    void SetFlowOpcode(MUINT32 op) { m_uiControl = (m_uiControl & ~(31u << 22)) | ((op & 31) << 22); }
    // The word before the flow opcodes' adjustments.
    MUINT64 EncodeWord() const;
    MUINT32 BuildPassInstr(PassContext& P);
    void ApplyPassInstr(const IrInstr& instr);
};

// Flow placement bits.
inline constexpr MUINT16 kFlowTargetAll = 0x01;   // target into word bits 0-31 (also 0x40)
inline constexpr MUINT16 kFlowOperand0 = 0x02;    // operand0 into bits 47-52
inline constexpr MUINT16 kFlowOperand1 = 0x04;    // operand1 into bits 0-5
inline constexpr MUINT16 kFlowTargetByte = 0x08;  // target bits 0-2 and 4-7
inline constexpr MUINT16 kFlowOperand2 = 0x10;    // operand2 into bits 41-45
inline constexpr MUINT16 kFlowMerge = 0x20;       // the destination keeps its other lanes
inline constexpr MUINT16 kFlowTargetAll2 = 0x40;
inline constexpr MUINT16 kFlowReadsP1 = 0x100;  // reads the second predicate register
