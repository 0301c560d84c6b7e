// The conversions of attribute components to 32-bit floats, and the reading
// of a form's components from its arguments (n scalar values, or one pointer
// to n elements).
//
// Normalised integers (colours, normals, normalised generic attributes): a
// b-bit signed c becomes (2c + 1) / (2^b - 1), an unsigned one c / (2^b - 1),
// computed in double precision (the numerator and the quotient exact or
// rounded once to double) and rounded once to float. By value (texture and
// fog coordinates, positions, plain generic attributes): the nearest float.
// GLfloat is copied unchanged, GLdouble rounded to the nearest float.
#pragma once

#include <string.h>

#include <type_traits>

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

namespace attrib {

struct Normalized {
    // The quotient of an integer component, rounded once to float.
    template <class T>
    static constexpr GLfloat Quotient(T c) {
        constexpr double dMax = sizeof(T) == 4 ? 4294967295.0 : static_cast<double>((1u << (8 * sizeof(T))) - 1);
        if constexpr (std::is_signed_v<T>) {
            return static_cast<GLfloat>((2.0 * c + 1.0) / dMax);
        } else {
            return static_cast<GLfloat>(c / dMax);
        }
    }
    // The 256 values of a byte type, computed by the same rule.
    template <class T>
    struct ByteTable {
        GLfloat values[256];
        constexpr ByteTable() : values() {
            for (int i = 0; i < 256; ++i) values[i] = Quotient(static_cast<T>(i));
        }
    };
    template <class T>
    static constexpr ByteTable<T> kByteTable{};

    template <class T>
    static constexpr GLfloat Of(T c) {
        if constexpr (std::is_floating_point_v<T>) {
            return static_cast<GLfloat>(c);
        } else if constexpr (sizeof(T) == 1) {
            return kByteTable<T>.values[static_cast<MUINT8>(c)];
        } else {
            return Quotient(c);
        }
    }
};

struct ByValue {
    template <class T>
    static constexpr GLfloat Of(T c) {
        return static_cast<GLfloat>(c);
    }
};

static_assert(Normalized::Of<GLbyte>(127) == 1.0f && Normalized::Of<GLbyte>(-128) == -1.0f &&
              Normalized::Of<GLbyte>(-1) == Normalized::Quotient<GLbyte>(-1));
static_assert(Normalized::Of<GLshort>(32767) == 1.0f && Normalized::Of<GLint>(-2147483647 - 1) == -1.0f);
static_assert(Normalized::Of<GLuint>(4294967295u) == 1.0f && Normalized::Of<GLubyte>(0) == 0.0f);

// The bits of a float.
inline MUINT32 Bits(GLfloat f) {
    MUINT32 ui;
    memcpy(&ui, &f, sizeof ui);
    return ui;
}

// Component I of a form's arguments: the I-th scalar, or element I behind
// the one pointer of a vector form.
template <MUINT32 I, class T>
constexpr T Component(const T* v) {
    return v[I];
}
template <MUINT32 I, class T, class... R>
constexpr auto Component(T first, R... rest) {
    if constexpr (I == 0) {
        return first;
    } else {
        return Component<I - 1>(rest...);
    }
}

// The element type of a form: the scalars' type, or what the pointer points at.
template <class... A>
struct FormType;
template <class T>
struct FormType<const T*> {
    using type = T;
};
template <class T, class... R>
struct FormType<T, R...> {
    using type = T;
};
template <class... A>
using FormTypeOf = typename FormType<A...>::type;

// Reads N components converted by Rule into out[0..N-1].
template <MUINT32 N, class Rule, class T>
inline void ReadComponents(GLfloat* out, const T* v) {
    for (MUINT32 i = 0; i < N; ++i) out[i] = Rule::Of(v[i]);
}
template <MUINT32 N, class Rule, class... T>
inline void ReadComponents(GLfloat* out, T... s) {
    static_assert(sizeof...(T) == N, "one scalar per component");
    MUINT32 i = 0;
    ((out[i++] = Rule::Of(s)), ...);
}

}  // namespace attrib
