// A parsed shader-model-4.0 program: the token stream of the published
// tokenized program format decoded into instruction records, each with up to
// two destination and five source operands. The shader store, the code
// generator, the flattening walk, the geometry-shader emulator and the
// front-end translator all read this one form.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "shader/ir/TokenReader.h"

// Opcodes of the tokenized program format, in its numbering: X(name, code).
// clang-format off
#define R7V_SM4_OPCODES(X)                                                                                      \
    X(Add, 0) X(And, 1) X(Break, 2) X(BreakC, 3) X(Call, 4) X(CallC, 5) X(Case, 6) X(Continue, 7)               \
    X(ContinueC, 8) X(Cut, 9) X(Default, 10) X(DerivRtx, 11) X(DerivRty, 12) X(Discard, 13) X(Div, 14)          \
    X(Dp2, 15) X(Dp3, 16) X(Dp4, 17) X(Else, 18) X(Emit, 19) X(EmitThenCut, 20) X(EndIf, 21) X(EndLoop, 22)     \
    X(EndSwitch, 23) X(Eq, 24) X(Exp, 25) X(Frc, 26) X(FtoI, 27) X(FtoU, 28) X(Ge, 29) X(IAdd, 30) X(If, 31)    \
    X(IEq, 32) X(IGe, 33) X(ILt, 34) X(IMad, 35) X(IMax, 36) X(IMin, 37) X(IMul, 38) X(INe, 39) X(INeg, 40)     \
    X(IShl, 41) X(IShr, 42) X(ItoF, 43) X(Label, 44) X(Ld, 45) X(LdMs, 46) X(Log, 47) X(Loop, 48) X(Lt, 49)     \
    X(Mad, 50) X(Min, 51) X(Max, 52) X(CustomData, 53) X(Mov, 54) X(Movc, 55) X(Mul, 56) X(Ne, 57) X(Nop, 58)  \
    X(Not, 59) X(Or, 60) X(ResInfo, 61) X(Ret, 62) X(RetC, 63) X(RoundNe, 64) X(RoundNi, 65) X(RoundPi, 66)     \
    X(RoundZ, 67) X(Rsq, 68) X(Sample, 69) X(SampleC, 70) X(SampleCLz, 71) X(SampleL, 72) X(SampleD, 73)        \
    X(SampleB, 74) X(Sqrt, 75) X(Switch, 76) X(SinCos, 77) X(UDiv, 78) X(ULt, 79) X(UGe, 80) X(UMul, 81)        \
    X(UMad, 82) X(UMax, 83) X(UMin, 84) X(UShr, 85) X(UtoF, 86) X(Xor, 87) X(DclResource, 88)                   \
    X(DclConstantBuffer, 89) X(DclSampler, 90) X(DclIndexRange, 91) X(DclGsOutputTopology, 92)                  \
    X(DclGsInputPrimitive, 93) X(DclMaxOutputVertexCount, 94) X(DclInput, 95) X(DclInputSgv, 96)                \
    X(DclInputSiv, 97) X(DclInputPs, 98) X(DclInputPsSgv, 99) X(DclInputPsSiv, 100) X(DclOutput, 101)           \
    X(DclOutputSgv, 102) X(DclOutputSiv, 103) X(DclTemps, 104) X(DclIndexableTemp, 105) X(DclGlobalFlags, 106)
// clang-format on

enum Sm4Opcode : MUINT32 {
#define R7V_SM4_OPCODE_ENUM(name, code) kSm4##name = code,
    R7V_SM4_OPCODES(R7V_SM4_OPCODE_ENUM)
#undef R7V_SM4_OPCODE_ENUM
        kSm4OpcodeCount = 107,
    kSm4FirstDeclaration = kSm4DclResource,
};

// Operand types (the low four bits of the token's type field).
enum Sm4OperandType : MUINT32 {
    kSm4Temp = 0,
    kSm4Input = 1,
    kSm4Output = 2,
    kSm4IndexableTemp = 3,
    kSm4Immediate32 = 4,
    kSm4Immediate64 = 5,
    kSm4SamplerType = 6,
    kSm4ResourceType = 7,
    kSm4ConstantBuffer = 8,
    kSm4ImmediateConstantBuffer = 9,
    kSm4LabelType = 10,
    kSm4InputPrimitiveId = 11,
    kSm4OutputDepth = 12,
    kSm4NullType = 13,
    kSm4Rasterizer = 14,
    kSm4OutputCoverageMask = 15,
};

// Selection modes of an operand.
enum Sm4Selection : MUINT8 { kSm4SelectNone = 0, kSm4SelectSwizzle = 1, kSm4SelectMask = 2 };

// Source modifiers.
enum Sm4Modifier : MUINT8 { kSm4ModNone = 0, kSm4ModNeg = 1, kSm4ModAbs = 2, kSm4ModAbsNeg = 3 };

