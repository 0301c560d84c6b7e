// The attribute sink of display-list compilation, current between glNewList
// and glEndList: it records attribute commands into the list being compiled,
// handing each first to the executing sink when the list is compiled and
// executed. The recording of the commands of its table comes with the
// display-list compiler; here are its list, its execute flag and the normal
// recording the array-element chain uses.
#pragma once

#include "Common/ICD/GL/Immediate/AttributeSinkTable.h"
#include "Common/ICD/GL/Lists/DisplayList.h"

class DisplayListCompileSink : public AttributeSinkTable {
public:
    DisplayListCompileSink() {
        Clear();
        FillSinkEntries<DisplayListCompileSink>(*this);
    }

    template <class... A>
    void Handle(A...) {}

    // The list being compiled and whether it is executed too; the per-list
    // working state starts afresh.
    void SetList(DisplayList* poList, MUINT8 ucExecute) {
        m_poList = poList;
        m_ucExecute = ucExecute;
    }
    // The sink compile-and-execute hands attributes to.
    void SetExecutingSink(AttributeSinkTable* poSink) { m_poExecuting = poSink; }

    DisplayList*        m_poList = nullptr;
    MUINT8              m_ucExecute = 0;
    AttributeSinkTable* m_poExecuting = nullptr;
};

// Records a normal (x, y, z); with the execute flag set the executing sink
// receives it first through its glNormal3fv entry.
void RecordNormal3f(DisplayListCompileSink* poSink, const GLfloat* pfNormal);
