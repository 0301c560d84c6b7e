/*
 * Loads ARB assembly programs by translating their text to GLSL, then compiling and linking it,
 * and keeps the context's program bindings and parameters. A load ties each linked uniform to the
 * env parameter, local parameter or piece of GL state its name stands for. Later parameter changes
 * are pushed through those ties into the bound program, and version counters tell a program at
 * bind time which env values it missed. Tracked GL state is compared against stamps at each upload
 * of the built-ins. The last part runs the fixed-function vertex stage as a program built from
 * generated text.
 */
#include "Common/ICD/GL/Program/ArbProgram.h"

#include <cstdio>
#include <cstring>

#include "Common/ICD/ArbTranslator/ArbTranslator.h"
#include "Common/ICD/GL/Program/FixedFunctionVertexProgram.h"
#include "Common/ICD/GL/Program/GLSLLinker.h"
#include "Common/ICD/GL/Program/GLSLShaderObject.h"
#include "Common/ICD/GL/Program/ObjectNameTable.h"

using namespace arbprog;

namespace {

// What glGetProgramivARB answers: the program's text length or name, the
// format, a statistics word, a limit word, the native temporaries' limit
// (which differs by target) or 1.
enum class Answer : MUINT8 { Length, Binding, Format, Stat, Limit, NativeTemporaries, One };
// Bits, so that a row's targets can be tested with one AND: kBoth is 1 | 2 = 3.
constexpr MUINT8 kVertex = 1, kFragment = 2, kBoth = 3;

// One row per accepted pname. The word is a position inside the counts or limits structure and is
// read for Stat and Limit answers; the other answers ignore it.
struct ProgramQuery {
    GLenum pname;
    Answer answer;
    MUINT8 word;
    MUINT8 targets;
};

// X(pname, answer, word, targets)
#define R7V_ARB_PROGRAM_QUERIES(X)                       \
    X(0x8627, Length, 0, kBoth)  /* PROGRAM_LENGTH */    \
    X(0x8677, Binding, 0, kBoth) /* PROGRAM_BINDING */   \
    X(0x8876, Format, 0, kBoth)  /* PROGRAM_FORMAT */    \
    X(0x88A0, Stat, 0, kBoth)    /* INSTRUCTIONS */      \
    X(0x88A2, Stat, 0, kBoth)                            \
    X(0x88A1, Limit, 10, kBoth) /* MAX_INSTRUCTIONS */   \
    X(0x88A3, Limit, 10, kBoth)                          \
    X(0x88A4, Stat, 3, kBoth) /* TEMPORARIES */          \
    X(0x88A6, Stat, 3, kBoth)                            \
    X(0x88A5, Limit, 13, kBoth)                          \
    X(0x88A7, NativeTemporaries, 0, kBoth)               \
    X(0x88A8, Stat, 4, kBoth) /* PARAMETERS */           \
    X(0x88AA, Stat, 4, kBoth)                            \
    X(0x88A9, Limit, 15, kBoth)                          \
    X(0x88AB, Limit, 15, kBoth)                          \
    X(0x88AC, Stat, 5, kBoth) /* ATTRIBS */              \
    X(0x88AE, Stat, 5, kBoth)                            \
    X(0x88AD, Limit, 16, kBoth)                          \
    X(0x88AF, Limit, 16, kBoth)                          \
    X(0x88B0, Stat, 6, kVertex) /* ADDRESS_REGISTERS */  \
    X(0x88B2, Stat, 6, kVertex)                          \
    X(0x88B1, Limit, 17, kVertex)                        \
    X(0x88B3, Limit, 17, kVertex)                        \
    X(0x88B4, Limit, 9, kBoth)    /* MAX_LOCAL */        \
    X(0x88B5, Limit, 8, kBoth)    /* MAX_ENV */          \
    X(0x88B6, One, 0, kBoth)      /* UNDER_NATIVE */     \
    X(0x8805, Stat, 0, kFragment) /* ALU_INSTRUCTIONS */ \
    X(0x8808, Stat, 0, kFragment)                        \
    X(0x8806, Stat, 1, kFragment) /* TEX_INSTRUCTIONS */ \
    X(0x8809, Stat, 1, kFragment)                        \
    X(0x8807, Stat, 2, kFragment) /* TEX_INDIRECTIONS */ \
    X(0x880A, Stat, 2, kFragment)                        \
    X(0x880B, Limit, 10, kFragment)                      \
    X(0x880E, Limit, 10, kFragment)                      \
    X(0x880C, Limit, 11, kFragment)                      \
    X(0x880F, Limit, 11, kFragment)                      \
    X(0x880D, Limit, 12, kFragment)                      \
    X(0x8810, Limit, 12, kFragment)

#define R7V_ARB_QUERY_ROW(p, a, w, t) {p, Answer::a, w, t},
constexpr ProgramQuery kProgramQueries[] = {R7V_ARB_PROGRAM_QUERIES(R7V_ARB_QUERY_ROW)};
#undef R7V_ARB_QUERY_ROW
// Guards against a row lost or added by accident in the macro list; change the number together
// with the list.
static_assert(std::size(kProgramQueries) == 38);

// The table's word numbers are positions counted from vertexUnitLimit, so reordering or inserting
// a member in ArbProgramLimits silently changes what the queries answer.
MINT32 LimitWord(const ArbProgramLimits& o, MUINT32 i) {
    const MINT32* pi = &o.vertexUnitLimit;  // the 18 words in order
    return pi[i];
}
// Same scheme as LimitWord, counted from instructions: word 0 is instructions itself, word 3 the
// fourth counter.
MINT32 StatWord(const ArbResourceCounts& o, MUINT32 i) {
    const MINT32* pi = &o.instructions;
    return pi[i];
}

// "program_env_%d" or "program_local_%d" at the start of a name: the number, or -1.
MINT32 ScanIndex(const char* pszName, const char* pszPrefix) {
    // "program_env_12" has a prefix of 12 characters, and the digits after it give 12. Whatever
    // follows the digits is ignored, so "program_env_7[0]" gives 7. A name without a digit right
    // after the prefix is not a match.
    const size_t n = std::strlen(pszPrefix);
    if (std::strncmp(pszName, pszPrefix, n) != 0) return -1;
    const char* p = pszName + n;
    if (*p < '0' || *p > '9') return -1;
    // The loop stops once the value reaches 0x7FFFFFFF, so the last multiplication starts below
    // that and fits the 64-bit variable. A huge number is capped rather than wrapped, and so still
    // fails the callers' range checks.
    MINT64 v = 0;
    while (*p >= '0' && *p <= '9' && v < 0x7FFFFFFF) v = v * 10 + (*p++ - '0');
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : MINT32(v);
}

// The gate for parameter uploads: SetParameterUniform writes four floats per element, so a uniform
// of another shape must not get through.
bool IsVec4Float(const GLSLUniformRecord& o) { return o.vector && !o.matrix && o.dimension == 4 && o.basicType == 1; }

}  // namespace