constexpr MUINT32 kSm4NoIndex = 0xFFFFFFFFu;
constexpr MUINT8 kSm4IdentitySwizzle = 0xE4;

inline bool Sm4IsDeclaration(MUINT32 uiOpcode) {
    return uiOpcode >= kSm4FirstDeclaration && uiOpcode < kSm4OpcodeCount;
}

class Sm4Operand;

// One index of an operand: an immediate part and an optional relative part
// (an operand of its own, owned by the operand that holds the index).
struct Sm4Index {
    MUINT32 m_uiValue;
    Sm4Operand* m_poRelative;
};

class Sm4Operand : public MObject {
public:
    Sm4Operand() { Reset(); }
    ~Sm4Operand() { Release(); }
    // Copies are deep (CopyFrom).
    Sm4Operand(const Sm4Operand& o) : Sm4Operand() { CopyFrom(o); }
    Sm4Operand& operator=(const Sm4Operand& o) {
        CopyFrom(o);
        return *this;
    }

    // Selection, type, counts, mask, modifier, swizzle and dimension back to
    // their empty values; the saturate bit stays. Owned parts are kept; use
    // Clear to drop them as well.
    void Reset();
    // Reset, after freeing the relative operands and the data array.
    void Clear();
    MBOOL Validate() const { return MTRUE; }

    // Reads one operand (with its extended tokens, immediates and indices)
    // from the reader; 0 on a malformed or truncated operand.
    MBOOL Decode(TokenReader* poReader, MUINT32 uiDepth = 0);
    // Reads a CUSTOMDATA block's length token and data words.
    MBOOL ReadCustomData(TokenReader* poReader);

    // Type and up to three immediate indices; kSm4NoIndex marks an absent one.
    void Set(MUINT32 uiType, MUINT32 uiIndex0 = kSm4NoIndex, MUINT32 uiIndex1 = kSm4NoIndex,
             MUINT32 uiIndex2 = kSm4NoIndex);
    // A four-component IMMEDIATE32 with identity swizzle.
    void SetImmediate4(MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 d);
    // Deep copy; a relative operand or data array that cannot be allocated is
    // left out (and the copy answers 0).
    MBOOL CopyFrom(const Sm4Operand& o);

    // The one component a destination writes, 4 when there is not exactly one.
    MUINT32 WrittenComponent() const;
    // The register component that source lane uiLane reads.
    MUINT32 SourceComponent(MUINT32 uiLane) const;
    // The 4-bit write mask; 1 for a one-component operand, else 0.
    MUINT32 WriteMask() const;

    bool HasRelative(MUINT32 i) const { return i < m_ucDimension && m_aIndex[i].m_poRelative != nullptr; }
    // Drops the relative part of index i (its immediate part stays).
    void DropRelative(MUINT32 i);

    MUINT8 m_ucSelection;   // Sm4Selection
    MUINT8 m_ucType;        // Sm4OperandType
    MUINT8 m_ucComponents;  // 0, 1 or 4
    MUINT8 m_ucMask;        // write mask, bit 0 = x
    MUINT8 m_ucSaturate;    // destinations only
    MUINT8 m_ucModifier;    // Sm4Modifier
    MUINT8 m_ucSwizzle;     // two bits per lane; the selected component for select-one
    MUINT8 m_ucDimension;   // number of indices in use, 0 to 3
    MUINT8 m_ucDataArray;   // owns m_puiData
    Sm4Index m_aIndex[3];
    MUINT32 m_auiValue[4];  // IMMEDIATE32 values
    MUINT32* m_puiData;     // CUSTOMDATA words (owned when m_ucDataArray)
    MUINT32 m_uiDataCount;

private:
    void Release();
};

class Sm4Instruction : public MObject {
public:
    Sm4Instruction() { Reset(); }
    ~Sm4Instruction() = default;
    Sm4Instruction(const Sm4Instruction& o) : Sm4Instruction() { *this = o; }
    Sm4Instruction& operator=(const Sm4Instruction& o);

    // An operand-less RET (opcode 62) with no type class and use count 0.
    void Reset();
    MBOOL Validate() const { return MTRUE; }

    // Opcode and saturate bit from the opcode token; advances by one token.
    MBOOL ReadOpcodeToken(TokenReader* poReader);
    MBOOL ReadOperands(TokenReader* poReader, MUINT32 uiDest, MUINT32 uiSrc, MUINT32 uiAllowSaturate);
    // One whole instruction, checked against what the consumers handle.
    MBOOL Decode(TokenReader* poReader);

