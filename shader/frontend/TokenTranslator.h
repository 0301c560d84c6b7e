// The token translators: programs of the intermediate form at one level
// each (pixel 1.x, 2.x, 3.0; vertex 1.x, 2.x, 3.0; shader model 4.0 read
// into the 3.0 form). One template over the level table makes each
// translator with its own instruction class (the eleven operands embedded,
// one allocation) and operand class (the level's register rules).
#pragma once

#include "shader/frontend/ShaderInterface.h"
#include "shader/frontend/TranslatorLevels.h"
#include "shader/frontend/VsFixedFunction.h"
#include "shader/ir/ShaderIr.h"

// ---- operands and instructions of a level

template <TranslatorId Id>
class TranslatorOperand final : public ShaderIrOperand {
public:
    // The level allows the register file and number, and the source
    // modifier is below 14.
    MBOOL Validate() const override {
        return LevelOf(Id).oRegisters.Allows(Type(), Register()) && SourceMod() < 14 ? MTRUE : MFALSE;
    }
};

// The pixel 1.x instruction carries the stage whose bump map a texbem or
// texbeml built from texture stages reads.
template <TranslatorId Id>
struct InstructionExtra {
    void ResetExtra() {}
};
template <>
struct InstructionExtra<TranslatorId::Ps1x> {
    MUINT32 m_uiBumpStage = 0;
    void ResetExtra() { m_uiBumpStage = 0; }
};

template <TranslatorId Id>
class TranslatorInstruction final : public ShaderIrInstruction, public InstructionExtra<Id> {
public:
    using Operand = TranslatorOperand<Id>;
    static constexpr MUINT32 kOperands = 11;

    TranslatorInstruction() {
        Operand* o = m_aoOperands;
        m_pDest = o++;
        for (ShaderIrOperand*& p : m_apSource) p = o++;
        m_pDestAddress = o++;
        for (ShaderIrOperand*& p : m_apSourceAddress) p = o++;
        m_pPredicate = o;
    }
    // The operands are members: the base must not delete them.
    ~TranslatorInstruction() override {
        m_pDest = m_pDestAddress = m_pPredicate = nullptr;
        for (ShaderIrOperand*& p : m_apSource) p = nullptr;
        for (ShaderIrOperand*& p : m_apSourceAddress) p = nullptr;
    }
    void Reset() override {
        ShaderIrInstruction::Reset();
        if (LevelOf(Id).uiKind == 1 && Id != TranslatorId::Sm4) m_uiShaderKind = 1;
        this->ResetExtra();
    }
    // The opcode belongs to the level; pixel 1.x refuses predication; the
    // vertex levels also check the destination and every source.
    MBOOL Validate() const override {
        constexpr const TranslatorLevel& l = LevelOf(Id);
        if (!l.oOpcodes.Has(m_uiOpcode)) return MFALSE;
        if (l.bRefusePredicated && m_uiPredicated != 0) return MFALSE;
        if (l.bCheckOperands) {
            if (m_uiDestCount != 0 && !m_pDest->Validate()) return MFALSE;
            for (MUINT32 i = 0; i < m_uiSourceCount && i < kSources; ++i)
                if (!m_apSource[i]->Validate()) return MFALSE;
        }
        return MTRUE;
    }
    // A reset instruction, or null when memory runs out.
    static TranslatorInstruction* Create() {
        TranslatorInstruction* p = MNew<TranslatorInstruction>();
        if (p != nullptr) p->Reset();
        return p;
    }

private:
    Operand m_aoOperands[kOperands];
};

// ---- the translator frame

template <TranslatorId Id>
class TokenTranslator : public ShaderIrProgram {
public:
    static constexpr const TranslatorLevel& kLevel = LevelOf(Id);
    static constexpr MUINT32 kRecords = kLevel.uiRecordsHeld;
    using Instruction = TranslatorInstruction<Id>;
    using Operand = TranslatorOperand<Id>;

    IrInputRecord m_aoRecords[kRecords] = {};

