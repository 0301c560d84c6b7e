// StateQueryTemplate: the one query routine behind glGetBooleanv,
// glGetIntegerv, glGetFloatv and glGetDoublev, instantiated over the element
// type of the caller's array. The four instances look the pname up in the
// same table, read the same source values, write the same number of
// elements and refuse in the same way; they differ only in how one source
// value becomes one element (QueryConvert).
#pragma once

#include "Common/ICD/GL/Context/StateQueryTable.h"

namespace statequery {

// Saturating truncation toward zero into 32 bits (NaN reads 0).
constexpr GLint TruncateToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<GLint>(v);
}

// The integer colour mapping: truncate(((2^32 - 1) c - 1) / 2 + 1/2) in
// double precision, saturating outside [-1, 1].
constexpr GLint ColorToInt(double c) { return TruncateToInt((4294967295.0 * c - 1.0) * 0.5 + 0.5); }

// The unsigned 32 bits of a kind-e value (held exactly in a double).
constexpr MUINT32 UnsignedOf(double v) { return static_cast<MUINT32>(static_cast<MINT64>(v)); }

// One conversion per (kind, output type).
template <class T>
constexpr T QueryConvert(Kind eKind, double v) {
    if constexpr (std::is_same_v<T, GLboolean>) {
        return v != 0.0 ? 1 : 0;
    } else if constexpr (std::is_same_v<T, GLint>) {
        switch (eKind) {
        case Kind::b:
        case Kind::i: return static_cast<GLint>(v);
        case Kind::e: return static_cast<GLint>(UnsignedOf(v));
        case Kind::c: return ColorToInt(v);
        default: return TruncateToInt(v);  // f, k, d
        }
    } else if constexpr (std::is_same_v<T, GLfloat>) {
        return eKind == Kind::e ? static_cast<GLfloat>(UnsignedOf(v)) : static_cast<GLfloat>(v);
    } else {
        static_assert(std::is_same_v<T, GLdouble>);
        return eKind == Kind::e ? static_cast<GLdouble>(UnsignedOf(v)) : v;
    }
}

// The conversion examples the query rules give.
static_assert(QueryConvert<GLint>(Kind::c, 1.0) == 2147483647 && QueryConvert<GLint>(Kind::c, 0.0) == 0 &&
              QueryConvert<GLint>(Kind::c, 0.5) == 1073741823 && QueryConvert<GLint>(Kind::c, -1.0) == -2147483647);
static_assert(QueryConvert<GLint>(Kind::f, double(2.7f)) == 2 && QueryConvert<GLint>(Kind::f, double(-2.7f)) == -2 &&
              QueryConvert<GLint>(Kind::k, 0.25) == 0);
static_assert(QueryConvert<GLint>(Kind::e, 4294967295.0) == -1 &&
              QueryConvert<GLdouble>(Kind::e, 4294967295.0) == 4294967295.0 &&
              QueryConvert<GLfloat>(Kind::e, 4294967295.0) == 4294967296.0f);
static_assert(QueryConvert<GLboolean>(Kind::e, double(0x0800)) == 1 && QueryConvert<GLboolean>(Kind::f, 0.0) == 0);
static_assert(QueryConvert<GLint>(Kind::c, 2.0) == 2147483647 && QueryConvert<GLint>(Kind::c, -2.0) == -2147483647 - 1,
              "the colour mapping saturates outside [-1, 1]");

template <class T>
struct StateQueryTemplate {
    static void Get(GLApiExec& oExec, GLenum ePname, T* pParams) {
        const Row* poRow = Find(ePname);
        if (poRow == nullptr) {
            oExec.m_oErrorRecord.Record(glenum::INVALID_ENUM);
            return;
        }
        if (poRow->read == nullptr) return;
        double adValues[kMaxElements];
        const MUINT32 uiCount = poRow->read(oExec, *poRow, adValues);
        for (MUINT32 k = 0; k < uiCount; ++k) pParams[k] = QueryConvert<T>(poRow->kind, adValues[k]);
    }
};

}  // namespace statequery
