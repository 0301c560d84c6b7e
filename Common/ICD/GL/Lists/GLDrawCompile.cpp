/*
 * Turns drawing commands into display-list nodes, first running each through the executing draw
 * table when the list is compiled and executed. Handle picks the path for a command at compile
 * time: vertices become three or four floats, rectangles and evaluator commands become packed
 * argument nodes, and array draws are unrolled element by element. Array draws go through a fixed
 * sequence: ReadContextArrays takes a snapshot of the array state, BuildArrayElementChain turns it
 * into links, and RunArrayElementChain runs them once per element between a recorded glBegin and
 * glEnd. Target list, execute flag and sink are set together by SetTargetList, and a null list or
 * a null context record simply turns off recording or execution.
 */
#include "Common/ICD/GL/Lists/GLDrawCompile.h"

#include <string.h>

#include <cstdint>

#include <tuple>

#include "Common/ICD/GL/API/GLCheckingFront.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Immediate/AttribConvert.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Lists/ListCodec.h"
#include "Common/ICD/GL/Vertex/VertexArrayState.h"
#include "Common/ICD/OS/Lists/GLNameTable.h"

GLDrawCompile::GLDrawCompile(GLApiExec* poExec, ClientArraySet* poArrays) : m_poExec(poExec), m_poArrays(poArrays) {
    FillDrawEntries<GLDrawCompile>(entries);
}

GLDrawCompile::~GLDrawCompile() = default;

// A nonzero ucExecute means compile and execute. The list may be null: the record methods then do
// nothing. The sink is kept here because RunArrayElementChain has to change its execute flag along
// with this table's own.
void GLDrawCompile::SetTargetList(DisplayList* poList, MUINT8 ucExecute, DisplayListCompileSink* poSink) {
    m_poList = poList;
    m_ucExecute = ucExecute;
    m_poSink = poSink;
}

// Null until a context record is attached. Callers take null to mean that there is nothing to
// execute through, so recording still works without a record.
GLDrawTable* GLDrawCompile::Executing() const { return m_poRecord != nullptr ? m_poRecord->baseDrawTable : nullptr; }

void GLDrawCompile::Flush() {
    if (GLDrawTable* poTable = Executing()) poTable->Flush();
}
void GLDrawCompile::Validate() {
    if (GLDrawTable* poTable = Executing()) poTable->Validate();
}
void GLDrawCompile::FlushAll() {
    if (GLDrawTable* poTable = Executing()) poTable->FlushAll();
}
// Answers for the executing table, not for the list: a glBegin that is merely recorded does not
// make this true.
bool GLDrawCompile::InBeginEnd() {
    GLDrawTable* poTable = Executing();
    return poTable != nullptr && poTable->InBeginEnd();
}
void GLDrawCompile::ReselectEmitters() {
    if (GLDrawTable* poTable = Executing()) poTable->ReselectEmitters();
}

// Called after every command handed to the executing table except the vertices of CompileVertex,
// and before the command is recorded.
void GLDrawCompile::ReinstateCompileApi() {
    // A command that went through glBegin and glEnd left the executing
    // path's command object current; it becomes the one the compile
    // interface executes through. A command that left the compile interface
    // current changes nothing: switching then would make the compile
    // interface execute through itself.
    if (m_poRecord != nullptr && m_poRecord->commands != m_poRecord->overrideCommands)
        m_poRecord->SwitchToAlternateSink();
}

// ---- Drawing commands ----------------------------------------------------------------

namespace {
// The vertex entries must stay contiguous between these two, eight per component count and in the
// order 2, 3, 4, because Handle derives the component count from an entry's position.
constexpr MUINT32 kFirstVertex = kDrawEntryIndex<&GLDrawEntries::Vertex2s>;
constexpr MUINT32 kLastVertex = kDrawEntryIndex<&GLDrawEntries::Vertex4dv>;
}  // namespace

