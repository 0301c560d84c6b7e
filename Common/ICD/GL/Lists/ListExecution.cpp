// Display-list execution: the executor of every opcode, made from the
// opcode table, and the walk of a list.
#include <string.h>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Lists/DisplayList.h"
#include "Common/ICD/GL/Lists/ListCodec.h"
#include "Common/ICD/GL/Lists/ListReplay.h"

using namespace listnode;

namespace {

// Where a node's fixed payload starts and where the node ends, from P.
template <MUINT32 Op>
const MUINT32* FixedPayload(const MUINT32* P) {
    // The first payload word of a variable node is the byte count NodeEnd reads, so the parameters
    // begin one word later.
    return kVariable[Op] ? P + 1 : P;
}
template <MUINT32 Op>
const MUINT32* NodeEnd(const MUINT32* P) {
    // P[0] counts bytes while P steps in words: a count of 24 moves the end by 6 words. In a fixed
    // node P[0] is not a length, hence the compile-time choice.
    if constexpr (kVariable[Op]) return P + kFixedWords[Op] + P[0] / 4;
    return P + kFixedWords[Op];
}

// The command's entry point with the payload as its parameters.
template <MUINT32 Op, auto Entry>
const MUINT32* ExecuteWords(const MUINT32* P) {
    // The end serves twice: it bounds the values Unpack may have to copy for alignment, and it is
    // the next node's address, which the walk in Execute continues from.
    const MUINT32* puiEnd = NodeEnd<Op>(P);
    listcodec::Unpack<Entry>(reinterpret_cast<const MUINT8*>(FixedPayload<Op>(P)),
                             reinterpret_cast<const MUINT8*>(puiEnd));
    return puiEnd;
}

// glPrioritizeTextures: n names, then n priorities.
template <MUINT32 Op, auto>
const MUINT32* ExecutePrioritize(const MUINT32* P) {
    const GLsizei n = static_cast<GLsizei>(P[1]);
    const MUINT32* puiNames = P + 2;
    // The priorities follow the names directly: with n = 3 the names are P[2] to P[4] and the
    // priorities start at P[5]. A negative n moves the pointer by nothing, yet still reaches the
    // entry point unchanged.
    const GLfloat* pfPriorities = reinterpret_cast<const GLfloat*>(puiNames + (n > 0 ? n : 0));
    GLEntry::glPrioritizeTextures(n, puiNames, pfPriorities);
    return NodeEnd<Op>(P);
}

// Copies sizeof(T) bytes, because a node guarantees only 4-byte alignment; an 8-byte pointer spans
// two words.
template <class T>
T Word(const MUINT32* p) {
    T value;
    memcpy(&value, p, sizeof value);
    return value;
}

template <MUINT32 Op, auto>
const MUINT32* ExecuteImage(const MUINT32* P) {
    const MUINT32* w = P + 1;  // the fixed words
    const ListImageRecord r = ImageRecordOf<Op>(P);
    // An image recorded without data (a null pointer, an empty or negative
    // size) is replayed without data.
    const void* pvPixels = r.unpack == r.data ? nullptr : r.data;
    if constexpr (Op == DlOpDrawPixels) {
        ReplayDrawPixels(r.unpack, Word<GLsizei>(w), Word<GLsizei>(w + 1), w[2], w[3], pvPixels, Word<void*>(w + 4));
    } else if constexpr (Op == DlOpBitmap) {
        ReplayBitmap(r.unpack, Word<GLsizei>(w), Word<GLsizei>(w + 1), Word<GLfloat>(w + 2), Word<GLfloat>(w + 3),
                     Word<GLfloat>(w + 4), Word<GLfloat>(w + 5), static_cast<const GLubyte*>(pvPixels),
                     Word<void*>(w + 6));
    } else if constexpr (Op == DlOpPolygonStipple) {
        ReplayPolygonStipple(r.unpack, static_cast<const GLubyte*>(pvPixels));
    } else if constexpr (Op == DlOpTexImage1D) {
        ReplayTexImage1D(r.unpack, w[0], Word<GLint>(w + 1), Word<GLint>(w + 2), Word<GLsizei>(w + 3),
                         Word<GLint>(w + 4), w[5], w[6], pvPixels);
    } else if constexpr (Op == DlOpTexImage2D) {
        ReplayTexImage2D(r.unpack, w[0], Word<GLint>(w + 1), Word<GLint>(w + 2), Word<GLsizei>(w + 3),
                         Word<GLsizei>(w + 4), Word<GLint>(w + 5), w[6], w[7], pvPixels);
    } else if constexpr (Op == DlOpTexImage3D) {
        ReplayTexImage3D(r.unpack, w[0], Word<GLint>(w + 1), Word<GLint>(w + 2), Word<GLsizei>(w + 3),
                         Word<GLsizei>(w + 4), Word<GLsizei>(w + 5), Word<GLint>(w + 6), w[7], w[8], pvPixels);
    } else if constexpr (Op == DlOpTexSubImage1D) {
        ReplayTexSubImage1D(r.unpack, w[0], Word<GLint>(w + 1), Word<GLint>(w + 2), Word<GLsizei>(w + 3), w[4], w[5],
                            pvPixels);
    } else if constexpr (Op == DlOpTexSubImage2D) {
        ReplayTexSubImage2D(r.unpack, w[0], Word<GLint>(w + 1), Word<GLint>(w + 2), Word<GLint>(w + 3),
                            Word<GLsizei>(w + 4), Word<GLsizei>(w + 5), w[6], w[7], pvPixels);
    } else {
        // An image opcode without a branch of its own stops the build here instead of being
        // replayed with the 3D sub-image layout.
        static_assert(Op == DlOpTexSubImage3D);
        ReplayTexSubImage3D(r.unpack, w[0], Word<GLint>(w + 1), Word<GLint>(w + 2), Word<GLint>(w + 3),
                            Word<GLint>(w + 4), Word<GLsizei>(w + 5), Word<GLsizei>(w + 6), Word<GLsizei>(w + 7), w[8],
                            w[9], pvPixels);
    }
    return NodeEnd<Op>(P);
}

template <MUINT32 Op, auto>
const MUINT32* ExecuteBatch(const MUINT32* P) {
    ReplayGeometryBatch(P + 1);
    return NodeEnd<Op>(P);
}

template <MUINT32 Op, auto>
const MUINT32* ExecuteEnd(const MUINT32*) {
    // Null ends the loop in Execute.
    return nullptr;
}

template <MUINT32 Op, auto>
const MUINT32* ExecuteNext(const MUINT32* P) {
    // The payload is the address of the next block's first node, so the walk jumps there instead
    // of stepping past this node.
    return Word<const MUINT32*>(P);
}

// The glBegin of a recorded array draw: refused, the whole draw is passed
// over up to the node after its glEnd; else the glBegin runs as recorded.
const MUINT32* ExecuteArrayDrawBegin(const MUINT32* P) {
    // Executors receive the address after the two header words; the test and NextNode need the
    // node's start.
    const MUINT32* puiNode = P - 2;
    if (!RefusesArrayDraw(puiNode)) return ExecuteWords<DlOpBegin, &GLEntry::glBegin>(P);
    // NextNode only steps over nodes, so none of the draw's vertices reach the primitive that is
    // already open.
    const MUINT32* p = DisplayList::NextNode(puiNode);
    while (p != nullptr && p[0] != kEnd) p = DisplayList::NextNode(p);
    return DisplayList::NextNode(p);
}

// The Form column of the opcode table is pasted onto this prefix to pick the executor. Forms that
// forward to Words need only the generic unpacking; those passing 0 leave the entry point unused.
#define R7V_DL_EXECUTOR_Words(Op, Entry) &ExecuteWords<Op, &GLEntry::Entry>
#define R7V_DL_EXECUTOR_Image(Op, Entry) &ExecuteImage<Op, 0>
#define R7V_DL_EXECUTOR_Prioritize(Op, Entry) &ExecutePrioritize<Op, 0>
#define R7V_DL_EXECUTOR_ColorMask(Op, Entry) R7V_DL_EXECUTOR_Words(Op, Entry)
#define R7V_DL_EXECUTOR_Rects(Op, Entry) R7V_DL_EXECUTOR_Words(Op, Entry)
#define R7V_DL_EXECUTOR_UniformMatrix(Op, Entry) R7V_DL_EXECUTOR_Words(Op, Entry)
#define R7V_DL_EXECUTOR_Batch(Op, Entry) &ExecuteBatch<Op, 0>
#define R7V_DL_EXECUTOR_End(Op, Entry) &ExecuteEnd<Op, 0>
#define R7V_DL_EXECUTOR_Next(Op, Entry) &ExecuteNext<Op, 0>

}  // namespace

