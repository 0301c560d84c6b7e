// The shader intermediate form: vertex and pixel shaders of bytecode
// versions 1.x to 3.0 as a list of instructions in the bytecode's own
// numbering, whose operands carry register, register type, write mask,
// swizzle and modifiers. The bytecode front ends build programs of this form
// (each translator a subclass with its own instruction and operand classes)
// and the shader code generator reads them.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "shader/ir/TokenReader.h"

// A field of bits [Lo, Lo + Width) of a 32-bit word.
template <unsigned Lo, unsigned Width>
struct IrBits {
    static constexpr MUINT32 kMask = (Width >= 32 ? 0xFFFFFFFFu : ((1u << Width) - 1u)) << Lo;
    static constexpr MUINT32 Get(MUINT32 w) { return (w & kMask) >> Lo; }
    static constexpr MUINT32 Set(MUINT32 w, MUINT32 v) { return (w & ~kMask) | ((v << Lo) & kMask); }
};

// Bytecode register types the intermediate form names.
enum IrRegisterType : MUINT32 {
    kIrRegTemp = 0,
    kIrRegInput = 1,
    kIrRegConst = 2,
    kIrRegAddress = 3,  // also the texture registers of pixel shaders
    kIrRegOutput = 6,
    kIrRegConstInt = 7,
    kIrRegColorOut = 8,
    kIrRegDepthOut = 9,
    kIrRegSampler = 10,
    kIrRegConstBool = 14,
    kIrRegLoop = 15,
    kIrRegMisc = 17,
    kIrRegPredicate = 19,
};

// Bytecode opcodes the form treats specially.
enum IrOpcode : MUINT32 {
    kIrOpNop = 0,
    kIrOpSinCos = 37,
    kIrOpDcl = 31,
    kIrOpDefB = 47,
    kIrOpDefI = 48,
    kIrOpTexCoord = 64,
    kIrOpTex = 66,
    kIrOpDef = 81,
    kIrOpPhase = 0xFFFD,
    kIrOpComment = 0xFFFE,
    kIrOpEnd = 0xFFFF,
};

// One operand. Its value is three 32-bit words; copying an operand copies
// them.
class ShaderIrOperand : public MObject {
public:
    // Word 1.
    using DestFlag = IrBits<0, 1>;
    using RegNumber = IrBits<1, 16>;
    using RegType = IrBits<17, 5>;
    using Relative = IrBits<22, 1>;
    using ReservedFlag = IrBits<23, 1>;
    // Word 2.
    using WriteMask = IrBits<0, 4>;
    using ResultModifier = IrBits<4, 4>;
    using ShiftScale = IrBits<8, 4>;
    // Word 3.
    using SourceModifier = IrBits<0, 4>;
    using Swizzle = IrBits<4, 8>;

    MUINT32 m_uiWord1 = 0;
    MUINT32 m_uiWord2 = 0;
    MUINT32 m_uiWord3 = 0;

    ShaderIrOperand() = default;
    virtual ~ShaderIrOperand();
    // A source of register 0 of type 0: write mask 15, swizzle 0xE4, no
    // modifiers. The reserved flag and bits stay.
    virtual void Reset();
    // 1 in the base class; front ends test register ranges per type.
    virtual MBOOL Validate() const;

    static ShaderIrOperand* Create();

    MUINT32 IsDestination() const { return DestFlag::Get(m_uiWord1); }
    MUINT32 Register() const { return RegNumber::Get(m_uiWord1); }
    MUINT32 Type() const { return RegType::Get(m_uiWord1); }
    MUINT32 IsRelative() const { return Relative::Get(m_uiWord1); }
    MUINT32 Mask() const { return WriteMask::Get(m_uiWord2); }
    MUINT32 ResultMod() const { return ResultModifier::Get(m_uiWord2); }
    MUINT32 Shift() const { return ShiftScale::Get(m_uiWord2); }
    MUINT32 SourceMod() const { return SourceModifier::Get(m_uiWord3); }
    MUINT32 SwizzleBits() const { return Swizzle::Get(m_uiWord3); }

    void SetRegister(MUINT32 uiType, MUINT32 uiRegister) {
        m_uiWord1 = RegType::Set(RegNumber::Set(m_uiWord1, uiRegister), uiType);
    }
    void CopyValueFrom(const ShaderIrOperand& src) {
        m_uiWord1 = src.m_uiWord1;
        m_uiWord2 = src.m_uiWord2;
        m_uiWord3 = src.m_uiWord3;
    }

