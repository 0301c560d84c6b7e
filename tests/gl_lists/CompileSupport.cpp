// The recording command set's commands: each notes its slot and its
// arguments (RecordingApi::Note).
#include "gl_lists/CompileSupport.h"

#include <tuple>

namespace listtest {

RecordingApi::~RecordingApi() = default;

#define R7V_TEST_RECORD_SLOT(Slot, Name, Result, Params, Args, ...)             \
    Result RecordingApi::Name Params {                                          \
        std::apply([&](auto... a) { Note(Slot, a...); }, std::make_tuple Args); \
        return GLZero<Result>();                                                \
    }
R7V_GL_COMMANDS(R7V_TEST_RECORD_SLOT, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP,
                R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP)
#undef R7V_TEST_RECORD_SLOT

}  // namespace listtest