// ---- Parameter bindings -------------------------------------------------------------

MUINT32 ArbParameterBindings::UpperBound(MINT32 iIndex) const {
    // Relies on the records being sorted by index. The result is the position just past the last
    // record whose index is not above iIndex: with indices 2, 5, 5, 9, the bound of 5 is 3 and the
    // bound of 1 is 0.
    return m_aoRecords.PartitionPoint([iIndex](const auto& r) { return r.index <= iIndex; });
}

// Inserting at the upper bound keeps the list sorted and puts a further location of the same index
// behind the earlier ones. One index may have several locations, for instance a plain uniform and
// an element of a parameter array. The callers take false to mean that memory ran out.
bool ArbParameterBindings::Add(MINT32 iIndex, MINT32 iLocation, MUINT32 uiSeenVersion) {
    return m_aoRecords.Insert(UpperBound(iIndex), 1, ArbParameterLocation{iIndex, iLocation, uiSeenVersion});
}

// Gives the run of records that share an index. With indices 2, 5, 5, 9, looking for 5 starts at
// the bound 3 and steps back to 1, for a count of 2. An index without records gives a count of 0,
// and the position returned is then just where it would be inserted.
MUINT32 ArbParameterBindings::Find(MINT32 iIndex, MUINT32* puiCount) const {
    const MUINT32 uiEnd = UpperBound(iIndex);
    MUINT32 uiFirst = uiEnd;
    while (uiFirst > 0 && m_aoRecords[uiFirst - 1].index == iIndex) --uiFirst;
    *puiCount = uiEnd - uiFirst;
    return uiFirst;
}

// ---- Program object -----------------------------------------------------------------

ArbProgram::ArbProgram(GLenum eTarget)
    : m_eTarget(eTarget), m_oLimits(eTarget == kFragmentTarget ? kArbFragmentProgramLimits : kArbVertexProgramLimits) {}

// Returns a program that carries one reference, the creator's, or null when memory runs out. The
// program owns exactly one shader object, made and attached here; each later load gives that same
// shader a new source.
ArbProgram* ArbProgram::Create(GLenum eTarget) {
    if (g_poAllocator == nullptr) return nullptr;
    void* pv = g_poAllocator->Alloc(sizeof(ArbProgram));
    if (pv == nullptr) return nullptr;
    auto* po = ::new (pv) ArbProgram(eTarget);
    po->m_poShader = MNew<GLSLShaderObject>();
    if (po->m_poShader == nullptr) {
        // From here on the object is constructed, so it is given up through its reference count.
        // The destructor therefore has to cope with a program whose shader was never made.
        po->DropReference();
        return nullptr;
    }
    po->m_poShader->SetShaderType(eTarget == kVertexTarget ? GLSLShaderObject::kVertexShader
                                                           : GLSLShaderObject::kFragmentShader);
    if (!po->AttachShader(po->m_poShader)) {
        po->DropReference();
        return nullptr;
    }
    return po;
}

ArbProgram::~ArbProgram() {
    if (m_poShader != nullptr) {
        // Detached first, while the program's own reference still keeps the shader alive; the
        // reference goes afterwards.
        DetachAllShaders(nullptr);
        m_poShader->DropReference();
    }
}

// The inner shader carries the same handle, name and kind as its program, so all three setters
// pass the value to both.
void ArbProgram::SetHandle(MUINT32 uiHandle) {
    if (m_poShader != nullptr) m_poShader->SetHandle(uiHandle);
    GLSLProgramObject::SetHandle(uiHandle);
}
void ArbProgram::SetName(MUINT32 uiName) {
    if (m_poShader != nullptr) m_poShader->SetName(uiName);
    GLSLProgramObject::SetName(uiName);
}
void ArbProgram::SetKind(MUINT32 uiKind) {
    if (m_poShader != nullptr) m_poShader->SetKind(uiKind);
    GLSLProgramObject::SetKind(uiKind);
}

// The tracked state and the GLSL built-ins read one set of stamps: both
// compare against the stamps as the draw found them, and only then do the
// stamps move, so that a group neither upload reads still counts as seen and
// an unchanged draw recomputes nothing.
void ArbProgram::UploadBuiltinUniforms(GLContext* poContext, MUINT32 uiRecord, MUINT32 uiForce) {
    ArbProgramHost* poHost = ArbProgramHostOf(poContext);
    if (poHost != nullptr) UploadTrackedState(*poHost, uiForce != 0);
    GLSLProgramObject::UploadBuiltinUniforms(poContext, uiRecord, uiForce);
    if (poHost != nullptr) poHost->CommitStamps(*this);
}

namespace {
// Every location of a list set to one vector through the program.
class ProgramSink final : public ArbUniformSink {
public:
    ProgramSink(ArbProgram& oProgram, ArbProgramHost& oHost) : m_oProgram(oProgram), m_oHost(oHost) {}
    // Goes through the program rather than straight to the pool, so that tracked state gets the
    // same shape check and the same change notice as env and local parameters.
    void SetBoundUniforms(const ArbLocationList& oLocations, const GLfloat afValue[4]) override {
        m_oProgram.SetBoundUniforms(m_oHost, oLocations, afValue);
    }

private:
    ArbProgram& m_oProgram;
    ArbProgramHost& m_oHost;
};
}  // namespace