// One instantiation per table entry. Member is a compile-time constant, so each instantiation
// keeps a single branch and the argument types of the others never have to fit.
template <auto Member, class... A>
void GLDrawCompile::Handle(A... args) {
    constexpr MUINT32 uiIndex = kDrawEntryIndex<Member>;
    if constexpr (uiIndex >= kFirstVertex && uiIndex <= kLastVertex) {
        // Entries 0 to 7 of the range give 2, 8 to 15 give 3 and 16 to 23 give 4. Vertex4dv, the
        // last at offset 23, gives 23 / 8 + 2 = 4.
        constexpr MUINT32 N = (uiIndex - kFirstVertex) / 8 + 2;
        // A single argument can only be the pointer form, since the scalar forms take at least
        // two.
        if constexpr (sizeof...(A) == 1) {
            CompileVertex<N>(args...);
        } else {
            using T = attrib::FormTypeOf<A...>;
            const T v[N] = {args...};
            CompileVertex<N>(v);
        }
        // Vertices leave here because CompileVertex executes and records by itself.
        return;
    } else {
        // The command first runs through the executing table in compile-and-execute mode.
        GLDrawTable* poExecuting = m_ucExecute ? Executing() : nullptr;
        // Execution comes before recording, and the compile interface is reinstated in between.
        // The node is recorded whatever the executing table made of the command.
        if constexpr (kSameMember<Member, &GLDrawEntries::Begin>) {
            if (poExecuting != nullptr) {
                CallDrawEntry<Member>(poExecuting, args...);
                ReinstateCompileApi();
            }
            RecordBegin(args...);
        } else if constexpr (kSameMember<Member, &GLDrawEntries::End>) {
            if (poExecuting != nullptr) {
                CallDrawEntry<Member>(poExecuting, args...);
                ReinstateCompileApi();
            }
            RecordEnd();
        } else if constexpr (kSameMember<Member, &GLDrawEntries::ArrayElement>) {
            // The single-draw array commands test the execute flag themselves, so poExecuting is
            // not used for them; calling the entry here as well would draw twice.
            ArrayElement(args...);
        } else if constexpr (kSameMember<Member, &GLDrawEntries::DrawArrays>) {
            DrawArrays(args...);
        } else if constexpr (kSameMember<Member, &GLDrawEntries::DrawElements>) {
            DrawElements(args...);
        } else if constexpr (kSameMember<Member, &GLDrawEntries::DrawRangeElements>) {
            // The index range is a hint and is dropped. Both execution and recording go on as
            // glDrawElements, so neither path looks at the start and end values.
            auto [eMode, uiStart, uiEnd, iCount, eType, pvIndices] = std::make_tuple(args...);
            (void)uiStart;
            (void)uiEnd;
            DrawElements(eMode, iCount, eType, pvIndices);
        } else if constexpr (kSameMember<Member, &GLDrawEntries::MultiDrawArrays>) {
            // The executing table runs the multi form itself, so that it
            // draws and reports as the same call made immediately.
            if (poExecuting != nullptr) {
                CallDrawEntry<Member>(poExecuting, args...);
                ReinstateCompileApi();
            }
            // RecordArrays is used rather than DrawArrays because the whole command has already
            // been executed above. Each primitive with a positive count gets its own glBegin and
            // glEnd pair: counts {3, 0, 4} record two draws, and an iPrimitives of zero or less
            // records none.
            auto [eMode, piFirst, piCount, iPrimitives] = std::make_tuple(args...);
            for (GLsizei i = 0; i < iPrimitives; ++i)
                if (piCount[i] > 0) RecordArrays(eMode, piFirst[i], piCount[i]);
        } else if constexpr (kSameMember<Member, &GLDrawEntries::MultiDrawElements>) {
            if (poExecuting != nullptr) {
                CallDrawEntry<Member>(poExecuting, args...);
                ReinstateCompileApi();
            }
            auto [eMode, piCount, eType, ppvIndices, iPrimitives] = std::make_tuple(args...);
            // The final false lets each ppvIndices entry be taken as a byte offset when an element
            // buffer is bound.
            for (GLsizei i = 0; i < iPrimitives; ++i)
                if (piCount[i] > 0) RecordElements(eMode, piCount[i], eType, ppvIndices[i], false);
        } else if constexpr (kSameMember<Member, &GLDrawEntries::DrawElementArray> ||
                             kSameMember<Member, &GLDrawEntries::DrawRangeElementArray>) {
            // The executing table draws the element array itself: handed on as
            // glDrawElements, its address would be taken for an offset into a
            // bound element buffer.
            if (poExecuting != nullptr) {
                CallDrawEntry<Member>(poExecuting, args...);
                ReinstateCompileApi();
            }
            // The range form reads from the element array's first index too,
            // as its execution does.
            const auto t = std::make_tuple(args...);
            // Both forms have the mode first and the count last, so picking the first and last
            // argument serves the short and the range signature alike.
            DrawElementArray(std::get<0>(t), std::get<sizeof...(A) - 1>(t));
        } else {
            if (poExecuting != nullptr) {
                CallDrawEntry<Member>(poExecuting, args...);
                ReinstateCompileApi();
            }
            RecordDrawCommand<Member>(args...);
        }
    }
}

