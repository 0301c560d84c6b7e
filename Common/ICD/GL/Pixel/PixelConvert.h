// The scalar conversions of the pixel path: unit floats to and from n-bit
// fields, the client component rules of the plain GL types, and one rule for
// turning a double into an integer (NaN gives 0, values past the range
// saturate, the rest truncate toward zero).
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <type_traits>
#include <cstring>

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

template <class T>
inline T LoadUnaligned(const void* pv) {
    T v;
    std::memcpy(&v, pv, sizeof v);
    return v;
}

// A texel of 1, 2 or 4 bytes as a word.
template <MUINT32 Bytes>
inline MUINT32 LoadTexelWord(const MUINT8* t) {
    if constexpr (Bytes == 1)
        return t[0];
    else if constexpr (Bytes == 2)
        return LoadUnaligned<MUINT16>(t);
    else
        return LoadUnaligned<MUINT32>(t);
}
template <class T>
inline void StoreUnaligned(void* pv, T v) {
    std::memcpy(pv, &v, sizeof v);
}

constexpr MINT64 TruncSaturate(double d, MINT64 iLow, MINT64 iHigh) {
    if (!(d == d)) return 0;
    if (d <= static_cast<double>(iLow)) return iLow;
    if (d >= static_cast<double>(iHigh)) return iHigh;
    return static_cast<MINT64>(d);
}

// TruncSaturate over 0 .. dHigh (below 2^53) without branches, so that rows
// of random values run at full speed: maxsd yields its second operand for a
// NaN, and the constant-evaluated form compares the same way.
inline MUINT64 TruncUnsignedRun(double d, double dHigh) {
    __m128d v = _mm_max_sd(_mm_set_sd(d), _mm_setzero_pd());
    v = _mm_min_sd(v, _mm_set_sd(dHigh));
    return static_cast<MUINT64>(_mm_cvttsd_si64(v));
}
constexpr MUINT64 TruncUnsigned(double d, double dHigh) {
    if (std::is_constant_evaluated()) {
        d = d > 0.0 ? d : 0.0;
        d = d < dHigh ? d : dHigh;
        return static_cast<MUINT64>(d);
    }
    return TruncUnsignedRun(d, dHigh);
}
// The same over dLow .. dHigh, NaN giving 0.
inline MINT64 TruncSigned(double d, double dLow, double dHigh) {
    __m128d v = _mm_set_sd(d);
    v = _mm_and_pd(v, _mm_cmpord_sd(v, v));
    v = _mm_max_sd(v, _mm_set_sd(dLow));
    v = _mm_min_sd(v, _mm_set_sd(dHigh));
    return _mm_cvttsd_si64(v);
}

// 2^n - 1 as the writers and readers use it: a single-precision constant,
// except the 32-bit field's, which is a double.
constexpr double FieldScale(MUINT32 uiBits) {
    return uiBits >= 32 ? 4294967295.0 : static_cast<double>(static_cast<float>((MUINT64{1} << uiBits) - 1));
}
constexpr MUINT64 FieldMask(MUINT32 uiBits) { return (MUINT64{1} << uiBits) - 1; }

// x x (2^n - 1) + 0.5 in double, truncated: the writers' rule.
constexpr MUINT32 UnitToField(GLfloat x, MUINT32 uiBits) {
    const double dProduct = static_cast<double>(x) * FieldScale(uiBits);
    const double dSum = dProduct + 0.5;
    return static_cast<MUINT32>(TruncUnsigned(dSum, static_cast<double>(FieldMask(uiBits))));
}
// v / (2^n - 1) in double, rounded to single: the readers' rule.
constexpr GLfloat FieldToUnitDivide(MUINT32 v, MUINT32 uiBits) {
    return static_cast<GLfloat>(static_cast<double>(v) / FieldScale(uiBits));
}
// The readers' quotients of every field of up to 10 bits, width w from 2^w - 2 on.
constexpr MUINT32 kUnitTableBits = 10;
struct UnitTable {
    GLfloat v[(1u << (kUnitTableBits + 1)) - 2];
};
inline constexpr UnitTable kUnitTable = [] {
    UnitTable t{};
    for (MUINT32 w = 1; w <= kUnitTableBits; ++w)
        for (MUINT32 v = 0; v < (1u << w); ++v) t.v[(1u << w) - 2 + v] = FieldToUnitDivide(v, w);
    return t;
}();
static_assert(kUnitTable.v[254 + 255] == 1.0f && kUnitTable.v[0] == 0.0f && kUnitTable.v[1] == 1.0f);
inline GLfloat FieldToUnit(MUINT32 v, MUINT32 uiBits) {
    if (uiBits >= 1 && uiBits <= kUnitTableBits) return kUnitTable.v[(1u << uiBits) - 2 + (v & ((1u << uiBits) - 1))];
    return FieldToUnitDivide(v, uiBits);
}