// Does nothing for a host without a state source or a program that uses no tracked state. The
// stamps are only read here; moving them is left to UploadBuiltinUniforms.
void ArbProgram::UploadTrackedState(ArbProgramHost& oHost, bool bForce) {
    GLApiExec* poExec = oHost.TrackedStateSource();
    if (poExec == nullptr || !m_oTracked.trackedFlag) return;
    MUINT32 auiStamps[kUploadGroupCount] = {}, auiCounters[kUploadGroupCount] = {};
    oHost.UploadStamps(*this, auiStamps, auiCounters);
    // The comparing is done by the global function of the same name; the leading :: is needed
    // because this member hides it. The sink lives just for this call, which is why it can hold
    // plain references.
    ProgramSink oSink(*this, oHost);
    ::UploadTrackedState(m_oTracked, *poExec, auiStamps, auiCounters, bForce, oSink);
}

// The one place where env, local, constant and tracked values reach a uniform. A location without
// a record, a uniform that is not a four-float vector, or several values for a uniform that is not
// an array are passed over without a GL error.
void ArbProgram::SetParameterUniform(ArbProgramHost& oHost, MINT32 iLocation, MUINT32 uiCount,
                                     const GLfloat* pfValues) {
    const GLSLUniformRecord* po = GetUniform(iLocation);
    if (po == nullptr || !IsVec4Float(*po) || (uiCount > 1 && !po->array)) return;
    MUINT32 n = 1;
    if (po->array && po->arraySize > po->elementIndex) {
        // Counts from the element the location names, so a write cannot run past the end of the
        // array: with an arraySize of 8 and an elementIndex of 6 there is room for 2, and a count
        // of 4 is cut to 2.
        const MUINT32 uiRoom = po->arraySize - po->elementIndex;
        n = uiCount < uiRoom ? uiCount : uiRoom;
    }
    // The host hears of a change only if the write reported one and this program is the active one
    // for its target. Another program's values wait in its own uniforms until it is made active.
    if (SetUniformFloats(oHost.Pool(), po, n, 4, pfValues) != 0 && oHost.ActiveProgram(m_eTarget) == this)
        oHost.ValueChanged();
}

void ArbProgram::SetBoundUniforms(ArbProgramHost& oHost, const ArbLocationList& oLocations, const GLfloat* pfValues) {
    for (MUINT32 i = 0; i < oLocations.Size(); ++i) SetParameterUniform(oHost, oLocations[i], 1, pfValues);
}

// uiFirst and uiCount are a run as Find gives it. An empty run writes nothing, so callers need not
// test for it.
void ArbProgram::SetBoundRun(ArbProgramHost& oHost, const ArbParameterBindings& oBindings, MUINT32 uiFirst,
                             MUINT32 uiCount, const GLfloat* pfValues) {
    for (MUINT32 i = uiFirst; i < uiFirst + uiCount; ++i)
        SetParameterUniform(oHost, oBindings[i].location, 1, pfValues);
}

void ArbProgram::SetLocalParameter(ArbProgramHost& oHost, GLuint uiIndex, const GLfloat* pfValues,
                                   GLErrorRecord& oErrors) {
    // Both bounds matter: the first protects the array, the second applies the limit of this
    // program's target.
    if (uiIndex >= kLocalParameters || uiIndex >= MUINT32(m_oLimits.localParamLimit)) {
        oErrors.Record(glenum::INVALID_VALUE);
        return;
    }
    if (pfValues == nullptr) return;
    // Stored before the upload and whether or not the present text uses the index, because a later
    // load fills its uniforms from this array.
    std::memcpy(m_aafLocals[uiIndex], pfValues, sizeof m_aafLocals[uiIndex]);
    MUINT32 uiCount = 0;
    const MUINT32 uiFirst = m_oLocalBindings.Find(MINT32(uiIndex), &uiCount);
    SetBoundRun(oHost, m_oLocalBindings, uiFirst, uiCount, m_aafLocals[uiIndex]);
}

void ArbProgram::GetLocalParameter(GLuint uiIndex, GLfloat* pfValues, GLErrorRecord& oErrors) const {
    if (uiIndex >= kLocalParameters || uiIndex >= MUINT32(m_oLimits.localParamLimit)) {
        oErrors.Record(glenum::INVALID_VALUE);
        return;
    }
    if (pfValues != nullptr) std::memcpy(pfValues, m_aafLocals[uiIndex], sizeof m_aafLocals[uiIndex]);
}

// Expects the caller to have raised both the entry's version and the set's version by one already,
// as SetEnvParameter does.
void ArbProgram::EnvParameterChanged(ArbProgramHost& oHost, GLuint uiIndex, const ArbEnvParameter& oEntry) {
    MUINT32 uiCount = 0;
    const MUINT32 uiFirst = m_oEnvBindings.Find(MINT32(uiIndex), &uiCount);
    if (uiCount == 0) return;  // the program's seen version now lags: a bind looks again
    SetBoundRun(oHost, m_oEnvBindings, uiFirst, uiCount, oEntry.value);
    // Marks these records as up to date, so that SyncEnvParameters does not upload the same value
    // again.
    for (MUINT32 i = uiFirst; i < uiFirst + uiCount; ++i) m_oEnvBindings[i].seenVersion = oEntry.version;
    // Moves by one rather than jumping to the set's version, so that an earlier miss is not
    // forgotten. If the set goes from 7 to 8, a program at 7 reaches 8 and is in step; one at 5
    // reaches 6, still differs, and is checked at its next bind.
    m_uiSeenEnvVersion += 1;
}

