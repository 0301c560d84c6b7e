// The GL error of a context: a pending flag and the code. Recording writes
// the code only when nothing is pending, so the first error since the last
// glGetError is the one kept.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

struct GLErrorRecord {
    MUINT8 pending = 0;
    GLenum code = 0;

    void Record(GLenum eError) {
        if (pending) return;
        pending = 1;
        code = eError;
    }
    // The pending code (GL_NO_ERROR when none), cleared.
    GLenum Take() {
        GLenum eError = pending ? code : glenum::NO_ERROR;
        pending = 0;
        code = glenum::NO_ERROR;
        return eError;
    }
};