namespace {
// The rectangle of a vector form as its four corner values.
template <class T>
std::tuple<T, T, T, T> Corners(const T* v1, const T* v2) {
    // A null corner pointer contributes zeros instead of being read: v1 = {1, 2} with a null v2
    // gives 1, 2, 0, 0.
    return {v1 != nullptr ? v1[0] : T(), v1 != nullptr ? v1[1] : T(), v2 != nullptr ? v2[0] : T(),
            v2 != nullptr ? v2[1] : T()};
}
}  // namespace

// glRect, the evaluator drawing commands and glAccum: a node of their arguments.
template <auto Member, class... A>
void GLDrawCompile::RecordDrawCommand(A... args) {
    // Without a list nothing is recorded, though Handle may already have executed the command.
    if (m_poList == nullptr) return;
    using namespace listnode;
    // The opcode arrives as a type, so it stays a compile-time constant inside the lambda. A
    // failed allocation raises GL_OUT_OF_MEMORY and drops the node.
    auto record = [&]<MUINT32 Opcode>(std::integral_constant<MUINT32, Opcode>, auto... values) {
        MUINT32* p = m_poList->AllocNodeNoteCommand(HeaderOf(DisplayListOpcode(Opcode)));
        if (p == nullptr) {
            m_poExec->m_oErrorRecord.Record(glenum::OUT_OF_MEMORY);
            return;
        }
        // The fixed payload is cleared before packing, so any byte the packed values do not cover
        // holds zero rather than leftover memory.
        memset(p, 0, 4 * kFixedWords[Opcode]);
        listcodec::Pack(reinterpret_cast<MUINT8*>(p), 0, values...);
    };
    // Wraps an opcode as the tag type that record expects. A lambda cannot be given template
    // arguments in a plain call, hence the explicit operator() at each use.
    auto op = []<MUINT32 Opcode>() { return std::integral_constant<MUINT32, Opcode>{}; };
    if constexpr (kSameMember<Member, &GLDrawEntries::Rectd> || kSameMember<Member, &GLDrawEntries::Rectf> ||
                  kSameMember<Member, &GLDrawEntries::Recti> || kSameMember<Member, &GLDrawEntries::Rects>) {
        using T = attrib::FormTypeOf<A...>;
        // The argument type selects the node, with GLshort as the remaining case. For example
        // glRecti(0, 0, 10, 5) has T = GLint and records DlOpRecti with those four integers.
        constexpr MUINT32 uiOp = std::is_same_v<T, GLdouble>  ? DlOpRectd
                                 : std::is_same_v<T, GLfloat> ? DlOpRectf
                                 : std::is_same_v<T, GLint>   ? DlOpRecti
                                                              : DlOpRects;
        record(op.template operator()<uiOp>(), args...);
    } else if constexpr (kSameMember<Member, &GLDrawEntries::Rectdv> || kSameMember<Member, &GLDrawEntries::Rectfv> ||
                         kSameMember<Member, &GLDrawEntries::Rectiv> || kSameMember<Member, &GLDrawEntries::Rectsv>) {
        using T = std::remove_cv_t<std::remove_pointer_t<attrib::FormTypeOf<A...>>>;
        constexpr MUINT32 uiOp = std::is_same_v<T, GLdouble>  ? DlOpRectd
                                 : std::is_same_v<T, GLfloat> ? DlOpRectf
                                 : std::is_same_v<T, GLint>   ? DlOpRecti
                                                              : DlOpRects;
        // The vector forms share the scalar forms' nodes. The corner values are copied now, so the
        // application may change or free its arrays once the call returns.
        std::apply([&](auto... c) { record(op.template operator()<uiOp>(), c...); }, Corners(args...));
    } else if constexpr (kSameMember<Member, &GLDrawEntries::EvalCoord1f>) {
        record(op.template operator()<DlOpEvalCoord1f>(), args...);
    } else if constexpr (kSameMember<Member, &GLDrawEntries::EvalCoord2f>) {
        record(op.template operator()<DlOpEvalCoord2f>(), args...);
    } else if constexpr (kSameMember<Member, &GLDrawEntries::EvalMesh1>) {
        record(op.template operator()<DlOpEvalMesh1>(), args...);
    } else if constexpr (kSameMember<Member, &GLDrawEntries::EvalMesh2>) {
        record(op.template operator()<DlOpEvalMesh2>(), args...);
    } else if constexpr (kSameMember<Member, &GLDrawEntries::EvalPoint1>) {
        record(op.template operator()<DlOpEvalPoint1>(), args...);
    } else if constexpr (kSameMember<Member, &GLDrawEntries::EvalPoint2>) {
        record(op.template operator()<DlOpEvalPoint2>(), args...);
    } else if constexpr (kSameMember<Member, &GLDrawEntries::Accum>) {
        // This is the last case and there is no fallback: an entry that reaches this method
        // without a branch of its own records nothing, so a new drawing command needs one added.
        record(op.template operator()<DlOpAccum>(), args...);
    }
}