// Brings in the env changes made while another program was bound. Equal versions mean nothing was
// missed, which makes the usual bind cheap; otherwise just the indices whose entry version moved
// are uploaded.
void ArbProgram::SyncEnvParameters(ArbProgramHost& oHost, const ArbEnvParameterSet& oEnv) {
    if (m_uiSeenEnvVersion == oEnv.version) return;
    // Each index's records in turn; they share one seen version.
    for (MUINT32 i = 0; i < m_oEnvBindings.Size();) {
        // Can index the entries without a check, since BindParameter adds no record for an index
        // of kEnvParameters or more.
        const MINT32 iIndex = m_oEnvBindings[i].index;
        MUINT32 uiEnd = i + 1;
        while (uiEnd < m_oEnvBindings.Size() && m_oEnvBindings[uiEnd].index == iIndex) ++uiEnd;
        const ArbEnvParameter& oEntry = oEnv.entries[iIndex];
        // Testing the run's first record is enough because of the shared version.
        if (m_oEnvBindings[i].seenVersion != oEntry.version) {
            SetBoundRun(oHost, m_oEnvBindings, i, uiEnd - i, oEntry.value);
            for (MUINT32 k = i; k < uiEnd; ++k) m_oEnvBindings[k].seenVersion = oEntry.version;
        }
        i = uiEnd;
    }
    m_uiSeenEnvVersion = oEnv.version;
}

void ArbProgram::GetProgramiv(GLenum ePname, GLint* piParams, GLErrorRecord& oErrors) const {
    const MUINT8 ucTarget = m_eTarget == kVertexTarget ? kVertex : kFragment;
    for (const ProgramQuery& q : kProgramQueries) {
        if (q.pname != ePname) continue;
        // A known pname that does not apply to this target leaves the loop and ends at the
        // INVALID_ENUM below, like an unknown one. A fragment program asked for 0x88B0 has 1 & 2 =
        // 0 and takes this way.
        if ((q.targets & ucTarget) == 0) break;
        GLint iValue = 0;
        switch (q.answer) {
        case Answer::Length: iValue = GLint(m_oText.Size()); break;
        case Answer::Binding: iValue = GLint(Name()); break;
        case Answer::Format: iValue = GLint(kFormatAscii); break;
        case Answer::Stat: iValue = StatWord(m_oStats, q.word); break;
        case Answer::Limit: iValue = LimitWord(m_oLimits, q.word); break;
        // Words 13 and 14 are both temporaries' limits; a vertex program reports the second, a
        // fragment program the first.
        case Answer::NativeTemporaries: iValue = LimitWord(m_oLimits, ucTarget == kVertex ? 14 : 13); break;
        case Answer::One: iValue = 1; break;
        }
        if (piParams != nullptr) *piParams = iValue;
        return;
    }
    oErrors.Record(glenum::INVALID_ENUM);
}

// The recorded locations belong to one link and mean nothing after the next, so this has to run
// before a new link is bound. The local parameter values stay, since they outlive a reload.
void ArbProgram::ResetParameterBindings() {
    m_oEnvBindings.Clear();
    m_oLocalBindings.Clear();
    m_uiSeenEnvVersion = 0;
    m_oTracked.Reset();
    m_oText.Clear();
}

// Has to run before LinkProgram, because an attribute location takes effect at the next link.
// Entries of another class or with a negative index are left for the linker to place.
void ArbProgram::BindAttributes(const IArbTranslator& oTranslator, GLErrorRecord& oErrors) {
    for (const AttribBinding& o : oTranslator.GetAttribBindings())
        if (o.attribClass == 3 && o.index >= 0) BindAttribLocation(GLuint(o.index), o.name, &oErrors);
}

// Looks the samplers up by name in the linked program, so it has to run after the link.
bool ArbProgram::BindSamplers(const IArbTranslator& oTranslator) {
    const ArbTextureUnitMap& oUnits = oTranslator.GetTextureUnits();
    for (const auto* poNode = oUnits.First(); poNode != nullptr; poNode = oUnits.Next(poNode)) {
        const TextureUnitUse& o = poNode->value;
        const GLSLUniformRecord* poRecord = GetUniform(GetUniformLocation(o.samplerName));
        if (poRecord == nullptr || poRecord->vector || poRecord->matrix || poRecord->dimension != 1 ||
            !poRecord->IsSampler())
            return false;
        // A unit outside 0 to 15 falls back to unit 0: 17 becomes 0, 15 stays.
        const GLint iUnit = o.unit >= 0 && o.unit < 16 ? o.unit : 0;
        SetSamplerUnits(poRecord, 1, &iUnit);
    }
    return true;
}

// Ties one uniform location to what its name stands for and gives it the current value. The result
// is false for a name that is no env parameter, local parameter or known state. Running out of
// memory is reported through bNoMemory instead, which is set here but not cleared, so one flag can
// gather the outcome of many calls.
bool ArbProgram::BindParameter(ArbProgramHost& oHost, const ArbEnvParameterSet& oEnv, const char* pszName,
                               MINT32 iLocation, bool& bNoMemory) {
    if (const MINT32 n = ScanIndex(pszName, "program_env_"); n >= 0) {
        // The name is recognised but has no entry behind it, so it is claimed without a binding;
        // going on would read past the entries.
        if (n >= MINT32(kEnvParameters)) return true;
        // Every location of an index holds the version the index last received.
        if (!m_oEnvBindings.Add(n, iLocation, oEnv.entries[n].version)) {
            bNoMemory = true;
            return true;
        }
        MUINT32 uiCount = 0;
        const MUINT32 uiFirst = m_oEnvBindings.Find(n, &uiCount);
        for (MUINT32 i = uiFirst; i < uiFirst + uiCount; ++i) m_oEnvBindings[i].seenVersion = oEnv.entries[n].version;
        SetParameterUniform(oHost, iLocation, 1, oEnv.entries[n].value);
        return true;
    }
    if (const MINT32 n = ScanIndex(pszName, "program_local_"); n >= 0) {
        if (n >= MINT32(kLocalParameters) || n >= m_oLimits.localParamLimit) return true;
        // The version is a plain 0 because local parameters are not synchronised at a bind: they
        // belong to the program, and SetLocalParameter writes them straight through.
        if (!m_oLocalBindings.Add(n, iLocation, 0)) {
            bNoMemory = true;
            return true;
        }
        // Values set before this load are still in the array, so the new text starts with them.
        SetParameterUniform(oHost, iLocation, 1, m_aafLocals[n]);
        return true;
    }
    arbstate::StateUniformEntry oEntry;
    if (!arbstate::FindStateUniform(pszName, &oEntry)) return false;
    // Records the location alone. The value follows with the forced UploadTrackedState at the end
    // of BindProgramParameters, once all names have been bound.
    if (!m_oTracked.Bind(oEntry, iLocation)) bNoMemory = true;
    return true;
}