    // Reads the token under the cursor (the cursor does not move). An
    // ordinary source takes every field; an address token (the extra token of
    // relative addressing) must name the address or loop register with
    // modifier 0 or 11 and does not take the relative flag. 0 at the end of
    // the stream or for a field out of range; else Validate.
    MBOOL DecodeSource(const TokenReader& reader, bool bAddressToken);
    // The same for a destination: an ordinary one takes register, type,
    // relative flag, write mask, result modifier and shift; an address token
    // only the destination flag, register and type.
    MBOOL DecodeDestination(const TokenReader& reader, bool bAddressToken);

    ShaderIrOperand(const ShaderIrOperand&) = delete;
    ShaderIrOperand& operator=(const ShaderIrOperand&) = delete;

private:
    // Register number and type of a token (type bits 28-30 and 11-12).
    void TakeRegister(MUINT32 uiToken);
};

// One instruction; it owns its eleven operands.
class ShaderIrInstruction : public MObject {
public:
    static constexpr MUINT32 kSources = 4;

    MUINT32 m_uiShaderKind = 0;  // the program's kind (0 pixel, 1 vertex), copied on insertion
    MUINT32 m_uiIrVersion = 0;   // low 16 bits of the version token (0x104 for ps 1.4)
    MUINT32 m_uiCoIssue = 0;
    MUINT32 m_uiPredicated = 0;
    MUINT32 m_uiHasAddressOperands = 0;
    MUINT32 m_uiDestCount = 0;
    MUINT32 m_uiSourceCount = 0;
    MUINT32 m_uiOpcode = 0;
    MUINT32 m_uiControl = 0;
    ShaderIrOperand* m_pDest = nullptr;
    ShaderIrOperand* m_apSource[kSources] = {};
    ShaderIrOperand* m_pDestAddress = nullptr;
    ShaderIrOperand* m_apSourceAddress[kSources] = {};
    ShaderIrOperand* m_pPredicate = nullptr;
    MUINT32 m_auiLiterals[4] = {};
    MUINT32 m_uiUsage = 0;
    MUINT32 m_uiUsageIndex = 0;
    MUINT32 m_uiDeclValue = 0;  // the declaration's texture type (token bits 27-30)

    ShaderIrInstruction() = default;
    virtual ~ShaderIrInstruction();
    // Every field 0 and every operand reset.
    virtual void Reset();
    virtual MBOOL Validate() const;

    // A reset instruction with its eleven operands, or null (nothing left
    // allocated) when any allocation fails.
    static ShaderIrInstruction* Create() { return CreateWith<ShaderIrInstruction, ShaderIrOperand>(); }
    template <class I, class O>
    static I* CreateWith() {
        I* p = MNew<I>();
        if (p == nullptr) return nullptr;
        bool ok = true;
        static_cast<ShaderIrInstruction*>(p)->ForEachOperandSlot([&ok](ShaderIrOperand*& slot) {
            if (ok) slot = MNew<O>();
            ok = ok && slot != nullptr;
        });
        if (!ok) {
            delete p;
            return nullptr;
        }
        p->Reset();
        return p;
    }

    // Opcode, control and copies of the operands given (null: absent); each
    // source keeps its position. 1.
    MBOOL Set(MUINT32 uiOpcode, const ShaderIrOperand* pDest, const ShaderIrOperand* pSrc0,
              const ShaderIrOperand* pSrc1, const ShaderIrOperand* pSrc2, MUINT32 uiControl);
    // Set, then the address operands given for sources 0 to 2. 1.
    MBOOL SetExtraOperands(MUINT32 uiOpcode, const ShaderIrOperand* pDest, const ShaderIrOperand* pSrc0,
                           const ShaderIrOperand* pSrc1, const ShaderIrOperand* pSrc2, const ShaderIrOperand* pAddr0,
                           const ShaderIrOperand* pAddr1, const ShaderIrOperand* pAddr2, MUINT32 uiControl);
    // def of constant register uiRegister with four values. 1.
    MBOOL SetDefinition(MUINT32 uiRegister, MUINT32 x, MUINT32 y, MUINT32 z, MUINT32 w);
    // dcl of a register; the usage index is 0 for usage 13 (sample), and for
    // usage 0 (position) in pixel programs. The shader kind is kept. 1.
    MBOOL SetDeclaration(MUINT32 uiType, MUINT32 uiRegister, MUINT32 uiUsage, MUINT32 uiUsageIndex, MUINT32 uiDeclValue,
                         MUINT32 uiWriteMask);
    // Reads one instruction at the cursor (the version must be set); 0 for
    // an unknown opcode, a bad operand or a stream ending inside it.
    MBOOL DecodeTokens(TokenReader& reader);
    MBOOL DecodeOperands(TokenReader& reader, MUINT32 uiDests, MUINT32 uiSources, bool bPredicateAllowed,
                         bool bRelativeAllowed);

