// The vendor fragment-shader extension: named shaders recorded between
// glBeginFragShaderQEL and glEndFragShaderQEL as up to ten combiner stages
// (a colour operation and an optional alpha operation each), the
// texture-address operation of each of the four texture units, per-unit
// addressing parameters and named constant vectors (invariants). A recording
// is kept as a FixedFragmentState, from which the shader pipeline builds the
// pixel program; glEndFragShaderQEL validates it.
//
// The shaders and their names belong to the share group (FragShaderMap);
// each context keeps its own binding (GLApiFragShaderRecord), which is also
// the command set current while a shader is recorded. A shader lives while
// its name or a binding of any context holds it.
#pragma once

#include "Common/ICD/GL/API/InvalidOperationGlCommands.h"
#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/OS/Vista/linux.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/fixed/FixedFragmentState.h"

class AttributeSinkTable;
class GlDeviceAggregate;
class GLDrawTable;
class TextureState;
struct GLCurrentRecord;

namespace fragshader {

// Register numbers of the operations.
constexpr MUINT32 kRegOutput = 4;
constexpr MUINT32 kRegTemporary = 5;
constexpr MUINT32 kRegConstantA = 14;
constexpr MUINT32 kRegConstantB = 15;
constexpr MUINT32 kRegPrimary = 16;
constexpr MUINT32 kRegSecondary = 17;
constexpr MUINT32 kRegNone = 255;

constexpr MUINT32 kStages = FixedFragmentState::kMaxStages;
constexpr MUINT32 kUnits = 4;
constexpr MUINT32 kFirstInvariant = 0x10000;

// Texture kinds of a unit's target set.
constexpr MUINT32 kTarget1D = 0x10;
constexpr MUINT32 kTarget2D = 0x20;
constexpr MUINT32 kTarget3D = 0x40;
constexpr MUINT32 kTargetCube = 0x80;
constexpr MUINT32 kTargetOffset = 0x100;
constexpr MUINT32 kTargetAny = 0x3F0;
constexpr MUINT32 kComponentsAll = 7;

// Enum values of the commands.
constexpr GLenum kOutputColour = 0x8AB0;
constexpr GLenum kOutputColourAlt = 0x8AB3;
constexpr GLenum kTemporary = 0x8AB1;
constexpr GLenum kNone = 0x8AB2;
constexpr GLenum kFirstOp = 0x8AA0;  // fragment-processing operations 0x8AA0-0x8AAA
constexpr GLenum kParamDestination = 0x8AC3;
constexpr GLenum kParamArgument3 = 0x8AC6;
constexpr GLenum kParamClamp = 0x8AC7;
constexpr GLenum kParamScale = 0x8AC8;
constexpr GLenum kParamSelect = 0x8AC9;
constexpr GLenum kParamModifier = 0x8ACA;
constexpr GLenum kOffsetMatrix = 0x8A9E;
constexpr GLenum kAddressingMode = 0x8A9F;
constexpr GLenum kUnitScale = 0x8AA3;
constexpr GLenum kOptionOff = 0x8AC3;

// Arguments read by a fragment-processing operation of each kind.
constexpr MUINT32 ArgumentCount(MUINT32 uiKind) { return uiKind == 0 ? 1 : uiKind <= 5 ? 2 : 3; }
// Units used by a texture-address operation of each kind (destination
// included); 0 for a kind that does not exist.
constexpr MUINT32 UnitCount(MUINT32 uiKind) {
    return uiKind <= 4 ? 1 : uiKind <= 10 ? 2 : uiKind == 11 ? 0 : uiKind <= 13 ? 3 : uiKind <= 16 ? 4 : 0;
}
// The kind of a texture-address operation enum, or -1.
constexpr MINT32 TexAddressKind(GLenum eOp) {
    return eOp >= 0x8A8E && eOp <= 0x8A98   ? MINT32(eOp - 0x8A8E)
           : eOp >= 0x8A99 && eOp <= 0x8A9D ? MINT32(eOp - 0x8A99 + 12)
                                            : -1;
}
static_assert(ArgumentCount(0) == 1 && ArgumentCount(5) == 2 && ArgumentCount(6) == 3 && ArgumentCount(10) == 3);
static_assert(UnitCount(4) == 1 && UnitCount(5) == 2 && UnitCount(13) == 3 && UnitCount(16) == 4);
static_assert(TexAddressKind(0x8A98) == 10 && TexAddressKind(0x8A99) == 12 && TexAddressKind(0x8A9D) == 16);

}  // namespace fragshader

