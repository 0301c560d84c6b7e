// The scalar conversions of the pixel path: unit floats to and from n-bit
// fields, the client component rules of the plain GL types, and one rule for
// turning a double into an integer (NaN gives 0, values past the range
// saturate, the rest truncate toward zero).
#pragma once

#include <cstdint>
#include <cstring>

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

template <class T>
inline T LoadUnaligned(const void* pv) {
    T v;
    std::memcpy(&v, pv, sizeof v);
    return v;
}
template <class T>
inline void StoreUnaligned(void* pv, T v) {
    std::memcpy(pv, &v, sizeof v);
}

inline MINT64 TruncSaturate(double d, MINT64 iLow, MINT64 iHigh) {
    if (!(d == d)) return 0;
    if (d <= static_cast<double>(iLow)) return iLow;
    if (d >= static_cast<double>(iHigh)) return iHigh;
    return static_cast<MINT64>(d);
}

// 2^n - 1 as the writers and readers use it: a single-precision constant,
// except the 32-bit field's, which is a double.
constexpr double FieldScale(MUINT32 uiBits) {
    return uiBits >= 32 ? 4294967295.0
                        : static_cast<double>(static_cast<float>((MUINT64{1} << uiBits) - 1));
}
constexpr MUINT64 FieldMask(MUINT32 uiBits) { return (MUINT64{1} << uiBits) - 1; }

// x x (2^n - 1) + 0.5 in double, truncated: the writers' rule.
inline MUINT32 UnitToField(GLfloat x, MUINT32 uiBits) {
    const double dProduct = static_cast<double>(x) * FieldScale(uiBits);
    const double dSum = dProduct + 0.5;
    return static_cast<MUINT32>(TruncSaturate(dSum, 0, static_cast<MINT64>(FieldMask(uiBits))));
}
// v / (2^n - 1) in double, rounded to single: the readers' rule.
inline GLfloat FieldToUnit(MUINT32 v, MUINT32 uiBits) {
    return static_cast<GLfloat>(static_cast<double>(v) / FieldScale(uiBits));
}

inline GLfloat ClampUnitFloat(GLfloat f) {
    if (f < 0.0f) return 0.0f;
    if (f > 1.0f) return 1.0f;
    return f;  // a NaN passes unchanged; the integer writers turn it into 0
}

// The component types of the seven plain client types.
enum class PlainType : MUINT8 { Byte, Ubyte, Short, Ushort, Int, Uint, Float };
constexpr MUINT32 kPlainTypes = 7;

template <PlainType K>
struct ClientComponent;
#define R7V_CLIENT_COMPONENT(Kind, Type, Bits, Signed)        \
    template <>                                              \
    struct ClientComponent<PlainType::Kind> {                \
        using T = Type;                                      \
        static constexpr MUINT32 kBits = Bits;               \
        static constexpr bool kSigned = Signed;              \
        static constexpr bool kFloat = false;                \
    };
R7V_CLIENT_COMPONENT(Byte, MINT8, 8, true)
R7V_CLIENT_COMPONENT(Ubyte, MUINT8, 8, false)
R7V_CLIENT_COMPONENT(Short, MINT16, 16, true)
R7V_CLIENT_COMPONENT(Ushort, MUINT16, 16, false)
R7V_CLIENT_COMPONENT(Int, MINT32, 32, true)
R7V_CLIENT_COMPONENT(Uint, MUINT32, 32, false)
#undef R7V_CLIENT_COMPONENT
template <>
struct ClientComponent<PlainType::Float> {
    using T = GLfloat;
    static constexpr MUINT32 kBits = 32;
    static constexpr bool kSigned = true;
    static constexpr bool kFloat = true;
};

// A client component to a float: unsigned c / (2^n - 1), signed
// (2c + 1) / (2^n - 1), in double and rounded to single; floats unchanged.
template <PlainType K>
inline GLfloat UnpackClientComponent(const void* pv) {
    using C = ClientComponent<K>;
    const typename C::T c = LoadUnaligned<typename C::T>(pv);
    if constexpr (C::kFloat) {
        return c;
    } else if constexpr (C::kSigned) {
        const double d = static_cast<double>(c);
        return static_cast<GLfloat>(((d + d) + 1.0) / FieldScale(C::kBits));
    } else {
        return static_cast<GLfloat>(static_cast<double>(c) / FieldScale(C::kBits));
    }
}

// A float to a client component: unsigned x (2^n - 1) + 0.5, signed
// (x (2^n - 1) - 1) x 0.5 + 0.5, in double and truncated; floats unchanged.
template <PlainType K>
inline void PackClientComponent(GLfloat x, void* pv) {
    using C = ClientComponent<K>;
    using T = typename C::T;
    if constexpr (C::kFloat) {
        StoreUnaligned<T>(pv, x);
    } else if constexpr (C::kSigned) {
        const double dScaled = static_cast<double>(x) * FieldScale(C::kBits);
        const double d = (dScaled - 1.0) * 0.5 + 0.5;
        const MINT64 iHigh = static_cast<MINT64>(FieldMask(C::kBits - 1));
        StoreUnaligned<T>(pv, static_cast<T>(TruncSaturate(d, -iHigh - 1, iHigh)));
    } else {
        const double d = static_cast<double>(x) * FieldScale(C::kBits) + 0.5;
        StoreUnaligned<T>(pv, static_cast<T>(TruncSaturate(d, 0, static_cast<MINT64>(FieldMask(C::kBits)))));
    }
}

// A client stencil value or colour index widened to 32 bits: signed types by
// sign extension, floats truncated toward zero.
template <PlainType K>
inline MUINT32 WidenClientInteger(const void* pv) {
    using C = ClientComponent<K>;
    const typename C::T c = LoadUnaligned<typename C::T>(pv);
    if constexpr (C::kFloat)
        return static_cast<MUINT32>(static_cast<MINT32>(TruncSaturate(c, -2147483647 - 1, 2147483647)));
    else
        return static_cast<MUINT32>(static_cast<MINT32>(c));
}
