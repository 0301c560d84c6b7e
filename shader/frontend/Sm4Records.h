// The parsed shader-model-4.0 records the translator reads: a program of
// instructions, each with up to two destination and five source operands,
// and the binding information that numbers the texture units. This is the
// least form the translator needs, in its own namespace so that the full
// parser's records (software shader execution) replace it by changing the
// aliases at the end of this file.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

namespace sm4least {

// Opcodes the translator names (the published numbering, 0 to 106).
enum : MUINT32 {
    kSm4Add = 0, kSm4Dp3 = 16, kSm4Dp4 = 17, kSm4Else = 18, kSm4EndIf = 21, kSm4Exp = 25, kSm4Frc = 26,
    kSm4IAdd = 30, kSm4If = 31, kSm4Log = 47, kSm4Loop = 48, kSm4Mad = 50, kSm4Min = 51, kSm4Max = 52,
    kSm4Mov = 54, kSm4Mul = 56, kSm4Nop = 58, kSm4Rsq = 68, kSm4Sample = 69, kSm4SinCos = 77, kSm4UMul = 81,
    kSm4DclConstantBuffer = 89, kSm4DclSampler = 90, kSm4DclInput = 95, kSm4DclInputPs = 98,
    kSm4DclOutput = 101, kSm4DclOutputSiv = 103, kSm4OpcodeCount = 107,
};
// Operand types.
enum : MUINT32 {
    kSm4Temp = 0, kSm4Input = 1, kSm4Output = 2, kSm4IndexableTemp = 3, kSm4Immediate32 = 4, kSm4Immediate64 = 5,
    kSm4SamplerType = 6, kSm4ResourceType = 7, kSm4ConstantBuffer = 8, kSm4ImmediateConstantBuffer = 9,
    kSm4LabelType = 10, kSm4InputPrimitiveId = 11, kSm4OutputDepth = 12, kSm4NullType = 13,
};
// Selection modes: swizzle (or one selected component), write mask.
enum : MUINT8 { kSm4SelectNone = 0, kSm4SelectSwizzle = 1, kSm4SelectMask = 2 };
constexpr MUINT32 kSm4NoIndex = 0xFFFFFFFFu;
constexpr MUINT8 kSm4IdentitySwizzle = 0xE4;

class Operand : public MObject {
public:
    struct Index {
        MUINT32 m_uiValue;
        Operand* m_poRelative;  // owned
    };

    Operand() = default;
    ~Operand() { DropRelatives(); }
    // Copies are deep: relative operands are copied too (a relative part
    // that cannot be allocated is left out).
    Operand(const Operand& o) : MObject() { *this = o; }
    Operand& operator=(const Operand& o);

    // The type; present values become the indices in order, without
    // relative parts; nothing else changes.
    void Set(MUINT32 uiType, MUINT32 uiIndex0 = kSm4NoIndex, MUINT32 uiIndex1 = kSm4NoIndex,
             MUINT32 uiIndex2 = kSm4NoIndex);
    // A four-component immediate with the identity swizzle.
    void SetImmediate4(MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 d);
    // Every field back to empty, relative parts freed.
    void Clear() {
        DropRelatives();
        *this = Operand();
    }
    // The register component that source lane l reads.
    MUINT32 SourceComponent(MUINT32 l) const {
        if (m_ucComponents == 1) return m_ucSwizzle & 3;
        if (m_ucSelection == kSm4SelectSwizzle && m_ucComponents == 4) return (m_ucSwizzle >> (2 * (l & 3))) & 3;
        return l & 3;
    }
    MUINT32 WriteMask() const { return m_ucSelection == kSm4SelectMask ? m_ucMask & 0xFu : m_ucComponents == 1 ? 1u : 0u; }
    bool HasRelative(MUINT32 i) const { return i < m_ucDimension && m_aIndex[i].m_poRelative != nullptr; }

    MUINT8 m_ucSelection = kSm4SelectNone;
    MUINT8 m_ucType = kSm4Temp;
    MUINT8 m_ucComponents = 0;  // 0, 1 or 4
    MUINT8 m_ucMask = 0;
    MUINT8 m_ucModifier = 0;    // 0 none, 1 negate, 2 absolute, 3 negated absolute
    MUINT8 m_ucSwizzle = kSm4IdentitySwizzle;
    MUINT8 m_ucDimension = 0;   // indices in use
    Index m_aIndex[3] = {};
    MUINT32 m_auiValue[4] = {}; // immediate values

private:
    void DropRelatives() {
        for (Index& i : m_aIndex) {
            delete i.m_poRelative;
            i.m_poRelative = nullptr;
        }
    }
};

class Instruction : public MObject {
public:
    MUINT8 m_ucOpcode = 0;
    MUINT8 m_ucDestCount = 0;
    MUINT8 m_ucSourceCount = 0;
    MUINT8 m_ucSaturate = 0;
    MUINT8 m_ucIntegerSources = 0;
    MUINT8 m_ucIntegerResult = 0;
    MUINT8 m_ucFloatResult = 0;
    Operand m_aDest[2];
    Operand m_aSrc[5];
    // Per opcode: the if test (1 non-zero), the constant-buffer access (1
    // dynamically indexed), the sample offsets u, v, w in bits 0-3, 4-7, 8-11.
    MUINT32 m_uiWordA = 0;
};

class Program : public MObject {
public:
    static constexpr MUINT32 kMaxInstructions = 4096;

    Program() = default;
    ~Program() { ClearList(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    MUINT32 Count() const { return m_uiCount; }
    Instruction* At(MUINT32 i) const { return i < m_uiCount ? m_ppInstructions[i] : nullptr; }
    // Takes the instruction; 0 when the list cannot grow (the instruction is
    // then deleted).
    MBOOL Append(Instruction* p);
    void ClearList();

    MUINT32 m_uiKind = 0;     // 0 pixel, 1 vertex, 2 geometry
    MUINT32 m_uiVersion = 0;  // major << 8 | minor

private:
    Instruction** m_ppInstructions = nullptr;
    MUINT32 m_uiCount = 0;
    MUINT32 m_uiCapacity = 0;
};

struct BindingInfo : public MObject {
    static constexpr MUINT32 kNone = 0xFFFFFFFFu;
    static constexpr MUINT32 kConstantBufferSlots = 15;
    static constexpr MUINT32 kMaxEntries = 64;
    static constexpr MUINT32 kUnassigned = 0x3FF;

    // The binding number of a resource with a sampler and a texel-offset
    // flag: an entry of the resource whose sampler is unassigned takes them;
    // the first entry with the same sampler and flag answers; otherwise a new
    // entry numbered by the entries before it (at most 31). kNone when the
    // entries are full.
    MUINT32 BindRegister(MUINT32 uiResource, MUINT32 uiSampler, MUINT32 uiFlag);

    struct Entry {
        MUINT16 usResource, usSampler;
        MUINT8 ucFlag;
        MUINT8 ucBinding;
    };
    Entry m_aEntries[kMaxEntries] = {};
    MUINT32 m_uiEntryCount = 0;
    MUINT32 m_auiConstantBufferSize[kConstantBufferSlots] = {};
    MUINT16 m_usDynamicIndexMask = 0;
    MUINT32 m_uiSamplerUseMask = 0;
};

}  // namespace sm4least

// The records the translator reads.
using Sm4SourceProgram = sm4least::Program;
using Sm4SourceInstruction = sm4least::Instruction;
using Sm4SourceOperand = sm4least::Operand;
using Sm4SourceBinding = sm4least::BindingInfo;