// What validation knows of one texture unit's result.
struct FragUnitTracker {
    MUINT32 claimed;
    MUINT32 used;
    MUINT32 targets;     // texture kinds the unit may sample
    MUINT32 components;  // components its result may provide
    MUINT32 width;
    MUINT32 sampled;
    MUINT32 consumedAsAddress;
    MUINT32 consumedAsColour;

    void Reset() { *this = {0, 0, fragshader::kTargetAny, fragshader::kComponentsAll, 4, 0, 0, 0}; }
    bool Claim();
    bool Use();
    bool Sample();
    bool RestrictTargets(MUINT32 uiSet) { return Restrict(targets, uiSet, fragshader::kTargetAny); }
    bool RestrictComponents(MUINT32 uiSet) { return Restrict(components, uiSet, fragshader::kComponentsAll); }
    bool ConsumeAsAddress();
    bool ConsumeAsColour();
    bool Readable() const;
    bool ClaimedOrUsed() const { return claimed != 0 || used != 0; }

private:
    static bool Restrict(MUINT32& uiCurrent, MUINT32 uiSet, MUINT32 uiFull);
};

class FragShader;

// One use of an invariant: a stage and the constant slot (14 or 15) it takes there.
struct FragInvariantUse {
    MUINT32 stage;
    MUINT32 slot;
};

// A named constant vector of a shader.
struct FragProcInvariant : MObject {
    MUINT32 id;
    FragShader* owner;
    MFLOAT32 value[4];
    MUINT32 useCount;
    FragInvariantUse uses[fragshader::kStages];  // ordered by stage, then slot

    // Stores the value and copies it into every stage constant that uses it.
    void SetValue(const MFLOAT32 afValue[4]);
};

// A recorded shader.
class FragShader : public MObject {
public:
    FragShader(MUINT32 uiSerial, GLuint uiName);
    ~FragShader();
    FragShader(const FragShader&) = delete;
    FragShader& operator=(const FragShader&) = delete;

    void Reset();
    void BeginRecording(GlDeviceAggregate* poDevice);
    void Release(GlDeviceAggregate* poDevice);

    // Each returns 0 or the GL error to record.
    GLenum AddRGBAOp(GLuint op, GLuint dst, GLuint s1, GLuint s2, GLuint s3);
    GLenum AddAlphaOp(GLuint op, GLuint dst, GLuint s1, GLuint s2, GLuint s3);
    GLenum SetOpParam(GLuint target, GLuint pname, GLuint value);
    GLenum SetTexAddressOp(GLuint op, GLuint dst, GLuint s1, GLuint s2, GLuint s3);
    GLenum SetTexAddressHints(GLuint unit, GLuint hints);
    GLenum SetTexAddressParamui(GLuint unit, GLenum pname, GLuint value);
    GLenum SetTexAddressParamfv(GLuint unit, GLenum pname, const GLfloat* values);
    GLenum GetTexAddressParamfv(GLuint unit, GLenum pname, GLfloat* values) const;
    GLenum GetTexAddressParamuiv(GLuint unit, GLenum pname, GLuint* values) const;
    // A new invariant of value 0 (or the given value); its id, or 0 when none could be made.
    MUINT32 GenInvariant(const MFLOAT32* pfValue);
    FragProcInvariant* FindInvariant(MUINT32 uiId) const;

    // Validation at glEndFragShaderQEL: 0 or GL_INVALID_OPERATION.
    GLenum Compile(bool bDeviceCapability);
    // Draw-time check of the sampled textures.
    bool CheckTextureOperands(const TextureState& oTexture) const;

    MUINT32 AddRef() { return ++m_uiRefs; }
    // True when that was the last reference.
    bool DropRef() { return --m_uiRefs == 0; }