// Fills a fresh link in two passes: first the uniforms known by name, then the elements of
// parameter arrays, whose names come from the translator because the linked program sees just the
// array. Running out of memory does not stop the passes, but makes the whole call fail at the end.
bool ArbProgram::BindProgramParameters(ArbProgramHost& oHost, const ArbEnvParameterSet& oEnv,
                                       const IArbTranslator& oTranslator) {
    bool bNoMemory = false;
    for (const GLSLUniformName& oName : m_oUniformNames)
        BindParameter(oHost, oEnv, oName.name, MINT32(oName.location), bNoMemory);
    const ArbArray<ArbConstant>& oConstants = oTranslator.GetConstants();
    for (const ParamArrayBinding& oArray : oTranslator.GetParamArrays()) {
        const MINT32 iBase = GetUniformLocation(oArray.name);
        if (iBase < 0 || oArray.elements == nullptr) continue;  // the linker removed the array
        for (MUINT32 i = 0; i < oArray.elements->Size(); ++i) {
            const char* pszElement = (*oArray.elements)[i];
            // Array elements have consecutive locations: with a base of 12, element 3 is at 15.
            const MINT32 iLocation = iBase + MINT32(i);
            // 12 is the length of the prefix. A constant is written once and gets no binding
            // record, since nothing can change it later.
            if (std::strncmp(pszElement, "__constant__", 12) == 0) {
                for (const ArbConstant& c : oConstants)
                    if (std::strcmp(c.name, pszElement) == 0) {
                        SetParameterUniform(oHost, iLocation, 1, c.value);
                        break;
                    }
                continue;
            }
            BindParameter(oHost, oEnv, pszElement, iLocation, bNoMemory);
        }
    }
    if (bNoMemory) return false;
    // The bindings were just filled from this very set, so the next bind has nothing to catch up
    // on.
    m_uiSeenEnvVersion = oEnv.version;
    // Forced, because the stamps may say that nothing changed while the new link's uniforms have
    // not received the state yet.
    UploadTrackedState(oHost, true);
    return true;
}

namespace {
// The error strings of a load that translated but did not become a program.
constexpr char kNoCodeMessage[] = "The compilation succeeded but no code was generated.\n";
constexpr char kInternalErrorMessage[] = "Internal compiler error\n";
// ProgramString reserves room by the size of kNoCodeMessage, so that must stay the longest message
// passed to fail. It takes 54 bytes with its terminator: after a 40-character log the buffer is
// reserved at 94. A longer message added later needs the reservation changed with it.
static_assert(sizeof kInternalErrorMessage <= sizeof kNoCodeMessage);
}  // namespace

// Runs in stages: translate, copy the text, compile, link, bind the parameters, then take over
// text and statistics. A failure up to the compile leaves the parameter bindings and the kept text
// alone; from the link on, the old ones are already gone. The caller's error string and position
// are left untouched by the checks made before the translation.
bool ArbProgram::ProgramString(ArbProgramHost& oHost, GLErrorRecord& oErrors, const ArbEnvParameterSet& oEnv,
                               GLenum eFormat, GLsizei iLength, const void* pvString, TextBuffer& oErrorString,
                               MINT32& iErrorPosition) {
    if (eFormat != kFormatAscii) {
        oErrors.Record(glenum::INVALID_ENUM);
        return false;
    }
    if (!IsTarget(m_eTarget)) return false;
    const MUINT32 uiOptions = kArbProgramExtensions;
    IArbTranslator* poTranslator = m_eTarget == kVertexTarget ? CreateArbVertexTranslator(&m_oLimits, &uiOptions)
                                                              : CreateArbFragmentTranslator(&m_oLimits, &uiOptions);
    if (poTranslator == nullptr) {
        oErrors.Record(glenum::OUT_OF_MEMORY);
        return false;
    }
    // Every path below ends here, the translator destroyed.
    auto fail = [&](GLenum eError, const char* pszMessage) {
        // An error of 0 records nothing. A message goes with failures that come after a good
        // translation, where no place in the text is to blame, so the position becomes the text's
        // length; without a message the translator's own position stands.
        if (eError != 0) oErrors.Record(eError);
        if (pszMessage != nullptr) {
            if (!oErrorString.Append(pszMessage, std::strlen(pszMessage))) oErrors.Record(glenum::OUT_OF_MEMORY);
            iErrorPosition = iLength;
        }
        delete poTranslator;
        return false;
    };
    // The caller's string is read for its length; a length of 0 means a
    // terminated string. A negative length is an empty program: nothing of
    // the caller's memory is read.
    const bool bText = pvString != nullptr && iLength >= 0;
    // A null string is handled like a negative length, as an empty program, so what follows can
    // use pszText without a null check.
    const char* pszText = bText ? static_cast<const char*>(pvString) : "";
    const MINT32 iTextLength = bText ? iLength : 0;
    const ArbTranslateResult eResult = poTranslator->Translate(pszText, iTextLength);
    const char* const pszLog = poTranslator->GetInfoLog() != nullptr ? poTranslator->GetInfoLog() : "";
    iErrorPosition = poTranslator->GetErrorPosition();
    // With room for the longest message a later failure adds, so that no
    // failure past this point loses its message.
    if (!oErrorString.Assign(pszLog, std::strlen(pszLog)) ||
        !oErrorString.Reserve(size_t(oErrorString.Size()) + sizeof kNoCodeMessage)) {
        // Emptied so that the caller does not see a log without the room that was to go with it.
        oErrorString.Clear();
        return fail(glenum::OUT_OF_MEMORY, nullptr);
    }
    if (eResult == ArbOutOfMemory) return fail(glenum::OUT_OF_MEMORY, nullptr);
    if (eResult != ArbTranslated) return fail(glenum::INVALID_OPERATION, nullptr);
    const ArbArray<const char*>& oPieces = poTranslator->GetSourceStrings();
    if (oPieces.Empty()) return fail(glenum::INVALID_OPERATION, kNoCodeMessage);

    // The program's text is kept for GL_PROGRAM_STRING_ARB: copied before
    // anything of the program changes, so that no memory for it leaves the
    // program as it was.
    TextBuffer oText;
    // A length of 0 stands for a terminated string and is measured here, so the kept text has its
    // real size. For the empty program this measures "" and gives 0.
    if (!oText.Assign(pszText, iTextLength > 0 ? size_t(iTextLength) : std::strlen(pszText)))
        return fail(glenum::OUT_OF_MEMORY, nullptr);

    BindAttributes(*poTranslator, oErrors);
    // Passes no lengths, so each piece has to be a terminated string.
    if (!m_poShader->SetSource(GLsizei(oPieces.Size()), oPieces.Data(), nullptr))
        return fail(glenum::OUT_OF_MEMORY, nullptr);
    m_poShader->Compile();
    if (!m_poShader->CompileStatus()) return fail(glenum::INVALID_OPERATION, kInternalErrorMessage);

    // As late as possible: a text that does not translate or compile has already returned by now,
    // with the old bindings still in place.
    ResetParameterBindings();
    GLSLLinkContext oLink;
    oHost.FillLinkContext(oLink);
    LinkProgram(*this, oLink);
    if (!m_ucLinkStatus) return fail(glenum::INVALID_OPERATION, kInternalErrorMessage);

    // A binding without memory leaves a program whose parameters would not
    // reach it: the load fails as a link that failed for memory does.
    if (!BindProgramParameters(oHost, oEnv, *poTranslator)) {
        // Some bindings may have been made before memory ran out; they are dropped together with
        // the link status, so that no half-bound program is taken for a usable one.
        ResetParameterBindings();
        m_ucLinkStatus = 0;
        return fail(glenum::OUT_OF_MEMORY, kInternalErrorMessage);
    }
    // ResetParameterBindings emptied the kept text, so it is set again here. A swap needs no
    // memory and cannot fail at this point.
    m_oText.Swap(oText);
    // Copied while the translator still exists; nothing it hands out may be used after the delete
    // below.
    m_oStats = poTranslator->GetResourceCounts();
    const bool bSamplers = BindSamplers(*poTranslator);
    delete poTranslator;
    return bSamplers;
}

