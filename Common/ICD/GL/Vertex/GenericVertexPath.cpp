/*
 * Draws for contexts whose vertex stage is a program object, by writing vertices in the layout the
 * program's inputs need into a shared vertex buffer. Between glBegin and glEnd a vertex command
 * copies current attributes into the program layout; array draws convert client arrays or buffer
 * objects into a second, array layout. The converters and addresses for the arrays live in a
 * ProgramSourceRecord kept with the program's binding, which Validate and PrepareArrayDraw rebuild
 * when the array state has changed. Both layouts share one hardware vertex shader slot, so
 * m_uiDirty records which must be set again before its next draw.
 */
#include "Common/ICD/GL/Vertex/GenericVertexPath.h"

#include <string.h>

#include <algorithm>
#include <limits>
#include <type_traits>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/HwBackEnd/HwStateShadow.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GL/Program/ProgramBinding.h"
#include "Common/ICD/GL/Program/VertexProgramCache.h"
#include "Common/ICD/GL/State/EvaluatorState.h"
#include "Common/ICD/GL/Vertex/ArrayDraw.h"
#include "Common/ICD/GL/Vertex/StreamLayout.h"
#include "Common/ICD/GL/Vertex/VertexArrayState.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

// Usages of the input elements.
enum : MUINT8 { kUsePosition = 0, kUseNormal = 3, kUseTexCoord = 5, kUseColour = 10, kUseFog = 11, kUseGeneric = 15 };
// Float element types: one to four floats.
enum : MUINT8 { kFloat1 = 0, kFloat2 = 1, kFloat3 = 2, kFloat4 = 3 };

// A zero stride for the sources that read one current value.
constexpr MUINT32 kZeroStride = 0;

// The parameter types are deduced from the table entry itself. Casting a derived member pointer to
// the base type is valid only while the table it is called on really is a GenericVertexPath.
template <auto Member, class... A>
constexpr auto IgnoreFor(void (GLDrawTable::*)(A...)) {
    return static_cast<void (GLDrawTable::*)(A...)>(&GenericVertexPath::template IgnoreVertex<Member, A...>);
}

// The vertex entries inside glBegin/glEnd (writing vertices) and outside (doing nothing).
struct GenericEntrySets {
    GLDrawEntries inside{};
    GLDrawEntries outside{};
    GenericEntrySets() {
        FillDrawEntries<GenericVertexPath>(inside);
        // The outside set differs only in the entries from Vertex2s to Vertex4dv. The range test
        // relies on the vertex entries standing together in the entry list; one placed elsewhere
        // would go on writing vertices outside glBegin/glEnd.
        outside = inside;
// clang-format off
#define R7V_GENERIC_IDLE(Index, Entry, Params)                                \
    if constexpr (Index >= kDrawEntryIndex<&GLDrawEntries::Vertex2s> &&         \
                  Index <= kDrawEntryIndex<&GLDrawEntries::Vertex4dv>)          \
        outside.Entry = IgnoreFor<&GLDrawEntries::Entry>(outside.Entry);
        // clang-format on
        R7V_GL_DRAW_ENTRIES(R7V_GENERIC_IDLE)
#undef R7V_GENERIC_IDLE
    }
};
// Built once, at the first call, and then shared read-only; each path copies entries out of it.
const GenericEntrySets& EntrySets() {
    static const GenericEntrySets s_oSets;
    return s_oSets;
}

// The default covers the four-byte types INT, UNSIGNED_INT and FLOAT, and also a type not listed
// here.
MUINT32 ComponentBytes(GLenum eType) {
    switch (eType) {
    case glenum::BYTE:
    case glenum::UNSIGNED_BYTE: return 1;
    case glenum::SHORT:
    case glenum::UNSIGNED_SHORT: return 2;
    case glenum::DOUBLE: return 8;
    default: return 4;
    }
}

// The bytes from one element of an array to the next (a zero stride packs them).
MUINT32 ArrayStride(const ClientArrayFormat& f, MUINT32 uiComponents) {
    // Three packed shorts, for example, give 3 * 2 = 6 bytes.
    return f.stride != 0 ? static_cast<MUINT32>(f.stride) : uiComponents * ComponentBytes(f.type);
}

// Brings a component count into 1 to 4, since callers subtract 1 and index the converter table
// with it: 0 becomes 1 and 7 becomes 4.
MUINT32 ClampedSize(MINT32 iSize) { return iSize < 1 ? 1 : iSize > 4 ? 4 : static_cast<MUINT32>(iSize); }
MUINT32 Min(MUINT32 a, MUINT32 b) { return a < b ? a : b; }

// Copies kind + 1 words (kinds above 3 copy nothing).
inline void CopyWords(MUINT8* pucDest, const void* pvSource, MUINT32 uiKind) {
    if (uiKind <= 3) memcpy(pucDest, pvSource, (uiKind + 1) * 4);
}
// A null record means the program does not read that attribute. A record of kind 2 copies (2 + 1)
// * 4 = 12 bytes.
inline void CopyRecord(MUINT8* pucVertex, const ProgramCopyRecord* r, const void* pvSource) {
    if (r != nullptr) CopyWords(pucVertex + r->destination, pvSource, r->kind);
}

// The visit of every element input of the program, group by group.
template <class F>
void ForEachInput(const GLSLProgramObject& oProgram, MUINT32 uiElements, F f) {
    // Calls f with the element index and the location. A matrix takes one element per column at
    // consecutive locations: size 4 at first element 2 and location 5 gives (2, 5), (3, 6), (4, 7)
    // and (5, 8). The group count is capped by the table's length.
    MINT32 iGroups = oProgram.m_iAttributeCount;
    if (iGroups > static_cast<MINT32>(GLSLProgramObject::kAttributeEntries))
        iGroups = GLSLProgramObject::kAttributeEntries;
    for (MINT32 g = 0; g < iGroups; ++g) {
        const GLSLAttributeEntry& a = oProgram.m_aoAttributes[g];
        const MINT32 iLength = a.matrix ? a.size : 1;
        for (MINT32 j = 0; j < iLength; ++j) {
            // The sum is made in 64 bits so that it cannot wrap round. Elements outside the
            // caller's list are passed over, which lets f index that list unchecked.
            const MINT64 iElement = MINT64{a.firstElement} + j;
            if (a.firstElement < 0 || iElement >= MINT64{uiElements}) continue;
            f(static_cast<MUINT32>(iElement), a.internalLocation + j);
        }
    }
}

// The buffer object an array reads from and the byte offset into it: the id
// recorded with the pointer, or, for an array whose pointer command recorded
// only the bound name, the object of that name with the pointer as offset.
// Id 0 when the array lies in client memory or its object is gone.
MUINT32 ArrayObject(const VertexArrayState& a, const ClientArrayFormat& f, MUINT64* puiOffset) {
    *puiOffset = f.offset;
    if (f.objectId != 0) return f.objectId;
    if (f.buffer == 0 || a.SharedObjects() == nullptr) return 0;
    GLObjectBuffer* po = a.SharedObjects()->RetainArb(f.buffer);
    if (po == nullptr) return 0;
    // The id is read while the reference is held. Only the number leaves this function, so the
    // caller owns nothing and has to look the object up again.
    const MUINT32 uiId = po->m_uiId;
    po->Release();
    *puiOffset = reinterpret_cast<uintptr_t>(f.pointer);
    return uiId;
}

// The device id of a buffer object by internal id, as a vertex stream reads
// it (0 when it has no device copy or one placed as an index buffer).
MUINT32 ObjectDeviceId(const VertexArrayState& a, MUINT32 uiId) {
    ClientArrayFormat f;
    f.objectId = uiId;
    return VertexStreamDeviceId(a, f);
}

// Whether the hardware reads an array as a generic vertex element straight
// from its buffer object: four bytes, two or four shorts or any floats, at a
// stride the streams take, offset and stride multiples of 4, with a device copy.
bool GenericFetchable(const VertexArrayState& a, const ClientArrayFormat& f) {
    MUINT64 uiOffset;
    const MUINT32 uiId = ArrayObject(a, f, &uiOffset);
    if (uiId == 0) return false;
    // Doubles and three-component shorts or bytes are missing from the list, so an array of those
    // goes through the converters.
    const bool bListed =
        f.type == glenum::FLOAT || (f.size == 4 && (f.type == glenum::BYTE || f.type == glenum::UNSIGNED_BYTE)) ||
        ((f.size == 2 || f.size == 4) && (f.type == glenum::SHORT || f.type == glenum::UNSIGNED_SHORT));
    const MUINT32 uiStride = ArrayStride(f, ClampedSize(f.size));
    // Without buffer object support the limit is 0, which a real stride exceeds, so nothing is
    // fetchable. With it, two packed shorts (stride 4) or three packed floats (stride 12) pass at
    // an offset of 8, while an offset of 6 fails.
    const MUINT32 uiMaxStride = WGLICDLink::Instance().PrimaryCaps().vertexBufferObjects != 0 ? kMaxStreamStride : 0;
    return bListed && uiStride <= uiMaxStride && uiStride % 4 == 0 && uiOffset % 4 == 0 && ObjectDeviceId(a, uiId) != 0;
}

// Where an input's values come from: the enabled array that feeds it, or
// the current value (with its float count; the position has none). Inputs
// of unknown usages, units or locations have no feed.
struct InputFeed {
    bool known = false;
    const ClientArrayFormat* array = nullptr;
    MUINT32 normalised = 0;  // the array's integers read as fixed point
    const void* value = nullptr;
    MUINT32 valueCount = 4;
};

