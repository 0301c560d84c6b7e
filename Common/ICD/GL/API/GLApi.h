// GLApi: the GL command interface. Every GL command that is not a vertex
// attribute, a vertex or another drawing operation reaches the object that
// carries it out through one of its 390 slots, in the slot order of the
// command list; slots 390 and 391 are the destructor pair. Which object is
// the thread's live command set decides what a command does: execute it,
// compile it, record it into a vendor fragment shader, refuse it inside
// glBegin/glEnd, or ignore it.
//
// Every command slot is pure here; an unset slot lands in the program-wide
// pure-virtual handler, which logs and returns.
#pragma once

#include <type_traits>

#include "Common/ICD/GL/API/GLCommandList.h"
#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/GlobalAllocator.h"

class GLApi : public MObject {
public:
#define R7V_GL_SLOT_DECLARE(Slot, Name, Result, Params, Args, Call, Reg, Pos) virtual Result Name Params = 0;
    R7V_GL_COMMANDS(R7V_GL_SLOT_DECLARE, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP,
                    R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP)
#undef R7V_GL_SLOT_DECLARE

    // Slots 390 (complete) and 391 (deleting, frees through the allocator).
    virtual ~GLApi();

    GLApi(const GLApi&) = delete;
    GLApi& operator=(const GLApi&) = delete;

protected:
    constexpr GLApi() = default;
};

// The value a refusing or ignoring command returns: 0, false or null.
template <class Result>
constexpr Result GLZero() {
    return std::type_identity_t<Result>();
}

// Declares in a class that implements every command slot one override per slot.
#define R7V_GL_SLOT_OVERRIDE(Slot, Name, Result, Params, Args, Call, Reg, Pos) Result Name Params override;
#define R7V_GL_DECLARE_ALL_SLOTS                                                                           \
    R7V_GL_COMMANDS(R7V_GL_SLOT_OVERRIDE, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, \
                    R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP)

namespace glslot {

#define R7V_GL_COUNT_ROW(...) +1
constexpr MUINT32 kCommandSlots =
    0 R7V_GL_COMMANDS(R7V_GL_COUNT_ROW, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP,
                      R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP);
static_assert(kCommandSlots == 390, "390 command slots, then the destructor pair");

// Slot numbers by command name: glslot::glGetError == 191.
enum : MUINT32 {
#define R7V_GL_SLOT_NUMBER(Slot, Name, ...) Name = Slot,
    R7V_GL_COMMANDS(R7V_GL_SLOT_NUMBER, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP,
                    R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP)
#undef R7V_GL_SLOT_NUMBER
};

// The rows are in slot order.
constexpr bool SlotsInOrder() {
    constexpr MUINT32 slots[] = {
#define R7V_GL_SLOT_VALUE(Slot, ...) Slot,
        R7V_GL_COMMANDS(R7V_GL_SLOT_VALUE, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP,
                        R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP)
#undef R7V_GL_SLOT_VALUE
    };
    for (MUINT32 i = 0; i < kCommandSlots; ++i)
        if (slots[i] != i) return false;
    return true;
}
static_assert(SlotsInOrder());
static_assert(glGetError == 191 && glIsEnabled == 172 && glViewport == 157 && glTexAddressOp4QEL == 280 &&
              glGenerateMipmapEXT == 389);

}  // namespace glslot