// ---- Context state ------------------------------------------------------------------

ArbProgramState::~ArbProgramState() {
    // A default program that is also current holds two references, one for each array, so both are
    // dropped.
    for (MUINT32 i = 0; i < 2; ++i) {
        if (m_apoCurrent[i] != nullptr) m_apoCurrent[i]->DropReference();
        if (m_apoDefault[i] != nullptr) m_apoDefault[i]->DropReference();
    }
    if (m_poFixedVertex != nullptr) m_poFixedVertex->DropReference();
}

// Makes the two default programs, the ones that name 0 stands for, and binds them. A slot that
// already has its default is skipped, so after a failure a further call goes on with what is
// missing.
bool ArbProgramState::Init(ArbProgramHost* poHost) {
    m_poHost = poHost;
    static constexpr GLenum kTargets[2] = {kVertexTarget, kFragmentTarget};
    for (MUINT32 i = 0; i < 2; ++i) {
        if (m_apoDefault[i] != nullptr) continue;
        ArbProgram* po = ArbProgram::Create(kTargets[i]);
        if (po == nullptr) return false;
        po->SetHandle(i + 1);  // the two handles the handle table keeps reserved
        po->SetName(0);
        po->SetKind(kArbProgramKind);
        po->InitForShareGroup(nullptr);
        m_apoDefault[i] = po;
        // The creator's reference is held by m_apoDefault; this second one is for m_apoCurrent.
        po->AddReference();
        if (m_apoCurrent[i] != nullptr) m_apoCurrent[i]->DropReference();
        m_apoCurrent[i] = po;
    }
    return true;
}

// Has to come before Slot, which is meant for the two valid targets; a caller that gets false just
// returns, the error being recorded.
bool ArbProgramState::CheckTarget(GLenum eTarget) {
    if (IsTarget(eTarget)) return true;
    m_poErrors->Record(glenum::INVALID_ENUM);
    return false;
}

// Slot 0 is vertex, slot 1 fragment. Disabling takes the program away from the host but leaves it
// bound here, so enabling again brings the same program back.
void ArbProgramState::SetEnabled(MUINT32 uiSlot, MUINT8 ucFlag) {
    (uiSlot == 0 ? m_ucVertexEnabled : m_ucFragmentEnabled) = ucFlag;
    if (m_poHost != nullptr)
        m_poHost->SetActiveProgram(uiSlot == 0 ? kVertexTarget : kFragmentTarget,
                                   ucFlag ? m_apoCurrent[uiSlot] : nullptr);
}

void ArbProgramState::MakeCurrent(MUINT32 uiSlot, ArbProgram* po) {
    // Taken before the old reference is dropped, so that binding the program that is already
    // current cannot destroy it in between. po must not be null.
    po->AddReference();
    if (m_apoCurrent[uiSlot] != nullptr) m_apoCurrent[uiSlot]->DropReference();
    m_apoCurrent[uiSlot] = po;
    if (m_poHost == nullptr) return;
    // Before the program is made active, so that the host gets it with the present env values. It
    // happens for a disabled target too, which lets SetEnabled activate the program without a sync
    // of its own.
    po->SyncEnvParameters(*m_poHost, m_aoEnv[uiSlot]);
    if (uiSlot == 0 ? m_ucVertexEnabled : m_ucFragmentEnabled)
        m_poHost->SetActiveProgram(uiSlot == 0 ? kVertexTarget : kFragmentTarget, po);
}