    MUINT32 m_uiSerial;
    GLuint m_uiName;
    MUINT32 m_uiRecordingState = 2;  // 0 idle, 1 colour waiting for alpha, 2 invalid
    MUINT8 m_ucRecording = 0;
    MUINT8 m_ucHardwareProgram = 0;
    MUINT8 m_ucBegun = 0;
    MUINT8 m_ucProgramDirty = 1;
    MUINT8 m_ucConstantsDirty = 1;
    MUINT8 m_ucOffsetMatrixDirty = 0;
    MUINT8 m_ucUsesOffsetMatrix = 0;
    FragUnitTracker m_aoTrackers[fragshader::kUnits];
    FixedFragmentOp m_oPending;
    FixedFragmentState m_oState;
    MFLOAT32 m_aafOffsetMatrix[fragshader::kUnits][4];

private:
    struct StageConstant {
        MUINT32 invariant;
        MUINT32 slot;
    };
    struct StageConstants {
        MUINT32 count;
        StageConstant entries[2];
    };

    // A GL value as a register number: the register, or -1 when the value
    // names neither a register nor an invariant of this shader.
    MINT32 Register(GLuint uiValue) const;
    GLenum CheckOperation(GLuint op, GLuint dst, const GLuint (&s)[3], MUINT32 (&regs)[4]) const;
    bool UseInvariant(MUINT32 uiStage, MUINT32 uiId, MUINT32* puiSlot);
    // Fills the pending operation's kind, destination and sources, taking the constant slots.
    GLenum CompleteOperation(MUINT32 uiStage, GLuint op, MUINT32 (&regs)[4]);
    void DestroyInvariants();
    bool CheckAddressChain();
    bool CheckStages();
    bool CheckArgument(const FixedFragmentOp& oOp, MUINT32 i, bool bColour, const bool (&written)[4]);
    GLenum Invalid() {
        m_uiRecordingState = 2;
        return glenum::INVALID_OPERATION;
    }

    MUINT32 m_uiRefs = 0;
    bool m_bDeviceCapability = false;
    StageConstants m_aoStageConstants[fragshader::kStages] = {};
    FragProcInvariant** m_ppoInvariants = nullptr;  // ordered by id
    MUINT32 m_uiInvariantCount = 0;
    MUINT32 m_uiInvariantCapacity = 0;

    friend struct FragProcInvariant;
};

// The share group's shaders by name. A name reserved by glGenFragShadersQEL
// and not yet bound has no shader. The map holds one reference of every
// shader it lists; every context binding holds another.
class FragShaderMap : public MObject {
public:
    FragShaderMap() { InitializeCriticalSection(&m_oLock); }
    ~FragShaderMap();
    FragShaderMap(const FragShaderMap&) = delete;
    FragShaderMap& operator=(const FragShaderMap&) = delete;

    // Reserves n consecutive names; the first, or 0 when none could be reserved.
    GLuint Generate(GLuint n);
    // The shader of a name with one more reference, made when the name has
    // none; null when it cannot be made.
    FragShader* FindOrCreate(GLuint uiName);
    bool HasShader(GLuint uiName);
    // Takes the names from first up to (not including) end out of the map
    // and drops the map's references; a shader goes with its name unless a
    // binding still holds it.
    void EraseRange(MUINT64 uiFirst, MUINT64 uiEnd, GlDeviceAggregate* poDevice);
    // Drops the map's references of every shader and empties the map.
    void Clear(GlDeviceAggregate* poDevice);
    // Drops one binding's reference.
    void Unbind(FragShader* poShader, GlDeviceAggregate* poDevice);
    MUINT32 Size() const { return m_uiCount; }
    template <class F>
    void ForEachShader(F f) {
        CriticalSectionGuard oGuard(&m_oLock);
        for (MUINT32 i = 0; i < m_uiCount; ++i)
            if (m_poEntries[i].shader != nullptr) f(*m_poEntries[i].shader);
    }

private:
    struct Entry {
        GLuint name;
        FragShader* shader;
    };
    // Index of the first entry whose name is not below the given one.
    MUINT32 LowerBound(GLuint uiName) const;
    bool Reserve(MUINT64 uiCount);
    void Drop(FragShader* poShader, GlDeviceAggregate* poDevice);

    CRITICAL_SECTION m_oLock;
    Entry* m_poEntries = nullptr;
    MUINT32 m_uiCount = 0;
    MUINT32 m_uiCapacity = 0;
    MUINT32 m_uiSerial = 0;
};

