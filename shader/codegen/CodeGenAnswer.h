// What the compile-level operations of the code generator answer: the
// compile, the final emission and its steps, the output and the link-time
// re-emission. (Readers, node visits and passes answer nonzero for success
// and 0 for failure instead.) A caller passes any answer but success on as
// it stands, so the emission's own nonzero results reach the shader store.
#pragma once

#include "core/runtime/MTypes.h"

enum CodeGenAnswer : MUINT32 {
    kCodeGenSuccess = 0,
    // More than 1023 sub-programs would be needed.
    kCodeGenListFull = 1,
    kCodeGenFailure = 3,
};