// For a known input either the array or the value is set. The position is the exception: with the
// vertex array disabled both stay null, and callers must allow for that.
InputFeed FeedOf(const VertexArrayState& a, const CurrentAttribRecord& c, const VertexInputElement& E,
                 MINT32 iLocation) {
    InputFeed f;
    const auto Use = [&](MUINT32 uiArray, MUINT32 uiNormalised, const void* pvValue, MUINT32 uiCount) {
        f.known = true;
        if (a.enabled[uiArray])
            f.array = &a.formats[uiArray], f.normalised = uiNormalised;
        else
            f.value = pvValue, f.valueCount = uiCount;
    };
    switch (E.usage) {
    case kUsePosition: Use(kArrayVertex, 0, nullptr, 4); break;
    case kUseNormal: Use(kArrayNormal, 1, c.normal, 3); break;
    case kUseFog: Use(kArrayFogCoord, 0, &c.fogCoord, 1); break;
    case kUseTexCoord:
        if (E.usageIndex < 8) Use(kArrayTexCoord0 + E.usageIndex, 0, c.texCoords[E.usageIndex], 4);
        break;
    case kUseColour:
        Use(E.usageIndex == 0 ? kArrayColor : kArraySecondaryColor, 1, E.usageIndex == 0 ? c.color : c.secondaryColor,
            4);
        break;
    case kUseGeneric:
        // GL index 0 (location -1) is the vertex: the vertex array, or glVertex.
        if (iLocation == -1) {
            Use(kArrayVertex, 0, nullptr, 4);
            break;
        }
        // Location n stands for GL index n + 1. The array tables are indexed by GL index and the
        // current values by location, so location 0 reads genericEnabled[1] but c.generic[0].
        if (iLocation < 0 || iLocation >= static_cast<MINT32>(kGenericAttributes)) break;
        f.known = true;
        if (a.genericEnabled[iLocation + 1]) {
            f.array = &a.generic[iLocation + 1];
            f.normalised = f.array->normalized ? 1 : 0;
        } else {
            f.value = c.generic[iLocation];
            // The low two bits of the element type are the component count less one: kFloat3 is 2
            // and gives 3 floats.
            f.valueCount = (E.type & 3) + 1u;
        }
        break;
    default: break;
    }
    return f;
}

}  // namespace

// ---- Construction and binding ------------------------------------------------------

GenericVertexPath::GenericVertexPath() {
    // A new path starts outside glBegin/glEnd, so its vertex entries do nothing until Begin
    // installs the others.
    entries = EntrySets().outside;
    m_oConverters.Install();
}

GenericVertexPath::~GenericVertexPath() { m_oConverters.Reset(); }

// The pointers are borrowed, not owned. Without a sink there is no current attribute record, and
// the methods that need one return early or choose copy mode.
void GenericVertexPath::Attach(GLApiExec* poExec, GLCurrentRecord* poRecord, GLAttribSink* poSink) {
    m_poExec = poExec;
    m_poRecord = poRecord;
    m_poSink = poSink;
    m_poCurrent = poSink != nullptr ? poSink->CurrentAttributes() : nullptr;
}

// Setting every dirty bit makes the next draw of either layout set its vertex shader again.
void GenericVertexPath::Bind(MUINT32 uiTag, MUINT32 uiSharedBlock) {
    m_uiBindTag = uiTag;
    m_uiDirty = ~0u;
    m_uiSharedBlock = uiSharedBlock;
}

// ---- Program ----------------------------------------------------------------------

GLSLProgramObject* GenericVertexPath::Program() const {
    // Asked for afresh at each call rather than cached, so a program switched in between is
    // noticed.
    return m_poExec != nullptr ? m_poExec->GlslProgram().EffectiveVertexProgram() : nullptr;
}

ProgramBinding* GenericVertexPath::Binding() const {
    return m_poExec != nullptr ? m_poExec->GlslProgram().GetVertexBinding() : nullptr;
}

VertexProgramCache* GenericVertexPath::Cache() const {
    return m_poExec != nullptr ? m_poExec->GlslProgram().DeclarationCache() : nullptr;
}

// May create the program's record, or replace it when the declaration has grown. Null means no
// program, no binding, too many inputs or no memory. After a replacement, pointers into the old
// record's sources are dead until the sources are built and taken again.
ProgramSourceRecord* GenericVertexPath::SourceRecord() const {
    GLSLProgramObject* poProgram = Program();
    ProgramBinding* poBinding = Binding();
    if (poProgram == nullptr || poBinding == nullptr) return nullptr;
    return poBinding->GetHardwareProgram(static_cast<MUINT32>(poProgram->Declaration().size()));
}

void GenericVertexPath::RebindProgram() {
    GLSLProgramObject* poProgram = Program();
    ProgramSourceRecord* r = SourceRecord();
    if (poProgram == nullptr || r == nullptr) return;
    const std::span<const VertexInputElement> aoList = poProgram->Declaration();
    VertexProgramCache* poCache = Cache();
    // A program linked again since its layout was looked up has a new input list.
    if (r->linkSerial != poProgram->m_uiLinkSerial) {
        // Dropping the layout forces the lookup below; the serial is stored at once so that this
        // happens once per link.
        r->programLayout = nullptr;
        r->linkSerial = poProgram->m_uiLinkSerial;
    }
    if (r->programLayout == nullptr && poCache != nullptr) {
        const MUINT32 n = static_cast<MUINT32>(aoList.size());
        r->programLayout = poCache->Lookup(aoList.data(), n, VertexProgramCache::ComputeKey(aoList.data(), n));
    }
    // The glBegin layout: a single stream from the vertex buffer, with the stride the program
    // computed for its own inputs.
    m_oProgramFormat = GenericVertexFormat{};
    m_oProgramFormat.layout = r->programLayout;
    m_oProgramFormat.vertexSize = poProgram->m_uiVertexStride;
    m_oProgramFormat.streamCount = 1;
    m_oProgramFormat.streams[0] = {0, m_uiVertexBufferHandle, poProgram->m_uiVertexStride, kStreamUnset};
    m_uiDirty |= kDirtyMask;
    // A program bound again reuses the sources it had (rebuilt by the
    // validation only when the arrays changed meanwhile).
    if (r->savedSourceMode != 0) SetSourceMode(r->savedSourceMode, false);
}

// Runs before drawing after a state change. The program is rebound first, because the array step
// below needs the record and saved mode of the program now in force.
void GenericVertexPath::Validate() {
    if (m_poExec == nullptr) return;
    if (m_poExec->m_uiDirtyA & kDirtyPrograms) RebindProgram();
    ProgramSourceRecord* r = SourceRecord();
    if (r == nullptr) {
        // The sources in use belonged to a program's record, which may be
        // gone with its program: nothing is read through them any more.
        m_poSources = nullptr;
        m_poElements = nullptr;
        m_uiSourceCount = 0;
        m_ucArraysEnabled = 0;
        return;
    }
    // The client-array state reports a change once per validation; the
    // serial lets each program notice it, not only the one bound then.
    if (m_poExec->VertexArrays().m_ucChanged) m_uiArraysSerial += 1;
    // Suppose program P was last validated at serial 7 and the arrays change while Q is bound,
    // giving 8. When P returns the change flag is long gone, but its record still says 7, so its
    // sources are chosen again.
    if (r->arraysSerial != m_uiArraysSerial) {
        ReselectSourceMode();
        r->arraysSerial = m_uiArraysSerial;
    }
}

// ---- Source mode ------------------------------------------------------------------

MUINT32 GenericVertexPath::ChooseSourceMode() {
    GLSLProgramObject* poProgram = Program();
    ProgramSourceRecord* r = SourceRecord();
    if (poProgram == nullptr || r == nullptr || m_poCurrent == nullptr) return kSourceCopy;
    const VertexArrayState& a = m_poExec->VertexArrays();
    // These two flags stay in the record after the choice: BuildStreamSources reads
    // constantStreamNeeded to decide whether stream 0 is taken by current values.
    r->allArraysFetchable = 1;
    r->constantStreamNeeded = 0;
    MUINT32 n = 0;  // the enabled arrays while all of them are fetchable
    const std::span<const VertexInputElement> aoList = poProgram->Declaration();
    ForEachInput(*poProgram, static_cast<MUINT32>(aoList.size()), [&](MUINT32 e, MINT32 iLocation) {
        const InputFeed f = FeedOf(a, *m_poCurrent, aoList[e], iLocation);
        if (f.array != nullptr) {
            r->allArraysFetchable &= GenericFetchable(a, *f.array) ? 1 : 0;
            // Once one array fails the flag stays 0 and the count stops. With three fetchable
            // arrays and one current value n is 3, and the constant stream makes it 4; if the
            // second array fails, n stays at 1 and the flag rules out the first return below.
            n += r->allArraysFetchable;
        } else if (f.value != nullptr) {
            r->constantStreamNeeded = 1;
        }
    });
    if (r->constantStreamNeeded) n += 1;
    // The buffer object of the constant block the stream sources name (the
    // block set from outside stays when none can be made).
    if (r->constantStreamNeeded && m_poConstantBlock != nullptr)
        if (const MUINT32 uiHandle = m_poConstantBlock->Handle(); uiHandle != 0) m_uiSharedBlock = uiHandle;
    const AdapterCaps& oCaps = WGLICDLink::Instance().PrimaryCaps();
    if (n > 0 && r->allArraysFetchable == 1 && oCaps.vertexBufferObjects != 0 && n <= kMaxStreams) return kSourceStream;
    // A bound element array buffer selects stream mode even when the arrays themselves are not
    // fetchable. PrepareArrayDraw turns such a draw back to copy sources before it reads them.
    return a.IsBufferBound(glbuffer::ELEMENT_ARRAY_BUFFER) ? kSourceStream : kSourceCopy;
}

// Records the mode with the program and makes its sources current. bForce rebuilds them from the
// present array state; otherwise the record's earlier ones are taken over as they are.
void GenericVertexPath::SetSourceMode(MUINT32 uiMode, bool bForce) {
    ProgramSourceRecord* r = SourceRecord();
    if (r != nullptr) {
        r->savedSourceMode = uiMode;
        if (uiMode == 2 || uiMode == kSourceStream) {
            if (bForce)
                BuildStreamSources();
            else
                UseStreamSources(*r);
        } else if (uiMode == kSourceCopy) {
            if (bForce)
                BuildCopySources();
            else
                UseCopySources(*r);
        }
    }
    // The sources above are refreshed even when the mode stays the same; only the table entries
    // and the dirty bit depend on a change.
    if (uiMode == m_uiSourceMode) return;
    InstallArrayEntries(uiMode);
    m_uiDirty |= kDirtySourceMode;
    m_uiSourceMode = uiMode;
}

