// The link of a GLSL program, with what it needs of the linking context:
// the context's record of the program (found, or made), the rebuild of the
// vertex path's input layout, and the device's shader store.
#pragma once

#include "Common/ICD/GL/Program/GLSLProgramObject.h"

struct GLSLLinkContext {
    GLContext* context = nullptr;
    void* state = nullptr;  // handed back to the three operations
    ProgramHardwareLink* link = nullptr;
    GLErrorRecord* errors = nullptr;
    ProgramBinding* (*findBinding)(void* pvState, MUINT32 uiHandle) = nullptr;
    ProgramBinding* (*createBinding)(void* pvState, GLSLProgramObject* poProgram) = nullptr;
    void (*buildInputLayout)(void* pvState, GLSLProgramObject* poProgram) = nullptr;
};

// Links the attached shaders; the outcome is the program's link status and
// info log.
void LinkProgram(GLSLProgramObject& oProgram, const GLSLLinkContext& oContext);
