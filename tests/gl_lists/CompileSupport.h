// The display-list compile tests: a context current on the thread, a
// command set that records every call with its arguments (the values a
// pointer argument addresses copied at the time of the call, as many as the
// GL command reads), and arguments made for any command from its parameter
// types.
#pragma once

#include <cstring>
#include <functional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Lists/GLDisplayListCompiler.h"
#include "gl_dispatch/GLDispatchSupport.h"

namespace listtest {

using gltest::RecordedCall;

// How many values a command's pointer argument points at, by the GL
// definition of the command; for the value-count commands a row says.
inline MUINT32 PointedValues(MUINT32 uiSlot, const std::vector<double>& scalars) {
    auto arg = [&](size_t i) { return i < scalars.size() && scalars[i] > 0 ? static_cast<MUINT32>(scalars[i]) : 0u; };
    switch (uiSlot) {
    case glslot::glLoadMatrixf:
    case glslot::glLoadMatrixd:
    case glslot::glMultMatrixf:
    case glslot::glMultMatrixd:
    case glslot::glLoadTransposeMatrixf:
    case glslot::glLoadTransposeMatrixd:
    case glslot::glMultTransposeMatrixf:
    case glslot::glMultTransposeMatrixd: return 16;
    case glslot::glClipPlane: return 4;
    case glslot::glPixelMapfv:
    case glslot::glPixelMapuiv:
    case glslot::glPixelMapusv: return arg(1);
    case glslot::glDrawBuffers: return arg(0);
    case glslot::glProgramStringARB: return arg(2);
    case glslot::glCompressedTexImage1D: return arg(5);
    case glslot::glCompressedTexImage2D: return arg(6);
    case glslot::glCompressedTexImage3D: return arg(7);
    case glslot::glCompressedTexSubImage1D: return arg(5);
    case glslot::glCompressedTexSubImage2D: return arg(7);
    case glslot::glCompressedTexSubImage3D: return arg(9);
    case glslot::glUniformMatrix2fv: return 4 * arg(1);
    case glslot::glUniformMatrix3fv: return 9 * arg(1);
    case glslot::glUniformMatrix4fv: return 16 * arg(1);
    default: break;
    }
    if (uiSlot >= glslot::glRasterPos2d && uiSlot <= glslot::glRasterPos4sv)
        return (uiSlot - glslot::glRasterPos2d) / 8 + 2;
    if (uiSlot >= glslot::glWindowPos2d && uiSlot <= glslot::glWindowPos3sv)
        return (uiSlot - glslot::glWindowPos2d) / 8 + 2;
    if (uiSlot >= glslot::glUniform1fv && uiSlot <= glslot::glUniform4iv)
        return ((uiSlot - glslot::glUniform1fv) % 4 + 1) * arg(1);
    if (uiSlot >= glslot::glSetFragProcInvariantbvQEL && uiSlot <= glslot::glSetFragProcInvariantsvQEL) return 4;
    if (uiSlot == glslot::glTexAddressParamfvQEL) return 4;
    if (uiSlot >= glslot::glProgramEnvParameter4dARB && uiSlot <= glslot::glProgramLocalParameter4fvARB) return 4;
    return 0;
}

// A command set that records every call. Its commands are defined in
// CompileSupport.cpp, once for the program: every file of a fixture that
// holds a recorder would otherwise compile all of them again.
class RecordingApi final : public GLApi {
public:
    RecordingApi() = default;
    ~RecordingApi() override;

#define R7V_TEST_RECORD_SLOT(Slot, Name, Result, Params, Args, ...) Result Name Params override;
    R7V_GL_COMMANDS(R7V_TEST_RECORD_SLOT, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP,
                    R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP)
#undef R7V_TEST_RECORD_SLOT

    template <class... A>
    void Note(MUINT32 uiSlot, A... args) {
        // The pointed count comes from the scalars of the call.
        std::vector<double> scalars;
        (
            [&](auto v) {
                if constexpr (!std::is_pointer_v<decltype(v)>) scalars.push_back(static_cast<double>(v));
            }(args),
            ...);
        [[maybe_unused]] const MUINT32 uiPointed =
            pointedOverride >= 0 ? static_cast<MUINT32>(pointedOverride) : PointedValues(uiSlot, scalars);
        RecordedCall oCall{uiSlot, {}};
        (Append(oCall.args, args, uiPointed), ...);
        // The window-space commands ask first whether their values are halved.
        if (uiSlot != glslot::glIsEnabled || keepIsEnabled) calls.push_back(oCall);
    }

    template <class T>
    static void Append(std::vector<double>& v, T value, MUINT32 uiPointed) {
        if constexpr (std::is_pointer_v<T>) {
            using E = std::remove_cv_t<std::remove_pointer_t<T>>;
            if constexpr (std::is_void_v<E>) {
                const MUINT8* puc = static_cast<const MUINT8*>(value);
                for (MUINT32 i = 0; i < uiPointed && puc != nullptr; ++i) v.push_back(puc[i]);
                if (value == nullptr) v.push_back(-1.0);
            } else if constexpr (std::is_arithmetic_v<E>) {
                for (MUINT32 i = 0; i < uiPointed && value != nullptr; ++i) v.push_back(static_cast<double>(value[i]));
                if (value == nullptr) v.push_back(-1.0);
            }
        } else {
            v.push_back(static_cast<double>(value));
        }
    }

