// InvalidOperationGlCommands: the command set in which every command is
// refused with GL_INVALID_OPERATION (recorded unless an error is pending; a
// command with a result returns 0). It is the base of the two sets that
// accept only a few commands in a special mode: GLApiWrapper between glBegin
// and glEnd, and the vendor fragment-shader recording set. No argument is
// looked at, so a command that would be invalid for another reason still
// reports GL_INVALID_OPERATION.
#pragma once

#include "Common/ICD/GL/API/GLApi.h"
#include "Common/ICD/GL/Context/GLErrorRecord.h"

class GLApiExec;

class InvalidOperationGlCommands : public GLApi {
public:
    ~InvalidOperationGlCommands() override;
    R7V_GL_DECLARE_ALL_SLOTS

    GLErrorRecord* errorRecord;

protected:
    explicit InvalidOperationGlCommands(GLErrorRecord* poErrorRecord) : errorRecord(poErrorRecord) {}
    void Refuse() { errorRecord->Record(glenum::INVALID_OPERATION); }
};

// GLApiWrapper: the live command set between glBegin and glEnd. It refuses
// every command except the six GL allows inside a primitive: the four
// glMaterial forms (after preparing the vertex pipeline for a material
// change; the vector forms feed an active colour-material tracking directly)
// and glCallList(s), which go to the context's command implementation.
class GLApiWrapper final : public InvalidOperationGlCommands {
public:
    explicit GLApiWrapper(GLApiExec* poExec);
    ~GLApiWrapper() override;

    void glMaterialf(GLenum face, GLenum pname, GLfloat param) override;
    void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) override;
    void glMateriali(GLenum face, GLenum pname, GLint param) override;
    void glMaterialiv(GLenum face, GLenum pname, const GLint* params) override;
    void glCallList(GLuint list) override;
    void glCallLists(GLsizei n, GLenum type, const GLvoid* lists) override;

    GLApiExec* inner;

private:
    void PrepareMaterialChange();
    // True when the change was taken on without reaching the command implementation.
    template <class T>
    bool TakeMaterialFastPath(GLenum face, GLenum pname, const T* params);
};