// Rewrites the array entries of this table for a mode. ArrayElement and MultiDrawElements are the
// same in both, the latter because it calls whatever DrawElements entry is installed for each of
// its lists.
void GenericVertexPath::InstallArrayEntries(MUINT32 uiMode) {
    using T = GLDrawTable;
    entries.ArrayElement = static_cast<void (T::*)(GLint)>(&GenericVertexPath::ArrayElementGeneral);
    if (uiMode == kSourceStream) {
        entries.DrawElements =
            static_cast<void (T::*)(GLenum, GLsizei, GLenum, const void*)>(&GenericVertexPath::DrawElementsStream);
        entries.DrawRangeElements = static_cast<void (T::*)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void*)>(
            &GenericVertexPath::DrawRangeElementsStream);
        entries.DrawArrays = static_cast<void (T::*)(GLenum, GLint, GLsizei)>(&GenericVertexPath::DrawArraysStream);
        entries.DrawElementArray =
            static_cast<void (T::*)(GLenum, GLsizei)>(&GenericVertexPath::RefuseElementArrayDraw<GLenum, GLsizei>);
        entries.DrawRangeElementArray = static_cast<void (T::*)(GLenum, GLuint, GLuint, GLsizei)>(
            &GenericVertexPath::RefuseElementArrayDraw<GLenum, GLuint, GLuint, GLsizei>);
        entries.MultiDrawArrays = static_cast<void (T::*)(GLenum, const GLint*, const GLsizei*, GLsizei)>(
            &GenericVertexPath::MultiDrawArraysStream);
        entries.MultiDrawElements =
            static_cast<void (T::*)(GLenum, const GLsizei*, GLenum, const void* const*, GLsizei)>(
                &GenericVertexPath::MultiDrawElements);
        return;
    }
    entries.DrawElements =
        static_cast<void (T::*)(GLenum, GLsizei, GLenum, const void*)>(&GenericVertexPath::DrawElementsCopy);
    entries.DrawRangeElements = static_cast<void (T::*)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void*)>(
        &GenericVertexPath::DrawRangeElementsCopy);
    entries.DrawArrays = static_cast<void (T::*)(GLenum, GLint, GLsizei)>(&GenericVertexPath::DrawArraysCopy);
    entries.DrawElementArray = static_cast<void (T::*)(GLenum, GLsizei)>(&GenericVertexPath::DrawElementArrayCopy);
    entries.DrawRangeElementArray =
        static_cast<void (T::*)(GLenum, GLuint, GLuint, GLsizei)>(&GenericVertexPath::DrawRangeElementArrayCopy);
    entries.MultiDrawArrays = static_cast<void (T::*)(GLenum, const GLint*, const GLsizei*, GLsizei)>(
        &GenericVertexPath::MultiDrawArraysCopy);
    entries.MultiDrawElements = static_cast<void (T::*)(GLenum, const GLsizei*, GLenum, const void* const*, GLsizei)>(
        &GenericVertexPath::MultiDrawElements);
}

// ---- Sources ----------------------------------------------------------------------

void GenericVertexPath::RecordLayout(ProgramSourceRecord& r, const VertexInputElement* poList, MUINT32 n) {
    // Without a cache the layout is null. UseCopySources then leaves the path without elements,
    // and PrepareArrayDraw refuses to draw.
    VertexProgramCache* poCache = Cache();
    r.arrayLayout =
        poCache != nullptr ? poCache->Lookup(poList, n, VertexProgramCache::ComputeKey(poList, n)) : nullptr;
}

// poList must have room for kMaxDeclarationElements. The size is tested before anything is
// written, so a longer declaration leaves both list and count untouched.
bool GenericVertexPath::CopyDeclaration(const GLSLProgramObject& oProgram, VertexInputElement* poList,
                                        MUINT32* puiCount) {
    const std::span<const VertexInputElement> aoDeclaration = oProgram.Declaration();
    if (aoDeclaration.size() > GLSLProgramObject::kMaxDeclarationElements) return false;
    *puiCount = static_cast<MUINT32>(aoDeclaration.size());
    std::copy(aoDeclaration.begin(), aoDeclaration.end(), poList);
    return true;
}

// The common start of both builders. False has two meanings: with *ppoRecord still null there is
// nothing to build for; with it set, the record has been marked invalid and the caller must still
// install it, so that the path stops drawing from its earlier sources.
bool GenericVertexPath::StartSources(GLSLProgramObject** ppoProgram, ProgramSourceRecord** ppoRecord,
                                     VertexInputElement* poList, MUINT32* puiInputs) {
    GLSLProgramObject* poProgram = Program();
    ProgramSourceRecord* r = SourceRecord();
    if (poProgram == nullptr || r == nullptr || m_poCurrent == nullptr) return false;
    *ppoProgram = poProgram;
    *ppoRecord = r;
    // An empty source has no converter, which the conversion loops skip, so an input not filled in
    // by this build reads nothing old.
    for (MUINT32 i = 0; i < r->sourceCount; ++i) r->sources[i] = InputSource{};
    // Without a declaration or the vertex array nothing is drawn: the record
    // names no array any more, so that no draw reads the arrays of an
    // earlier validation (one disabled or pointed elsewhere since).
    for (const ClientArrayFormat*& f : r->streamArrays) f = nullptr;
    r->streamCount = 0;
    r->sourcesValid = CopyDeclaration(*poProgram, poList, puiInputs) ? 1 : 0;
    if (r->sourcesValid != 0 && !m_poExec->VertexArrays().enabled[kArrayVertex]) r->sourcesValid = 0;
    return r->sourcesValid != 0;
}

// Lays the inputs one behind the other in a single interleaved vertex and gives each a converter
// from its array or current value. The element types are rewritten to what the converters produce,
// so the layout looked up at the end can differ from the program's own.
void GenericVertexPath::BuildCopySources() {
    GLSLProgramObject* poProgram = nullptr;
    ProgramSourceRecord* r = nullptr;
    // The elements this validation rewrites: a copy on the stack, so that a
    // draw allocates nothing here.
    VertexInputElement L[GLSLProgramObject::kMaxDeclarationElements];
    MUINT32 uiInputs = 0;
    if (!StartSources(&poProgram, &r, L, &uiInputs)) {
        if (r != nullptr) UseCopySources(*r);
        return;
    }
    const VertexArrayState& a = m_poExec->VertexArrays();
    const CurrentAttribRecord& c = *m_poCurrent;
    const auto& G = m_oConverters.m_aGeneric;
    MUINT32 V = 0;
    MUINT32 k = 0;
    ForEachInput(*poProgram, uiInputs, [&](MUINT32 e, MINT32 iLocation) {
        if (k >= r->sourceCount) return;
        VertexInputElement& E = L[e];
        // Source i is later paired with element i of the layout, so k advances here, before the
        // test for an unknown feed.
        InputSource& s = r->sources[k++];
        E.offset = static_cast<MUINT16>(V);
        const InputFeed f = FeedOf(a, c, E, iLocation);
        if (!f.known) return;  // the input keeps its place and an empty source; the vertex does not grow
        const MUINT32 uiWanted = (E.type & 3) + 1u;
        if (E.usage == kUseNormal) {
            // Always three components, normalised, through the shared normal source.
            const GenericAttribFormat& g =
                f.array != nullptr ? G[f.array->type & 0xF][2][1] : G[glenum::FLOAT & 0xF][2][0];
            MUINT64 uiReadable;
            m_oNormalSource = f.array != nullptr
                                  ? NormalSource{ArrayStride(*f.array, 3), ArrayData(*f.array, &uiReadable)}
                                  : NormalSource{0, c.normal};
            // The source's array stays null. ResolveSource recognises a normal by this cell's
            // address instead, and works out the bounds of a normal array in a buffer object from
            // that.
            s.converter = g.m_poConverter;
            s.addressCell = &m_oNormalSource.address;
            s.strideCell = &m_oNormalSource.stride;
            E.type = static_cast<MUINT8>(f.array != nullptr ? g.m_uiHwFormat : MUINT32{kFloat3});
        } else if (E.usage == kUseFog) {
            // One float, from the array's own type when there is one.
            s.converter = G[(f.array != nullptr ? f.array->type : glenum::FLOAT) & 0xF][0][0].m_poConverter;
            // Both the array and the current value are filled in. ResolveSource looks at the array
            // first, so the value counts only when there is no array.
            s.array = f.array;
            s.valueAddress = &c.fogCoord;
            s.addressCell = &s.valueAddress;
            s.strideCell = &kZeroStride;
            E.type = kFloat1;
        } else if (f.array != nullptr) {
            // The smaller of what the program wants and what the array holds decides the format. A
            // four-component input fed by a three-component array picks index Min(4, 3) - 1 = 2.
            const GenericAttribFormat& g =
                G[f.array->type & 0xF][Min(uiWanted, ClampedSize(f.array->size)) - 1][f.normalised];
            s.converter = g.m_poConverter;
            s.array = f.array;
            E.type = static_cast<MUINT8>(g.m_uiHwFormat);
        } else {
            const GenericAttribFormat& g = G[glenum::FLOAT & 0xF][f.valueCount - 1][0];
            s.converter = g.m_poConverter;
            // The address is kept, not the value, so a current attribute changed later is read by
            // the next draw without a rebuild.
            s.valueAddress = f.value;
            // The cell points into this very source. An InputSource copied elsewhere would still
            // refer to the old place, so the array of sources must stay where it is.
            s.addressCell = &s.valueAddress;
            s.strideCell = &kZeroStride;
            E.type = static_cast<MUINT8>(g.m_uiHwFormat);
        }
        // The offset grows by the rewritten type, not the declared one, so the vertex holds no gap
        // for components the array lacks.
        V += ElementTypeBytes(E.type);
    });
    // A program reading no attribute still draws a vertex per element: its
    // vertex has the room the program's own vertex has, which nothing reads.
    r->vertexSize = static_cast<MUINT16>(V != 0 ? V : poProgram->m_uiVertexStride);
    RecordLayout(*r, L, uiInputs);
    UseCopySources(*r);
}

