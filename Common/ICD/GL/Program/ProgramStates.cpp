#include "Common/ICD/GL/Program/ProgramStates.h"

GLSLProgramState::GLSLProgramState(GLAttribSink* poSink, GLErrorRecord* poErrors) : m_poErrors(poErrors), m_poSink(poSink) {
    m_apoTables[0] = MNew<GLObjectTable>();
    m_apoTables[1] = MNew<GLObjectTable>();
}

GLSLProgramState::~GLSLProgramState() {
    if (!m_bOwnsTables) return;
    MDelete(m_apoTables[0]);
    MDelete(m_apoTables[1]);
}

void GLSLProgramState::SetTables(GLObjectTable* poShaders, GLObjectTable* poPrograms) {
    if (m_bOwnsTables) {
        MDelete(m_apoTables[0]);
        MDelete(m_apoTables[1]);
    }
    m_bOwnsTables = false;
    m_apoTables[0] = poShaders;
    m_apoTables[1] = poPrograms;
}

void GLSLProgramState::UseProgramObject(MUINT32, GLuint uiName) {
    if (uiName == 0) m_poCurrent = nullptr;
}

void ArbProgramState::BindProgram(GLenum eTarget, GLuint uiName) {
    if (eTarget == glenum::VERTEX_PROGRAM_ARB) m_auiBound[0] = uiName;
    else if (eTarget == glenum::FRAGMENT_PROGRAM_ARB) m_auiBound[1] = uiName;
    else m_poErrors->Record(glenum::INVALID_ENUM);
}

GLApiFragShaderRecord::GLApiFragShaderRecord(GLErrorRecord* poErrors)
    : InvalidOperationGlCommands(poErrors), m_poSecondErrors(poErrors) {
    m_poTable = MNew<GLObjectTable>();
}

GLApiFragShaderRecord::~GLApiFragShaderRecord() {
    if (m_bOwnsTable) MDelete(m_poTable);
}

void GLApiFragShaderRecord::SetTable(GLObjectTable* poTable) {
    if (m_bOwnsTable) MDelete(m_poTable);
    m_bOwnsTable = false;
    m_poTable = poTable;
}