    std::vector<RecordedCall> calls;
    MINT32 pointedOverride = -1;
    bool keepIsEnabled = false;
};

// Arguments for any command: every integer 2 (so counts stay small), floats
// and doubles distinct, pointers into buffers of distinct values.
struct ArgumentSource {
    ArgumentSource() {
        for (int i = 0; i < kValues; ++i) {
            f[i] = 0.5f + i;
            d[i] = 0.25 + i;
            n[i] = 10 + i;
            u[i] = 20u + i;
            s[i] = static_cast<GLshort>(-3 - i);
            us[i] = static_cast<GLushort>(40000 + i);
            b[i] = static_cast<MUINT8>(i + 1);
        }
    }
    template <class T>
    T Make(int i) {
        if constexpr (std::is_pointer_v<T>) {
            using E = std::remove_cv_t<std::remove_pointer_t<T>>;
            if constexpr (!std::is_const_v<std::remove_pointer_t<T>>) {
                std::memset(out, 0, sizeof out);
                return reinterpret_cast<T>(out);
            } else if constexpr (std::is_same_v<E, GLfloat>)
                return f;
            else if constexpr (std::is_same_v<E, GLdouble>)
                return d;
            else if constexpr (std::is_same_v<E, GLint>)
                return n;
            else if constexpr (std::is_same_v<E, GLuint>)
                return u;
            else if constexpr (std::is_same_v<E, GLshort>)
                return s;
            else if constexpr (std::is_same_v<E, GLushort>)
                return us;
            else if constexpr (std::is_same_v<E, GLubyte> || std::is_same_v<E, GLbyte> || std::is_same_v<E, GLchar> ||
                               std::is_void_v<E>)
                return reinterpret_cast<T>(b);
            else
                return nullptr;
        } else if constexpr (std::is_same_v<T, GLfloat>) {
            return 1.5f + static_cast<GLfloat>(i);
        } else if constexpr (std::is_same_v<T, GLdouble>) {
            return 2.0 + i / 3.0;  // needs double precision
        } else if constexpr (std::is_same_v<T, GLboolean>) {
            return static_cast<GLboolean>(i % 2);
        } else if constexpr (std::is_same_v<T, GLshort>) {
            return static_cast<GLshort>(-5 - i);
        } else if constexpr (std::is_same_v<T, GLushort>) {
            return static_cast<GLushort>(0xABC0 + i);
        } else {
            return static_cast<T>(2);
        }
    }
    static constexpr int kValues = 256;
    GLfloat f[kValues];
    GLdouble d[kValues];
    GLint n[kValues];
    GLuint u[kValues];
    GLshort s[kValues];
    GLushort us[kValues];
    MUINT8 b[kValues];
    alignas(8) MUINT8 out[4096];
};

// Calls a command slot of a command set with arguments made for it.
template <class R, class... A, size_t... I>
void CallWithMadeArguments(GLApi* po, R (GLApi::*pm)(A...), ArgumentSource& src, std::index_sequence<I...>) {
    (po->*pm)(src.Make<A>(static_cast<int>(I))...);
}
template <class R, class... A>
void CallWithMadeArguments(GLApi* po, R (GLApi::*pm)(A...), ArgumentSource& src) {
    CallWithMadeArguments(po, pm, src, std::index_sequence_for<A...>{});
}

// A context current, its compiler, and the recorder as the command set that
// runs what lists execute.
class CompileTest : public gltest::GLContextTest {
protected:
    GLDisplayListCompiler& Compiler() { return Context()->m_oListCompiler; }
    GLApi* Home() { return &Context().Exec(); }
    // The recorder as the thread's executing command set.
    void RecordExecution() {
        Record()->commands = &recorder;
        Record()->baseCommands = &recorder;
    }
    void StopRecording() {
        Record()->commands = Home();
        Record()->baseCommands = Home();
    }
    // The nodes of the list being compiled (or of name's list), headers only.
    static std::vector<MUINT32> Headers(const DisplayList* poList) {
        std::vector<MUINT32> v;
        if (poList != nullptr) poList->ForEachNode([&](MUINT32 h, const MUINT32*) { v.push_back(h); });
        return v;
    }
    DisplayList* Named(GLuint uiName) {
        GLNameTable* t = &Compiler().ListTable()->names;
        if (!GLNameTable::IsName(t, uiName)) return nullptr;
        return static_cast<DisplayList*>(GLNameTable::Find(t, uiName)->poList);
    }
    GLenum Error() { return GLEntry::glGetError(); }

    RecordingApi recorder;
    ArgumentSource source;
};

}  // namespace listtest
