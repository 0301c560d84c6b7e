/*
 * Records fragment shaders command by command into a fixed-function description, validates them
 * and shares them between contexts by name. Between begin and end, the command set forwards each
 * call to the bound FragShader, whose recording state decides which operation may come next;
 * ending the recording runs Compile, which walks the texture-address blocks and then the stages
 * through one set of unit trackers. Invariants are named constants that can change later without a
 * new compile. FragShaderMap owns the shaders by reference count under its lock, and a context's
 * binding holds a reference of its own.
 */
#include "Common/ICD/GL/Program/VendorFragmentShader.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Texture/TextureState.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"

using namespace fragshader;

namespace {

// Fields of the recorded description under their meaning here.
// A texture-address block: kind, active flag, source count, three sources,
// hint value, hint target, addressing mode, addressing-mode-set flag.
struct BlockView {
    // A reference, so writes through the accessors land in the recorded block. Some code below
    // reads the fields directly: m_uiEnable is Kind, and m_auiWords7To9[1] is Mode.
    FixedFragmentBlock& b;
    MUINT32& Kind() { return b.m_uiEnable; }
    MUINT32& Active() { return b.m_uiWord1; }
    MUINT32& SourceCount() { return b.m_uiWord2; }
    MUINT32& Source(MUINT32 i) { return b.m_auiWords3To6[i]; }
    MUINT32& HintValue() { return b.m_auiWords3To6[3]; }
    MUINT32& HintTarget() { return b.m_auiWords7To9[0]; }
    MUINT32& Mode() { return b.m_auiWords7To9[1]; }
    MUINT32& ModeSet() { return b.m_auiWords7To9[2]; }
};

// An operation: destination scale and clamp flag; an argument's modifier and
// component select.
MUINT32& Scale(FixedFragmentOp& o) { return o.m_uiDestField1; }
MUINT32& Clamp(FixedFragmentOp& o) { return o.m_uiDestField2; }
MUINT32& Modifier(FixedFragmentArg& a) { return a.m_uiField1; }
MUINT32& Select(FixedFragmentArg& a) { return a.m_uiField2; }

// A stage's constants A (slot 14) and B (slot 15): flag and four floats.
void SetStageConstant(FixedFragmentStage& s, MUINT32 uiSlot, const MFLOAT32 af[4]) {
    // The words are integers, and the memcpy keeps the floats' bit patterns without converting
    // them. The flag field marks the slot as filled.
    MUINT32* pui = uiSlot == kRegConstantA ? s.m_auiWordsA : s.m_auiWordsB;
    (uiSlot == kRegConstantA ? s.m_uiField1 : s.m_uiField2) = 1;
    std::memcpy(pui, af, 4 * sizeof(MFLOAT32));
}

// Value tables of the operation parameters: enum -> code, -1 when absent.
struct EnumCode {
    GLenum e;
    MUINT32 code;
};
constexpr EnumCode kScales[] = {{0x8ACB, 0}, {0x8ACC, 1}, {0x8ACD, 2}, {0x8ACE, 3}, {0x8ACF, 7}, {0x8AD0, 6}};
constexpr EnumCode kSelects[] = {{0x8ACB, 0}, {0x8ABA, 3}, {0x8ABB, 2}, {0x8ABC, 1}, {0x8ABD, 4}};
constexpr EnumCode kModifiers[] = {{0x8ACB, 0}, {0x8AB4, 15}, {0x8AB5, 1}, {0x8AB6, 2},
                                   {0x8AB7, 3}, {0x8AB8, 4},  {0x8AB9, 5}};
constexpr EnumCode kModes[] = {{0x8AC1, 0}, {0x8AC0, 1}, {0x8AC2, 2}};
static_assert(std::size(kScales) == 6 && std::size(kSelects) == 5 && std::size(kModifiers) == 7);

template <size_t N>
MINT32 Lookup(const EnumCode (&table)[N], GLenum e) {
    // Callers take any negative result as a refused value, which works because the codes in the
    // tables are all 0 or above.
    for (const EnumCode& r : table)
        if (r.e == e) return static_cast<MINT32>(r.code);
    return -1;
}

// The three addressing options of a unit's addressing word.
struct AddressOption {
    GLenum pname;
    MUINT32 enableBit;
    MUINT32 settingShift;
};
// The three two-bit settings lie in bits 0 to 5 and the enable bits are 6 to 8, so an option can
// change without touching the others.
constexpr AddressOption kOptions[] = {{0x8AA0, 6, 0}, {0x8AA1, 8, 4}, {0x8AA2, 7, 2}};

const AddressOption* FindOption(GLenum ePname) {
    for (const AddressOption& o : kOptions)
        if (o.pname == ePname) return &o;
    return nullptr;
}

// A texture-unit enum (GL_TEXTURE0-3) as a unit number, or -1.
MINT32 UnitOf(GLuint uiValue) { return uiValue >= 0x84C0 && uiValue <= 0x84C3 ? MINT32(uiValue - 0x84C0) : -1; }

}  // namespace

// ---- Unit trackers ------------------------------------------------------------------

bool FragUnitTracker::Claim() {
    // A unit can be claimed once per validation, so two rules that both want it for themselves
    // fail.
    if (claimed) return false;
    claimed = 1;
    return true;
}

bool FragUnitTracker::Use() {
    // Using a unit again is fine until something has consumed it, as an address or as a colour;
    // after that its contents may not be defined anew.
    if (used && (consumedAsAddress || consumedAsColour)) return false;
    used = 1;
    return true;
}

bool FragUnitTracker::Sample() {
    // Sampling needs an earlier Claim or Use and happens once. A unit that two later units would
    // both have to sample therefore fails at the second.
    if (sampled || !ClaimedOrUsed()) return false;
    sampled = 1;
    return true;
}

bool FragUnitTracker::Restrict(MUINT32& uiCurrent, MUINT32 uiSet, MUINT32 uiFull) {
    // Asking for the full set lifts the restriction and succeeds. Otherwise the new set must lie
    // within the current one, and it replaces the current one even on failure. With a full set of
    // 7, going from 7 to 3 succeeds; asking for 5 then fails, as 3 & 5 is 1, and leaves 5.
    if (uiSet == uiFull) {
        uiCurrent = uiFull;
        return true;
    }
    const bool bOk = (uiCurrent & uiSet) == uiSet;
    uiCurrent = uiSet;
    return bOk;
}

bool FragUnitTracker::ConsumeAsAddress() {
    if (!ClaimedOrUsed()) return false;
    consumedAsAddress = 1;
    return true;
}

bool FragUnitTracker::ConsumeAsColour() {
    if (!ClaimedOrUsed()) return false;
    consumedAsColour = 1;
    return true;
}

bool FragUnitTracker::Readable() const {
    // A unit already consumed as an address can still be read as a colour only if it was claimed
    // and its targets have been narrowed to exactly kTargetOffset, which is what address kind 5
    // does to its source.
    if (consumedAsAddress) return claimed && targets == kTargetOffset;
    return ClaimedOrUsed();
}

// ---- Invariants ---------------------------------------------------------------------

void FragProcInvariant::SetValue(const MFLOAT32 afValue[4]) {
    std::memcpy(value, afValue, sizeof value);
    // Stages hold copies of the value, so each recorded use is rewritten here. The program itself
    // does not change, which is why only the constants are marked dirty.
    for (MUINT32 i = 0; i < useCount; ++i)
        SetStageConstant(owner->m_oState.m_aStages[uses[i].stage], uses[i].slot, value);
    owner->m_ucConstantsDirty = 1;
}

template <class T>
MFLOAT32 InvariantFromInteger(T c) {
    // Maps c to (2c + 1) / (2^bits - 1), so both ends of the type reach exactly 1 and -1: for a
    // byte, 127 gives 255/255 and -128 gives -255/255, while 0 gives 1/255. Working in double
    // keeps 2c + 1 from overflowing for a GLint.
    constexpr double kRange = double(std::numeric_limits<std::make_unsigned_t<T>>::max());
    return static_cast<MFLOAT32>((2.0 * double(c) + 1.0) / kRange);
}