    ShaderIrInstruction(const ShaderIrInstruction&) = delete;
    ShaderIrInstruction& operator=(const ShaderIrInstruction&) = delete;

private:
    // The eleven operand pointers, destination first.
    template <class F>
    void ForEachOperandSlot(F f) {
        f(m_pDest);
        for (ShaderIrOperand*& p : m_apSource) f(p);
        f(m_pDestAddress);
        for (ShaderIrOperand*& p : m_apSourceAddress) f(p);
        f(m_pPredicate);
    }
    MBOOL DecodeDeclaration(TokenReader& reader);
    MBOOL DecodeLiterals(TokenReader& reader, MUINT32 uiCount);
};

// The record of one input register of a program, as the front ends fill
// it and the code generator reads it (the first three bytes):
//   byte 0: bits 0-3 the interpolation field (8 after reset), bits 4-5 and
//           6-7 two 2-bit fields;
//   byte 1: bits 0-3 the colour mask, bits 4-7 the coordinate mask;
//   byte 2: bit 0 projection, bit 1 centroid, bit 2 colour input; bits 3-7
//           belong to the code generator;
//   byte 3: unused.
struct IrInputRecord {
    static constexpr MUINT8 kProjected = 1, kCentroid = 2, kColour = 4;

    MUINT8 ucField = 0;
    MUINT8 ucMasks = 0;
    MUINT8 ucFlags = 0;
    MUINT8 ucUnused = 0;

    // Byte 0 = 8, byte 1 = 0, the three flags cleared; the other bits stay.
    void Reset() {
        ucField = 8;
        ucMasks = 0;
        ucFlags = static_cast<MUINT8>(ucFlags & ~7u);
    }
    MUINT32 ColourMask() const { return ucMasks & 0xFu; }
    MUINT32 CoordMask() const { return ucMasks >> 4; }
    void SetMasks(MUINT32 uiColour, MUINT32 uiCoord) {
        ucMasks = static_cast<MUINT8>((uiColour & 0xF) | ((uiCoord & 0xF) << 4));
    }
    void SetFlag(MUINT8 ucFlag, bool bOn) {
        ucFlags = static_cast<MUINT8>(bOn ? (ucFlags | ucFlag) : (ucFlags & ~ucFlag));
    }
    bool HasFlag(MUINT8 ucFlag) const { return (ucFlags & ucFlag) != 0; }
};
static_assert(sizeof(IrInputRecord) == 4);

// The instruction list: at most 1024 instructions in execution order, owned
// by the program.
class ShaderIrProgram : public MObject {
public:
    static constexpr MUINT32 kMaxInstructions = 1024;

    MUINT32 m_uiShaderKind = 0;     // 0 pixel, 1 vertex
    MUINT32 m_uiIrVersion = 0;      // major << 8 | minor of the level the list is expressed at
    MUINT32 m_uiSourceVersion = 0;  // the version of the stream that started the chain
    MUINT32 m_uiCount = 0;
    ShaderIrInstruction* m_apInstructions[kMaxInstructions];

    ShaderIrProgram() = default;
    // Deletes every listed instruction.
    virtual ~ShaderIrProgram();
    // The input records a translator offers (index below the count); the
    // base offers none.
    virtual MUINT32 GetMemberCount() const;
    virtual IrInputRecord* GetMember(MUINT32 uiIndex);
    // Header words and count 0; listed instructions are not deleted.
    virtual void Reset();
    virtual ShaderIrInstruction* CreateInstruction();

    // 0 for a null instruction or a full list; an index at or beyond the
    // count appends. The instruction takes the program's kind and version.
    MBOOL InsertInstruction(ShaderIrInstruction* pInstr, MUINT32 uiIndex);
    // Deletes the instruction at the index; 0 for an index past the list.
    MBOOL RemoveInstruction(MUINT32 uiIndex);
    // Reads a bytecode token stream: the version token, then instructions
    // until the end of the buffer or an end token. Declarations go to the
    // front (in reverse order of appearance), the rest to the end. 0 when an
    // instruction cannot be made, decoded or inserted; the instructions read
    // before stay.
    MBOOL ParseTokens(TokenReader& reader);
    // Deletes every listed instruction; the count becomes 0.
    void DeleteInstructions();

    ShaderIrProgram(const ShaderIrProgram&) = delete;
    ShaderIrProgram& operator=(const ShaderIrProgram&) = delete;
};
