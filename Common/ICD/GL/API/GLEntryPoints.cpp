// The entry points of the command interface, the draw table and the
// attribute sink, and the do-nothing ones, one body template per row kind.
// The context-direct and fixed entry points are in GLContextDirect.cpp and
// GLGetString.cpp.
#include "Common/ICD/GL/API/GLEntryCalls.h"

namespace GLEntry {

// clang-format off
#define R7V_GL_DEFINE_SLOT(Slot, Name, Result, Params, Args, Call, Reg, Pos) \
    Result Name Params { return Call<&GLApi::Name>(R7V_GL_UNPAREN Args); }
// clang-format on
// clang-format off
#define R7V_GL_DEFINE_CMD(Entry, Name, Result, Params, Args, Call, Slot, Reg, Pos) \
    Result Name Params { return Call<&GLApi::Slot>(R7V_GL_UNPAREN Args); }
// clang-format on
// clang-format off
#define R7V_GL_DEFINE_DRAW(Entry, Name, Params, Args, Call, Member, Reg, Pos) \
    void Name Params { Call<&GLDrawEntries::Member>(R7V_GL_UNPAREN Args); }
// clang-format on
// clang-format off
#define R7V_GL_DEFINE_ATTR(Entry, Name, Params, Args, Call, Member, Reg, Pos) \
    void Name Params { Call<&AttributeSinkTable::Member>(R7V_GL_UNPAREN Args); }
// clang-format on
// clang-format off
#define R7V_GL_DEFINE_TEXC(Entry, Name, Params, Args, Call, Form, Reg, Pos) \
    void Name Params { Call<&TexCoordForms::Form>(R7V_GL_UNPAREN Args); }
// clang-format on
// Index 0 specifies a vertex, 1-15 a generic attribute; 16 and above are ignored.
// clang-format off
#define R7V_GL_DEFINE_VATTR(Entry, Name, Params, VertexCall, SinkCall, Reg, Pos) \
    void Name Params {                                                            \
        if (index == 0)                                                           \
            VertexCall;                                                           \
        else if (index < kGenericAttributes)                                      \
            SinkCall;                                                             \
    }
// clang-format on
// Reads the record key like every entry point and does nothing with it.
// clang-format off
#define R7V_GL_DEFINE_NOOP(Entry, Name, Pos) \
    void Name() { (void)ThreadBoundRecord(); }
// clang-format on

R7V_GL_COMMANDS(R7V_GL_DEFINE_SLOT, R7V_GL_DEFINE_CMD, R7V_GL_DEFINE_DRAW, R7V_GL_DEFINE_ATTR, R7V_GL_DEFINE_TEXC,
                R7V_GL_DEFINE_VATTR, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_DEFINE_NOOP, R7V_GL_SKIP)

}  // namespace GLEntry