// Describes each array as a stream of its own and gathers the inputs without one into a constant
// block. The record's sources hold just those current values; the arrays are named in streams and
// streamArrays instead.
void GenericVertexPath::BuildStreamSources() {
    GLSLProgramObject* poProgram = nullptr;
    ProgramSourceRecord* r = nullptr;
    // The elements this validation rewrites: a copy on the stack, so that a
    // draw allocates nothing here.
    VertexInputElement L[GLSLProgramObject::kMaxDeclarationElements];
    MUINT32 uiInputs = 0;
    if (!StartSources(&poProgram, &r, L, &uiInputs)) {
        if (r != nullptr) UseStreamSources(*r);
        return;
    }
    const VertexArrayState& a = m_poExec->VertexArrays();
    const CurrentAttribRecord& c = *m_poCurrent;
    const auto& G = m_oConverters.m_aGeneric;
    MUINT32 s = 0;
    MUINT32 K = 0;
    MUINT32 m = 0;
    for (const ClientArrayFormat*& f : r->streamArrays) f = nullptr;
    // The constant block takes stream 0 when it is needed, which moves the arrays to 1 and up.
    // ChooseSourceMode has counted it for the same reason.
    if (r->constantStreamNeeded) {
        r->streams[0] = {0, m_uiSharedBlock, kStreamUnset, 0};
        s = 1;
    }
    ForEachInput(*poProgram, uiInputs, [&](MUINT32 e, MINT32 iLocation) {
        VertexInputElement& E = L[e];
        const InputFeed f = FeedOf(a, c, E, iLocation);
        if (!f.known) return;
        const MUINT32 uiWanted = (E.type & 3) + 1u;
        if (f.array != nullptr) {
            if (s >= kMaxStreams) return;
            const ClientArrayFormat& A = *f.array;
            E.stream = static_cast<MUINT16>(s);
            // The element starts at 0 because the array's position goes into the stream entry. The
            // first array after a constant stream, with offset 24 and stride 32, becomes stream 1
            // with stride 32 and offset 24.
            E.offset = 0;
            // The fog coordinate keeps the type the program declared.
            if (E.usage != kUseFog)
                E.type = static_cast<MUINT8>(
                    G[A.type & 0xF][Min(uiWanted, ClampedSize(A.size)) - 1][f.normalised].m_uiHwFormat);
            MUINT64 uiOffset;
            const MUINT32 uiId = ArrayObject(a, A, &uiOffset);
            r->streams[s] = {s, ObjectDeviceId(a, uiId), ArrayStride(A, ClampedSize(A.size)),
                             static_cast<MUINT32>(uiOffset)};
            r->streamArrays[s] = &A;
            s += 1;
            return;
        }
        if (m >= r->sourceCount) return;
        InputSource& o = r->sources[m++];
        const GenericAttribFormat& g = G[glenum::FLOAT & 0xF][f.valueCount - 1][0];
        o.converter = g.m_poConverter;
        // Array inputs take no source here, so source m is generally not element m. The element's
        // index is stored for UploadConstantAttributes to find its offset.
        o.inputIndex = e;
        if (E.usage == kUseNormal) {
            m_oNormalSource = {0, c.normal};
            o.addressCell = &m_oNormalSource.address;
            o.strideCell = &m_oNormalSource.stride;
        } else {
            o.valueAddress = f.value;
            o.addressCell = &o.valueAddress;
            o.strideCell = &kZeroStride;
        }
        // Offsets count from the start of the constant block, apart from the array streams.
        E.offset = static_cast<MUINT16>(K);
        E.type = static_cast<MUINT8>(g.m_uiHwFormat);
        K += ElementTypeBytes(E.type);
    });
    r->constantSize = static_cast<MUINT16>(K);
    r->streamCount = s;
    r->currentValueSources = m;
    RecordLayout(*r, L, uiInputs);
    UseStreamSources(*r);
}

// Makes a record's sources and layout the ones in use. The format is copied, but m_poSources is
// borrowed from the record; Validate sets it to null when no record can be had.
void GenericVertexPath::UseCopySources(const ProgramSourceRecord& r) {
    m_uiDirty |= kDirtyArrayShader | kDirtySourceMode;
    m_oArrayFormat = GenericVertexFormat{};
    m_oArrayFormat.layout = r.arrayLayout;
    m_oArrayFormat.vertexSize = r.vertexSize;
    m_oArrayFormat.streamCount = 1;
    m_oArrayFormat.streams[0] = {0, m_uiVertexBufferHandle, r.vertexSize, kStreamUnset};
    m_poElements = r.arrayLayout != nullptr ? r.arrayLayout->elements : nullptr;
    // Bounded by both lists, since the conversion loops index elements and sources with the same
    // counter. Without a layout the count is 0.
    m_uiSourceCount = r.arrayLayout != nullptr ? Min(r.arrayLayout->count, r.sourceCount) : 0;
    m_poSources = r.sources;
    m_ucAllArraysFetchable = r.allArraysFetchable;
    m_ucConstantStreamNeeded = r.constantStreamNeeded;
    m_ucArraysEnabled = r.sourcesValid;
}

// Takes everything the copy case sets and then replaces the stream part. Unused stream entries are
// copied too, so nothing of an earlier format remains.
void GenericVertexPath::UseStreamSources(const ProgramSourceRecord& r) {
    UseCopySources(r);
    // Stream sources make no interleaved vertex. PrepareArrayDraw would refuse a size of 0, which
    // is why it goes back to copy mode before reading the size.
    m_oArrayFormat.vertexSize = 0;
    m_oArrayFormat.streamCount = r.streamCount;
    for (MUINT32 i = 0; i < kMaxStreams; ++i) {
        m_oArrayFormat.streams[i] = r.streams[i];
        m_apoStreamArrays[i] = r.streamArrays[i];
    }
    m_uiSourceCount = r.arrayLayout != nullptr ? Min(r.currentValueSources, r.sourceCount) : 0;
}

// A readable count of all ones stands for client memory, whose length is not known here. A buffer
// object gives what lies past the offset: size 1000 and offset 200 leave 800. When null is
// returned for lost storage the count is still all ones, so callers must test the pointer first.
const MUINT8* GenericVertexPath::ArrayData(const ClientArrayFormat& f, MUINT64* puiReadable) const {
    *puiReadable = ~MUINT64{0};
    if (f.buffer == 0 && f.objectId == 0) return static_cast<const MUINT8*>(ClientMemory(f));
    const VertexArrayState& a = m_poExec->VertexArrays();
    MUINT64 uiOffset;
    const MUINT32 uiId = ArrayObject(a, f, &uiOffset);
    if (uiId == 0) return nullptr;
    MUINT32 uiSize = 0;
    const MUINT8* pucData = a.SharedObjects()->StorageOf(uiId, &uiSize);
    if (pucData == nullptr || uiOffset > uiSize) return nullptr;
    *puiReadable = uiSize - uiOffset;
    return pucData + uiOffset;
}

// Reduces a source to an address, a stride and the bounds needed to read it. An array is looked up
// afresh each time, so a buffer object whose storage has moved is followed; a cell is simply read.
// An element size of 0 goes with a source that has no bound.
void GenericVertexPath::ResolveSource(const InputSource& s, const MUINT8** ppucAddress, MUINT32* puiStride,
                                      MUINT64* puiReadable, MUINT32* puiElementBytes) const {
    if (s.array != nullptr) {
        const ClientArrayFormat& f = *s.array;
        *puiElementBytes = ClampedSize(f.size) * ComponentBytes(f.type);
        *puiStride = ArrayStride(f, ClampedSize(f.size));
        *ppucAddress = ArrayData(f, puiReadable);
        return;
    }
    *ppucAddress = static_cast<const MUINT8*>(*s.addressCell);
    *puiStride = *s.strideCell;
    *puiReadable = ~MUINT64{0};
    *puiElementBytes = 0;
    // The normal's cell may name a normal array lying in a buffer object.
    if (s.addressCell == &m_oNormalSource.address && m_poExec != nullptr) {
        const VertexArrayState& a = m_poExec->VertexArrays();
        const ClientArrayFormat& f = a.formats[kArrayNormal];
        // A stride other than 0 tells the array from the current normal, which uses the same cell
        // with stride 0.
        if (a.enabled[kArrayNormal] && f.objectId != 0 && *s.strideCell != 0) {
            *puiElementBytes = 3 * ComponentBytes(f.type);
            // Called for the readable count alone; the address already stands in the cell.
            ArrayData(f, puiReadable);
        }
    }
}

// Fills one field of every vertex at a time, source by source. pucDestination is the place of
// vertex uiFirst, not of vertex 0, while the source address is advanced to uiFirst.
void GenericVertexPath::ConvertSourceRange(MUINT8* pucDestination, MUINT32 uiFirst, MUINT32 uiEnd) {
    if (uiEnd <= uiFirst || m_poElements == nullptr) return;
    const MUINT32 uiVertexSize = m_oArrayFormat.vertexSize;
    for (MUINT32 i = 0; i < m_uiSourceCount; ++i) {
        const InputSource& s = m_poSources[i];
        if (s.converter == nullptr) continue;
        const MUINT8* pucAddress;
        MUINT32 uiStride, uiElementBytes;
        MUINT64 uiReadable;
        ResolveSource(s, &pucAddress, &uiStride, &uiReadable, &uiElementBytes);
        if (pucAddress == nullptr) continue;
        // A buffer object's storage bounds the vertices read from it: those
        // past its end keep their previous bytes.
        MUINT32 uiEnd2 = uiEnd;
        if (uiReadable != ~MUINT64{0}) {
            if (uiReadable < uiElementBytes) continue;
            // The number of whole elements in the storage. With 100 readable bytes, 12-byte
            // elements and stride 16 it is (100 - 12) / 16 + 1 = 6, so a range from 4 to 10 is cut
            // to vertices 4 and 5. Stride 0 rereads one element and has no limit.
            const MUINT64 uiFit = uiStride == 0 ? ~MUINT64{0} : (uiReadable - uiElementBytes) / uiStride + 1;
            if (uiFit <= uiFirst) continue;
            if (uiFit < uiEnd2) uiEnd2 = static_cast<MUINT32>(uiFit);
        }
        s.converter->ConvertStrided(pucAddress + MUINT64{uiStride} * uiFirst, uiEnd2 - uiFirst, uiStride, uiVertexSize,
                                    pucDestination + m_poElements[i].offset);
    }
}

// The indexed counterpart of ConvertSourceRange. uiFirst and uiEnd are positions in the list given
// to SetIndexList, not vertex numbers, and vertex j of the destination comes from the j-th index
// after uiFirst.
void GenericVertexPath::GatherSourceIndices(MUINT8* pucDestination, MUINT32 uiFirst, MUINT32 uiEnd) {
    if (uiEnd > m_uiIndexCount) uiEnd = m_uiIndexCount;
    if (uiEnd <= uiFirst || m_poElements == nullptr || m_puiIndices == nullptr) return;
    const MUINT32 uiVertexSize = m_oArrayFormat.vertexSize;
    const GLuint* puiIndices = m_puiIndices + uiFirst;
    const MUINT32 n = uiEnd - uiFirst;
    for (MUINT32 i = 0; i < m_uiSourceCount; ++i) {
        const InputSource& s = m_poSources[i];
        if (s.converter == nullptr) continue;
        const MUINT8* pucAddress;
        MUINT32 uiStride, uiElementBytes;
        MUINT64 uiReadable;
        ResolveSource(s, &pucAddress, &uiStride, &uiReadable, &uiElementBytes);
        if (pucAddress == nullptr) continue;
        MUINT8* pucDest = pucDestination + m_poElements[i].offset;
        if (uiReadable == ~MUINT64{0}) {
            // Client memory has no known end to test against, so the whole list goes through in
            // one call.
            s.converter->GatherIndexed(pucAddress, puiIndices, n, uiStride, uiVertexSize, pucDest);
            continue;
        }
        // Indices into a buffer object are checked one by one: a vertex
        // whose element lies past the storage keeps its previous bytes.
        for (MUINT32 j = 0; j < n; ++j) {
            // Multiplied in 64 bits: a large index times the stride would wrap in 32 and pass the
            // test below. With 100 readable bytes, stride 16 and 12-byte elements, index 5 ends at
            // 92 and is read, while index 6 would end at 108 and is passed over.
            const MUINT64 uiAt = MUINT64{puiIndices[j]} * uiStride;
            if (uiAt + uiElementBytes > uiReadable) continue;
            s.converter->ConvertStrided(pucAddress + uiAt, 1, uiStride, uiVertexSize,
                                        pucDest + MUINT64{j} * uiVertexSize);
        }
    }
}

