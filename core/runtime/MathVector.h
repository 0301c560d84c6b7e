// Small fixed-size vector values in single and double precision.
//
// The components are consecutive with nothing around them, so an array of
// vectors can be read as an array of components. Default construction leaves
// the components unset and destruction does nothing: both are trivial.
//
// Every float step is rounded before the next one (the build forbids fused
// multiply-add); the few places that widen to double or narrow to float on
// purpose are spelled out, because callers compare results bit for bit.
#pragma once

#include <cmath>
#include <concepts>
#include <type_traits>

#include "core/runtime/MTypes.h"

namespace r7v_math_detail {

template <class T>
concept Element = std::same_as<T, float> || std::same_as<T, double>;

// Length of a vector given the sum of its squared components, with the
// precision of each vector kind: two floats root in single precision, three
// or four floats root in double, two doubles round the root to single.
template <class T, int N>
inline double LengthFromSquares(T s) {
    if constexpr (std::same_as<T, float>) {
        if constexpr (N == 2)
            return static_cast<double>(std::sqrt(s));
        else
            return std::sqrt(static_cast<double>(s));
    } else {
        if constexpr (N == 2)
            return static_cast<double>(static_cast<float>(std::sqrt(s)));
        else
            return std::sqrt(s);
    }
}

// One component of a normalised vector. Two-component vectors divide by the
// length; longer ones multiply by its reciprocal. Either way the result keeps
// single precision only, also in the double vectors.
template <class T, int N>
inline T ScaleToUnit(T c, double len, double inv) {
    if constexpr (N == 2)
        return static_cast<T>(static_cast<float>(static_cast<double>(c) / len));
    else
        return static_cast<T>(static_cast<float>(static_cast<double>(c) * inv));
}

}  // namespace r7v_math_detail

template <r7v_math_detail::Element T>
struct Vec2 {
    T x, y;

    Vec2() = default;
    Vec2(float fX, float fY) : x(static_cast<T>(fX)), y(static_cast<T>(fY)) {}
    Vec2(double dX, double dY) : x(static_cast<T>(dX)), y(static_cast<T>(dY)) {}

    void SetZero() {
        x = 0;
        y = 0;
    }

    double Length() const {
        const T s = x * x + y * y;
        return r7v_math_detail::LengthFromSquares<T, 2>(s);
    }

    // Scales to unit length in place; a zero vector stays as it is.
    Vec2& Normalize() {
        const double len = Length();
        if (len == 0.0) return *this;
        x = r7v_math_detail::ScaleToUnit<T, 2>(x, len, 0.0);
        y = r7v_math_detail::ScaleToUnit<T, 2>(y, len, 0.0);
        return *this;
    }
};

template <r7v_math_detail::Element T>
struct Vec3 {
    T x, y, z;

    Vec3() = default;
    Vec3(float fX, float fY, float fZ) : x(static_cast<T>(fX)), y(static_cast<T>(fY)), z(static_cast<T>(fZ)) {}
    Vec3(double dX, double dY, double dZ) : x(static_cast<T>(dX)), y(static_cast<T>(dY)), z(static_cast<T>(dZ)) {}
    // Three floats of an array, widened.
    explicit Vec3(const float* pfValues) requires std::same_as<T, double>
        : x(pfValues[0]), y(pfValues[1]), z(pfValues[2]) {}

    void SetZero() {
        x = 0;
        y = 0;
        z = 0;
    }

    double Length() const {
        const T s = (x * x + y * y) + z * z;
        return r7v_math_detail::LengthFromSquares<T, 3>(s);
    }

    Vec3& Normalize() {
        const double len = Length();
        if (len == 0.0) return *this;
        const double inv = 1.0 / len;
        x = r7v_math_detail::ScaleToUnit<T, 3>(x, len, inv);
        y = r7v_math_detail::ScaleToUnit<T, 3>(y, len, inv);
        z = r7v_math_detail::ScaleToUnit<T, 3>(z, len, inv);
        return *this;
    }

    static Vec3 Cross(const Vec3& a, const Vec3& b) {
        Vec3 r;
        r.x = a.y * b.z - a.z * b.y;
        r.y = a.z * b.x - a.x * b.z;
        r.z = a.x * b.y - a.y * b.x;
        return r;
    }
};

template <r7v_math_detail::Element T>
struct Vec4 {
    T x, y, z, w;

    Vec4() = default;
    Vec4(float fX, float fY, float fZ, float fW)
        : x(static_cast<T>(fX)), y(static_cast<T>(fY)), z(static_cast<T>(fZ)), w(static_cast<T>(fW)) {}
    Vec4(double dX, double dY, double dZ, double dW)
        : x(static_cast<T>(dX)), y(static_cast<T>(dY)), z(static_cast<T>(dZ)), w(static_cast<T>(dW)) {}

    void SetOrigin() {
        x = 0;
        y = 0;
        z = 0;
        w = 1;
    }

    double Length() const {
        const T s = ((x * x + y * y) + z * z) + w * w;
        return r7v_math_detail::LengthFromSquares<T, 4>(s);
    }

    // All four components take part, w included.
    Vec4& Normalize() {
        const double len = Length();
        if (len == 0.0) return *this;
        const double inv = 1.0 / len;
        x = r7v_math_detail::ScaleToUnit<T, 4>(x, len, inv);
        y = r7v_math_detail::ScaleToUnit<T, 4>(y, len, inv);
        z = r7v_math_detail::ScaleToUnit<T, 4>(z, len, inv);
        w = r7v_math_detail::ScaleToUnit<T, 4>(w, len, inv);
        return *this;
    }
};

using Vec2f = Vec2<float>;
using Vec3f = Vec3<float>;
using Vec4f = Vec4<float>;
using Vec2d = Vec2<double>;
using Vec3d = Vec3<double>;
using Vec4d = Vec4<double>;

// The four-float value of the software shader execution: a distinct type from
// Vec4f with the same layout and only construction and SetOrigin.
struct Float4 {
    float x, y, z, w;

    Float4() = default;
    Float4(float fX, float fY, float fZ, float fW) : x(fX), y(fY), z(fZ), w(fW) {}

    void SetOrigin() {
        x = 0;
        y = 0;
        z = 0;
        w = 1;
    }
};

#define R7V_CHECK_VECTOR_LAYOUT(V, E, N)                                     \
    static_assert(sizeof(V) == (N) * sizeof(E) && alignof(V) == alignof(E)); \
    static_assert(std::is_trivial_v<V> && std::is_standard_layout_v<V>);
R7V_CHECK_VECTOR_LAYOUT(Vec2f, float, 2)
R7V_CHECK_VECTOR_LAYOUT(Vec3f, float, 3)
R7V_CHECK_VECTOR_LAYOUT(Vec4f, float, 4)
R7V_CHECK_VECTOR_LAYOUT(Vec2d, double, 2)
R7V_CHECK_VECTOR_LAYOUT(Vec3d, double, 3)
R7V_CHECK_VECTOR_LAYOUT(Vec4d, double, 4)
R7V_CHECK_VECTOR_LAYOUT(Float4, float, 4)
#undef R7V_CHECK_VECTOR_LAYOUT
