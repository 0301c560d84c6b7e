// The driver's GL entry points: 673 exported functions, one per row of the
// command list, under opaque numbered symbols ("r7v_gl_<entry>"); inside the
// driver and its tests they are GLEntry::<GL name>. None holds state or takes
// a lock: each finds its target through the calling thread's record or sink.
#pragma once

#include "Common/ICD/GL/API/GLCommandList.h"
#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

#define R7V_GL_SYMBOL(Entry) __asm__("r7v_gl_" #Entry)

namespace GLEntry {

#define R7V_GL_DECLARE_RESULT(Entry, Name, Result, Params, ...) R7V_EXPORT Result Name Params R7V_GL_SYMBOL(Entry);
#define R7V_GL_DECLARE_VOID(Entry, Name, Params, ...) R7V_EXPORT void Name Params R7V_GL_SYMBOL(Entry);
#define R7V_GL_DECLARE_NOOP(Entry, Name, Pos) R7V_EXPORT void Name() R7V_GL_SYMBOL(Entry);
#define R7V_GL_DECLARE_ALIAS(...)
R7V_GL_COMMANDS(R7V_GL_DECLARE_RESULT, R7V_GL_DECLARE_RESULT, R7V_GL_DECLARE_VOID, R7V_GL_DECLARE_VOID,
                R7V_GL_DECLARE_VOID, R7V_GL_DECLARE_VOID, R7V_GL_DECLARE_RESULT, R7V_GL_DECLARE_RESULT,
                R7V_GL_DECLARE_NOOP, R7V_GL_DECLARE_ALIAS)
#undef R7V_GL_DECLARE_RESULT
#undef R7V_GL_DECLARE_VOID
#undef R7V_GL_DECLARE_NOOP
#undef R7V_GL_DECLARE_ALIAS

}  // namespace GLEntry

// Entry numbers by GL name: glentry::glBegin is glBegin's entry.
namespace glentry {
enum : MUINT32 {
#define R7V_GL_ENTRY_NUMBER(Entry, Name, ...) Name = Entry,
#define R7V_GL_ENTRY_NO_ALIAS(...)
    R7V_GL_COMMANDS(R7V_GL_ENTRY_NUMBER, R7V_GL_ENTRY_NUMBER, R7V_GL_ENTRY_NUMBER, R7V_GL_ENTRY_NUMBER,
                    R7V_GL_ENTRY_NUMBER, R7V_GL_ENTRY_NUMBER, R7V_GL_ENTRY_NUMBER, R7V_GL_ENTRY_NUMBER,
                    R7V_GL_ENTRY_NUMBER, R7V_GL_ENTRY_NO_ALIAS)
#undef R7V_GL_ENTRY_NUMBER
#undef R7V_GL_ENTRY_NO_ALIAS
};

// The shape of each entry point, in entry order.
enum class Shape : MUINT8 { Command, Draw, Attribute, Direct, Fixed };
constexpr Shape kShapes[] = {
#define R7V_GL_SHAPE_COMMAND(...) Shape::Command,
#define R7V_GL_SHAPE_DRAW(...) Shape::Draw,
#define R7V_GL_SHAPE_ATTRIBUTE(...) Shape::Attribute,
#define R7V_GL_SHAPE_DIRECT(...) Shape::Direct,
#define R7V_GL_SHAPE_FIXED(...) Shape::Fixed,
    R7V_GL_COMMANDS(R7V_GL_SHAPE_COMMAND, R7V_GL_SHAPE_COMMAND, R7V_GL_SHAPE_DRAW, R7V_GL_SHAPE_ATTRIBUTE,
                    R7V_GL_SHAPE_ATTRIBUTE, R7V_GL_SHAPE_ATTRIBUTE, R7V_GL_SHAPE_DIRECT, R7V_GL_SHAPE_FIXED,
                    R7V_GL_SHAPE_FIXED, R7V_GL_SKIP)
#undef R7V_GL_SHAPE_COMMAND
#undef R7V_GL_SHAPE_DRAW
#undef R7V_GL_SHAPE_ATTRIBUTE
#undef R7V_GL_SHAPE_DIRECT
#undef R7V_GL_SHAPE_FIXED
};
constexpr MUINT32 kEntryPoints = sizeof(kShapes) / sizeof(kShapes[0]);

constexpr MUINT32 CountShape(Shape eShape) {
    MUINT32 uiCount = 0;
    for (Shape e : kShapes) uiCount += e == eShape;
    return uiCount;
}
// The do-nothing entry points count with the fixed ones.
static_assert(kEntryPoints == 673 && CountShape(Shape::Command) == 409 && CountShape(Shape::Draw) == 54 &&
              CountShape(Shape::Attribute) == 180 && CountShape(Shape::Direct) == 6 && CountShape(Shape::Fixed) == 24);

// The entry numbers run 0, 1, 2, ... in list order.
constexpr bool EntriesInOrder() {
    constexpr MUINT32 entries[] = {
#define R7V_GL_ENTRY_VALUE(Entry, ...) Entry,
        R7V_GL_COMMANDS(R7V_GL_ENTRY_VALUE, R7V_GL_ENTRY_VALUE, R7V_GL_ENTRY_VALUE, R7V_GL_ENTRY_VALUE,
                        R7V_GL_ENTRY_VALUE, R7V_GL_ENTRY_VALUE, R7V_GL_ENTRY_VALUE, R7V_GL_ENTRY_VALUE,
                        R7V_GL_ENTRY_VALUE, R7V_GL_SKIP)
#undef R7V_GL_ENTRY_VALUE
    };
    for (MUINT32 i = 0; i < kEntryPoints; ++i)
        if (entries[i] != i) return false;
    return true;
}
static_assert(EntriesInOrder());

}  // namespace glentry