MUINT32 GenericVertexPath::BuildVertexDeclaration(const MUINT8* pucVertexMap, StoredVertexDeclaration& oElements,
                                                  MUINT32* puiConstantSize, MUINT32* puiNeedsConstantStream,
                                                  MUINT8* pucElementIndex) {
    MUINT8 aucInputMap[kDeclarationSlots];
    // Every slot starts as absent, so without a program the declaration is built as for one that
    // reads nothing.
    memset(aucInputMap, kSlotAbsent, sizeof aucInputMap);
    if (GLSLProgramObject* poProgram = Program()) memcpy(aucInputMap, poProgram->m_aucElementTable, kDeclarationSlots);
    return BuildProgramVertexDeclaration(pucVertexMap, aucInputMap, oElements, puiConstantSize, puiNeedsConstantStream,
                                         pucElementIndex);
}

// Writes the current attributes into a block at the offsets a declaration gives them. Slots: 1
// normal, 2 colour, 3 secondary colour, 4 to 11 texture units, 12 fog coordinate, 13 and up the
// generic attributes. The position, slot 0, is not written.
void GenericVertexPath::WriteCurrentAttributes(MUINT8* pucBlock, const VertexInputElement* poElements,
                                               const MUINT8* pucElementIndex) {
    GLSLProgramObject* poProgram = Program();
    if (poProgram == nullptr || m_poCurrent == nullptr) return;
    const ProgramVertexLayout& L = poProgram->VertexLayout();
    const CurrentAttribRecord& c = *m_poCurrent;
    const auto Put = [&](MUINT32 uiSlot, const void* pvValue, MUINT32 uiKind) {
        const MUINT8 e = pucElementIndex[uiSlot];
        // An element in stream 0 is left out as well as an absent one; the others are addressed by
        // their offset in the block.
        if (e == kSlotAbsent || poElements[e].stream == 0) return;
        CopyWords(pucBlock + poElements[e].offset, pvValue, uiKind);
    };
    // The width comes from the program's copy record when it has one, else from the default given:
    // 2 for a normal is three floats, 0 for fog is one.
    const auto Kind = [](const ProgramCopyRecord* r, MUINT32 uiDefault) { return r != nullptr ? r->kind : uiDefault; };
    Put(1, c.normal, Kind(L.normal, 2));
    Put(2, c.color, 3);
    Put(3, c.secondaryColor, Kind(L.secondaryColour, 3));
    Put(12, &c.fogCoord, Kind(L.fogCoord, 0));
    for (MUINT32 u = 0; u < 8; ++u) Put(4 + u, c.texCoords[u], Kind(L.texCoord[u], 3));
    for (MUINT32 k = 0; k < kGenericAttributes; ++k) {
        // The kind of the program's generic input at slot k (source 184 + 16k).
        MUINT32 uiKind = 3;
        const MUINT32 uiSource = static_cast<MUINT32>(offsetof(CurrentAttribRecord, generic)) + 16 * k;
        // The generic records are not ordered by slot, so the one for slot k is found by its
        // source offset. Without a match all four floats are written.
        for (MUINT32 g = 0; g < L.genericCount; ++g)
            if (L.generics[g] != nullptr && L.generics[g]->source == uiSource) uiKind = L.generics[g]->kind;
        Put(13 + k, c.generic[k], uiKind);
    }
}

// ---- Array draws ------------------------------------------------------------------

MUINT64 GenericVertexPath::ReadableVertices() const {
    // The number of vertices that every array can supply, all ones when nothing sets a limit.
    // Draws compare against it before writing, so a range that reaches too far is refused as a
    // whole.
    MUINT64 n = ~MUINT64{0};
    for (MUINT32 i = 0; i < m_uiSourceCount; ++i) {
        const InputSource& s = m_poSources[i];
        if (s.converter == nullptr) continue;
        const MUINT8* pucAddress;
        MUINT32 uiStride, uiElementBytes;
        MUINT64 uiReadable;
        ResolveSource(s, &pucAddress, &uiStride, &uiReadable, &uiElementBytes);
        if (pucAddress == nullptr && s.array != nullptr) return 0;  // an array whose storage is gone
        if (pucAddress == nullptr || uiReadable == ~MUINT64{0} || uiStride == 0) continue;
        // With 40 readable bytes, 16-byte elements and stride 20 this gives (40 - 16) / 20 + 1 =
        // 2, so the highest index allowed is 1.
        const MUINT64 uiFit = uiReadable < uiElementBytes ? 0 : (uiReadable - uiElementBytes) / uiStride + 1;
        if (uiFit < n) n = uiFit;
    }
    return n;
}

// Must succeed before an array draw converts or reserves anything. The order matters: the sources
// are brought up to date, copy mode is forced, the buffer gets the resulting stride, and only then
// is the layout's shader set. False means the draw is dropped.
bool GenericVertexPath::PrepareArrayDraw() {
    // An array's type, size or normalisation may change without a
    // validation (only enabling and disabling one asks for it): the change
    // reaches the sources' converters and elements before the draw.
    if (m_poExec != nullptr && m_poExec->VertexArrays().m_ucChanged) {
        m_uiArraysSerial += 1;
        // The flag is consumed here, but the raised serial still tells programs not bound now that
        // their sources are out of date.
        m_poExec->VertexArrays().m_ucChanged = 0;
        if (ProgramSourceRecord* r = SourceRecord(); r != nullptr) {
            ReselectSourceMode();
            r->arraysSerial = m_uiArraysSerial;
        }
    }
    // The device draws only from the vertex buffer: a draw in stream mode
    // converts its arrays through copy sources instead.
    if (m_uiSourceMode != kSourceCopy) SetSourceMode(kSourceCopy, true);
    VertexBuffer* vb = m_poVertexBuffer;
    // Read only at this point, because the steps above may have replaced m_oArrayFormat.
    const MUINT32 uiSize = m_oArrayFormat.vertexSize;
    if (!m_ucArraysEnabled || m_poElements == nullptr || uiSize == 0 || vb == nullptr || !vb->IsUsable()) return false;
    // Vertices of another layout (the immediate-mode vertex, another array
    // layout) go out before the array layout's shader is set.
    if ((m_uiDirty & kGroupMasks[1]) != 0 || vb->stride != uiSize || vb->limit == 0) vb->SetStride(uiSize);
    vb->pointPolygons = DrawsPolygonsAsSmoothPoints(*m_poExec) ? 1 : 0;
    return ApplyDirtyState(m_oArrayFormat, kGroupMasks[1]);
}

namespace {
// One vertex of the segments or points of flagged edges, into the buffer's
// open primitive.
void EmitEdgeVertex(void* pv, const MUINT8* pucVertex) {
    // The opaque pointer is the path that BeginFlaggedEdges passed with this function. When no
    // room can be reserved the vertex is dropped.
    VertexBuffer* vb = static_cast<GenericVertexPath*>(pv)->AttachedVertexBuffer();
    if (vb == nullptr || !vb->IsUsable()) return;
    if (MUINT8* pucRoom = vb->Reserve(1); pucRoom != nullptr) memcpy(pucRoom, pucVertex, vb->stride);
}
}  // namespace

// Only the low byte of the stored flag counts. Without a current record an edge is drawn.
bool GenericVertexPath::CurrentEdgeFlag() const {
    return m_poCurrent == nullptr || (m_poCurrent->edgeFlag & 0xFF) != 0;
}

// The flag for element i, from the edge flag array when it is enabled and otherwise the current
// one for every vertex.
bool GenericVertexPath::ElementEdgeFlag(MUINT32 i) const {
    const VertexArrayState& a = m_poExec->VertexArrays();
    if (!a.enabled[kArrayEdgeFlag]) return CurrentEdgeFlag();
    const ClientArrayFormat& f = a.formats[kArrayEdgeFlag];
    MUINT64 uiReadable;
    const MUINT8* pucData = ArrayData(f, &uiReadable);
    // Flags are single bytes, so a stride of 0 means 1. With stride 4, element 5 reads byte 20.
    const MUINT64 uiAt = MUINT64{f.stride > 0 ? static_cast<MUINT32>(f.stride) : 1u} * i;
    // A flag that cannot be read leaves its edge drawn, as without flags.
    if (pucData == nullptr || (uiReadable != ~MUINT64{0} && uiAt >= uiReadable)) return true;
    return pucData[uiAt] != 0;
}

// Starts drawing a polygon mode as separate lines or points of its flagged edges. The buffer must
// already have the stride of the incoming vertices, so SetStride comes before this call; on false
// nothing has been opened and the caller draws in the usual way.
bool GenericVertexPath::BeginFlaggedEdges(GLenum eMode, bool bPoints, MUINT32 uiStride) {
    VertexBuffer* vb = m_poVertexBuffer;
    if (vb == nullptr || !vb->IsUsable() || vb->stride != uiStride) return false;
    if (!m_oEdges.Begin(eMode, bPoints, uiStride, &EmitEdgeVertex, this)) return false;
    vb->wholePolygons = 0;
    vb->OpenPrimitive(bPoints ? glenum::POINTS : glenum::LINES);
    return true;
}

// The expander ends first, so that vertices it still has to emit land in the primitive before it
// closes.
void GenericVertexPath::EndFlaggedEdges() {
    m_oEdges.End();
    if (m_poVertexBuffer != nullptr && m_poVertexBuffer->IsUsable()) m_poVertexBuffer->ClosePrimitive();
}