void ArbProgramState::BindProgram(GLenum eTarget, GLuint uiName) {
    if (!CheckTarget(eTarget)) return;
    const MUINT32 s = Slot(eTarget);
    ArbProgram* poCurrent = m_apoCurrent[s];
    // Name 0 is not enough to recognise the default program, so for 0 the object itself is
    // compared as well.
    if (poCurrent != nullptr && poCurrent->Name() == uiName && (uiName != 0 || poCurrent == m_apoDefault[s])) {
        // Binding the same program again changes no reference and needs no env sync; its constants
        // are still committed to the pool.
        if (m_poHost != nullptr) poCurrent->CommitConstants(m_poHost->Pool());
        return;
    }
    if (uiName == 0) {
        if (m_apoDefault[s] != nullptr) MakeCurrent(s, m_apoDefault[s]);
        return;
    }
    SharedObjectNameTable* poNames = m_poHost != nullptr ? m_poHost->Names() : nullptr;
    if (poNames == nullptr) {
        m_poErrors->Record(glenum::OUT_OF_MEMORY);
        return;
    }
    // Found or made under one hold of the share group's lock, so that two
    // contexts binding a new name at once end up with the same program.
    GLSLObjectRef oProgram;
    {
        CriticalSectionGuard oGuard(poNames->Lock());
        oProgram = poNames->Acquire(kArbProgramKind, uiName);
        if (!oProgram) {
            ArbProgram* poNew = ArbProgram::Create(eTarget);
            // Once registered, the new program can be found by other contexts, which is why the
            // lock is held from the lookup to here. If registering fails, the creator's reference
            // is dropped and the program goes with it.
            if (poNew == nullptr || poNames->RegisterName(poNew, kArbProgramKind, uiName) == 0) {
                if (poNew != nullptr) poNew->DropReference();
                m_poErrors->Record(glenum::OUT_OF_MEMORY);
                return;
            }
            poNew->InitForShareGroup(nullptr);
            poNew->AddReference();  // the tables hold the creator's reference; this one is the binding's
            oProgram = GLSLObjectRef(poNew);
        }
    }
    auto* po = static_cast<ArbProgram*>(oProgram.Get());
    // A name keeps the target it was first bound with, so binding a vertex program's name as a
    // fragment program is an error. The type is tested first because the cast after it depends on
    // it. On this path the reference taken above is released by oProgram.
    if (po->Type() != GLSLObject::kProgramObjectType || static_cast<GLSLProgramObject*>(po)->Target() != eTarget) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    MakeCurrent(s, po);
}

