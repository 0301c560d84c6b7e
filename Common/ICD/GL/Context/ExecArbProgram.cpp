// The context side of assembly programs.
#include "Common/ICD/GL/Context/GLContext.h"

class ArbProgramHost;

// The context still records its assembly-program commands (ArbProgramCallState):
// no host yet, so draws upload no tracked state.
ArbProgramHost* ArbProgramHostOf(GLContext*) { return nullptr; }
