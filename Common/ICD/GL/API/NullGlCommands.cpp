#include "Common/ICD/GL/API/NullGlCommands.h"

// Ignoring every argument is what these command sets do.
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define R7V_GL_IGNORING_SLOT(Class, Name, Result, Params) \
    Result Class::Name Params { return GLZero<Result>(); }
#define R7V_GL_NULL_SLOT(Slot, Name, Result, Params, ...) R7V_GL_IGNORING_SLOT(NullGlCommands, Name, Result, Params)
#define R7V_GL_UNIMPLEMENTED_SLOT(Slot, Name, Result, Params, ...) \
    R7V_GL_IGNORING_SLOT(GLApiUnimplemented, Name, Result, Params)

R7V_GL_COMMANDS(R7V_GL_NULL_SLOT, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP,
                R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP)
R7V_GL_COMMANDS(R7V_GL_UNIMPLEMENTED_SLOT, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP,
                R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP)

NullGlCommands::~NullGlCommands() = default;
GLApiUnimplemented::~GLApiUnimplemented() = default;

constinit NullGlCommands NullGlCommands::s_oInstance;
