// GLApiCompile: the command set of a thread while one of its context's
// display lists is compiled (glNewList to glEndList). Each command either
// records its node into the list (first running it on the executing command
// set when the list is compiled and executed), runs at once without a node
// (queries, object creation and deletion, client state), or controls the
// list itself. Which one, and the node of each recorded command, come from
// the tables in GLApiCompile.cpp.
//
// A small cache drops commands that would only set again what the list set
// last: glLineWidth, glEnable/glDisable of GL_CULL_FACE and the 2D wrap
// modes given to glTexParameterf.
#pragma once

#include "Common/ICD/GL/API/GLApi.h"
#include "Common/ICD/GL/Lists/DisplayList.h"

class GLDisplayListCompiler;
struct GLCurrentRecord;

class GLApiCompile final : public GLApi {
public:
    GLApiCompile() = default;
    ~GLApiCompile() override;

    R7V_GL_DECLARE_ALL_SLOTS

    void BindContext(GLDisplayListCompiler* poOwner, GLCurrentRecord* poRecord) {
        m_poOwner = poOwner;
        m_poRecord = poRecord;
    }
    void BeginList(DisplayList* poList, MUINT8 ucExecute) {
        m_poList = poList;
        m_ucExecute = ucExecute;
        ResetRedundancyCache();
    }
    void ResetRedundancyCache() { m_oWrapS.valid = m_oWrapT.valid = m_oCullFace.valid = m_oLineWidth.valid = false; }

    // The forms, made per command slot from the tables.
    template <MUINT32 Slot, auto Member, class... A>
    auto Compile(A... args);
    template <MUINT32 Slot, class... A>
    void Special(A... args);

private:
    template <class T>
    struct CacheEntry {
        bool valid = false;
        T value{};
    };

    // The command set that runs commands: the one the compile set overrides.
    GLApi* Executing() const;
    template <auto Member, class... A>
    auto Execute(A... args);
    void RecordError(GLenum eError);
    // A node with the payload packed from the arguments; the pointer
    // argument's values take ulPointedBytes bytes.
    template <MUINT32 Opcode, bool NoteCommand = true, class... A>
    void RecordPacked(MUINT64 ulPointedBytes, A... args);
    template <MUINT32 ScalarOp, MUINT32 VectorOp, bool RecordThree, class... A>
    void RecordByValueCount(A... args);
    template <MUINT32 Opcode, bool ProxyTarget, class... A>
    void RecordImage(MUINT64 ulBytes, const void* pvPixels, A... fixed);

    GLDisplayListCompiler* m_poOwner = nullptr;
    GLCurrentRecord* m_poRecord = nullptr;
    DisplayList* m_poList = nullptr;
    MUINT8 m_ucExecute = 0;
    CacheEntry<MINT32> m_oWrapS, m_oWrapT;
    CacheEntry<bool> m_oCullFace;
    CacheEntry<GLfloat> m_oLineWidth;
};
