// NullGlCommands: the command set of a thread without a context. Every
// command does nothing and records no error; a command with a result returns
// 0 (GL_FALSE, a null name or pointer, GL_NO_ERROR). Pointer arguments are
// never read or written. One static instance serves every such thread.
#pragma once

#include "Common/ICD/GL/API/GLApi.h"

class NullGlCommands final : public GLApi {
public:
    constexpr NullGlCommands() = default;
    ~NullGlCommands() override;

    R7V_GL_DECLARE_ALL_SLOTS

    // The one instance, built before any code runs and never freed.
    static constexpr NullGlCommands* Instance() { return &s_oInstance; }

private:
    static NullGlCommands s_oInstance;
};

// The base of the context's command implementation while parts of it are
// still being built: the commands it does not override are ignored, as on a
// thread without a context.
class GLApiUnimplemented : public GLApi {
public:
    ~GLApiUnimplemented() override;
    R7V_GL_DECLARE_ALL_SLOTS

protected:
    constexpr GLApiUnimplemented() = default;
};