    // Record builders of the preparation and the flattening walk.
    MBOOL MakeImmediateMove(MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 d);
    void SetImmediateSource(MUINT32 uiValue);
    void SetConstantBufferSource(MUINT32 uiBuffer, MUINT32 uiElement, MUINT32 uiComponent, MUINT32 uiInteger);
    MUINT32 GetDeclarationUsage() const;

    bool IsDeclaration() const { return Sm4IsDeclaration(m_ucOpcode); }
    bool IsImmediateConstantBuffer() const { return m_ucOpcode == kSm4CustomData && m_uiWordA == 3; }

    MUINT16 m_usVersion;     // low 12 bits of the program's version
    MUINT8 m_ucDestCount;    // 0 to 2
    MUINT8 m_ucSourceCount;  // 0 to 5
    MUINT8 m_ucOpcode;       // 0 to 106
    MUINT8 m_ucSaturate;
    MUINT8 m_ucIntegerSources;  // a negate modifier is an integer negation
    MUINT8 m_ucIntegerResult;
    MUINT8 m_ucFloatResult;
    Sm4Operand m_aDest[2];
    Sm4Operand m_aSrc[5];
    MUINT32 m_uiWordA;  // per opcode (test, offsets, declaration data, custom-data class)
    MUINT32 m_uiWordB;  // per opcode (interpolation mode of the pixel-input declarations)
    MUINT32 m_uiUseCount;
};

// Declaration usage codes (GetDeclarationUsage).
enum Sm4Usage : MUINT32 {
    kSm4UsagePosition = 0,
    kSm4UsageDepth = 12,
    kSm4UsageOther = 14,
    kSm4UsageSystemId = 17,
    kSm4UsageClipDistance = 18,
    kSm4UsageCullDistance = 19,
};

class Sm4BindingInfo;
class Sm4FlattenState;
struct VertexElementList;

// One output of a program, as the program builders list them.
struct Sm4OutputDescription {
    MUINT32 uiRegister;  // 5 bits
    MUINT32 uiMask;      // 4 bits
    MUINT32 uiUsage;     // Sm4Usage, 5 bits
    MUINT32 uiSecondRegister;
};

// The program type of the version token's high half.
enum Sm4ProgramKind : MUINT32 {
    kSm4PixelProgram = 0,
    kSm4VertexProgram = 1,
    kSm4GeometryProgram = 2,
};

// A vertex declaration element as InputAttributeMask reads it.
struct Sm4VertexElement {
    MUINT32 uiSlot;
    MUINT32 uiUsage;       // 5 bits
    MUINT32 uiUsageIndex;  // 5 bits
};

class Sm4Program : public MObject {
public:
    Sm4Program() = default;
    ~Sm4Program();
    Sm4Program(const Sm4Program&) = delete;
    Sm4Program& operator=(const Sm4Program&) = delete;

    // Parses the stream at the reader (started with TokenReader::InitHeader).
    MBOOL Parse(TokenReader* poReader);
    // Parses a stream held in a buffer of uiBytes bytes.
    MBOOL Parse(const MUINT32* puiTokens, MUINT32 uiBytes) {
        if (puiTokens == nullptr) return MFALSE;
        TokenReader r;
        r.InitHeader(puiTokens, uiBytes);
        return Parse(&r);
    }
    // Empty, with room for 64 records.
    void Reset();
    Sm4Instruction* CreateInstruction();

    MUINT32 Count() const { return m_uiCount; }
    Sm4Instruction* At(MUINT32 i) const { return m_ppInstructions[i]; }

    // Preparation for the code generator (program preparation).
    void CollectConstantBuffers(Sm4BindingInfo* poInfo) const;
    MBOOL AnnotateCountedLoops(Sm4BindingInfo* poInfo);
    MBOOL NeedsFlattening() const;
    MBOOL Flatten(Sm4FlattenState* poState);
    MBOOL NextOutputDeclaration(MUINT32* puiPosition, Sm4OutputDescription* poOut) const;
    MUINT32 InputAttributeMask(const Sm4VertexElement* poElements, MUINT32 uiCount) const;

    // List operations of the preparation and the rebuild.
    MBOOL Append(Sm4Instruction* poRecord) { return Insert(m_uiCount, poRecord); }
    MBOOL Insert(MUINT32 uiPosition, Sm4Instruction* poRecord);
    // Destroys every record; keeps (or makes) room for 64.
    void ClearList();
    // Removes and destroys the last record.
    void DropLast();

    MUINT32 m_uiKind = kSm4PixelProgram;  // program type: an Sm4ProgramKind
    MUINT32 m_uiVersion = 0;
    MUINT32 m_uiVersionCopy = 0;
    Sm4Instruction** m_ppInstructions = nullptr;
    MUINT32 m_uiCount = 0;
    MUINT32 m_uiCapacity = 0;

private:
    MBOOL Grow();
    MBOOL ReserveExactly(MUINT32 n);
};
