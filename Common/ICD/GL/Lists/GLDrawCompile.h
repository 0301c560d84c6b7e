// GLDrawCompile: the draw table of a context while a display list is
// compiled. Its drawing commands record nodes into the list (after executing
// the command through the executing draw table in compile-and-execute mode);
// the commands that read client arrays (glArrayElement, glDrawArrays,
// glDrawElements and their multi and range forms) record, for each element,
// the values the arrays hold now, as the matching attribute and vertex
// commands would.
//
// For each such command the enabled arrays are turned once into an
// array-element chain: one link per array, chosen by the array's kind, GL
// type and component count from constant tables. A link fetches the element
// from its array, converts it into its kind's working vector, records it
// and calls its successor itself; the vertex link (or EndArrayElement when
// no vertex array is enabled) ends the chain.
#pragma once

#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Lists/DisplayListCompileSink.h"
#include "Common/ICD/GL/Vertex/ClientArraySet.h"

class GLApiExec;
struct GLCurrentRecord;
class GLDrawCompile;

// One link of an array-element chain: its function (called on the
// GLDrawCompile with the element index and the link's successor) and the
// successor.
struct ArrayElementLink {
    void (GLDrawCompile::*function)(MUINT32 uiIndex, const ArrayElementLink* poSuccessor);
    const ArrayElementLink* successor;
};
using ArrayElementFn = decltype(ArrayElementLink::function);

// The kinds of array a link reads.
enum class ArrayKind : MUINT8 { TexCoord, MultiTexCoord, Color, SecondaryColor, FogCoord, Normal, EdgeFlag, Vertex };

class GLDrawCompile final : public GLDrawTable {
public:
    // Four multitexture links, colour, secondary colour, fog coordinate,
    // normal, edge flag and the vertex link.
    static constexpr MUINT32 kChainCapacity = 10;

    GLDrawCompile(GLApiExec* poExec, ClientArraySet* poArrays);
    ~GLDrawCompile() override;

    void AttachRecord(GLCurrentRecord* poRecord) { m_poRecord = poRecord; }
    // At glNewList: the list, whether it is executed too, and the compile sink.
    void SetTargetList(DisplayList* poList, MUINT8 ucExecute, DisplayListCompileSink* poSink);

    // Slots 1-4 and 7 go to the executing draw table; the others do nothing.
    void ExecuteListNode(const MUINT32*) override {}
    void Flush() override;
    void Validate() override;
    void FlushAll() override;
    bool InBeginEnd() override;
    void Activate() override {}
    void Configure(MUINT32, MUINT32) override {}
    void ReselectEmitters() override;
    void EmitRenderTargets() override {}

    template <auto Member, class... A>
    void Handle(A... args);

    // The compile forms of the array commands.
    void ArrayElement(GLint iIndex);
    void DrawArrays(GLenum eMode, GLint iFirst, GLsizei iCount);
    // With an element buffer bound, pvIndices is a byte offset into its data.
    void DrawElements(GLenum eMode, GLsizei iCount, GLenum eType, const void* pvIndices);
    // The ATI element array's indices (client memory or its buffer object)
    // drawn as glDrawElements would draw them.
    void DrawElementArray(GLenum eMode, GLsizei iCount);

    // The compile table of a context reads the context's client arrays at
    // each array command (stand-alone users fill the array set themselves).
    void ReadArraysFromContext() { m_bReadContextArrays = true; }
    void ReadContextArrays();

    // Writes the chain for the enabled arrays, record 0 first.
    void BuildArrayElementChain();
    // Records element uiIndex; nothing recorded is executed.
    void RunArrayElementChain(MUINT32 uiIndex);
    MUINT32 ChainLength() const { return m_uiChainLength; }
    const ArrayElementLink* Chain() const { return m_aoChain; }

    // Records a vertex of N components of type T (z = 0 for two).
    template <MUINT32 N, class T>
    void CompileVertex(const T* v);
    // Attribute nodes from the working vectors.
    void RecordColor3f(const GLfloat* pfColor);
    void RecordColor4f(const GLfloat* pfColor);
    template <MUINT32 N>
    void RecordTexCoord(const GLfloat* pfCoord);
    template <MUINT32 N>
    void RecordMultiTexCoord(MUINT32 uiUnit, const GLfloat* pfCoord);

    // The links.
    template <ArrayKind Kind, MUINT32 Unit, MUINT32 N, class T>
    void Fetch(MUINT32 uiIndex, const ArrayElementLink* poSuccessor);
    void EndArrayElement(MUINT32, const ArrayElementLink*) {}
    // The link tables' choice for an array (null: the array gets no link).
    static ArrayElementFn LinkFor(ArrayKind eKind, MUINT32 uiUnit, GLenum eType, MINT32 iSize);

    GLApiExec* m_poExec;
    ClientArraySet* m_poArrays;
    GLCurrentRecord* m_poRecord = nullptr;
    DisplayList* m_poList = nullptr;
    DisplayListCompileSink* m_poSink = nullptr;
    MUINT8 m_ucExecute = 0;
    bool m_bReadContextArrays = false;
    GLfloat m_afColor3[3] = {};
    GLfloat m_afColor4[4] = {};
    GLfloat m_afNormal[3] = {};
    GLfloat m_afTexCoord[4] = {};
    GLfloat m_afSecondaryColor[3] = {};

private:
    // The executing draw table, or null without a record.
    GLDrawTable* Executing() const;
    // After a command was executed: the compile interface is live again.
    void ReinstateCompileApi();
    void RecordBegin(GLenum eMode);
    // The glBegin node of an array draw (Begin handling of the array commands).
    void RecordArrayDrawBegin(GLenum eMode);
    template <auto Member, class... A>
    void RecordDrawCommand(A... args);
    void RecordEnd();
    // Record the elements of a range or the ones the indices name, without
    // executing them (bClientIndices: pvIndices is an address even with an
    // element buffer bound).
    void RecordArrays(GLenum eMode, GLint iFirst, GLsizei iCount);
    void RecordElements(GLenum eMode, GLsizei iCount, GLenum eType, const void* pvIndices, bool bClientIndices);
    // The address of element uiIndex of an array reading uiBytes, or null.
    const MUINT8* ElementAddress(const ClientArray& oArray, MUINT32 uiIndex, MUINT32 uiBytes) const;
    void CallSuccessor(MUINT32 uiIndex, const ArrayElementLink* poSuccessor) {
        (this->*poSuccessor->function)(uiIndex, poSuccessor->successor);
    }

    ArrayElementLink m_aoChain[kChainCapacity] = {};
    MUINT32 m_uiChainLength = 0;
};