    MUINT32 GetMemberCount() const override { return kLevel.uiRecordsOffered; }
    IrInputRecord* GetMember(MUINT32 uiIndex) override {
        return uiIndex < kLevel.uiRecordsOffered ? &m_aoRecords[uiIndex] : nullptr;
    }
    // Empty list at the level's kind and version; the vertex levels and the
    // shader-model-4.0 translator also reset their records. Instructions a
    // refilled translator still lists are deleted, not dropped.
    void Reset() override {
        DeleteInstructions();
        ShaderIrProgram::Reset();
        m_uiShaderKind = kLevel.uiKind;
        m_uiIrVersion = m_uiSourceVersion = kLevel.uiLevel;
        if (kLevel.uiKind == 1)
            for (IrInputRecord& r : m_aoRecords) r.Reset();
    }
    ShaderIrInstruction* CreateInstruction() override { return Instruction::Create(); }
    Instruction* At(MUINT32 i) const { return static_cast<Instruction*>(m_apInstructions[i]); }

    // Makes a new instruction and appends it; null when memory runs out or
    // the list is full (nothing left behind).
    Instruction* Append(MUINT32 uiOpcode, const ShaderIrOperand* pDest, const ShaderIrOperand* pSrc0,
                        const ShaderIrOperand* pSrc1, const ShaderIrOperand* pSrc2, MUINT32 uiControl);
    // The same inserted at the front of the list.
    Instruction* Prepend(MUINT32 uiOpcode, const ShaderIrOperand* pDest, const ShaderIrOperand* pSrc0,
                         const ShaderIrOperand* pSrc1, const ShaderIrOperand* pSrc2, MUINT32 uiControl);
    // A declaration inserted at the front.
    MBOOL PrependDeclaration(MUINT32 uiType, MUINT32 uiRegister, MUINT32 uiUsage, MUINT32 uiUsageIndex,
                             MUINT32 uiTextureType, MUINT32 uiMask);

protected:
    // The frame's rebuilding of one instruction of the level below: the
    // header fields and definition values copied (not co-issue), the eleven
    // operands converted by map(new, previous) in the order sources 1-4,
    // their address operands, the predicate, the destination and its
    // address; finish(new) may still refuse; then appended.
    template <class Map, class Finish>
    MBOOL ConvertWith(const ShaderIrInstruction& roPrev, Map map, Finish finish);
    template <class Map>
    MBOOL ConvertWith(const ShaderIrInstruction& roPrev, Map map) {
        return ConvertWith(roPrev, map, [](Instruction&) { return MTRUE; });
    }
    // Copies the records a previous program offers, index for index.
    void TakeOfferedRecords(ShaderIrProgram& roPrev) {
        const MUINT32 n = roPrev.GetMemberCount();
        for (MUINT32 i = 0; i < n && i < kRecords; ++i) {
            const IrInputRecord* r = roPrev.GetMember(i);
            if (r != nullptr) m_aoRecords[i] = *r;
        }
    }
};

// ---- the seven translators

class NotifierB;
struct PixelStageGroup;
struct VertexStageGroup;
struct LightingGroup;
struct TextureStageRecord;
struct SamplerRecord;
template <class T>
class RecordArray;
class Sm4Program;
class Sm4Instruction;
class Sm4Operand;
struct Sm4BindingInfo;
namespace sm4least {
using Program = ::Sm4Program;
using Instruction = ::Sm4Instruction;
using Operand = ::Sm4Operand;
using BindingInfo = ::Sm4BindingInfo;
}  // namespace sm4least

class PsTranslator1x final : public TokenTranslator<TranslatorId::Ps1x> {
public:
    MUINT32 m_auiRegisterTable[16] = {};

    void Reset() override;
    // Reads a 1.x stream and fills the records from the interface.
    MBOOL Parse(TokenReader* pReader, const ShaderInterface* pInterface);
    // The program of the fixed-function texture stages, or of the fixed
    // fragment state.
    MBOOL BuildFromStages(const PixelStageGroup* pPixel, const ShaderInterface* pInterface);
    MBOOL BuildFromFragmentState(const PixelStageGroup* pPixel, const ShaderInterface* pInterface);

    // The number of texture stages to build (0-8): up to the first disabled
    // stage, or the first that reads an unbound texture.
    static MUINT32 CountActiveStages(const RecordArray<TextureStageRecord>& roStages,
                                     const RecordArray<SamplerRecord>& roSamplers, MUINT32 uiCheckLevel);
    // Whether stage i's operations read its texture argument.
    static MBOOL StageReadsTexture(const RecordArray<TextureStageRecord>& roStages, MUINT32 uiStage);
};