template <class T>
T InvariantToInteger(MFLOAT32 f) {
    constexpr double kRange = double(std::numeric_limits<std::make_unsigned_t<T>>::max());
    // For a byte, 1.0 gives 127.5 and truncates to 127, and -1.0 gives -127.5 and truncates to
    // -127.
    const double d = std::trunc((double(f) * kRange - 1.0) * 0.5 + 0.5);
    // NaN and out-of-range values are settled before the cast, because converting a double that
    // does not fit the integer type is undefined. A byte read of 2.0 computes 255 and answers 127.
    if (std::isnan(d)) return 0;
    if (d <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (d >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(d);
}

template MFLOAT32 InvariantFromInteger<GLbyte>(GLbyte);
template MFLOAT32 InvariantFromInteger<GLshort>(GLshort);
template MFLOAT32 InvariantFromInteger<GLint>(GLint);
template GLbyte InvariantToInteger<GLbyte>(MFLOAT32);
template GLshort InvariantToInteger<GLshort>(MFLOAT32);
template GLint InvariantToInteger<GLint>(MFLOAT32);

// ---- Shader -------------------------------------------------------------------------

FragShader::FragShader(MUINT32 uiSerial, GLuint uiName) : m_uiSerial(uiSerial), m_uiName(uiName) {
    for (FragUnitTracker& t : m_aoTrackers) t.Reset();
    m_oPending.Reset();
    Reset();
}

FragShader::~FragShader() {
    DestroyInvariants();
    g_poAllocator->Free(m_ppoInvariants);
}

void FragShader::Reset() {
    // Clears the description but not the invariants, the pending operation or the recording flags;
    // BeginRecording deals with those itself.
    FixedFragmentState& s = m_oState;
    s.m_uiStageCount = 0;
    for (FixedFragmentStage& st : s.m_aStages) {
        st.Reset();
        st.m_uiAlphaEnable = 0;
        st.m_uiField1 = st.m_uiField2 = 0;
        for (MUINT32 i = 0; i < 4; ++i) st.m_auiWordsA[i] = st.m_auiWordsB[i] = 0;
    }
    s.m_uiReserved = 0;    // hint match
    s.m_uiBlockCount = 0;  // active unit count
    // Read in BlockView's order: kind, active flag and source count are 0, the sources are 0, the
    // hint value is 1, the hint target is 0, and the addressing mode is 1 but not marked as set.
    for (FixedFragmentBlock& b : s.m_aBlocks) b = {0, 0, 0, {0, 0, 0, 1}, {0, 1, 0}};
    // No addressing option enabled, and a unit scale of 1.0, the lowest that SetTexAddressParamfv
    // accepts.
    for (FixedFragmentPair& p : s.m_aPairs) p = {0, 1.0f};
    for (MFLOAT32(&m)[4] : m_aafOffsetMatrix) {
        m[0] = 1.0f;
        m[1] = 0.0f;
        m[2] = 0.0f;
        m[3] = 1.0f;
    }
}

void FragShader::Release(GlDeviceAggregate* poDevice) {
    // Without a hardware program there is nothing to release. With one, the flag is cleared even
    // when no device is given, in which case no lock is taken.
    if (!m_ucHardwareProgram) return;
    if (poDevice != nullptr) {
        // The hardware hook has nothing to free; the lock orders the release with the device's work.
        DeviceLockGuard oLock(poDevice, 71);
    }
    m_ucHardwareProgram = 0;
}

void FragShader::DestroyInvariants() {
    // The pointer array and its capacity stay for the next recording. With the count back at 0,
    // GenInvariant starts again from kFirstInvariant.
    for (MUINT32 i = 0; i < m_uiInvariantCount; ++i) MDelete(m_ppoInvariants[i]);
    m_uiInvariantCount = 0;
}

void FragShader::BeginRecording(GlDeviceAggregate* poDevice) {
    Release(poDevice);
    // The stages' slot lists must be emptied together with the invariants. Ids start over, so a
    // leftover entry would match a new invariant of the same id and hand it a slot that holds the
    // old value.
    for (StageConstants& c : m_aoStageConstants) c.count = 0;
    DestroyInvariants();
    m_ucRecording = 1;
    // State 0 waits for a colour operation, 1 has a stage open that may still take an alpha
    // operation, and 2 is an error that refuses further operations and makes Compile fail until
    // recording begins again.
    m_uiRecordingState = 0;
    m_ucUsesOffsetMatrix = 0;
    m_ucProgramDirty = 1;
    m_ucBegun = 1;
    m_oPending.Reset();
    Reset();
}

FragProcInvariant* FragShader::FindInvariant(MUINT32 uiId) const {
    // Ids grow with the array: a binary search.
    MUINT32 lo = 0, hi = m_uiInvariantCount;
    // The order holds because GenInvariant appends with the last id plus one, and invariants are
    // destroyed all together, never singly.
    while (lo < hi) {
        const MUINT32 mid = (lo + hi) / 2;
        if (m_ppoInvariants[mid]->id < uiId)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < m_uiInvariantCount && m_ppoInvariants[lo]->id == uiId ? m_ppoInvariants[lo] : nullptr;
}

MUINT32 FragShader::GenInvariant(const MFLOAT32* pfValue) {
    MUINT32 uiId = kFirstInvariant;
    if (m_uiInvariantCount != 0) {
        uiId = m_ppoInvariants[m_uiInvariantCount - 1]->id + 1;
        // Adding one to the largest id wraps to 0, which lies below kFirstInvariant.
        if (uiId < kFirstInvariant) return 0;  // the ids ran out
    }
    if (m_uiInvariantCount == m_uiInvariantCapacity) {
        const MUINT32 uiCapacity = m_uiInvariantCapacity == 0 ? 8 : m_uiInvariantCapacity * 2;
        // With 8-byte pointers, 0x10000000 entries make 0x80000000 bytes, which still fits in 32
        // bits.
        if (uiCapacity > 0x10000000u) return 0;
        auto** ppo = static_cast<FragProcInvariant**>(g_poAllocator->Alloc(uiCapacity * sizeof(FragProcInvariant*)));
        if (ppo == nullptr) return 0;
        if (m_uiInvariantCount != 0) std::memcpy(ppo, m_ppoInvariants, m_uiInvariantCount * sizeof(*ppo));
        g_poAllocator->Free(m_ppoInvariants);
        m_ppoInvariants = ppo;
        m_uiInvariantCapacity = uiCapacity;
    }
    FragProcInvariant* po = MNew<FragProcInvariant>();
    if (po == nullptr) return 0;
    // Owner and use count must be set before SetValue, which walks the uses and writes the owner's
    // dirty flag.
    po->id = uiId;
    po->owner = this;
    po->useCount = 0;
    for (MFLOAT32& f : po->value) f = 0.0f;
    m_ppoInvariants[m_uiInvariantCount++] = po;
    if (pfValue != nullptr) po->SetValue(pfValue);
    return uiId;
}

MINT32 FragShader::Register(GLuint v) const {
    // Texture units become registers 0 to 3. Both output names give the same register, and an
    // unknown value gives -1, which CheckOperation turns into INVALID_VALUE.
    if (v >= 0x84C0 && v <= 0x84C3) return MINT32(v - 0x84C0);
    switch (v) {
    case kOutputColour:
    case kOutputColourAlt: return kRegOutput;
    case kTemporary: return kRegTemporary;
    case glenum::CURRENT_COLOR: return kRegPrimary;
    case glenum::CURRENT_SECONDARY_COLOR: return kRegSecondary;
    case kNone: return kRegNone;
    default: break;
    }
    // An invariant keeps its id until it takes a slot.
    return v >= kFirstInvariant && FindInvariant(v) != nullptr ? MINT32(v) : -1;
}

GLenum FragShader::CheckOperation(GLuint op, GLuint dst, const GLuint (&s)[3], MUINT32 (&regs)[4]) const {
    if (op < kFirstOp || op > kFirstOp + 10) return glenum::INVALID_VALUE;
    // All four operands must be known names, including sources the operation does not take; those
    // may be kNone, while the sources it does take may not.
    const GLuint aui[4] = {dst, s[0], s[1], s[2]};
    for (MUINT32 i = 0; i < 4; ++i) {
        const MINT32 r = Register(aui[i]);
        if (r < 0) return glenum::INVALID_VALUE;
        regs[i] = MUINT32(r);
    }
    // Units, the output and the temporary can be written, and kNone discards the result. The
    // registers above the temporary, such as the primary colour and the constants, can only be
    // read.
    if (regs[0] > kRegTemporary && regs[0] != kRegNone) return glenum::INVALID_VALUE;
    const MUINT32 n = ArgumentCount(op - kFirstOp);
    for (MUINT32 i = 1; i <= n; ++i)
        if (regs[i] == kRegNone) return glenum::INVALID_VALUE;
    return 0;
}

bool FragShader::UseInvariant(MUINT32 uiStage, MUINT32 uiId, MUINT32* puiSlot) {
    FragProcInvariant* po = FindInvariant(uiId);
    if (po == nullptr) return false;
    StageConstants& c = m_aoStageConstants[uiStage];
    // An invariant already present in the stage gives back its slot, so the colour and alpha
    // operations of a stage share it, and the invariant's use set gains at most one entry per
    // stage.
    for (MUINT32 i = 0; i < c.count; ++i) {
        if (c.entries[i].invariant == uiId) {
            *puiSlot = c.entries[i].slot;
            return true;
        }
    }
    // A stage has two constant slots: the first invariant takes A, a second takes B, and a third
    // different one is refused.
    if (c.count == 2) return false;
    const MUINT32 uiSlot = c.count == 0 ? kRegConstantA : kRegConstantB;
    c.entries[c.count++] = {uiId, uiSlot};
    // The stage receives the value as it is now; later changes reach it through the use entry
    // added below.
    SetStageConstant(m_oState.m_aStages[uiStage], uiSlot, po->value);
    // The use set stays ordered by stage, then slot.
    MUINT32 k = po->useCount;
    while (k > 0 &&
           (po->uses[k - 1].stage > uiStage || (po->uses[k - 1].stage == uiStage && po->uses[k - 1].slot > uiSlot))) {
        po->uses[k] = po->uses[k - 1];
        --k;
    }
    po->uses[k] = {uiStage, uiSlot};
    po->useCount += 1;
    *puiSlot = uiSlot;
    return true;
}

GLenum FragShader::CompleteOperation(MUINT32 uiStage, GLuint op, MUINT32 (&regs)[4]) {
    const MUINT32 uiKind = op - kFirstOp;
    const MUINT32 n = ArgumentCount(uiKind);
    // Invariant ids in regs are replaced by slot numbers. The id is passed by value, so the slot
    // can be written over the same element.
    for (MUINT32 i = 1; i <= n; ++i)
        if (regs[i] >= kFirstInvariant && !UseInvariant(uiStage, regs[i], &regs[i])) return Invalid();
    m_oPending.m_uiOperation = uiKind;
    m_oPending.m_uiDestination = regs[0];
    // Only registers are filled in. Scale, clamp, modifiers and selects were put into m_oPending
    // by earlier SetOpParam calls, which is why parameters must come before their operation.
    for (MUINT32 i = 0; i < n; ++i) m_oPending.m_aArgs[i].m_uiSource = regs[i + 1];
    return 0;
}

GLenum FragShader::AddRGBAOp(GLuint op, GLuint dst, GLuint s1, GLuint s2, GLuint s3) {
    if (m_uiRecordingState == 2) return glenum::INVALID_OPERATION;
    FixedFragmentState& st = m_oState;
    // While a stage is open, m_uiStageCount is its index and not yet a count that includes it.
    // Colour, colour, alpha thus gives stage 0 without alpha and stage 1 with it, and a count of
    // 2.
    if (m_uiRecordingState == 1) st.m_uiStageCount += 1;  // the previous stage closes without alpha
    if (st.m_uiStageCount > kStages - 1) return Invalid();
    MUINT32 regs[4];
    if (const GLenum e = CheckOperation(op, dst, {s1, s2, s3}, regs); e != 0) {
        m_uiRecordingState = 2;
        return e;
    }
    if (const GLenum e = CompleteOperation(st.m_uiStageCount, op, regs); e != 0) return e;
    st.m_aStages[st.m_uiStageCount].m_oColour = m_oPending;
    m_uiRecordingState = 1;
    // Resetting the pending operation keeps its parameters from carrying over into the next one.
    m_oPending.Reset();
    return 0;
}

GLenum FragShader::AddAlphaOp(GLuint op, GLuint dst, GLuint s1, GLuint s2, GLuint s3) {
    // An alpha operation needs the colour operation of its stage first. Success sets the state
    // back to 0, so a second alpha operation for the same stage is refused.
    if (m_uiRecordingState != 1) return glenum::INVALID_OPERATION;
    FixedFragmentState& st = m_oState;
    if (st.m_uiStageCount > kStages - 1) return Invalid();
    MUINT32 regs[4];
    if (const GLenum e = CheckOperation(op, dst, {s1, s2, s3}, regs); e != 0) {
        m_uiRecordingState = 2;
        return e;
    }
    FixedFragmentStage& stage = st.m_aStages[st.m_uiStageCount];
    const MUINT32 uiKind = op - kFirstOp;
    // Operations 4 and 5 must be the same in the colour and alpha halves of a stage.
    if ((uiKind == 4 || uiKind == 5) && stage.m_oColour.m_uiOperation != uiKind) return Invalid();
    if (const GLenum e = CompleteOperation(st.m_uiStageCount, op, regs); e != 0) return e;
    stage.m_oAlpha = m_oPending;
    stage.m_uiAlphaEnable = 1;
    // The stage is complete, so the count now includes it and the next colour operation starts a
    // new one.
    st.m_uiStageCount += 1;
    m_uiRecordingState = 0;
    m_oPending.Reset();
    return 0;
}

GLenum FragShader::SetOpParam(GLuint target, GLuint pname, GLuint value) {
    if (m_oState.m_uiStageCount > kStages - 1) return Invalid();
    if (target < kParamDestination || target > kParamArgument3) return glenum::INVALID_VALUE;
    const bool bDestination = target == kParamDestination;
    if (pname == kParamClamp && bDestination) {
        Clamp(m_oPending) = value != 0 ? 1 : 0;
        return 0;
    }
    // Pairs that do not fit, such as a scale on an argument or a select on the destination, leave
    // the code at -1 and return before the null field pointer is used.
    MINT32 iCode = -1;
    MUINT32* puiField = nullptr;
    if (pname == kParamScale && bDestination) {
        iCode = Lookup(kScales, value);
        puiField = &Scale(m_oPending);
    } else if ((pname == kParamSelect || pname == kParamModifier) && !bDestination) {
        // The argument targets directly follow kParamDestination, so the first argument gets index
        // 0 and the third index 2.
        FixedFragmentArg& a = m_oPending.m_aArgs[target - kParamDestination - 1];
        iCode = pname == kParamSelect ? Lookup(kSelects, value) : Lookup(kModifiers, value);
        puiField = pname == kParamSelect ? &Select(a) : &Modifier(a);
    }
    if (iCode < 0) return glenum::INVALID_VALUE;
    *puiField = MUINT32(iCode);
    return 0;
}

GLenum FragShader::SetTexAddressOp(GLuint op, GLuint dst, GLuint s1, GLuint s2, GLuint s3) {
    if (m_uiRecordingState == 2) return glenum::INVALID_OPERATION;
    const MINT32 iKind = TexAddressKind(op);
    if (iKind < 0) return Invalid();
    const MUINT32 u = UnitCount(MUINT32(iKind));
    const GLuint aui[4] = {dst, s1, s2, s3};
    MINT32 aiUnits[4] = {};
    for (MUINT32 i = 0; i < u; ++i) {
        aiUnits[i] = UnitOf(aui[i]);
        // The units must fall strictly from the destination on: 3, 2, 0 is accepted, while 1, 1 is
        // refused. CheckAddressChain relies on this, as it visits units upwards and needs a unit's
        // sources handled before the unit.
        if (aiUnits[i] < 0 || (i > 0 && aiUnits[i] >= aiUnits[i - 1])) {
            m_uiRecordingState = 2;
            return glenum::INVALID_VALUE;
        }
    }
    // A second operation for the same destination unit replaces the first, while the block's hint
    // and addressing mode stay. Unused sources are stored as 0.
    BlockView v{m_oState.m_aBlocks[aiUnits[0]]};
    v.Kind() = MUINT32(iKind);
    v.SourceCount() = u - 1;
    for (MUINT32 i = 0; i < 3; ++i) v.Source(i) = i + 1 < u ? MUINT32(aiUnits[i + 1]) : 0;
    return 0;
}

GLenum FragShader::SetTexAddressHints(GLuint unit, GLuint hints) {
    const MINT32 u = UnitOf(unit);
    if (u < 0) return glenum::INVALID_VALUE;
    static constexpr MUINT32 kHintValues[8] = {0, 1, 1, 2, 1, 1, 1, 3};
    BlockView v{m_oState.m_aBlocks[u]};
    const MUINT32 uiLow = hints & 0xF;
    // The low four bits pick an entry when they are 1 to 8: 4 gives 2 and 8 gives 3. 0 and 9 to 15
    // give 1.
    v.HintValue() = uiLow >= 1 && uiLow <= 8 ? kHintValues[uiLow - 1] : 1;
    // Only a single known bit selects a target; none, 0x20 or a combination falls back to 0. The
    // result is an index into Compile's kHintKinds.
    switch (hints & 0x1F0) {
    case 0x80: v.HintTarget() = 1; break;
    case 0x40: v.HintTarget() = 2; break;
    case 0x10: v.HintTarget() = 3; break;
    case 0x100: v.HintTarget() = 4; break;
    default: v.HintTarget() = 0; break;
    }
    // The hints are taken to match for now; Compile clears this when a unit's targets contradict
    // its hint.
    m_oState.m_uiReserved = 1;  // hint match
    return 0;
}

GLenum FragShader::SetTexAddressParamui(GLuint unit, GLenum pname, GLuint value) {
    const MINT32 u = UnitOf(unit);
    if (u < 0) return glenum::INVALID_VALUE;
    if (pname == kAddressingMode) {
        const MINT32 iMode = Lookup(kModes, value);
        if (iMode < 0) return glenum::INVALID_VALUE;
        BlockView v{m_oState.m_aBlocks[u]};
        v.Mode() = MUINT32(iMode);
        v.ModeSet() = 1;
        return 0;
    }
    const AddressOption* po = FindOption(pname);
    if (po == nullptr) return glenum::INVALID_VALUE;
    MUINT32& uiWord = m_oState.m_aPairs[u].m_uiWord;
    const MUINT32 uiEnable = 1u << po->enableBit;
    MINT32 iSetting;
    switch (value) {
    // Turning an option off clears its enable bit and leaves the setting bits behind, so readers
    // must test the enable bit first.
    case kOptionOff: uiWord &= ~uiEnable; return 0;
    case 0x8AC5: iSetting = 1; break;
    case 0x8AC6: iSetting = 2; break;
    // Setting 0 exists for option 0x8AA2 alone; the other two options refuse it.
    case 0x8AC4: iSetting = pname == 0x8AA2 ? 0 : -1; break;
    default: iSetting = -1; break;
    }
    if (iSetting < 0) return glenum::INVALID_VALUE;
    // For option 0x8AA1 with value 0x8AC6 and a word of 0, the setting 2 goes to bit 4 on as 0x20
    // and the enable bit is 0x100, so the word becomes 0x120.
    uiWord = (uiWord & ~(3u << po->settingShift)) | uiEnable | (MUINT32(iSetting) << po->settingShift);
    return 0;
}

GLenum FragShader::GetTexAddressParamuiv(GLuint unit, GLenum pname, GLuint* values) const {
    const MINT32 u = UnitOf(unit);
    if (u < 0) return glenum::INVALID_VALUE;
    GLuint uiAnswer;
    if (pname == kAddressingMode) {
        const MUINT32 uiMode = m_oState.m_aBlocks[u].m_auiWords7To9[1];
        // The inverse of kModes, indexed by the stored code.
        static constexpr GLenum kModeEnums[3] = {0x8AC1, 0x8AC0, 0x8AC2};
        if (uiMode > 2) return glenum::INVALID_VALUE;
        uiAnswer = kModeEnums[uiMode];
    } else {
        const AddressOption* po = FindOption(pname);
        if (po == nullptr) return glenum::INVALID_VALUE;
        const MUINT32 uiWord = m_oState.m_aPairs[u].m_uiWord;
        const MUINT32 uiSetting = (uiWord >> po->settingShift) & 3;
        // A cleared enable bit wins over whatever setting is still stored. A setting that no
        // accepted value could have written is answered with INVALID_VALUE.
        if ((uiWord & (1u << po->enableBit)) == 0)
            uiAnswer = kOptionOff;
        else if (uiSetting == 1)
            uiAnswer = 0x8AC5;
        else if (uiSetting == 2)
            uiAnswer = 0x8AC6;
        else if (uiSetting == 0 && pname == 0x8AA2)
            uiAnswer = 0x8AC4;
        else
            return glenum::INVALID_VALUE;
    }
    // A null pointer is accepted once the query itself has proved valid; nothing is written then.
    if (values != nullptr) values[0] = uiAnswer;
    return 0;
}

GLenum FragShader::SetTexAddressParamfv(GLuint unit, GLenum pname, const GLfloat* values) {
    const MINT32 u = UnitOf(unit);
    if (u < 0) return glenum::INVALID_VALUE;
    if (pname == kOffsetMatrix) {
        if (values == nullptr) return 0;
        std::memcpy(m_aafOffsetMatrix[u], values, 4 * sizeof(GLfloat));
        // A shader that does not use the matrix needs no update; if a later compile finds an
        // address operation of kind 5, CheckAddressChain sets the flag itself.
        if (m_ucUsesOffsetMatrix) m_ucOffsetMatrixDirty = 1;
        return 0;
    }
    if (pname != kUnitScale) return glenum::INVALID_VALUE;
    if (values == nullptr) return 0;
    if (!(values[0] >= 1.0f)) return glenum::INVALID_VALUE;  // NaN too
    // Larger scales are capped, so 3.5 is stored as 2.0, while 0.5 has already been refused above.
    m_oState.m_aPairs[u].m_fValue = values[0] < 2.0f ? values[0] : 2.0f;
    return 0;
}

GLenum FragShader::GetTexAddressParamfv(GLuint unit, GLenum pname, GLfloat* values) const {
    const MINT32 u = UnitOf(unit);
    if (u < 0 || (pname != kOffsetMatrix && pname != kUnitScale)) return glenum::INVALID_VALUE;
    if (values == nullptr) return 0;
    if (pname == kOffsetMatrix)
        std::memcpy(values, m_aafOffsetMatrix[u], 4 * sizeof(GLfloat));
    else
        values[0] = m_oState.m_aPairs[u].m_fValue;
    return 0;
}

// ---- Validation ---------------------------------------------------------------------

bool FragShader::CheckAddressChain() {
    // Units are visited upwards, so a unit's sources have already been claimed, used or sampled
    // when its own rules look at them.
    FragUnitTracker* T = m_aoTrackers;
    bool bOk = true;
    // A rule that fails leaves the rest of the unit's rules to run.
    auto need = [&bOk](bool b) { bOk = bOk && b; };
    auto kindOf = [this](MUINT32 s) { return m_oState.m_aBlocks[s].m_uiEnable; };
    for (MUINT32 u = 0; u < kUnits; ++u) {
        BlockView v{m_oState.m_aBlocks[u]};
        const MUINT32 uiKind = v.Kind();
        // Sources are unit numbers below u; anything else is a corrupt block.
        MUINT32 s[3];
        for (MUINT32 i = 0; i < 3; ++i) s[i] = v.Source(i) < kUnits ? v.Source(i) : 0;
        auto restrictIfClaimed = [&](MUINT32 x) {
            if (T[x].claimed) need(T[x].RestrictTargets(0x2F0));
        };
        auto readySource = [&](MUINT32 x) { return T[x].ClaimedOrUsed() && T[x].sampled; };
        switch (uiKind) {
        case 0: break;
        // A unit of kind 1 is claimed, used and sampled in its own turn, so later units can take
        // it as a source straight away.
        case 1:
            need(T[u].Claim());
            need(T[u].Use());
            need(T[u].Sample());
            break;
        case 2:
        case 3:
        case 4:
            // These kinds use and sample the unit without claiming it, so CheckTextureOperands
            // asks for no texture on it.
            need(T[u].Use());
            need(T[u].Sample());
            need(T[u].RestrictComponents(3));
            break;
        case 5:
            // Kind 5 sits on unit 1 or 3, the two places CheckArgument looks at when it decides
            // whether unit 0 or 2 is an offset source. The source must still allow kTargetOffset
            // and is narrowed to it.
            need(u == 1 || u == 3);
            need(T[s[0]].claimed && T[s[0]].sampled && (T[s[0]].targets & kTargetOffset) != 0);
            need(T[s[0]].ConsumeAsAddress());
            need(T[s[0]].RestrictTargets(kTargetOffset));
            need(T[u].Claim());
            need(T[u].RestrictTargets(kTarget2D));
            m_ucUsesOffsetMatrix = 1;
            m_ucOffsetMatrixDirty = 1;
            break;
        case 6:
        case 7:
        case 9:
            need(u >= 1);
            // A kind 8 unit is only claimed in its own turn, so it is sampled here by the unit
            // that reads it; otherwise readySource would fail. As a unit is sampled once, a second
            // reader of these kinds fails.
            if (kindOf(s[0]) == 8)
                need(T[s[0]].Sample());
            else
                restrictIfClaimed(s[0]);
            need(readySource(s[0]));
            need(T[u].Claim());
            need(T[u].RestrictTargets(kTarget2D));
            break;
        case 8:
        case 10:
            need(u >= 1);
            need(readySource(s[0]));
            need(T[s[0]].ConsumeAsAddress());
            restrictIfClaimed(s[0]);
            if (uiKind == 8) {
                need(T[u].Claim());
                need(T[u].RestrictTargets(kTarget3D | kTargetCube));
            } else {
                need(T[u].Use());
                need(T[u].RestrictComponents(3));
            }
            break;
        case 12:
        case 13: {
            need(u >= 2);
            need(T[s[0]].used && !T[s[0]].claimed && T[s[0]].sampled);
            need(T[s[0]].ConsumeAsAddress());
            BlockView w{m_oState.m_aBlocks[s[0]]};
            // The first source becomes kind 17, reading the second source. Its number is below u,
            // so this walk has already passed it and does not meet kind 17, which the switch would
            // refuse.
            w.Kind() = 17;
            w.SourceCount() = 1;
            w.Source(0) = s[1];
            const MUINT32 k2 = kindOf(s[1]);
            // Kinds 6 and 7 leave their unit claimed but not sampled, so they can serve as the
            // second source only when the device capability allows sampling them here.
            if (m_bDeviceCapability && (k2 == 6 || k2 == 7))
                need(T[s[1]].Sample());
            else
                restrictIfClaimed(s[1]);
            need(readySource(s[1]));
            need(T[s[1]].ConsumeAsAddress());
            need(T[u].Claim());
            need(T[u].RestrictTargets(kTarget2D));
            if (uiKind == 13) {
                // Kind 13 counts as read by a colour stage by itself, so Compile marks the unit
                // active even if no stage names it.
                need(T[u].ConsumeAsColour());
                need(T[u].RestrictComponents(1));
            }
            break;
        }
        case 14:
        case 15:
        case 16:
            need(u == 3);
            // The first two sources must be used but not claimed, as kinds 2 to 4 and 10 leave
            // them. Both are then turned into kind 17 reading the third source.
            need(T[s[0]].used && !T[s[0]].claimed && T[s[1]].used && !T[s[1]].claimed);
            need(readySource(s[0]) && readySource(s[1]) && readySource(s[2]));
            need(T[s[0]].ConsumeAsAddress());
            need(T[s[1]].ConsumeAsAddress());
            need(T[s[2]].ConsumeAsAddress());
            for (MUINT32 i = 0; i < 2; ++i) {
                BlockView w{m_oState.m_aBlocks[s[i]]};
                w.Kind() = 17;
                w.SourceCount() = 1;
                w.Source(0) = s[2];
            }
            restrictIfClaimed(s[2]);
            need(T[u].Claim());
            if (uiKind == 15)
                need(T[u].RestrictComponents(3));
            else
                need(T[u].RestrictTargets(kTarget3D | kTargetCube));
            break;
        // Kinds without a case, such as 11 and 17, end the walk at once.
        default: return false;
        }
    }
    return bOk;
}

// Register 4 and 5 reads need an earlier write: written = {colour 4, alpha 4, colour 5, alpha 5}.
bool FragShader::CheckArgument(const FixedFragmentOp& oOp, MUINT32 i, bool bColour, const bool (&written)[4]) {
    // The argument is adjusted in place, so validation also rewrites the recorded select and
    // modifier codes. The cast is defined because the operations passed in belong to m_oState,
    // which is not const.
    FixedFragmentArg& a = const_cast<FixedFragmentOp&>(oOp).m_aArgs[i];
    const MUINT32 r = a.m_uiSource;
    if (r < kUnits) {
        FragUnitTracker& t = m_aoTrackers[r];
        // Reading a unit marks it consumed as a colour, which Compile later turns into the block's
        // active flag.
        if (!t.Readable() || !t.ConsumeAsColour()) return false;
        const bool bOffsetSource =
            (r == 0 && m_oState.m_aBlocks[1].m_uiEnable == 5) || (r == 2 && m_oState.m_aBlocks[3].m_uiEnable == 5);
        if (bColour && bOffsetSource) {
            if (!t.RestrictTargets(kTargetOffset)) return false;
            // A colour read of an offset source takes component 4, which the rules below treat as
            // alpha, whatever select was recorded.
            Select(a) = 4;
        }
        const MUINT32 uiMode = m_oState.m_aBlocks[r].m_auiWords7To9[1];
        // In modes 0 and 2 only the difference between codes 0 and 1 survives: 2, 4 and 15 become
        // 0, and 3 and 5 become 1. Mode 1 keeps the recorded modifier.
        if (uiMode == 0 || uiMode == 2) {
            const MUINT32 m = Modifier(a);
            if (m == 0 || m == 2 || m == 4 || m == 15)
                Modifier(a) = 0;
            else if (m == 1 || m == 3 || m == 5)
                Modifier(a) = 1;
        }
        return true;
    }
    if (r != kRegOutput && r != kRegTemporary) return true;
    const bool bColourWritten = written[r == kRegOutput ? 0 : 2];
    const bool bAlphaWritten = written[r == kRegOutput ? 1 : 3];
    const MUINT32 sel = Select(a);
    // A colour operation needs an earlier colour write for selects 0 to 3 and an alpha write for
    // 4. An alpha operation reads alpha for select 0 as well, so there only 1 to 3 depend on the
    // colour write.
    if (bColour) return (bColourWritten && sel < 4) || (bAlphaWritten && sel == 4);
    return (bColourWritten && sel >= 1 && sel <= 3) || (bAlphaWritten && (sel == 0 || sel == 4));
}

bool FragShader::CheckStages() {
    bool written[4] = {};  // colour 4, alpha 4, colour 5, alpha 5
    for (MUINT32 i = 0; i < m_oState.m_uiStageCount; ++i) {
        FixedFragmentStage& s = m_oState.m_aStages[i];
        for (MUINT32 k = 0; k < ArgumentCount(s.m_oColour.m_uiOperation); ++k)
            if (!CheckArgument(s.m_oColour, k, true, written)) return false;
        if (s.m_uiAlphaEnable)
            for (MUINT32 k = 0; k < ArgumentCount(s.m_oAlpha.m_uiOperation); ++k)
                if (!CheckArgument(s.m_oAlpha, k, false, written)) return false;
        // Writes are noted after the arguments of both halves were checked, so a stage cannot read
        // a value that it produces itself.
        const MUINT32 uiColour = s.m_oColour.m_uiDestination;
        // Without an alpha operation the colour destination counts as written in alpha too, so a
        // single colour operation to the output meets the final test.
        const MUINT32 uiAlpha = s.m_uiAlphaEnable ? s.m_oAlpha.m_uiDestination : uiColour;
        if (uiColour == kRegOutput) written[0] = true;
        if (uiColour == kRegTemporary) written[2] = true;
        if (uiAlpha == kRegOutput) written[1] = true;
        if (uiAlpha == kRegTemporary) written[3] = true;
    }
    return written[0] && written[1];
}

GLenum FragShader::Compile(bool bDeviceCapability) {
    m_ucRecording = 0;
    m_ucProgramDirty = 1;
    if (m_uiRecordingState == 2) return glenum::INVALID_OPERATION;
    FixedFragmentState& st = m_oState;
    // A last colour operation without alpha leaves its stage open; it is counted here.
    if (m_uiRecordingState == 1) st.m_uiStageCount += 1;
    if (st.m_uiStageCount == 0 || st.m_aStages[st.m_uiStageCount - 1].m_oColour.m_uiDestination != kRegOutput)
        return Invalid();
    // CheckStages reads and marks the trackers that CheckAddressChain fills, so they are cleared
    // once before both and the two must run in this order.
    for (FragUnitTracker& t : m_aoTrackers) t.Reset();
    m_bDeviceCapability = bDeviceCapability;
    if (!CheckAddressChain() || !CheckStages()) return Invalid();
    st.m_uiBlockCount = 0;
    for (MUINT32 u = 0; u < kUnits; ++u) {
        const FragUnitTracker& t = m_aoTrackers[u];
        BlockView v{st.m_aBlocks[u]};
        v.Active() = t.ClaimedOrUsed() && t.consumedAsColour ? 1 : 0;
        // The count is the highest active unit plus one: with units 0 and 2 active it is 3,
        // although unit 1 is not.
        if (v.Active()) st.m_uiBlockCount = u + 1;
        if (!t.ClaimedOrUsed()) continue;
        const MUINT32 uiMode = v.Mode();
        // The unit must keep at least one component its mode needs. With components 3, mode 1
        // passes (3 & 5 is 1) and mode 2 fails (3 & 4 is 0); an unknown mode needs 0 and so fails
        // as well.
        const MUINT32 uiNeed = uiMode == 0 ? 7 : uiMode == 1 ? 5 : uiMode == 2 ? 4 : 0;
        if ((t.components & uiNeed) == 0) return Invalid();
    }
    static constexpr MUINT32 kHintKinds[5] = {kTarget2D, kTargetCube, kTarget3D, kTarget1D, kTargetOffset};
    for (MUINT32 u = 0; u < kUnits; ++u) {
        const FragUnitTracker& t = m_aoTrackers[u];
        BlockView v{st.m_aBlocks[u]};
        // A hint that does not fit is no error: it only clears the hint match.
        if (t.claimed && (t.consumedAsAddress || t.consumedAsColour) && v.HintTarget() < 5 &&
            (t.targets & kHintKinds[v.HintTarget()]) == 0)
            st.m_uiReserved = 0;
    }
    m_uiRecordingState = 0;
    return 0;
}

bool FragShader::CheckTextureOperands(const TextureState& oTexture) const {
    if (m_uiRecordingState == 2) return false;
    struct Kind {
        MUINT8 enable;
        TextureTarget slot;
        MUINT32 targets;
    };
    // The highest enabled kind wins, in this order.
    static constexpr Kind kKinds[] = {{kEnableCube, TextureTarget::Cube, kTargetCube},
                                      {kEnable3D, TextureTarget::Tex3D, kTarget3D},
                                      {kEnableRect, TextureTarget::Rect, 0x320},
                                      {kEnable2D, TextureTarget::Tex2D, 0x320},
                                      {kEnable1D, TextureTarget::Tex1D, kTarget1D}};
    for (MUINT32 u = 0; u < kUnits; ++u) {
        const FragUnitTracker& t = m_aoTrackers[u];
        // Units that are used without being claimed need no texture, so they are not tested.
        if (!t.claimed) continue;
        const MUINT8 ucEnables = oTexture.units[u].enables;
        if (ucEnables == 0) return false;
        const Kind* poKind = nullptr;
        // The table is in order of precedence: with cube and 2D both enabled, the cube texture is
        // the one that must fit the targets and be complete.
        for (const Kind& k : kKinds)
            if ((ucEnables & k.enable) != 0) {
                poKind = &k;
                break;
            }
        if (poKind == nullptr || (t.targets & poKind->targets) == 0) return false;
        const TextureObject* poObject = oTexture.Bound(u, poKind->slot);
        if (poObject == nullptr || !poObject->IsComplete()) return false;
    }
    return true;
}

// ---- Shader map ---------------------------------------------------------------------

FragShaderMap::~FragShaderMap() {
    // Clear must come first: it takes the lock and reads the entries that are given up after it.
    Clear(nullptr);
    g_poAllocator->Free(m_poEntries);
    DeleteCriticalSection(&m_oLock);
}

// Entries are kept sorted by name without duplicates. The result is also the place to insert a
// missing name, and it equals the count when the name lies above them all.
MUINT32 FragShaderMap::LowerBound(GLuint uiName) const {
    MUINT32 lo = 0, hi = m_uiCount;
    while (lo < hi) {
        const MUINT32 mid = (lo + hi) / 2;
        if (m_poEntries[mid].name < uiName)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool FragShaderMap::Reserve(MUINT64 uiCount) {
    if (uiCount <= m_uiCapacity) return true;
    // At least 8 entries, then doubling, or the exact need if that is more: from 8, a need of 20
    // gives 20 rather than 16. A failure leaves the map as it was.
    MUINT64 uiCapacity = m_uiCapacity < 8 ? 8 : MUINT64(m_uiCapacity) * 2;
    if (uiCapacity < uiCount) uiCapacity = uiCount;
    if (uiCapacity * sizeof(Entry) > 0x40000000u) return false;
    auto* po = static_cast<Entry*>(g_poAllocator->Alloc(MUINT32(uiCapacity * sizeof(Entry))));
    if (po == nullptr) return false;
    if (m_uiCount != 0) std::memcpy(po, m_poEntries, m_uiCount * sizeof(Entry));
    g_poAllocator->Free(m_poEntries);
    m_poEntries = po;
    m_uiCapacity = MUINT32(uiCapacity);
    return true;
}

GLuint FragShaderMap::Generate(GLuint n) {
    CriticalSectionGuard oGuard(&m_oLock);
    MUINT64 uiFirst = m_uiCount == 0 ? 1 : MUINT64(m_poEntries[m_uiCount - 1].name) + 1;
    if (uiFirst + n > 0xFFFFFFFFull) {
        // The names above the largest ran out: the last gap that takes n.
        uiFirst = 0;
        for (MUINT32 i = 0; i + 1 < m_uiCount; ++i) {
            const MUINT64 k = m_poEntries[i].name;
            // Names 5 and 20 with n = 10 give 5 + 1 + 10 = 16, which is below 20, so names 6 to 15
            // are taken. The loop goes on, so a later gap replaces an earlier one.
            if (k + 1 + n < m_poEntries[i + 1].name) uiFirst = k + 1;
        }
        if (uiFirst == 0) return 0;
    }
    if (!Reserve(MUINT64(m_uiCount) + n)) return 0;
    const MUINT32 uiAt = LowerBound(GLuint(uiFirst));
    std::memmove(&m_poEntries[uiAt + n], &m_poEntries[uiAt], (m_uiCount - uiAt) * sizeof(Entry));
    // The names are entered without shaders, which holds them against a later Generate while
    // HasShader still denies them. FindOrCreate makes the shader.
    for (MUINT32 i = 0; i < n; ++i) m_poEntries[uiAt + i] = {GLuint(uiFirst + i), nullptr};
    m_uiCount += n;
    return GLuint(uiFirst);
}

FragShader* FragShaderMap::FindOrCreate(GLuint uiName) {
    CriticalSectionGuard oGuard(&m_oLock);
    const MUINT32 i = LowerBound(uiName);
    const bool bListed = i < m_uiCount && m_poEntries[i].name == uiName;
    if (bListed && m_poEntries[i].shader != nullptr) {
        m_poEntries[i].shader->AddRef();
        return m_poEntries[i].shader;
    }
    // Room is made before the shader is created, so nothing has to be undone when memory runs out.
    // The position i stays right because Reserve keeps the order.
    if (!bListed && !Reserve(MUINT64(m_uiCount) + 1)) return nullptr;
    FragShader* po = MNew<FragShader>(m_uiSerial + 1, uiName);
    if (po == nullptr) return nullptr;
    m_uiSerial += 1;
    if (!bListed) {
        std::memmove(&m_poEntries[i + 1], &m_poEntries[i], (m_uiCount - i) * sizeof(Entry));
        m_uiCount += 1;
    }
    m_poEntries[i] = {uiName, po};
    po->AddRef();  // the map's
    po->AddRef();  // the caller's
    return po;
}

bool FragShaderMap::HasShader(GLuint uiName) {
    CriticalSectionGuard oGuard(&m_oLock);
    const MUINT32 i = LowerBound(uiName);
    return i < m_uiCount && m_poEntries[i].name == uiName && m_poEntries[i].shader != nullptr;
}

void FragShaderMap::Drop(FragShader* po, GlDeviceAggregate* poDevice) {
    if (po == nullptr || !po->DropRef()) return;
    // The hardware program goes before the object, and only when the last reference has been
    // dropped.
    po->Release(poDevice);
    MDelete(po);
}

void FragShaderMap::EraseRange(MUINT64 uiFirst, MUINT64 uiEnd, GlDeviceAggregate* poDevice) {
    CriticalSectionGuard oGuard(&m_oLock);
    if (uiFirst > 0xFFFFFFFFull) return;
    const MUINT32 i = LowerBound(GLuint(uiFirst));
    // The end is exclusive and 64 bits wide, so a range reaching past 0xFFFFFFFF does not wrap to
    // small names.
    MUINT32 j = i;
    while (j < m_uiCount && m_poEntries[j].name < uiEnd) ++j;
    // This drops the map's references only; a shader still bound by a context lives on without a
    // name until it is unbound.
    for (MUINT32 k = i; k < j; ++k) Drop(m_poEntries[k].shader, poDevice);
    std::memmove(&m_poEntries[i], &m_poEntries[j], (m_uiCount - j) * sizeof(Entry));
    m_uiCount -= j - i;
}

void FragShaderMap::Clear(GlDeviceAggregate* poDevice) {
    CriticalSectionGuard oGuard(&m_oLock);
    for (MUINT32 i = 0; i < m_uiCount; ++i) Drop(m_poEntries[i].shader, poDevice);
    m_uiCount = 0;
}

void FragShaderMap::Unbind(FragShader* po, GlDeviceAggregate* poDevice) {
    CriticalSectionGuard oGuard(&m_oLock);
    Drop(po, poDevice);
}

// ---- Context state and recording command set ----------------------------------------------

GLApiFragShaderRecord::GLApiFragShaderRecord(GLErrorRecord* poErrors) : InvalidOperationGlCommands(poErrors) {
    m_poMap = MNew<FragShaderMap>();
    // FindOrCreate returns a reference for the caller, and m_poCurrent keeps it until Unbind gives
    // it back.
    if (m_poMap != nullptr) m_poCurrent = m_poMap->FindOrCreate(0);
}

GLApiFragShaderRecord::~GLApiFragShaderRecord() {
    if (m_poMap == nullptr) return;
    // A group that already destroyed its map took this binding with it (DestroyAll).
    if (m_poCurrent != nullptr) m_poMap->Unbind(m_poCurrent, m_poDevice);
    m_poCurrent = nullptr;
    if (m_bOwnsMap) MDelete(m_poMap);
}

void GLApiFragShaderRecord::SetTable(FragShaderMap* poMap) {
    // The old binding goes back through the old map, so this must happen before that map is
    // deleted or replaced.
    if (m_poCurrent != nullptr) m_poMap->Unbind(m_poCurrent, m_poDevice);
    m_poCurrent = nullptr;
    if (m_bOwnsMap) MDelete(m_poMap);
    m_bOwnsMap = false;
    m_poMap = poMap;
    BindFragShader(0);
}

GLuint GLApiFragShaderRecord::GenFragShaders(GLuint n) {
    // The signed view refuses 0 and counts of 0x80000000 and up.
    if (MINT32(n) < 1) {
        Record(glenum::INVALID_VALUE);
        return 0;
    }
    const GLuint uiFirst = m_poMap->Generate(n);
    if (uiFirst == 0) Record(glenum::OUT_OF_MEMORY);
    return uiFirst;
}

void GLApiFragShaderRecord::DeleteFragShaders(GLuint uiFirst, GLuint uiCount) {
    if (MINT32(uiCount) < 1) return;
    // Name 0 stays; the walk goes over the listed names only, however wide the range.
    const MUINT64 uiStart = uiFirst == 0 ? 1 : uiFirst;
    // The end is counted from the first name as given: first 0 and count 5 cover names 1 to 4.
    const MUINT64 uiEnd = MUINT64(uiFirst) + uiCount;
    // Switching to shader 0 first gives up this context's reference, so EraseRange can destroy the
    // shader unless another holder remains.
    if (m_poCurrent != nullptr && m_poCurrent->m_uiName >= uiStart && m_poCurrent->m_uiName < uiEnd) BindFragShader(0);
    m_poMap->EraseRange(uiStart, uiEnd, m_poDevice);
}

void GLApiFragShaderRecord::BindFragShader(GLuint uiName) {
    FragShader* po = m_poMap->FindOrCreate(uiName);
    if (po == nullptr) {
        Record(glenum::OUT_OF_MEMORY);
        return;
    }
    // The new reference is taken before the old one is dropped, so binding the same name again
    // cannot destroy the shader, and a failed lookup leaves the old binding in place.
    if (m_poCurrent != nullptr) m_poMap->Unbind(m_poCurrent, m_poDevice);
    m_poCurrent = po;
    m_ucRebindPending = 1;
}

GLboolean GLApiFragShaderRecord::IsFragShader(GLuint uiName) { return m_poMap->HasShader(uiName) ? 1 : 0; }

void GLApiFragShaderRecord::BeginFragShader() {
    if (m_poCurrent->m_ucRecording) {
        Record(glenum::INVALID_OPERATION);
        return;
    }
    m_poCurrent->BeginRecording(m_poDevice);
    if (m_poRecord == nullptr) return;
    // What the vertex path holds is drawn with the state it was given.
    if (m_poRecord->drawTable != nullptr) m_poRecord->drawTable->Flush();
    // Pushed after the flush, so the pending vertices are drawn before this object takes over.
    PushAttribSink(m_poRecord, this, m_poDrawTable, m_poSink);
}

void GLApiFragShaderRecord::glEndFragShaderQEL() {
    if (!m_poCurrent->m_ucRecording) {
        Record(glenum::INVALID_OPERATION);
        return;
    }
    Record(m_poCurrent->Compile(m_bDeviceCapability));
    // The sink is popped whether or not Compile succeeded, so a shader that fails still ends its
    // recording.
    if (m_poRecord != nullptr) PopAttribSink(m_poRecord);
}

template <class T>
void GLApiFragShaderRecord::GetInvariant(GLuint uiId, T* pOut) {
    const FragProcInvariant* po = m_poCurrent->FindInvariant(uiId);
    if (po == nullptr) {
        Record(glenum::INVALID_OPERATION);
        return;
    }
    if (pOut == nullptr) return;
    for (MUINT32 i = 0; i < 4; ++i) {
        if constexpr (std::is_same_v<T, GLboolean>)
            pOut[i] = GLboolean(InvariantToInteger<GLbyte>(po->value[i]));
        else if constexpr (std::is_same_v<T, GLshort> || std::is_same_v<T, GLint>)
            pOut[i] = InvariantToInteger<T>(po->value[i]);
        else
            pOut[i] = static_cast<T>(po->value[i]);
    }
}

template <class T>
void GLApiFragShaderRecord::SetInvariant(GLuint uiId, const T* pIn) {
    FragProcInvariant* po = m_poCurrent->FindInvariant(uiId);
    if (po == nullptr) {
        Record(glenum::INVALID_OPERATION);
        return;
    }
    if (pIn == nullptr) return;
    MFLOAT32 af[4];
    for (MUINT32 i = 0; i < 4; ++i) {
        // The byte form carries signed bytes.
        if constexpr (std::is_same_v<T, GLboolean>)
            af[i] = InvariantFromInteger(static_cast<GLbyte>(pIn[i]));
        else if constexpr (std::is_same_v<T, GLshort> || std::is_same_v<T, GLint>)
            af[i] = InvariantFromInteger(pIn[i]);
        else
            af[i] = static_cast<MFLOAT32>(pIn[i]);
    }
    // The new value goes through SetValue, so stages that already use the invariant are updated.
    // In the byte form, 0xFF is -1 and arrives as -1/255.
    po->SetValue(af);
}

template void GLApiFragShaderRecord::GetInvariant(GLuint, GLboolean*);
template void GLApiFragShaderRecord::GetInvariant(GLuint, GLshort*);
template void GLApiFragShaderRecord::GetInvariant(GLuint, GLint*);
template void GLApiFragShaderRecord::GetInvariant(GLuint, GLfloat*);
template void GLApiFragShaderRecord::GetInvariant(GLuint, GLdouble*);
template void GLApiFragShaderRecord::SetInvariant(GLuint, const GLboolean*);
template void GLApiFragShaderRecord::SetInvariant(GLuint, const GLshort*);
template void GLApiFragShaderRecord::SetInvariant(GLuint, const GLint*);
template void GLApiFragShaderRecord::SetInvariant(GLuint, const GLfloat*);
template void GLApiFragShaderRecord::SetInvariant(GLuint, const GLdouble*);

void GLApiFragShaderRecord::GetTexAddressParamfv(GLuint unit, GLenum pname, GLfloat* params) {
    Record(m_poCurrent->GetTexAddressParamfv(unit, pname, params));
}

void GLApiFragShaderRecord::GetTexAddressParamuiv(GLuint unit, GLenum pname, GLuint* params) {
    Record(m_poCurrent->GetTexAddressParamuiv(unit, pname, params));
}

void GLApiFragShaderRecord::DestroyAll() {
    // Giving up the binding first lets Clear destroy the shader too. The null pointer left behind
    // keeps the destructor from unbinding again.
    if (m_poCurrent != nullptr) m_poMap->Unbind(m_poCurrent, m_poDevice);
    m_poCurrent = nullptr;
    m_poMap->Clear(m_poDevice);
}

void GLApiFragShaderRecord::InvalidateHardware() {
    // Marks the program and constants of the map's shaders to be sent again, bound or not; the
    // matrix is marked only where it is used.
    m_poMap->ForEachShader([](FragShader& o) {
        o.m_ucProgramDirty = 1;
        o.m_ucConstantsDirty = 1;
        if (o.m_ucUsesOffsetMatrix) o.m_ucOffsetMatrixDirty = 1;
    });
}

void GLApiFragShaderRecord::ClearDirty() {
    m_ucRebindPending = 0;
    // While the mode is disabled, the current shader's marks stay set and are still pending when
    // it is enabled.
    if (m_ucEnabled && m_poCurrent != nullptr) {
        m_poCurrent->m_ucProgramDirty = 0;
        m_poCurrent->m_ucConstantsDirty = 0;
        m_poCurrent->m_ucOffsetMatrixDirty = 0;
    }
}

void GLApiFragShaderRecord::glFragProcRGBAOp3QEL(GLuint op, GLuint dst, GLuint s1, GLuint s2, GLuint s3) {
    // The forwarding commands do no checks of their own; the shader's answer, 0 for success, goes
    // to Record.
    Record(m_poCurrent->AddRGBAOp(op, dst, s1, s2, s3));
}

void GLApiFragShaderRecord::glFragProcAlphaOp3QEL(GLuint op, GLuint dst, GLuint s1, GLuint s2, GLuint s3) {
    Record(m_poCurrent->AddAlphaOp(op, dst, s1, s2, s3));
}

void GLApiFragShaderRecord::glFragProcOpParamQEL(GLuint target, GLuint pname, GLuint value) {
    Record(m_poCurrent->SetOpParam(target, pname, value));
}

// The command's one 32-bit word cannot carry a pointer to the values: the
// invariant starts as 0 and takes its value from glSetFragProcInvariant*.
GLuint GLApiFragShaderRecord::GenInvariant() {
    const MUINT32 uiId = m_poCurrent->GenInvariant(nullptr);
    // An id of 0 means either no memory or no ids left; both are reported the same way.
    if (uiId == 0) Record(glenum::OUT_OF_MEMORY);
    return uiId;
}
GLuint GLApiFragShaderRecord::glGenFragProcInvariantbvQEL(GLuint) { return GenInvariant(); }
GLuint GLApiFragShaderRecord::glGenFragProcInvariantdvQEL(GLuint) { return GenInvariant(); }
GLuint GLApiFragShaderRecord::glGenFragProcInvariantfvQEL(GLuint) { return GenInvariant(); }
GLuint GLApiFragShaderRecord::glGenFragProcInvariantivQEL(GLuint) { return GenInvariant(); }
GLuint GLApiFragShaderRecord::glGenFragProcInvariantsvQEL(GLuint) { return GenInvariant(); }

void GLApiFragShaderRecord::glTexAddressHintsQEL(GLuint unit, GLuint hints) {
    Record(m_poCurrent->SetTexAddressHints(unit, hints));
}

void GLApiFragShaderRecord::glTexAddressOp4QEL(GLuint op, GLuint dst, GLuint s1, GLuint s2, GLuint s3) {
    Record(m_poCurrent->SetTexAddressOp(op, dst, s1, s2, s3));
}

void GLApiFragShaderRecord::glTexAddressParamfvQEL(GLuint unit, GLenum pname, const GLfloat* params) {
    Record(m_poCurrent->SetTexAddressParamfv(unit, pname, params));
}

void GLApiFragShaderRecord::glTexAddressParamuiQEL(GLuint unit, GLenum pname, GLuint param) {
    Record(m_poCurrent->SetTexAddressParamui(unit, pname, param));
}

// ---- Default description ------------------------------------------------------------------

const FixedFragmentState& DefaultFixedFragmentState() {
    // Built on the first call and shared afterwards, so callers get a const reference. Its one
    // stage applies operation 0 to the primary colour and writes the output; with no alpha
    // operation, no address blocks are active.
    static const FixedFragmentState s_oState = [] {
        FixedFragmentState st;
        st.Reset();
        st.m_uiStageCount = 1;
        FixedFragmentStage& s = st.m_aStages[0];
        s.m_oColour.m_uiOperation = 0;
        s.m_oColour.m_uiDestination = kRegOutput;
        s.m_oColour.m_aArgs[0].m_uiSource = kRegPrimary;
        s.m_uiAlphaEnable = 0;
        st.m_uiReserved = 0;
        st.m_uiBlockCount = 0;
        return st;
    }();
    return s_oState;
}