// A context's vendor fragment-shader state; also the command set current
// while a shader is recorded (every command it does not take is refused).
class GLApiFragShaderRecord final : public InvalidOperationGlCommands {
public:
    explicit GLApiFragShaderRecord(GLErrorRecord* poErrors);
    ~GLApiFragShaderRecord() override;
    bool Allocated() const { return m_poMap != nullptr && m_poCurrent != nullptr; }

    void SetOwners(GLCurrentRecord* poRecord, GlDeviceAggregate* poDevice, GLDrawTable* poDrawTable,
                   AttributeSinkTable* poSink) {
        m_poRecord = poRecord;
        m_poDevice = poDevice;
        m_poDrawTable = poDrawTable;
        m_poSink = poSink;
    }
    // The share group's map in place of the context's own; the binding moves to its shader 0.
    void SetTable(FragShaderMap* poMap);
    void GiveUpTable() { m_bOwnsMap = false; }
    FragShaderMap* Table() const { return m_poMap; }
    GLuint BoundName() const { return m_poCurrent != nullptr ? m_poCurrent->m_uiName : 0; }
    FragShader* Current() const { return m_poCurrent; }

    // Commands taken outside recording (the executing command set forwards them).
    GLuint GenFragShaders(GLuint n);
    void DeleteFragShaders(GLuint uiFirst, GLuint uiCount);
    void BindFragShader(GLuint uiName);
    GLboolean IsFragShader(GLuint uiName);
    void BeginFragShader();
    template <class T>
    void GetInvariant(GLuint uiId, T* pOut);
    template <class T>
    void SetInvariant(GLuint uiId, const T* pIn);
    void GetTexAddressParamfv(GLuint unit, GLenum pname, GLfloat* params);
    void GetTexAddressParamuiv(GLuint unit, GLenum pname, GLuint* params);

    // Context teardown: the binding goes and every shader of the map with it.
    void DestroyAll();
    void InvalidateHardware();
    void ClearDirty();

    // The recording command set.
    void glEndFragShaderQEL() override;
    void glFragProcAlphaOp3QEL(GLuint op0, GLuint op1, GLuint op2, GLuint op3, GLuint op4) override;
    void glFragProcOpParamQEL(GLuint op, GLuint pname, GLuint value) override;
    void glFragProcRGBAOp3QEL(GLuint op0, GLuint op1, GLuint op2, GLuint op3, GLuint op4) override;
    GLuint glGenFragProcInvariantbvQEL(GLuint range) override;
    GLuint glGenFragProcInvariantdvQEL(GLuint range) override;
    GLuint glGenFragProcInvariantfvQEL(GLuint range) override;
    GLuint glGenFragProcInvariantivQEL(GLuint range) override;
    GLuint glGenFragProcInvariantsvQEL(GLuint range) override;
    void glTexAddressHintsQEL(GLuint unit, GLuint hints) override;
    void glTexAddressOp4QEL(GLuint op0, GLuint op1, GLuint op2, GLuint op3, GLuint op4) override;
    void glTexAddressParamfvQEL(GLuint unit, GLenum pname, const GLfloat* params) override;
    void glTexAddressParamuiQEL(GLuint unit, GLenum pname, GLuint param) override;

    MUINT8 m_ucEnabled = 0;        // capability 0x8A80
    MUINT8 m_ucRebindPending = 1;  // a shader was bound since the state was last sent
    // The board's capability byte that validation tests for texture-address
    // kinds 12 and 13; the link does not report it, so it stays clear.
    bool m_bDeviceCapability = false;

private:
    void Record(GLenum eError) {
        if (eError != 0) errorRecord->Record(eError);
    }
    GLuint GenInvariant();

    GLCurrentRecord* m_poRecord = nullptr;
    GlDeviceAggregate* m_poDevice = nullptr;
    GLDrawTable* m_poDrawTable = nullptr;
    AttributeSinkTable* m_poSink = nullptr;
    FragShader* m_poCurrent = nullptr;
    FragShaderMap* m_poMap = nullptr;
    bool m_bOwnsMap = true;
};

// The process's default fragment description: one stage passing the
// primary colour to the output register.
const FixedFragmentState& DefaultFixedFragmentState();

// Invariant value conversions of the integer forms (double precision):
// c -> (2c + 1) / (2^bits - 1), and back with the result clamped to the
// type's range (NaN reads as 0).
template <class T>
MFLOAT32 InvariantFromInteger(T c);
template <class T>
T InvariantToInteger(MFLOAT32 f);