// The state of the 1.x to 2.x conversion.
struct Ps1xConversionState {
    MUINT32 uiSignScale;  // bit 0: a texture instruction read a _bx2 texture register
    MUINT32 uiCurrentOpcode;
    MUINT32 uiDeclaredInputs;
    MUINT32 uiDeclaredTextures;
    MUINT32 uiDeclaredSamplers;
    MUINT32 uiWrittenTextures;
};

class PsTranslator2x final : public TokenTranslator<TranslatorId::Ps2x> {
public:
    Ps1xConversionState m_oState = {};

    void Reset() override;
    MBOOL Parse(TokenReader* pReader, const ShaderInterface* pInterface);
    // Carries a 1.x program up to the 2.x level.
    MBOOL ConvertProgram(PsTranslator1x& roPrev, const ShaderInterface* pInterface);
};

class PsTranslator30 final : public TokenTranslator<TranslatorId::Ps30> {
public:
    MUINT8 m_ucWorking = 0;

    void Reset() override;
    MBOOL Parse(TokenReader* pReader, const ShaderInterface* pInterface);
    MBOOL ConvertProgram(PsTranslator2x& roPrev);
    MBOOL ConvertInstruction(const ShaderIrInstruction& roPrev);
};

class VsTranslator1x final : public TokenTranslator<TranslatorId::Vs1x> {
public:
    MUINT8 m_ucWorking = 0;
    void Reset() override;
};

// Which input registers a converted 1.x program reads, and whether it
// declares anything.
struct VsInputUsage {
    MUINT32 auiUsed[16];
    MUINT32 uiHasDeclarations;

    void Clear() { *this = VsInputUsage{}; }
    void MarkUsed(MUINT32 uiType, MUINT32 uiNumber) {
        if (uiType == kIrRegInput && uiNumber < 16) auiUsed[uiNumber] |= 1u;
    }
    MUINT32 IsUsed(MUINT32 uiType, MUINT32 uiNumber) const {
        return uiType == kIrRegInput && uiNumber < 16 ? auiUsed[uiNumber] : 0u;
    }
    void NoteDeclaration(const ShaderIrInstruction& roInstr) {
        if (roInstr.m_uiOpcode == kIrOpDcl) uiHasDeclarations |= 1u;
    }
    MUINT32 HasDeclarations() const { return uiHasDeclarations; }
};