// Any mode is recorded: one that is no primitive mode records its
// GL_INVALID_ENUM when the list runs, as the command given then would.
void GLDrawCompile::RecordBegin(GLenum eMode) {
    if (m_poList != nullptr) m_poList->RecordBegin(eMode);
}

// The word just before the payload selects how the node is executed, and it is overwritten after
// RecordBegin has written the node. If no payload comes back there is nothing to patch.
void GLDrawCompile::RecordArrayDrawBegin(GLenum eMode) {
    if (m_poList == nullptr) return;
    // The draw runs as one command: its glBegin node takes the executor
    // that refuses the whole draw between glBegin and glEnd.
    if (MUINT32* puiPayload = m_poList->RecordBegin(eMode)) puiPayload[-1] = kArrayDrawBeginExecutor;
}

void GLDrawCompile::RecordEnd() {
    if (m_poList != nullptr) m_poList->RecordEnd();
}

template <MUINT32 N, class T>
void GLDrawCompile::CompileVertex(const T* v) {
    // The defaults supply the components the caller leaves out: glVertex2s(3, 4) becomes (3, 4, 0,
    // 1).
    GLfloat afVertex[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    attrib::ReadComponents<N, attrib::ByValue>(afVertex, v);
    // The executing table gets the converted floats, so one of two entries serves every vertex
    // type. This happens before the list is tested, so a vertex is still drawn when there is
    // nowhere to record it.
    if (GLDrawTable* poExecuting = m_ucExecute ? Executing() : nullptr) {
        if constexpr (N == 4)
            CallDrawEntry<&GLDrawEntries::Vertex4fv>(poExecuting, static_cast<const GLfloat*>(afVertex));
        else
            CallDrawEntry<&GLDrawEntries::Vertex3fv>(poExecuting, static_cast<const GLfloat*>(afVertex));
    }
    if (m_poList == nullptr) return;
    // Two-component vertices share the three-float node with z stored as 0. The w of 1 is not
    // stored; only the four-component form carries its own.
    constexpr MUINT32 uiHeader = N == 4 ? listnode::kVertex4f : listnode::kVertex3f;
    MUINT32* puiPayload = m_poList->AllocNode(uiHeader);
    if (puiPayload == nullptr) return;
    memcpy(puiPayload, afVertex, listnode::Words(uiHeader) * sizeof(GLfloat));
    // Reached only when the node was stored, so the list does not count a vertex it does not hold.
    m_poList->NoteVertex();
}

// Copies the context's array state into the array set. It runs for each array command because the
// application may change its arrays between commands. It does nothing for users that fill the set
// themselves.
void GLDrawCompile::ReadContextArrays() {
    if (!m_bReadContextArrays || m_poExec == nullptr || !m_poExec->HasState()) return;
    VertexArrayState& oState = m_poExec->VertexArrays();
    const ClientArrayRecord& r = oState;
    // The position in this table is the index into the context's formats and enabled flags, so the
    // order must match that numbering. A swapped pair would still compile and would read one array
    // with another's format.
    ClientArray* const apoArrays[kClientArrays] = {
        &m_poArrays->vertex,      &m_poArrays->color,       &m_poArrays->normal,         &m_poArrays->texCoord[0],
        &m_poArrays->texCoord[1], &m_poArrays->texCoord[2], &m_poArrays->texCoord[3],    &m_poArrays->texCoord[4],
        &m_poArrays->texCoord[5], &m_poArrays->texCoord[6], &m_poArrays->texCoord[7],    &m_poArrays->edgeFlag,
        &m_poArrays->index,       &m_poArrays->element,     &m_poArrays->secondaryColor, &m_poArrays->fogCoord};
    for (MUINT32 i = 0; i < kClientArrays; ++i) {
        const ClientArrayFormat& f = r.formats[i];
        ClientArray& a = *apoArrays[i];
        a.enabled = r.enabled[i];
        a.size = f.size;
        a.type = f.type;
        // A stride of 0 is the element's own size; an edge flag is one byte.
        const MUINT32 uiElement =
            i == kArrayEdgeFlag ? 1 : GLTypeElementSize(f.type) * static_cast<MUINT32>(f.size > 0 ? f.size : 1);
        // Three GL_FLOAT components with stride 0 give 3 * 4 = 12 bytes. A size that is not
        // positive counts as one component.
        a.stride = f.stride > 0 ? static_cast<MUINT32>(f.stride) : uiElement;
        a.buffer = f.buffer;
        // A null pointer marks an array that lives in a buffer object; ElementAddress and
        // DrawElementArray then use buffer and offset instead.
        a.pointer = f.buffer != 0 ? nullptr : ClientMemory(f);
        a.offset = f.offset;
    }
    // The element array's type is glElementPointerATI's.
    m_poArrays->element.type = r.elementType;
    // Zero means that no element buffer is bound, and RecordElements then treats its index
    // argument as a client address.
    m_poArrays->elementBuffer = oState.IsBufferBound(glbuffer::ELEMENT_ARRAY_BUFFER) ? oState.m_uiElementBuffer : 0;
    m_poArrays->buffers = oState.SharedObjects();
}

// No glBegin or glEnd is recorded here, since the element belongs to a primitive the application
// opens and closes itself.
void GLDrawCompile::ArrayElement(GLint iIndex) {
    if (GLDrawTable* poExecuting = m_ucExecute ? Executing() : nullptr) {
        CallDrawEntry<&GLDrawEntries::ArrayElement>(poExecuting, iIndex);
        ReinstateCompileApi();
    }
    // The order matters: the links are chosen from the snapshot, and running the chain uses both.
    ReadContextArrays();
    BuildArrayElementChain();
    RunArrayElementChain(static_cast<MUINT32>(iIndex));
}

void GLDrawCompile::DrawArrays(GLenum eMode, GLint iFirst, GLsizei iCount) {
    if (GLDrawTable* poExecuting = m_ucExecute ? Executing() : nullptr) {
        CallDrawEntry<&GLDrawEntries::DrawArrays>(poExecuting, eMode, iFirst, iCount);
        ReinstateCompileApi();
    }
    RecordArrays(eMode, iFirst, iCount);
}

// Every test comes before the first node, so a rejected draw leaves no glBegin without its glEnd.
// A draw with iFirst = 5 and iCount = 3 records a begin, elements 5, 6 and 7, and an end.
void GLDrawCompile::RecordArrays(GLenum eMode, GLint iFirst, GLsizei iCount) {
    // A range before element 0 or past the last index is not read (its
    // execution draws nothing either).
    if (eMode > 9 || iCount < 1 || iFirst < 0 || MUINT64(iFirst) + MUINT64(iCount) > 0x100000000ull) return;
    ReadContextArrays();
    // Built once per draw: the array state cannot change between the elements of one command.
    BuildArrayElementChain();
    RecordArrayDrawBegin(eMode);
    for (GLsizei i = 0; i < iCount; ++i) RunArrayElementChain(static_cast<MUINT32>(iFirst) + static_cast<MUINT32>(i));
    RecordEnd();
}

void GLDrawCompile::DrawElements(GLenum eMode, GLsizei iCount, GLenum eType, const void* pvIndices) {
    if (GLDrawTable* poExecuting = m_ucExecute ? Executing() : nullptr) {
        CallDrawEntry<&GLDrawEntries::DrawElements>(poExecuting, eMode, iCount, eType, pvIndices);
        ReinstateCompileApi();
    }
    RecordElements(eMode, iCount, eType, pvIndices, false);
}

namespace {
// Bytes of one index of an index type; 0 for any other type.
MUINT32 IndexBytes(GLenum eType) {
    return eType == glenum::UNSIGNED_BYTE    ? 1
           : eType == glenum::UNSIGNED_SHORT ? 2
           : eType == glenum::UNSIGNED_INT   ? 4
                                             : 0;
}
}  // namespace

void GLDrawCompile::RecordElements(GLenum eMode, GLsizei iCount, GLenum eType, const void* pvIndices,
                                   bool bClientIndices) {
    const MUINT32 uiBytes = IndexBytes(eType);
    if (eMode > 9 || iCount < 1 || uiBytes == 0) return;
    // Has to precede the test of elementBuffer below, which this call refreshes.
    ReadContextArrays();
    const MUINT8* pucIndices = static_cast<const MUINT8*>(pvIndices);
    if (!bClientIndices && m_poArrays->elementBuffer != 0) {
        // The indices lie in the bound element buffer from the given byte
        // offset; a list that passes the end of its data is not read.
        MUINT32 uiSize = 0;
        const MUINT8* pucData = ResolveArrayPointer(m_poArrays, m_poArrays->elementBuffer, &uiSize);
        // With a buffer bound the pointer argument is really a byte offset. Ten 16-bit indices at
        // offset 6 end at byte 26, so a 24-byte buffer records nothing. The product is formed in
        // 64 bits because a large count times 4 does not fit in 32.
        const MUINT64 ullOffset = reinterpret_cast<std::uintptr_t>(pvIndices);
        if (pucData == nullptr || ullOffset + MUINT64(iCount) * uiBytes > uiSize) return;
        pucIndices = pucData + ullOffset;
    }
    // Without an element buffer a null index pointer records nothing.
    if (pucIndices == nullptr) return;
    // From here on there is no early return, so the begin and end nodes stay paired.
    BuildArrayElementChain();
    RecordArrayDrawBegin(eMode);
    for (GLsizei i = 0; i < iCount; ++i) {
        MUINT32 uiIndex;
        if (uiBytes == 1)
            uiIndex = pucIndices[i];
        else if (uiBytes == 2)
            uiIndex = reinterpret_cast<const GLushort*>(pucIndices)[i];
        else
            uiIndex = reinterpret_cast<const GLuint*>(pucIndices)[i];
        // Index values are used in the order given and repeats are not merged: indices 0, 1, 2, 2
        // record element 2 twice.
        RunArrayElementChain(uiIndex);
    }
    RecordEnd();
}

void GLDrawCompile::DrawElementArray(GLenum eMode, GLsizei iCount) {
    ReadContextArrays();
    // A reference into the array set, not a copy. RecordElements refreshes the set again, so the
    // type and the resolved address are passed on as values.
    const ClientArray& e = m_poArrays->element;
    const MUINT32 uiBytes = IndexBytes(e.type);
    if (eMode > 9 || iCount < 1 || uiBytes == 0) return;
    const MUINT8* pucIndices = static_cast<const MUINT8*>(e.pointer);
    if (pucIndices == nullptr) {
        // In a buffer object: every index must lie inside its data.
        MUINT32 uiSize = 0;
        // With neither a client pointer nor a buffer name there are no indices and nothing is
        // recorded.
        const MUINT8* pucData = e.buffer != 0 ? ResolveArrayPointer(m_poArrays, e.buffer, &uiSize) : nullptr;
        if (pucData == nullptr || MUINT64(e.offset) + MUINT64(iCount) * uiBytes > uiSize) return;
        pucIndices = pucData + e.offset;
    }
    // The address is already resolved, hence the true: otherwise a bound element buffer would make
    // RecordElements read it as an offset.
    RecordElements(eMode, iCount, e.type, pucIndices, true);
}

// ---- Records ---------------------------------------------------------------------------

void GLDrawCompile::RecordColor3f(const GLfloat* pfColor) {
    if (m_poList == nullptr) return;
    if (MUINT32* puiPayload = m_poList->AllocNode(listnode::kColor3f)) memcpy(puiPayload, pfColor, 3 * 4);
    m_poList->NoteColor(3);
}

void GLDrawCompile::RecordColor4f(const GLfloat* pfColor) {
    if (m_poList == nullptr) return;
    if (MUINT32* puiPayload = m_poList->AllocNode(listnode::kColor4f)) memcpy(puiPayload, pfColor, 4 * 4);
    m_poList->NoteColor(4);
}

namespace {
// Indexed by component count minus one. The first entry repeats the two-component header because
// the one-component form has no node of its own.
constexpr MUINT32 kTexCoordHeaders[] = {listnode::kTexCoord2f, listnode::kTexCoord2f, listnode::kTexCoord3f,
                                        listnode::kTexCoord4f};
constexpr MUINT32 kMultiTexCoordHeaders[] = {listnode::kMultiTexCoord2f, listnode::kMultiTexCoord2f,
                                             listnode::kMultiTexCoord3f, listnode::kMultiTexCoord4f};
}  // namespace

// pfCoord must point to four readable floats whatever N is, because the third and fourth are
// loaded before the node's size limits the copy.
template <MUINT32 N>
void GLDrawCompile::RecordTexCoord(const GLfloat* pfCoord) {
    if (m_poList == nullptr) return;
    constexpr MUINT32 uiHeader = kTexCoordHeaders[N - 1];
    if (MUINT32* puiPayload = m_poList->AllocNode(uiHeader)) {
        // The one-component form records s and 0.
        const GLfloat afCoord[4] = {pfCoord[0], N > 1 ? pfCoord[1] : 0.0f, pfCoord[2], pfCoord[3]};
        memcpy(puiPayload, afCoord, listnode::Words(uiHeader) * 4);
    }
    // The list is told the component count the caller gave, so N = 1 is noted as 1 although two
    // floats are stored.
    m_poList->NoteTexCoord(0, N);
}

// As with RecordTexCoord, four floats must be readable at pfCoord.
template <MUINT32 N>
void GLDrawCompile::RecordMultiTexCoord(MUINT32 uiUnit, const GLfloat* pfCoord) {
    if (m_poList == nullptr) return;
    constexpr MUINT32 uiHeader = kMultiTexCoordHeaders[N - 1];
    if (MUINT32* puiPayload = m_poList->AllocNode(uiHeader)) {
        // The unit is stored as its GL enum, so unit 3 is recorded as GL_TEXTURE3.
        puiPayload[0] = glenum::TEXTURE0 + uiUnit;
        const GLfloat afCoord[4] = {pfCoord[0], N > 1 ? pfCoord[1] : 0.0f, pfCoord[2], pfCoord[3]};
        // The node's word count includes the unit word, so one word fewer is copied, starting at
        // the second.
        memcpy(puiPayload + 1, afCoord, (listnode::Words(uiHeader) - 1) * 4);
    }
    m_poList->NoteTexCoord(uiUnit, N);
}

// ---- The chain -----------------------------------------------------------------------

void GLDrawCompile::BuildArrayElementChain() {
    const ClientArraySet& a = *m_poArrays;
    MUINT32 n = 0;
    // LinkFor returns null when an array has no matching link, and such an array is left out of
    // the chain. The full set is four texture links, five attribute links and the terminator,
    // exactly kChainCapacity, so the terminator always finds room.
    auto append = [&](ArrayElementFn pfn) {
        if (pfn == nullptr || n >= kChainCapacity) return;
        m_aoChain[n++].function = pfn;
    };
    MUINT32 uiEnabledUnits = 0;
    for (MUINT32 u = 0; u < 8; ++u) uiEnabledUnits |= a.texCoord[u].enabled ? 1u << u : 0;
    // The plain texture link is used when unit 0 alone is enabled. Units 0 and 1 give mask 3 and
    // two multitexture links; unit 1 alone gives mask 2 and one multitexture link for unit 1.
    if (uiEnabledUnits == 1) {
        append(LinkFor(ArrayKind::TexCoord, 0, a.texCoord[0].type, a.texCoord[0].size));
    } else {
        for (MUINT32 u = 0; u < 4; ++u)
            if (a.texCoord[u].enabled)
                append(LinkFor(ArrayKind::MultiTexCoord, u, a.texCoord[u].type, a.texCoord[u].size));
    }
    // Attributes go ahead of the vertex because a GL vertex takes the attribute values current
    // when it is issued; a link placed after it would affect the next vertex instead.
    const struct {
        ArrayKind kind;
        const ClientArray& array;
    } kRows[] = {{ArrayKind::Color, a.color},
                 {ArrayKind::SecondaryColor, a.secondaryColor},
                 {ArrayKind::FogCoord, a.fogCoord},
                 {ArrayKind::Normal, a.normal},
                 {ArrayKind::EdgeFlag, a.edgeFlag}};
    for (const auto& r : kRows)
        if (r.array.enabled) append(LinkFor(r.kind, 0, r.array.type, r.array.size));
    // The chain must end in a link that calls no successor. EndArrayElement fills that place when
    // the vertex array is disabled or its format has no link, so the attributes are still
    // recorded.
    ArrayElementFn pfnVertex = a.vertex.enabled ? LinkFor(ArrayKind::Vertex, 0, a.vertex.type, a.vertex.size) : nullptr;
    append(pfnVertex != nullptr ? pfnVertex : &GLDrawCompile::EndArrayElement);
    // The last record's successor is not written, because the terminating link does not follow it.
    for (MUINT32 k = 0; k + 1 < n; ++k) m_aoChain[k].successor = &m_aoChain[k + 1];
    m_uiChainLength = n;
}

// The execute flag is cleared in this table and in the sink while the links run: the executing
// table has already drawn the command, and recording through CompileVertex or the sink would
// otherwise execute each element again. Both flags must be restored together afterwards, or later
// commands would be recorded without being executed.
void GLDrawCompile::RunArrayElementChain(MUINT32 uiIndex) {
    // The length is zero until a chain has been built.
    if (m_uiChainLength == 0) return;
    const MUINT8 ucExecute = m_ucExecute;
    if (ucExecute) {
        m_ucExecute = 0;
        if (m_poSink != nullptr) m_poSink->SetList(m_poList, 0);
    }
    (this->*m_aoChain[0].function)(uiIndex, m_aoChain[0].successor);
    if (ucExecute) {
        m_ucExecute = 1;
        if (m_poSink != nullptr) m_poSink->SetList(m_poList, 1);
    }
}

// Null means that the element cannot be read. Client memory gets no range test, because GL is
// never told how large a client array is.
const MUINT8* GLDrawCompile::ElementAddress(const ClientArray& oArray, MUINT32 uiIndex, MUINT32 uiBytes) const {
    // Widened before multiplying, so on a 64-bit build a large index times the stride does not
    // wrap at 32 bits. With stride 12, index 10 starts at byte 120; in a buffer at offset 24 and
    // reading 12 bytes, the data must be at least 156 bytes long.
    const size_t uiAt = static_cast<size_t>(uiIndex) * oArray.stride;
    if (oArray.pointer != nullptr) return static_cast<const MUINT8*>(oArray.pointer) + uiAt;
    MUINT32 uiSize = 0;
    const MUINT8* pucData = ResolveArrayPointer(m_poArrays, oArray.buffer, &uiSize);
    // An element must lie inside the buffer object's data.
    if (pucData == nullptr || oArray.offset + uiAt + uiBytes > uiSize) return nullptr;
    return pucData + oArray.offset + uiAt;
}

// The forms the array-element links call.
template void GLDrawCompile::RecordTexCoord<1>(const GLfloat*);
template void GLDrawCompile::RecordTexCoord<2>(const GLfloat*);
template void GLDrawCompile::RecordTexCoord<3>(const GLfloat*);
template void GLDrawCompile::RecordTexCoord<4>(const GLfloat*);
template void GLDrawCompile::RecordMultiTexCoord<1>(MUINT32, const GLfloat*);
template void GLDrawCompile::RecordMultiTexCoord<2>(MUINT32, const GLfloat*);
template void GLDrawCompile::RecordMultiTexCoord<3>(MUINT32, const GLfloat*);
template void GLDrawCompile::RecordMultiTexCoord<4>(MUINT32, const GLfloat*);
// The template bodies are in this source file, so each form used from another one has to be
// instantiated here or it fails to link. The macro covers the four GL vertex types; a further type
// needs its own row.
#define R7V_GL_COMPILE_VERTEX(N)                                            \
    template void GLDrawCompile::CompileVertex<N, GLshort>(const GLshort*); \
    template void GLDrawCompile::CompileVertex<N, GLint>(const GLint*);     \
    template void GLDrawCompile::CompileVertex<N, GLfloat>(const GLfloat*); \
    template void GLDrawCompile::CompileVertex<N, GLdouble>(const GLdouble*);
R7V_GL_COMPILE_VERTEX(2)
R7V_GL_COMPILE_VERTEX(3)
R7V_GL_COMPILE_VERTEX(4)
#undef R7V_GL_COMPILE_VERTEX