// The writers' rule on the four components of a quad at once, each with its
// own 2^n - 1 (n at most 16) and saturation limit, NaN giving 0: the same
// double arithmetic as UnitToField, lane by lane.
struct QuadFieldScales {
    double scale[4];
    double high[4];
};
inline __m128i UnitsToFieldLanes(const GLfloat* pfIn, const QuadFieldScales& oScales) {
    const __m128 f = _mm_loadu_ps(pfIn);
    __m128d lo = _mm_cvtps_pd(f);
    __m128d hi = _mm_cvtps_pd(_mm_movehl_ps(f, f));
    const __m128d half = _mm_set1_pd(0.5);
    lo = _mm_add_pd(_mm_mul_pd(lo, _mm_loadu_pd(oScales.scale)), half);
    hi = _mm_add_pd(_mm_mul_pd(hi, _mm_loadu_pd(oScales.scale + 2)), half);
    lo = _mm_min_pd(_mm_max_pd(lo, _mm_setzero_pd()), _mm_loadu_pd(oScales.high));
    hi = _mm_min_pd(_mm_max_pd(hi, _mm_setzero_pd()), _mm_loadu_pd(oScales.high + 2));
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
}
inline void UnitsToFields4(const GLfloat* pfIn, const QuadFieldScales& oScales, MUINT32* puiOut) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(puiOut), UnitsToFieldLanes(pfIn, oScales));
}

// The same for four 8-bit codes, returned as the bytes of one word: byte k
// is the code of quad component (kOrder >> 2k) & 3.
template <int kOrder>
inline MUINT32 UnitsToBytes4(const GLfloat* pfIn, const QuadFieldScales& oScales) {
    __m128i v = _mm_shuffle_epi32(UnitsToFieldLanes(pfIn, oScales), kOrder);
    v = _mm_packs_epi32(v, v);
    v = _mm_packus_epi16(v, v);
    return static_cast<MUINT32>(_mm_cvtsi128_si32(v));
}

constexpr GLfloat ClampUnitFloat(GLfloat f) {
    if (f < 0.0f) return 0.0f;
    if (f > 1.0f) return 1.0f;
    return f;  // a NaN passes unchanged; the integer writers turn it into 0
}

// The component types of the seven plain client types.
enum class PlainType : MUINT8 { Byte, Ubyte, Short, Ushort, Int, Uint, Float };
constexpr MUINT32 kPlainTypes = 7;

template <PlainType K>
struct ClientComponent;
#define R7V_CLIENT_COMPONENT(Kind, Type, Bits, Signed) \
    template <>                                        \
    struct ClientComponent<PlainType::Kind> {          \
        using T = Type;                                \
        static constexpr MUINT32 kBits = Bits;         \
        static constexpr bool kSigned = Signed;        \
        static constexpr bool kFloat = false;          \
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
constexpr GLfloat ClientComponentValue(typename ClientComponent<K>::T c) {
    using C = ClientComponent<K>;
    if constexpr (C::kFloat) {
        return c;
    } else if constexpr (C::kSigned) {
        const double d = static_cast<double>(c);
        return static_cast<GLfloat>(((d + d) + 1.0) / FieldScale(C::kBits));
    } else {
        return static_cast<GLfloat>(static_cast<double>(c) / FieldScale(C::kBits));
    }
}

// The one-byte types' components as a table over the byte's 256 codes.
template <PlainType K>
inline constexpr auto kByteComponentValues = [] {
    struct {
        GLfloat v[256];
    } t{};
    for (MUINT32 b = 0; b < 256; ++b)
        t.v[b] = ClientComponentValue<K>(static_cast<typename ClientComponent<K>::T>(static_cast<MUINT8>(b)));
    return t;
}();

template <PlainType K>
inline GLfloat UnpackClientComponent(const void* pv) {
    if constexpr (sizeof(typename ClientComponent<K>::T) == 1)
        return kByteComponentValues<K>.v[*static_cast<const MUINT8*>(pv)];
    else
        return ClientComponentValue<K>(LoadUnaligned<typename ClientComponent<K>::T>(pv));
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
        const double dHigh = static_cast<double>(FieldMask(C::kBits - 1));
        StoreUnaligned<T>(pv, static_cast<T>(TruncSigned(d, -dHigh - 1.0, dHigh)));
    } else {
        const double d = static_cast<double>(x) * FieldScale(C::kBits) + 0.5;
        StoreUnaligned<T>(pv, static_cast<T>(TruncUnsigned(d, static_cast<double>(FieldMask(C::kBits)))));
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