// Usage and usage index of each input register of a 1.x program that
// declares nothing.
struct VsDefaultInput {
    MUINT8 ucUsage, ucIndex;
};
inline constexpr VsDefaultInput kDefaultVertexInputUsage[16] = {
    {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {10, 0}, {10, 1}, {5, 0},
    {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6},  {5, 7},  {0, 1},
};

class VsTranslator2x final : public TokenTranslator<TranslatorId::Vs2x> {
public:
    VsInputUsage m_oUsage = {};

    void Reset() override;
    MBOOL ConvertProgram(VsTranslator1x& roPrev);
    MBOOL ConvertInstruction(const ShaderIrInstruction& roPrev);
    MBOOL DeclareInput(MUINT32 uiType, MUINT32 uiNumber);
    // The program of the fixed-function vertex state; derives the rest of
    // the description first.
    MBOOL BuildFixedFunction(const VertexStageGroup* pVertex, const LightingGroup* pFixed,
                             const NotifierB* pDeclaration, VsFixedFunctionDesc* pDesc);

    // The passes of the fixed-function program.
    MBOOL EmitPosition(const VertexStageGroup* pVertex, const NotifierB* pDeclaration, const VsFixedFunctionDesc& d);
    MBOOL EmitLighting(const LightingGroup* pFixed, const NotifierB* pDeclaration, const VsFixedFunctionDesc& d);
    MBOOL EmitTexCoords(const VertexStageGroup* pVertex, const LightingGroup* pFixed, const NotifierB* pDeclaration,
                        const VsFixedFunctionDesc& d, bool bPassThrough);
    MBOOL EmitEyeDistance(const VsFixedFunctionDesc& d);
    MBOOL EmitFog(const VertexStageGroup* pVertex, const NotifierB* pDeclaration, const VsFixedFunctionDesc& d);
    MBOOL EmitFogCoordinate(const VsFixedFunctionDesc& d);
    MBOOL EmitPointSize(const VertexStageGroup* pVertex, const NotifierB* pDeclaration, const VsFixedFunctionDesc& d);
    MBOOL EmitPretransformed(const VertexStageGroup* pVertex, const LightingGroup* pFixed,
                             const NotifierB* pDeclaration, const VsFixedFunctionDesc& d);
    // One row of a texture matrix into one component of output o, from the
    // source of a kind (the x, y, z and w tables, indexed as the pass does).
    MBOOL EmitTexCoordRow(MUINT32 uiComponent, MUINT32 uiIndex, MUINT32 o, MUINT32 n);
};

// Usage and index of the declaration of each 3.0 output register.
struct VsOutputUsage {
    MUINT8 ucUsage, ucIndex;
};
inline constexpr VsOutputUsage kVsOutputUsage[15] = {
    {0, 0}, {11, 0}, {4, 0}, {10, 0}, {10, 1}, {5, 0},  {5, 1},  {5, 2},
    {5, 3}, {5, 4},  {5, 5}, {5, 6},  {5, 7},  {10, 2}, {10, 3},
};

class VsTranslator30 final : public TokenTranslator<TranslatorId::Vs30> {
public:
    MUINT32 m_auiOutputMasks[15] = {};

    void Reset() override;
    MBOOL ConvertProgram(VsTranslator2x& roPrev);
    MBOOL ConvertInstruction(const ShaderIrInstruction& roPrev);
    void MarkOutputWritten(MUINT32 uiType, MUINT32 uiNumber, MUINT32 uiMask) {
        if (uiType == kIrRegOutput && uiNumber < 15) m_auiOutputMasks[uiNumber] |= uiMask & 0xF;
    }
    MUINT32 GetOutputMask(MUINT32 uiType, MUINT32 uiNumber) const {
        return uiType == kIrRegOutput && uiNumber < 15 ? m_auiOutputMasks[uiNumber] : 0u;
    }
    MBOOL DeclareOutput(MUINT32 uiType, MUINT32 uiNumber);
    // The position's clip z and w also written, as x and y, to a generic
    // output of the usage index (the register after the fifteen the lower
    // levels map to). 0 when the program's outputs leave no register for it
    // or no temporary is free.
    MBOOL WriteClipDepth(MUINT32 uiUsageIndex);
};

// Reads a parsed shader-model-4.0 program into the 3.0-level form.
class Sm4Translator final : public TokenTranslator<TranslatorId::Sm4> {
public:
    // The translation state: the next immediate's constant register, the
    // next temporary, and the register and component last moved into a0.
    MUINT32 m_uiNextConstant = 0x7800;
    MUINT32 m_uiNextTemporary = 1000;
    MUINT32 m_uiCachedType = 0xFFFFFFFFu;
    MUINT32 m_uiCachedNumber = 0xFFFFFFFFu;
    MUINT32 m_uiCachedComponent = 0xFFFFFFFFu;

    void Reset() override;
    // 1 when every instruction was translated; the source is not changed.
    MBOOL Translate(const sm4least::Program* pProgram, sm4least::BindingInfo* pInfo);
    MBOOL TranslateInstruction(const sm4least::Instruction& roSource, sm4least::BindingInfo* pInfo);
    // Immediates become definitions and constant-buffer reads constant
    // registers (or temporaries loaded through a0); 0 for a slot above 14 or
    // an element from 2048.
    MBOOL PrepareOperands(sm4least::Instruction& roWork);
    MBOOL EmitInstruction(const sm4least::Instruction& roWork, MUINT32 uiOpcode);
    static MBOOL ConvertOperand(Operand& roNew, const sm4least::Operand& roSource);
    static MUINT32 GetRegisterType(const sm4least::Operand& o);
    static MUINT32 GetRegisterNumber(const sm4least::Operand& o);
    static MUINT32 GetSwizzle(const sm4least::Operand& o);

    MUINT32 NextConstantRegister() { return m_uiNextConstant++; }
    MUINT32 NextTemporaryRegister() { return m_uiNextTemporary++; }
    static constexpr MUINT32 PackConstantRegister(MUINT32 uiSlot, MUINT32 uiElement) {
        return (uiSlot << 11) + uiElement;
    }
    // 0 when the register and component are those a0 already holds.
    MBOOL SetCachedAddressSource(MUINT32 uiType, MUINT32 uiNumber, MUINT32 uiComponent);
    void InvalidateCachedAddressSource(MUINT32 uiType, MUINT32 uiNumber);

private:
    MBOOL TranslateOpcode(sm4least::Instruction& roWork, sm4least::BindingInfo* pInfo);
};
static_assert(Sm4Translator::PackConstantRegister(1, 5) == 2053);

// ---- template members

template <TranslatorId Id>
typename TokenTranslator<Id>::Instruction* TokenTranslator<Id>::Append(MUINT32 uiOpcode, const ShaderIrOperand* pDest,
                                                                       const ShaderIrOperand* pSrc0,
                                                                       const ShaderIrOperand* pSrc1,
                                                                       const ShaderIrOperand* pSrc2,
                                                                       MUINT32 uiControl) {
    Instruction* p = Instruction::Create();
    if (p == nullptr) return nullptr;
    p->Set(uiOpcode, pDest, pSrc0, pSrc1, pSrc2, uiControl);
    if (!InsertInstruction(p, 0xFFFFFFFFu)) {
        delete p;
        return nullptr;
    }
    return p;
}

template <TranslatorId Id>
typename TokenTranslator<Id>::Instruction* TokenTranslator<Id>::Prepend(MUINT32 uiOpcode, const ShaderIrOperand* pDest,
                                                                        const ShaderIrOperand* pSrc0,
                                                                        const ShaderIrOperand* pSrc1,
                                                                        const ShaderIrOperand* pSrc2,
                                                                        MUINT32 uiControl) {
    Instruction* p = Instruction::Create();
    if (p == nullptr) return nullptr;
    p->Set(uiOpcode, pDest, pSrc0, pSrc1, pSrc2, uiControl);
    if (!InsertInstruction(p, 0)) {
        delete p;
        return nullptr;
    }
    return p;
}

template <TranslatorId Id>
MBOOL TokenTranslator<Id>::PrependDeclaration(MUINT32 uiType, MUINT32 uiRegister, MUINT32 uiUsage, MUINT32 uiUsageIndex,
                                              MUINT32 uiTextureType, MUINT32 uiMask) {
    Instruction* p = Instruction::Create();
    if (p == nullptr) return MFALSE;
    p->SetDeclaration(uiType, uiRegister, uiUsage, uiUsageIndex, uiTextureType, uiMask);
    if (!InsertInstruction(p, 0)) {
        delete p;
        return MFALSE;
    }
    return MTRUE;
}

template <TranslatorId Id>
template <class Map, class Finish>
MBOOL TokenTranslator<Id>::ConvertWith(const ShaderIrInstruction& s, Map map, Finish finish) {
    Instruction* n = Instruction::Create();
    if (n == nullptr) return MFALSE;
    n->m_uiPredicated = s.m_uiPredicated;
    n->m_uiHasAddressOperands = s.m_uiHasAddressOperands;
    n->m_uiDestCount = s.m_uiDestCount;
    n->m_uiSourceCount = s.m_uiSourceCount;
    n->m_uiOpcode = s.m_uiOpcode;
    n->m_uiControl = s.m_uiControl;
    n->m_uiUsage = s.m_uiUsage;
    n->m_uiUsageIndex = s.m_uiUsageIndex;
    n->m_uiDeclValue = s.m_uiDeclValue;
    for (MUINT32 i = 0; i < ShaderIrInstruction::kSources; ++i) map(*n->m_apSource[i], *s.m_apSource[i]);
    for (MUINT32 i = 0; i < ShaderIrInstruction::kSources; ++i) map(*n->m_apSourceAddress[i], *s.m_apSourceAddress[i]);
    map(*n->m_pPredicate, *s.m_pPredicate);
    map(*n->m_pDest, *s.m_pDest);
    map(*n->m_pDestAddress, *s.m_pDestAddress);
    for (MUINT32 i = 0; i < 4; ++i) n->m_auiLiterals[i] = s.m_auiLiterals[i];
    if (!finish(*n) || !InsertInstruction(n, 0xFFFFFFFFu)) {
        delete n;
        return MFALSE;
    }
    return MTRUE;
}
