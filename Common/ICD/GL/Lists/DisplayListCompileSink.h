// The attribute sink of display-list compilation, current between glNewList
// and glEndList: each of its 361 entries records its attribute command as
// one node of the list being compiled. An entry converts the arguments to
// the recorded form (integer colours, normals and normalised attributes to
// floats by the GL rule, in double precision; texture coordinates by value),
// hands the command first to the executing sink when the list is compiled
// and executed, appends the node and makes the list's tracking note.
//
// Repeated identical colours are recorded once: a colour cache holds the
// last colour node this sink appended (as three floats, four floats or four
// bytes); an equal colour of the same kind adds neither a node nor a
// forwarded call. Any colour node another recorder appends, a new list, the
// recording of glCallList, glCallLists and glPopAttrib clear the cache.
#pragma once

#include "Common/ICD/GL/Immediate/AttributeSinkTable.h"
#include "Common/ICD/GL/Lists/DisplayList.h"

struct GLCurrentRecord;
class GLNameTable;

class DisplayListCompileSink : public AttributeSinkTable {
public:
    explicit DisplayListCompileSink(GLNameTable* poNameTable = nullptr);

    // The context's record, whose base sink receives the forwarded commands.
    void SetContextRecord(GLCurrentRecord* poRecord) {
        m_poRecord = poRecord;
        ResetColorCache();
    }
    // The list being compiled and whether it is executed too (glNewList, and
    // around each element of the array-element pass).
    void BeginList(DisplayList* poList, MUINT8 ucExecute) {
        m_poList = poList;
        m_ucExecute = ucExecute;
        ResetColorCache();
    }
    void SetList(DisplayList* poList, MUINT8 ucExecute) { BeginList(poList, ucExecute); }
    void SetNameTable(GLNameTable* poNameTable) { m_poNameTable = poNameTable; }
    // The sink forwarded commands go to when no record is set.
    void SetExecutingSink(AttributeSinkTable* poSink) { m_poExecuting = poSink; }
    void ResetColorCache() { m_bColor4fValid = m_bColor4ubValid = m_bColor3fValid = false; }

    // The sink that receives forwarded commands now.
    AttributeSinkTable* ExecutingSink() const;

    // The record handler of entry Index (A: the entry's parameters).
    template <MUINT32 Index, class... A>
    void Record(A... args);

    // The cores every colour and normal form ends in.
    void RecordColor3(const GLfloat* pfColor, const GLfloat* pfForward);
    void RecordColor4(const GLfloat* pfColor, const GLfloat* pfForward);
    void RecordColor4ub(const GLubyte* pucColor, const GLubyte* pucForward);
    void RecordNormal3(const GLfloat* pfNormal);

    DisplayList* m_poList = nullptr;
    MUINT8 m_ucExecute = 0;
    GLCurrentRecord* m_poRecord = nullptr;
    GLNameTable* m_poNameTable;
    AttributeSinkTable* m_poExecuting = nullptr;

    bool m_bColor4fValid = false;
    GLfloat m_afColor4f[4] = {};
    bool m_bColor4ubValid = false;
    GLubyte m_aucColor4ub[4] = {};
    bool m_bColor3fValid = false;
    GLfloat m_afColor3f[3] = {};
    // The list's colour-node count after the cached node: another recorder's
    // colour node since then makes the cache miss.
    MUINT32 m_uiColorNodes = 0;

private:
    // A cache hit: nothing is recorded.
    template <MUINT32 N, class T>
    bool CacheHit(bool& rbValid, T* ptCached, const T* ptColor);
    void ColorNoted(bool& rbValid, bool bRecorded);
};

// Records a normal (x, y, z); with the execute flag set the executing sink
// receives it first through its glNormal3fv entry.
void RecordNormal3f(DisplayListCompileSink* poSink, const GLfloat* pfNormal);