// True means the draw is done, false that the caller must draw it. fnElementOf turns the k-th
// vertex of the draw into an element number, so ranges and index lists share this loop.
template <class ElementOf>
bool GenericVertexPath::DrawFlaggedEdges(GLenum eMode, MUINT32 uiCount, ElementOf fnElementOf) {
    bool bPoints = false;
    if (m_poExec == nullptr || !ExpandsFlaggedEdges(*m_poExec, eMode, &bPoints)) return false;
    if (!BeginFlaggedEdges(eMode, bPoints, m_oArrayFormat.vertexSize)) return false;
    for (MUINT32 k = 0; k < uiCount; ++k) {
        const MUINT32 e = fnElementOf(k);
        // Next gives the room for one vertex and takes its flag; the vertex is converted straight
        // into it.
        ConvertSourceRange(m_oEdges.Next(ElementEdgeFlag(e)), e, e + 1);
    }
    EndFlaggedEdges();
    return true;
}

// The tests run left to right, so a refused or fully culled draw returns before sources or shader
// are touched. First 10 with count 5 needs at least 15 readable vertices. The sum is made in 64
// bits and cannot wrap.
void GenericVertexPath::DrawArraysCopy(GLenum eMode, GLint iFirst, GLsizei iCount) {
    m_uiDraws += 1;
    if (!CheckDrawArrays(*m_poExec, m_ucOpen != 0, eMode, iFirst, iCount) || CullsEveryPolygon(*m_poExec, eMode) ||
        !PrepareArrayDraw())
        return;
    // Every vertex the draw reads lies inside its arrays' storage, or nothing is drawn.
    if (MUINT64(iFirst) + MUINT64(iCount) > ReadableVertices()) return;
    const MUINT32 uiFirst = static_cast<MUINT32>(iFirst);
    if (DrawFlaggedEdges(eMode, static_cast<MUINT32>(iCount), [uiFirst](MUINT32 k) { return uiFirst + k; })) return;
    // A lambda without captures, so it converts to the plain function pointer RangeFetch; the path
    // travels through the opaque pointer.
    const RangeFetch pfnFetch = [](void* pv, MUINT8* pucDest, MUINT32 uiFirst, MUINT32 uiEnd) {
        static_cast<GenericVertexPath*>(pv)->ConvertSourceRange(pucDest, uiFirst, uiEnd);
    };
    CopyRangeIntoBuffer(*m_poVertexBuffer, m_oArrayFormat.vertexSize, eMode, static_cast<MUINT32>(iFirst),
                        static_cast<MUINT32>(iCount), pfnFetch, this);
}

// Prepares once for the whole list, since the state cannot change between its ranges. Unlike the
// single draw, one bad range does not stop the rest.
void GenericVertexPath::MultiDrawArraysCopy(GLenum eMode, const GLint* piFirst, const GLsizei* piCount,
                                            GLsizei iPrimcount) {
    m_uiDraws += 1;
    if (!CheckMultiDraw(*m_poExec, eMode, iPrimcount) || CullsEveryPolygon(*m_poExec, eMode)) return;
    if (!static_cast<const ClientArrayRecord&>(m_poExec->VertexArrays()).enabled[kArrayVertex]) return;
    if (!PrepareArrayDraw()) return;
    const MUINT64 uiReadable = ReadableVertices();
    const RangeFetch pfnFetch = [](void* pv, MUINT8* pucDest, MUINT32 uiFirst, MUINT32 uiEnd) {
        static_cast<GenericVertexPath*>(pv)->ConvertSourceRange(pucDest, uiFirst, uiEnd);
    };
    for (GLsizei i = 0; i < iPrimcount; ++i) {
        // Counts of 3, 0 and 3 draw the first and last ranges. The negative first is tested before
        // its cast, which would turn it into a huge number.
        if (piCount[i] < 1 || piFirst[i] < 0 || MUINT64(piFirst[i]) + MUINT64(piCount[i]) > uiReadable) continue;
        const MUINT32 uiFirst = static_cast<MUINT32>(piFirst[i]);
        if (DrawFlaggedEdges(eMode, static_cast<MUINT32>(piCount[i]), [uiFirst](MUINT32 k) { return uiFirst + k; }))
            continue;
        CopyRangeIntoBuffer(*m_poVertexBuffer, m_oArrayFormat.vertexSize, eMode, static_cast<MUINT32>(piFirst[i]),
                            static_cast<MUINT32>(piCount[i]), pfnFetch, this);
    }
}

namespace {
// An indexed fetch: entries [first, end) of an index list of 1, 2 or 4
// bytes, widened a block at a time for the path's gather.
template <class Index>
struct IndexedFetch {
    GenericVertexPath* path;
    const Index* indices;
    MUINT32 vertexSize;
    static void Fetch(void* pv, MUINT8* pucDest, MUINT32 uiFirst, MUINT32 uiEnd) {
        const IndexedFetch& f = *static_cast<const IndexedFetch*>(pv);
        // A fixed block on the stack keeps the widening free of allocations however long the list
        // is: 700 indices go through as 256, 256 and 188.
        constexpr MUINT32 kBlock = 256;
        GLuint auiBlock[kBlock];
        for (MUINT32 k = uiFirst; k < uiEnd; k += kBlock) {
            const MUINT32 n = Min(kBlock, uiEnd - k);
            const GLuint* puiBlock;
            if constexpr (sizeof(Index) == sizeof(GLuint)) {
                // Four-byte indices already have the gather's type and are passed without a copy.
                puiBlock = f.indices + k;
            } else {
                for (MUINT32 j = 0; j < n; ++j) auiBlock[j] = f.indices[k + j];
                puiBlock = auiBlock;
            }
            f.path->SetIndexList(puiBlock, n);
            f.path->GatherSourceIndices(pucDest + MUINT64{k - uiFirst} * f.vertexSize, 0, n);
        }
        // The list may point into the block above, which ends with this call, so the path must not
        // keep it.
        f.path->SetIndexList(nullptr, 0);
    }
};
}  // namespace

// PrepareArrayDraw comes first because ReadableVertices depends on the sources it may rebuild. The
// whole index list is then read once for its largest value: a largest index of 9 needs 10 readable
// vertices.
template <class Index>
void GenericVertexPath::DrawIndexed(GLenum eMode, const Index* pIndices, MUINT32 uiCount) {
    if (!PrepareArrayDraw()) return;
    // Every index names a vertex inside each array's storage, or nothing is drawn.
    MUINT32 uiLargest = 0;
    for (MUINT32 k = 0; k < uiCount; ++k) uiLargest = pIndices[k] > uiLargest ? pIndices[k] : uiLargest;
    if (uiLargest >= ReadableVertices()) return;
    if (DrawFlaggedEdges(eMode, uiCount, [pIndices](MUINT32 k) { return static_cast<MUINT32>(pIndices[k]); })) return;
    // Lives on this stack frame, so the copy must have finished its fetches before the method
    // returns.
    IndexedFetch<Index> oFetch{this, pIndices, m_oArrayFormat.vertexSize};
    CopyRangeIntoBuffer(*m_poVertexBuffer, m_oArrayFormat.vertexSize, eMode, 0, uiCount, &IndexedFetch<Index>::Fetch,
                        &oFetch);
}

// The check resolves the index pointer, taking m_ucClientIndices into account, and a null pointer
// in its result means there is nothing to draw.
void GenericVertexPath::DrawElementsCopy(GLenum eMode, GLsizei iCount, GLenum eType, const void* pvIndices) {
    m_uiDraws += 1;
    const ElementDraw d =
        CheckDrawElements(*m_poExec, m_ucOpen != 0, m_ucClientIndices != 0, eMode, iCount, eType, pvIndices);
    if (d.indices == nullptr || CullsEveryPolygon(*m_poExec, eMode)) return;
    // The index width picks the template instance; the remaining case is four bytes.
    switch (d.indexBytes) {
    case 1: return DrawIndexed(eMode, d.indices, d.count);
    case 2: return DrawIndexed(eMode, reinterpret_cast<const MUINT16*>(d.indices), d.count);
    default: return DrawIndexed(eMode, reinterpret_cast<const MUINT32*>(d.indices), d.count);
    }
}

// An end equal to the start is a valid range of one vertex. The range lock lasts until the draw
// below returns, and the draw goes through the table entry so that it uses the one installed for
// the current mode.
void GenericVertexPath::DrawRangeElementsCopy(GLenum eMode, GLuint uiStart, GLuint uiEnd, GLsizei iCount, GLenum eType,
                                              const void* pvIndices) {
    if (uiEnd < uiStart) return m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
    ArrayRangeLock oLock(m_poExec->VertexArrays(), uiStart, uiEnd);
    CallDrawEntry<&GLDrawEntries::DrawElements>(this, eMode, iCount, eType, pvIndices);
}

// Draws from the element array's own pointer. It is passed on as client indices, whatever element
// buffer is bound.
void GenericVertexPath::DrawElementArrayCopy(GLenum eMode, GLsizei iCount) {
    const MUINT8* pucIndices = nullptr;
    GLenum eType = 0;
    if (!ElementArrayFits(m_poExec->VertexArrays(), iCount, &pucIndices, &eType)) return;
    // The element buffer binding does not apply to the element array's pointer.
    m_ucClientIndices = 1;
    CallDrawEntry<&GLDrawEntries::DrawElements>(this, eMode, iCount, eType, static_cast<const void*>(pucIndices));
    // Reset at once, or a later glDrawElements would also take its pointer for client memory.
    m_ucClientIndices = 0;
}

void GenericVertexPath::DrawRangeElementArrayCopy(GLenum eMode, GLuint uiStart, GLuint uiEnd, GLsizei iCount) {
    if (uiEnd < uiStart) return m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
    ArrayRangeLock oLock(m_poExec->VertexArrays(), uiStart, uiEnd);
    DrawElementArrayCopy(eMode, iCount);
}

// Each list is a DrawElements call of its own, with its own checks. Counts of 0 or less are passed
// over before the call.
void GenericVertexPath::MultiDrawElements(GLenum eMode, const GLsizei* piCount, GLenum eType,
                                          const void* const* ppvIndices, GLsizei iPrimcount) {
    if (!CheckMultiDraw(*m_poExec, eMode, iPrimcount)) return;
    for (GLsizei i = 0; i < iPrimcount; ++i)
        if (piCount[i] > 0) CallDrawEntry<&GLDrawEntries::DrawElements>(this, eMode, piCount[i], eType, ppvIndices[i]);
}