// A negative count fails as a whole, before any name is touched. Zeros and names without an object
// are skipped without an error.
void ArbProgramState::DeletePrograms(GLsizei n, const GLuint* puiNames) {
    if (n < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (puiNames == nullptr || m_poHost == nullptr || m_poHost->Names() == nullptr) return;
    SharedObjectNameTable* poNames = m_poHost->Names();
    for (GLsizei i = 0; i < n; ++i) {
        const GLuint uiName = puiNames[i];
        if (uiName == 0) continue;
        // The default program takes the place of a deleted one in this context. This comes before
        // the unregistering, while the program still has the name it is compared by.
        for (MUINT32 s = 0; s < 2; ++s)
            if (m_apoCurrent[s] != nullptr && m_apoCurrent[s] != m_apoDefault[s] && m_apoCurrent[s]->Name() == uiName)
                BindProgram(s == 0 ? kVertexTarget : kFragmentTarget, 0);
        // The tables' reference goes; a binding of another context keeps the object until it lets go.
        if (GLSLObjectRef oFound = poNames->Acquire(kArbProgramKind, uiName)) poNames->Unregister(oFound.Get());
    }
}

// Hands out names but makes no programs; BindProgram creates the object when a name is first
// bound.
void ArbProgramState::GenPrograms(GLsizei n, GLuint* puiNames) {
    if (n < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (n == 0 || puiNames == nullptr || m_poHost == nullptr || m_poHost->Names() == nullptr) return;
    SharedObjectNameTable* poNames = m_poHost->Names();
    // The names are shared between contexts, so they are picked under the same lock that
    // BindProgram holds.
    CriticalSectionGuard oGuard(poNames->Lock());
    if (poNames->Names(kArbProgramKind).GenerateNames(MUINT32(n), puiNames) == 0)
        m_poErrors->Record(glenum::OUT_OF_MEMORY);
}

void ArbProgramState::SetEnvParameter(GLenum eTarget, GLuint uiIndex, const GLfloat* pfValues) {
    if (!CheckTarget(eTarget)) return;
    if (uiIndex >= kEnvParameters) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (pfValues == nullptr) return;
    ArbEnvParameterSet& oSet = m_aoEnv[Slot(eTarget)];
    ArbEnvParameter& oEntry = oSet.entries[uiIndex];
    std::memcpy(oEntry.value, pfValues, sizeof oEntry.value);
    // Both versions rise before the program is told, as EnvParameterChanged expects. The bound
    // program gets the value at once; the others find the differing versions at their next bind.
    oEntry.version += 1;
    oSet.version += 1;
    if (m_poHost != nullptr && m_apoCurrent[Slot(eTarget)] != nullptr)
        m_apoCurrent[Slot(eTarget)]->EnvParameterChanged(*m_poHost, uiIndex, oEntry);
}

void ArbProgramState::GetEnvParameter(GLenum eTarget, GLuint uiIndex, GLfloat* pfValues) {
    if (!CheckTarget(eTarget)) return;
    if (uiIndex >= kEnvParameters) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (pfValues != nullptr) std::memcpy(pfValues, m_aoEnv[Slot(eTarget)].entries[uiIndex].value, 4 * sizeof(GLfloat));
}

// Local parameters belong to the bound program, not to the context, so binding another program
// changes which values are set and read. The target need not be enabled.
void ArbProgramState::SetLocalParameter(GLenum eTarget, GLuint uiIndex, const GLfloat* pfValues) {
    if (!CheckTarget(eTarget) || m_apoCurrent[Slot(eTarget)] == nullptr || m_poHost == nullptr) return;
    m_apoCurrent[Slot(eTarget)]->SetLocalParameter(*m_poHost, uiIndex, pfValues, *m_poErrors);
}

void ArbProgramState::GetLocalParameter(GLenum eTarget, GLuint uiIndex, GLfloat* pfValues) {
    if (!CheckTarget(eTarget) || m_apoCurrent[Slot(eTarget)] == nullptr) return;
    m_apoCurrent[Slot(eTarget)]->GetLocalParameter(uiIndex, pfValues, *m_poErrors);
}

void ArbProgramState::GetProgramiv(GLenum eTarget, GLenum ePname, GLint* piParams) {
    if (!CheckTarget(eTarget) || m_apoCurrent[Slot(eTarget)] == nullptr) return;
    m_apoCurrent[Slot(eTarget)]->GetProgramiv(ePname, piParams, *m_poErrors);
}

void ArbProgramState::GetProgramString(GLenum eTarget, GLenum ePname, void* pvString) {
    if (!CheckTarget(eTarget)) return;
    if (ePname != kProgramString) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    // The text of the last load that got as far as binding its parameters; it is empty before the
    // first load and after a failed link.
    const ArbProgram* po = m_apoCurrent[Slot(eTarget)];
    if (pvString == nullptr || po == nullptr) return;
    std::memcpy(pvString, po->Text().data(), po->Text().size());
    static_cast<char*>(pvString)[po->Text().size()] = '\0';
}

void ArbProgramState::LoadProgramString(GLenum eTarget, GLenum eFormat, GLsizei iLength, const void* pvString) {
    // Reset before anything is checked, so that an error string from an earlier load does not
    // survive into this one. The position starts at iLength for loads that end before the
    // translator can report one.
    m_oErrorString.Clear();
    m_iErrorPosition = iLength;
    if (!CheckTarget(eTarget)) return;
    ArbProgram* po = m_apoCurrent[Slot(eTarget)];
    if (po == nullptr || m_poHost == nullptr) return;
    // Asked before the load and compared by handle after it: the host is told of new code just
    // when the reloaded program is the one it was drawing with.
    const GLSLProgramObject* poEffective = m_poHost->EffectiveProgram(eTarget == kVertexTarget);
    if (po->ProgramString(*m_poHost, *m_poErrors, m_aoEnv[Slot(eTarget)], eFormat, iLength, pvString, m_oErrorString,
                          m_iErrorPosition) &&
        poEffective != nullptr && poEffective->Handle() == po->Handle()) {
        // The new link laid its uniforms out afresh and filled its built-ins
        // into the constant images without queueing them: the whole images
        // go with the next draw, as at a bind, or the board keeps the old
        // text's registers under the new text's uniforms.
        if (ProgramConstantPool* poPool = m_poHost->Pool()) po->CommitConstants(poPool);
        m_poHost->CodeChanged();
    }
}

// Compares addresses in both slots and puts the default program in place of the forgotten one,
// which also drops the slot's reference. A default program is left alone, since it would be
// replaced by itself.
void ArbProgramState::ForgetProgram(const ArbProgram* po) {
    for (MUINT32 s = 0; s < 2; ++s)
        if (m_apoCurrent[s] == po && po != m_apoDefault[s]) MakeCurrent(s, m_apoDefault[s]);
}

// ---- The fixed-function vertex stage as a program -----------------------------------

bool ArbProgramState::FixedFunctionVertexActive() const {
    return m_poFixedVertex != nullptr && m_poHost != nullptr &&
           m_poHost->ActiveProgram(kVertexTarget) == m_poFixedVertex;
}

// True means the generated program is the active vertex program on return. On false it is not
// active, and a program that someone else made active has not been disturbed.
bool ArbProgramState::UseFixedFunctionVertex(GLApiExec* poExec, MUINT32 uiSets) {
    if (m_poHost == nullptr) return false;
    const bool bActive = FixedFunctionVertexActive();
    const auto Stop = [&] {
        // Clears the host's program only if it was the generated one; otherwise an enabled
        // application program would be switched off.
        if (bActive) m_poHost->SetActiveProgram(kVertexTarget, nullptr);
        return false;
    };
    TextBuffer oText;
    if (uiSets == 0 || poExec == nullptr || !ffvertex::BuildText(*poExec, uiSets, oText)) return Stop();
    // Made once and kept for reuse. It has a handle of its own and name 0 and is not entered in
    // the name table, so no application name leads to it.
    if (m_poFixedVertex == nullptr) {
        ArbProgram* po = ArbProgram::Create(kVertexTarget);
        if (po == nullptr) return Stop();
        po->SetHandle(SharedObjectNameTable::kFixedFunctionVertexHandle);
        po->SetName(0);
        po->SetKind(kArbProgramKind);
        po->InitForShareGroup(nullptr);
        m_poFixedVertex = po;
    }
    // The text is the key: while it stays the same, a draw skips translation and linking
    // altogether. A cleared link status forces a new attempt even with equal text.
    if (!m_poFixedVertex->m_ucLinkStatus || oText.View() != m_poFixedVertex->Text()) {
        // A new link is bound afresh, so that its uniforms are filled as at
        // any bind.
        if (bActive) m_poHost->SetActiveProgram(kVertexTarget, nullptr);
        // The driver's own text: a failure is the driver's, not the
        // application's, and leaves the application's error and error string
        // as they were. The draw then goes the way it went without it.
        GLErrorRecord oErrors;
        TextBuffer oErrorString;
        MINT32 iErrorPosition = -1;
        if (!m_poFixedVertex->ProgramString(*m_poHost, oErrors, m_aoEnv[0], kFormatAscii, GLsizei(oText.Size()),
                                            oText.CStr(), oErrorString, iErrorPosition)) {
            // ProgramString can also fail after a good link, when a sampler does not bind.
            // Clearing the status makes the next call load again instead of taking the equal text
            // for a working program. The generated program was already taken from the host above,
            // so Stop is not needed.
            m_poFixedVertex->m_ucLinkStatus = 0;
            return false;
        }
        // The new link's built-in and bound-state uniforms hold nothing yet.
        m_poHost->ExpireStamps(*m_poFixedVertex);
    }
    if (!FixedFunctionVertexActive()) m_poHost->SetActiveProgram(kVertexTarget, m_poFixedVertex);
    // Read back from the host, so the result tells what is in effect and not just what was asked
    // for.
    return FixedFunctionVertexActive();
}