// Indexed by a node's second header word, not its first. A glBegin recorded for an array draw can
// therefore keep the kBegin header and still select the extra last row.
constinit const DisplayListExecutor DisplayListExecutorTable[kExecutors] = {
#define R7V_DL_EXECUTOR(Code, Name, F, Kind, Form, Entry) R7V_DL_EXECUTOR_##Form(Code, Entry),
    R7V_DL_OPCODES(R7V_DL_EXECUTOR)
#undef R7V_DL_EXECUTOR
        ExecuteArrayDrawBegin,  // kArrayDrawBeginExecutor
};
static_assert(kArrayDrawBeginExecutor == kOpcodes && kExecutors == kOpcodes + 1);

// A true result has also recorded INVALID_OPERATION, so ask once per pass over a draw. An ordinary
// glBegin fails the first test and records nothing here.
bool RefusesArrayDraw(const MUINT32* puiNode) {
    if (puiNode[0] != kBegin || puiNode[1] != kArrayDrawBeginExecutor) return false;
    GLApiExec* poExec = ThreadCurrentRecord()->homeCommands;
    if (poExec == nullptr || !poExec->InBeginEnd()) return false;
    poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION);
    return true;
}

void DisplayList::Execute(DisplayListEntry* poEntry, GLCurrentRecord* poRecord) {
    if (m_uiOptimizeAtFirstExecution != 0) {
        // Cleared before the attempt, so a list that cannot be optimized is not tried again on
        // each execution.
        m_uiOptimizeAtFirstExecution = 0;
        // True means the rebuild has already run the nodes, even if it kept the old list; walking
        // on would draw everything twice. False comes back before any node has run.
        if (OptimizeAtFirstExecution(this, poEntry, poRecord)) return;
    }
    // Read after the optimizer, which may have rebuilt the list.
    for (const MUINT32* p = FirstNode(); p != nullptr;) p = DisplayListExecutorTable[p[1]](p + 2);
}