namespace {
// Component k of an array element as a float; normalised integers map to
// [0, 1] (unsigned) and [-1, 1] (signed, (2c + 1) / (2^b - 1)).
template <class T>
GLfloat ElementComponent(const MUINT8* p, MUINT32 k, bool bNormalised) {
    // Copied out by memcpy because an array element need not be aligned for its type.
    T v;
    memcpy(&v, p + k * sizeof(T), sizeof v);
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<GLfloat>(v);
    } else {
        if (!bNormalised) return static_cast<GLfloat>(v);
        // The divisor is the unsigned maximum even for signed types. For bytes it is 255: 127
        // gives (254 + 1) / 255 = 1, -128 gives (-256 + 1) / 255 = -1, and 0 gives 1 / 255 rather
        // than 0.
        constexpr double dMax = static_cast<double>(std::numeric_limits<std::make_unsigned_t<T>>::max());
        if constexpr (std::is_signed_v<T>)
            return static_cast<GLfloat>((2.0 * v + 1.0) / dMax);
        else
            return static_cast<GLfloat>(v / dMax);
    }
}
// Writes n floats and leaves the rest, so the caller's defaults stand for missing components.
template <class T>
void ElementFloats(const MUINT8* p, MUINT32 n, bool bNormalised, GLfloat* pf) {
    for (MUINT32 k = 0; k < n; ++k) pf[k] = ElementComponent<T>(p, k, bNormalised);
}
}  // namespace

// The values read stay current after the call, as if set by attribute commands. A negative index
// skips the generic arrays.
void GenericVertexPath::ArrayElementGeneral(GLint i) {
    if (m_poExec == nullptr) return;
    VertexArrayState& a = m_poExec->VertexArrays();
    // The generic arrays first: element i becomes the current value of its
    // attribute (missing components 0, 0, 0, 1), read by the vertex below.
    for (MUINT32 k = 0; k < kGenericAttributes && m_poCurrent != nullptr && i >= 0; ++k) {
        // Slot k of the current record belongs to GL index k + 1. Index 0, the vertex, is outside
        // this loop because it must come last.
        if (!a.genericEnabled[k + 1]) continue;
        const ClientArrayFormat& f = a.generic[k + 1];
        const MUINT32 n = ClampedSize(f.size);
        const MUINT32 uiBytes = n * ComponentBytes(f.type);
        MUINT64 uiReadable;
        const MUINT8* pucData = ArrayData(f, &uiReadable);
        const MUINT64 uiAt = MUINT64(ArrayStride(f, n)) * static_cast<MUINT32>(i);
        // An element that cannot be read whole leaves the current value as it was.
        if (pucData == nullptr || (uiReadable != ~MUINT64{0} && uiAt + uiBytes > uiReadable)) continue;
        const MUINT8* p = pucData + uiAt;
        GLfloat v[4] = {0, 0, 0, 1};
        const bool bNorm = f.normalized != 0;
        switch (f.type) {
        case glenum::BYTE: ElementFloats<GLbyte>(p, n, bNorm, v); break;
        case glenum::UNSIGNED_BYTE: ElementFloats<GLubyte>(p, n, bNorm, v); break;
        case glenum::SHORT: ElementFloats<GLshort>(p, n, bNorm, v); break;
        case glenum::UNSIGNED_SHORT: ElementFloats<GLushort>(p, n, bNorm, v); break;
        case glenum::INT: ElementFloats<GLint>(p, n, bNorm, v); break;
        case glenum::UNSIGNED_INT: ElementFloats<GLuint>(p, n, bNorm, v); break;
        case glenum::FLOAT: ElementFloats<GLfloat>(p, n, false, v); break;
        case glenum::DOUBLE: ElementFloats<GLdouble>(p, n, false, v); break;
        // An unlisted type moves on to the next attribute, passing over the store below.
        default: continue;
        }
        memcpy(m_poCurrent->generic[k], v, sizeof v);
    }
    // Then the fixed-function arrays through the sink and the vertex through
    // this path's own vertex entry.
    ArrayElementThrough(a, m_poSink, this, i);
}

// ---- Dirty state and the constant stream -------------------------------------------

bool GenericVertexPath::ApplyDirtyState(const GenericVertexFormat& oFormat, MUINT32 uiMask) {
    // Nothing to do while this layout's shader is still the one set.
    if ((m_uiDirty & uiMask) == 0) return true;
    // The layout's vertex shader, made once per id, and its edge-flag switch.
    if ((m_uiDirty & uiMask & (kDirtyProgramShader | kDirtyArrayShader)) && m_poRecord != nullptr &&
        m_poRecord->hwShadow != nullptr && !m_poRecord->hwShadow->BindVertexShader(oFormat.layout)) {
        // Without its vertex shader the hardware would read the raw vertices
        // as processed ones: nothing is drawn, and the next draw tries again.
        if (m_poExec != nullptr) m_poExec->m_oErrorRecord.Record(glenum::OUT_OF_MEMORY);
        return false;
    }
    // An assignment, not a mask: this group becomes clean and every other bit is set. Setting the
    // array layout's shader displaces the program layout's, so the next Begin finds its own group
    // dirty and sets it again.
    m_uiDirty = ~uiMask;
    return true;
}

// Refreshes the block that stream 0 reads in stream mode. A source without a converter or an
// address is passed over and keeps its earlier bytes.
void GenericVertexPath::UploadConstantAttributes() {
    if (m_poElements == nullptr) return;
    for (MUINT32 i = 0; i < m_uiSourceCount; ++i) {
        const InputSource& s = m_poSources[i];
        if (s.converter == nullptr || s.addressCell == nullptr || *s.addressCell == nullptr) continue;
        const MUINT32 uiOffset = m_poElements[s.inputIndex].offset;
        // Leaves room for the widest value, four floats, whatever the element's real type.
        if (uiOffset + 16 > kConstantBlockBytes) continue;
        s.converter->ConvertStrided(*s.addressCell, 1, *s.strideCell, 0, m_aucConstantBlock + uiOffset);
    }
    m_uiConstantUploads += 1;
}

// ---- glBegin, glEnd and the vertex commands ----------------------------------------

void GenericVertexPath::SetVertexMode() { InstallVertexEntries(true); }

// Only the vertex entries change, so the array entries chosen for the source mode stay in place.
void GenericVertexPath::InstallVertexEntries(bool bInside) {
    const GLDrawEntries& s = bInside ? EntrySets().inside : EntrySets().outside;
// clang-format off
#define R7V_GENERIC_VERTEX(Index, Entry, Params)                                  \
    if constexpr (Index >= kDrawEntryIndex<&GLDrawEntries::Vertex2s> &&             \
                  Index <= kDrawEntryIndex<&GLDrawEntries::Vertex4dv>)              \
        entries.Entry = s.Entry;
    // clang-format on
    R7V_GL_DRAW_ENTRIES(R7V_GENERIC_VERTEX)
#undef R7V_GENERIC_VERTEX
}

// Opens a primitive in the program layout. Errors return before state changes; after that m_ucOpen
// is set even when nothing can be drawn, so the matching glEnd is accepted.
void GenericVertexPath::Begin(GLenum eMode) {
    if (m_ucOpen) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    // The primitive modes run from 0, GL_POINTS, to 9, GL_POLYGON.
    if (eMode > 9) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    GLSLProgramObject* poProgram = Program();
    // Vertices of the array layout go out before the program layout's shader is set.
    const bool bLayoutChange = (m_uiDirty & kDirtyMask) != 0;
    // The dirty bits are sampled on the line before, because this call clears them and the stride
    // decision below still needs to know.
    const bool bShader = ApplyDirtyState(m_oProgramFormat, kDirtyMask);
    m_eMode = eMode;
    SetVertexMode();
    m_poRecord->commands = m_poRecord->insidePrimitiveCommands;
    m_ucOpen = 1;
    // A culled polygon's vertices are written aside and dropped, and so are
    // those of a layout whose vertex shader could not be made.
    m_ucCulled = !bShader || CullsEveryPolygon(*m_poExec, eMode);
    if (m_ucCulled) return;
    const MUINT32 uiStride = poProgram != nullptr ? poProgram->m_uiVertexStride : 0;
    if (VertexBuffer* vb = m_poVertexBuffer; vb != nullptr && vb->IsUsable() && uiStride != 0) {
        // The stride is set again after a layout change even if the number is the same: vertices
        // of the two layouts can be equally long and still differ.
        if (bLayoutChange || vb->stride != uiStride || vb->limit == 0) vb->SetStride(uiStride);
        vb->pointPolygons = DrawsPolygonsAsSmoothPoints(*m_poExec) ? 1 : 0;
        bool bPoints = false;
        // When the flagged edges take over they have opened their own lines or points, so the
        // ordinary primitive must not be opened as well.
        if (ExpandsFlaggedEdges(*m_poExec, eMode, &bPoints) && BeginFlaggedEdges(eMode, bPoints, uiStride)) return;
        vb->wholePolygons = DrawsPolygonOutlines(*m_poExec) ? 1 : 0;
        vb->OpenPrimitive(eMode);
    }
}

// Closes whichever primitive Begin opened. A culled one opened none, and so closes none.
void GenericVertexPath::End() {
    if (!m_ucOpen) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    m_ucOpen = 0;
    if (m_oEdges.Active())
        EndFlaggedEdges();
    else if (VertexBuffer* vb = m_poVertexBuffer; vb != nullptr && vb->IsUsable() && vb->stride != 0 && !m_ucCulled)
        vb->ClosePrimitive();
    m_ucCulled = 0;
    InstallVertexEntries(false);
    m_poRecord->commands = m_poRecord->outsidePrimitiveCommands;
    // The held changes: the next command validates, and its flush sends the
    // pending vertices before the changed state goes out.
    if (m_uiHeldAreas != 0) {
        // Copied and cleared before Mark, which by then runs outside the primitive with nothing
        // held.
        const MUINT32 uiAreas = m_uiHeldAreas;
        m_uiHeldAreas = 0;
        m_poExec->Mark(uiAreas);
    }
}

// Sends the vertices collected so far. While a primitive is open it does nothing, since submitting
// would cut the primitive in two.
void GenericVertexPath::Flush() {
    VertexBuffer* vb = m_poVertexBuffer;
    if (vb == nullptr || !vb->IsUsable() || vb->stride == 0 || m_ucOpen) return;
    if (!vb->ListEmpty()) vb->Submit();
}

// Turns an open polygon primitive over to edge expansion when the state first calls for it in the
// middle of glBegin/glEnd. The long test leaves alone what is culled, already expanded, too wide
// for the expander, or open in another mode.
void GenericVertexPath::ReselectEmitters() {
    VertexBuffer* vb = m_poVertexBuffer;
    bool bPoints = false;
    if (!m_ucOpen || m_ucCulled || m_oEdges.Active() || m_poExec == nullptr || vb == nullptr || !vb->IsUsable() ||
        vb->stride == 0 || vb->stride > PolygonEdgeExpander::kMaxVertexBytes ||
        vb->mode != static_cast<MINT32>(m_eMode) || !ExpandsFlaggedEdges(*m_poExec, m_eMode, &bPoints))
        return;
    // Every vertex so far was flagged TRUE. Whole triangles and quads are
    // drawn as they are; the vertices of the primitive not yet complete (a
    // polygon's all) move aside and go on, flagged TRUE, as the first
    // vertices of its flagged edges.
    const MUINT32 uiStride = vb->stride;
    const MUINT32 uiCorners = m_eMode == glenum::TRIANGLES ? 3 : m_eMode == glenum::QUADS ? 4 : 0;
    // With 8 vertices of GL_TRIANGLES, 8 % 3 = 2, so 6 stay as two whole triangles and 2 move.
    // Modes without a fixed corner count move all of them.
    const MUINT32 p = vb->count - vb->start;
    const MUINT32 uiWhole = uiCorners != 0 ? p - p % uiCorners : 0;
    const MUINT32 uiMoved = p - uiWhole;
    MUINT8* pucHeld = uiMoved != 0 ? vb->Scratch() : nullptr;
    // Without room aside the primitive goes on with every edge drawn.
    if (uiMoved != 0 && pucHeld == nullptr) return;
    // Saved before the primitive ends, because the edges are written into the same buffer over the
    // place these vertices had.
    if (uiMoved != 0) memcpy(pucHeld, vb->base + size_t(vb->start + uiWhole) * uiStride, size_t(uiMoved) * uiStride);
    // The count is cut first, so that the end of the primitive covers whole triangles or quads
    // only.
    vb->count = vb->start + uiWhole;
    vb->CallPrimitiveEnd();
    if (!BeginFlaggedEdges(m_eMode, bPoints, uiStride)) return;
    for (MUINT32 i = 0; i < uiMoved; ++i) memcpy(m_oEdges.Next(true), pucHeld + size_t(i) * uiStride, uiStride);
}

// Gives the address where the next vertex is to be written, or null when it has none. In an
// expanded primitive the current edge flag goes with the vertex at this moment, so it must be set
// before the vertex command.
MUINT8* GenericVertexPath::ReserveVertex() {
    m_uiVertices += 1;
    VertexBuffer* vb = m_poVertexBuffer;
    GLSLProgramObject* poProgram = Program();
    if (vb != nullptr && vb->IsUsable() && poProgram != nullptr && vb->stride == poProgram->m_uiVertexStride &&
        vb->stride != 0 && !m_ucCulled)
        return m_oEdges.Active() ? m_oEdges.Next(CurrentEdgeFlag()) : vb->Reserve(1);
    // Without a buffer (or a program) the vertex is written and dropped.
    return poProgram != nullptr && poProgram->m_uiVertexStride <= sizeof m_aucScratchVertex ? m_aucScratchVertex
                                                                                            : nullptr;
}

// Copies position and current attributes by the program's copy records, without asking what each
// one is. pfPosition must hold four floats, since 16 bytes are read whatever the command's own
// size.
void GenericVertexPath::WriteAttributes(const GLfloat* pfPosition, MUINT8* pucVertex) {
    GLSLProgramObject* poProgram = Program();
    if (poProgram == nullptr || m_poCurrent == nullptr) return;
    const ProgramVertexLayout& L = poProgram->VertexLayout();
    if (L.readsPosition) memcpy(pucVertex + L.positionRecord.destination, pfPosition, 16);
    const MUINT8* pucCurrent = reinterpret_cast<const MUINT8*>(m_poCurrent);
    for (MUINT32 i = 0; i < L.copyCount; ++i) {
        const ProgramCopyRecord& r = L.copyRecords[i];
        // A record that would read past the end of the current attributes is passed over. Source
        // 184 with kind 3 ends at 184 + 16 = 200.
        if (r.source + (r.kind + 1) * 4 <= sizeof(CurrentAttribRecord))
            CopyWords(pucVertex + r.destination, pucCurrent + r.source, r.kind);
    }
}

// ---- Evaluators --------------------------------------------------------------------

namespace {

// The defaults stand for components an evaluation does not write.
struct EvalValues {
    GLfloat position[4] = {0, 0, 0, 1};
    GLfloat normal[3] = {0, 0, 0};
    GLfloat colour[4] = {0, 0, 0, 1};
    GLfloat texCoord[4] = {0, 0, 0, 1};
};

// One evaluated vertex: the position from the vertex map, the normal, the
// colour and unit 0 from their maps when enabled, everything else current.
// With a colour-index map and a program reading the colour the vertex stops
// after the colour.
template <class Maps, class... P>
void WriteEvaluated(GenericVertexPath& p, Maps& maps, const EvaluatorSelectors& sel, bool bAutoNormal, P... uv) {
    // Writes straight into the reserved vertex, so evaluated colours, normals and coordinates
    // never become current values.
    GLSLProgramObject* poProgram = p.Program();
    if (poProgram == nullptr || p.m_poCurrent == nullptr) return;
    const ProgramVertexLayout& L = poProgram->VertexLayout();
    MUINT8* v = p.ReserveVertex();
    if (v == nullptr) return;
    const CurrentAttribRecord& c = *p.m_poCurrent;
    EvalValues o;
    bool bNormalDone = false;
    // Automatic normals need two surface directions, so the one-parameter form is compiled without
    // them.
    if constexpr (sizeof...(P) == 2) {
        if (bAutoNormal) {
            if (L.normal != nullptr) {
                maps[sel.vertex].EvaluateWithNormal(o.position, o.normal, false, uv...);
                CopyRecord(v, L.normal, o.normal);
            } else {
                maps[sel.vertex].Evaluate(o.position, uv...);
            }
            // Set even when the program reads no normal: automatic normals take the place of the
            // normal map, which is then not evaluated.
            bNormalDone = true;
        } else {
            maps[sel.vertex].Evaluate(o.position, uv...);
        }
    } else {
        maps[sel.vertex].Evaluate(o.position, uv...);
    }
    if (L.readsPosition) CopyWords(v + L.positionRecord.destination, o.position, L.positionRecord.kind);
    // Without automatic normals the normal map comes first and the current normal is the
    // substitute. The colour and texture unit 0 follow the same pattern below.
    if (!bNormalDone && L.normal != nullptr) {
        if (sel.normal != kNoMap) {
            maps[sel.normal].Evaluate(o.normal, uv...);
            CopyRecord(v, L.normal, o.normal);
        } else {
            CopyRecord(v, L.normal, c.normal);
        }
    }
    if (L.colour != nullptr) {
        if (sel.color != kNoMap) {
            maps[sel.color].Evaluate(o.colour, uv...);
            CopyRecord(v, L.colour, o.colour);
        } else {
            CopyRecord(v, L.colour, c.color);
        }
        if (sel.index != kNoMap) return;
    }
    CopyRecord(v, L.secondaryColour, c.secondaryColor);
    CopyRecord(v, L.fogCoord, &c.fogCoord);
    if (sel.texture != kNoMap) {
        maps[sel.texture].Evaluate(o.texCoord, uv...);
        CopyRecord(v, L.texCoord[0], o.texCoord);
    } else {
        CopyRecord(v, L.texCoord[0], c.texCoords[0]);
    }
    // Evaluator maps feed unit 0 alone; units 1 to 7 take their current coordinates.
    for (MUINT32 u = 1; u < 8; ++u) CopyRecord(v, L.texCoord[u], c.texCoords[u]);
    const MUINT8* pucCurrent = reinterpret_cast<const MUINT8*>(&c);
    for (MUINT32 g = 0; g < L.genericCount; ++g)
        if (const ProgramCopyRecord* r = L.generics[g]) CopyRecord(v, r, pucCurrent + r->source);
}

}  // namespace

// Outside glBegin/glEnd, or without an enabled vertex map, nothing happens and no error is
// recorded.
void GenericVertexPath::EvalCoord1(GLfloat u) {
    if (!m_ucOpen || m_poExec == nullptr) return;
    EvaluatorState& e = m_poExec->Evaluator();
    if (e.selectors1.vertex == kNoMap) return;
    WriteEvaluated(*this, e.maps1, e.selectors1, false, u);
}

// The two-parameter form, the one that passes on the automatic normal setting.
void GenericVertexPath::EvalCoord2(GLfloat u, GLfloat v) {
    if (!m_ucOpen || m_poExec == nullptr) return;
    EvaluatorState& e = m_poExec->Evaluator();
    if (e.selectors2.vertex == kNoMap) return;
    WriteEvaluated(*this, e.maps2, e.selectors2, e.autoNormal != 0, u, v);
}

// ---- The program's source record --------------------------------------------------

ProgramSourceRecord* ProgramBinding::GetHardwareProgram(MUINT32 uiInputs) {
    // A program linked again with more inputs needs a longer source array:
    // the record starts again.
    if (sourceRecord != nullptr && sourceRecord->sourceCount >= uiInputs) return sourceRecord;
    ReleaseSourceRecord();
    if (uiInputs > 64) return nullptr;
    auto* r = MNew<ProgramSourceRecord>();
    if (r == nullptr) return nullptr;
    if (uiInputs != 0) {
        // One array for all inputs, sized once. It is never grown in place, because sources hold
        // addresses of their own fields.
        r->sources =
            static_cast<InputSource*>(g_poAllocator->Alloc(uiInputs * static_cast<MUINT32>(sizeof(InputSource))));
        if (r->sources == nullptr) {
            MDelete(r);
            return nullptr;
        }
        // The allocator returns raw memory, so each source is constructed here before use.
        for (MUINT32 i = 0; i < uiInputs; ++i) new (&r->sources[i]) InputSource{};
        r->sourceCount = uiInputs;
    }
    sourceRecord = r;
    return r;
}

// Safe to call twice, as the pointer is cleared. A path that took these sources still holds their
// address, and must take new ones or drop it before its next conversion.
void ProgramBinding::ReleaseSourceRecord() {
    if (sourceRecord == nullptr) return;
    g_poAllocator->Free(sourceRecord->sources);
    MDelete(sourceRecord);
    sourceRecord = nullptr;
}
