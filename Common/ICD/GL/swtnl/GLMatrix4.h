// The GL side's single-precision matrix and vector types.
//
// GLMatrix4 holds sixteen floats e[0..15]; the element in storage row i and
// storage column j is e[4i + j]. A matrix given to glLoadMatrix keeps its
// order, so storage row i is GL column i and the GL element (row r, column c)
// is e[4c + r]: a translation lies in e[12..14].
//
// Multiply(a, b) is the GL product b·a (transform by a, then by b);
// TransformPoint(v, m) is the GL product m·v.
//
// Every product, quotient and partial sum is rounded to float before the next
// step. Sums of products start from +0 and add the products in ascending
// order (0 + p0 + p1 + p2 + p3), so a sum of -0 products is +0; the vector
// dot products add x, y, z (and w) in that order. Users on other paths (the
// transform state, lighting, clipping, uniform upload) rely on getting the
// same bits from the same inputs.
#pragma once

#include <xmmintrin.h>

#include <cmath>

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

struct GLVec3;
struct GLVec4;

struct GLMatrix4 {
    GLfloat e[16];

    GLfloat& operator[](int i) { return e[i]; }
    const GLfloat& operator[](int i) const { return e[i]; }

    void SetIdentity() {
        for (int i = 0; i < 16; ++i) e[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    void Fill(GLfloat s) {
        for (GLfloat& f : e) f = s;
    }
    void SetElements(GLfloat a0, GLfloat a1, GLfloat a2, GLfloat a3, GLfloat a4, GLfloat a5, GLfloat a6, GLfloat a7,
                     GLfloat a8, GLfloat a9, GLfloat a10, GLfloat a11, GLfloat a12, GLfloat a13, GLfloat a14,
                     GLfloat a15) {
        const GLfloat a[16] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15};
        SetFromFloats(a);
    }
    void SetFromFloats(const GLfloat* p) {
        for (int i = 0; i < 16; ++i) e[i] = p[i];
    }
    void SetFromDoubles(const GLdouble* p) {
        for (int i = 0; i < 16; ++i) e[i] = static_cast<GLfloat>(p[i]);
    }
    GLMatrix4& Assign(const GLMatrix4& s) {
        *this = s;
        return *this;
    }

    // r[4i+j] = sum over k of a[4i+k]·b[4k+j] (GL: b·a).
    static GLMatrix4 Multiply(const GLMatrix4& a, const GLMatrix4& b);
    // this = Multiply(b, this) (GL: M ← M·B, glMultMatrix); b is not this.
    void MultiplyInPlace(const GLMatrix4& b);
    void MultiplyByFloats(const GLfloat* p);
    void MultiplyByDoubles(const GLdouble* p);
    // this = Multiply(this, b) (GL: M ← B·M).
    void PreMultiplyInPlace(const GLMatrix4& b);

    // r[j] = sum over k of v[k]·m[4k+j] (GL: m·v).
    static GLVec4 TransformPoint(const GLVec4& v, const GLMatrix4& m);
    // TransformPoint((x, y, z, 1), m).
    static GLVec4 TransformPoint(const GLVec3& p, const GLMatrix4& m);
    // (e0·x, e5·y, e10·z + e14, e11·z): a projection without off-centre terms.
    GLVec4 Project(const GLVec3& p) const;

    static GLMatrix4 Transpose(const GLMatrix4& m);
    // The adjugate divided element by element by the determinant; the
    // identity when the determinant is +0 or -0 (no tolerance, no pivoting).
    static GLMatrix4 Invert(const GLMatrix4& m);
    // Expansion along storage row 0.
    static GLfloat Determinant(const GLMatrix4& m);
    // The transposed cofactor matrix.
    static GLMatrix4 Adjugate(const GLMatrix4& m);
    // The 3x3 determinant of storage rows r0..r2 and columns c0..c2.
    static GLfloat Minor3(const GLMatrix4& m, int r0, int r1, int r2, int c0, int c1, int c2);

    GLMatrix4& operator+=(const GLMatrix4& b) {
        for (int i = 0; i < 16; ++i) e[i] += b.e[i];
        return *this;
    }
    GLMatrix4 Scaled(GLfloat s) const {
        GLMatrix4 r;
        for (int i = 0; i < 16; ++i) r.e[i] = e[i] * s;
        return r;
    }
};
static_assert(sizeof(GLMatrix4) == 64);

namespace gl_math_detail {
// |a - b| rounded to float, compared with 1e-6 in double.
inline bool Near(GLfloat a, GLfloat b) { return std::fabs(static_cast<GLfloat>(a - b)) < 1e-6; }
inline bool Apart(GLfloat a, GLfloat b) { return std::fabs(static_cast<GLfloat>(a - b)) >= 1e-6; }
}  // namespace gl_math_detail

struct GLVec3 {
    GLfloat x, y, z;

    static GLVec3 Load(const GLfloat* p) { return {p[0], p[1], p[2]}; }
    void Store(GLfloat* p) const {
        p[0] = x;
        p[1] = y;
        p[2] = z;
    }

    void SetZero() { x = y = z = 0.0f; }
    void Fill(GLfloat s) { x = y = z = s; }
    void Set(GLfloat fx, GLfloat fy, GLfloat fz) {
        x = fx;
        y = fy;
        z = fz;
    }
    GLVec3& Assign(const GLVec3& s) {
        *this = s;
        return *this;
    }
    // (x, y, z) of v, w dropped.
    static GLVec3 Narrow(const GLVec4& v);
    // (x, y, z) when w is 1, (0, 0, 0) when w is 0, else (x·r, y·r, z·r) with r = 1/w.
    static GLVec3 FromHomogeneous(const GLVec4& p);

    GLfloat* ElementAt(int i) { return &x + i; }
    const GLfloat* ElementAt(int i) const { return &x + i; }

    GLVec3 operator+(const GLVec3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    GLVec3 operator-(const GLVec3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    GLVec3 operator*(GLfloat s) const { return {x * s, y * s, z * s}; }
    friend GLVec3 operator*(GLfloat s, const GLVec3& v) { return {s * v.x, s * v.y, s * v.z}; }
    GLVec3 operator/(GLfloat s) const { return {x / s, y / s, z / s}; }
    GLVec3 operator-() const { return {-x, -y, -z}; }
    GLVec3 operator*(const GLVec3& b) const { return {x * b.x, y * b.y, z * b.z}; }
    GLVec3 operator/(const GLVec3& b) const { return {x / b.x, y / b.y, z / b.z}; }
    GLVec3& operator+=(const GLVec3& b) { return *this = *this + b; }
    GLVec3& operator-=(const GLVec3& b) { return *this = *this - b; }
    GLVec3& operator*=(const GLVec3& b) { return *this = *this * b; }
    GLVec3& operator/=(const GLVec3& b) { return *this = *this / b; }
    GLVec3& operator*=(GLfloat s) { return *this = *this * s; }
    GLVec3& operator/=(GLfloat s) { return *this = *this / s; }

    GLfloat Dot(const GLVec3& b) const { return x * b.x + y * b.y + z * b.z; }
    GLfloat LengthSquared() const { return x * x + y * y + z * z; }
    GLfloat Length() const { return std::sqrt(LengthSquared()); }
    // Three divisions by the length; a vector of length exactly 0 unchanged.
    GLVec3 Normalized() const {
        const GLfloat fLength = Length();
        return fLength == 0.0f ? *this : *this / fLength;
    }
    GLVec3 Cross(const GLVec3& b) const { return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x}; }

    // Every component within 1e-6; stops at the first that is not (NaN is not).
    bool NearlyEqual(const GLVec3& b) const {
        using namespace gl_math_detail;
        return Near(x, b.x) && Near(y, b.y) && Near(z, b.z);
    }
    // Some component 1e-6 or more apart (NaN is not apart).
    bool NotNearlyEqual(const GLVec3& b) const {
        using namespace gl_math_detail;
        return Apart(x, b.x) || Apart(y, b.y) || Apart(z, b.z);
    }

    bool AllLess(const GLVec3& b) const { return x < b.x && y < b.y && z < b.z; }
    bool AllLessOrEqual(const GLVec3& b) const { return x <= b.x && y <= b.y && z <= b.z; }
    // On equality the second operand's value is taken.
    GLfloat Smallest() const {
        const GLfloat m = x > y ? y : x;
        return m > z ? z : m;
    }
    GLfloat Largest() const {
        const GLfloat m = y > x ? y : x;
        return z > m ? z : m;
    }
    static GLVec3 Min(const GLVec3& a, const GLVec3& b) {
        return {b.x > a.x ? a.x : b.x, b.y > a.y ? a.y : b.y, b.z > a.z ? a.z : b.z};
    }
    static GLVec3 Max(const GLVec3& a, const GLVec3& b) {
        return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
    }
};
static_assert(sizeof(GLVec3) == 12);

struct GLVec4 {
    GLfloat x, y, z, w;

    static GLVec4 Load(const GLfloat* p) { return {p[0], p[1], p[2], p[3]}; }
    void Store(GLfloat* p) const {
        p[0] = x;
        p[1] = y;
        p[2] = z;
        p[3] = w;
    }

    void Fill(GLfloat s) { x = y = z = w = s; }
    void SetDefaultPosition() { Set(0.0f, 0.0f, 0.0f, 1.0f); }
    void Set(GLfloat fx, GLfloat fy, GLfloat fz, GLfloat fw) {
        x = fx;
        y = fy;
        z = fz;
        w = fw;
    }
    GLVec4& Assign(const GLVec4& s) {
        *this = s;
        return *this;
    }
    // (x, y, z, 1).
    static GLVec4 Widen(const GLVec3& v) { return {v.x, v.y, v.z, 1.0f}; }
    // (x, y, z, 1) when w is 1, (0, 0, 0, 0) when w is 0, else (x·r, y·r, z·r, r) with r = 1/w.
    GLVec4 Homogenized() const {
        if (w == 1.0f) return {x, y, z, 1.0f};
        if (w == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
        const GLfloat r = 1.0f / w;
        return {x * r, y * r, z * r, r};
    }

    GLfloat* ElementAt(int i) { return &x + i; }
    const GLfloat* ElementAt(int i) const { return &x + i; }

    GLVec4 operator+(const GLVec4& b) const { return {x + b.x, y + b.y, z + b.z, w + b.w}; }
    GLVec4 operator-(const GLVec4& b) const { return {x - b.x, y - b.y, z - b.z, w - b.w}; }
    GLVec4 operator*(GLfloat s) const { return {x * s, y * s, z * s, w * s}; }
    friend GLVec4 operator*(GLfloat s, const GLVec4& v) { return {s * v.x, s * v.y, s * v.z, s * v.w}; }
    GLVec4 DividedBy(GLfloat s) const { return {x / s, y / s, z / s, w / s}; }
    GLVec4& operator+=(const GLVec4& b) { return *this = *this + b; }

    GLfloat Dot(const GLVec4& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }

    bool NearlyEqual(const GLVec4& b) const {
        using namespace gl_math_detail;
        return Near(x, b.x) && Near(y, b.y) && Near(z, b.z) && Near(w, b.w);
    }
    bool NotNearlyEqual(const GLVec4& b) const {
        using namespace gl_math_detail;
        return Apart(x, b.x) || Apart(y, b.y) || Apart(z, b.z) || Apart(w, b.w);
    }
};
static_assert(sizeof(GLVec4) == 16);

inline GLVec3 GLVec3::Narrow(const GLVec4& v) { return {v.x, v.y, v.z}; }

inline GLVec3 GLVec3::FromHomogeneous(const GLVec4& p) {
    if (p.w == 1.0f) return {p.x, p.y, p.z};
    if (p.w == 0.0f) return {0.0f, 0.0f, 0.0f};
    const GLfloat r = 1.0f / p.w;
    return {p.x * r, p.y * r, p.z * r};
}

// Row i of the product is 0 + a[i][0] b_0 + a[i][1] b_1 + ..., b_k the rows
// of b: the four lanes of one vector sum are the four sums of the row, each
// product and sum rounded as the scalar rule asks.
inline GLMatrix4 GLMatrix4::Multiply(const GLMatrix4& a, const GLMatrix4& b) {
    GLMatrix4 r;
    const __m128 b0 = _mm_loadu_ps(b.e), b1 = _mm_loadu_ps(b.e + 4), b2 = _mm_loadu_ps(b.e + 8),
                 b3 = _mm_loadu_ps(b.e + 12);
    for (int i = 0; i < 4; ++i) {
        __m128 s = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(_mm_set1_ps(a.e[4 * i]), b0));
        s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(a.e[4 * i + 1]), b1));
        s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(a.e[4 * i + 2]), b2));
        s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(a.e[4 * i + 3]), b3));
        _mm_storeu_ps(r.e + 4 * i, s);
    }
    return r;
}

inline void GLMatrix4::MultiplyInPlace(const GLMatrix4& b) { *this = Multiply(b, *this); }
inline void GLMatrix4::PreMultiplyInPlace(const GLMatrix4& b) { *this = Multiply(*this, b); }

inline void GLMatrix4::MultiplyByFloats(const GLfloat* p) {
    GLMatrix4 b;
    b.SetFromFloats(p);
    MultiplyInPlace(b);
}

inline void GLMatrix4::MultiplyByDoubles(const GLdouble* p) {
    GLMatrix4 b;
    b.SetFromDoubles(p);
    MultiplyInPlace(b);
}

inline GLVec4 GLMatrix4::TransformPoint(const GLVec4& v, const GLMatrix4& m) {
    GLVec4 r;
    for (int j = 0; j < 4; ++j) {
        GLfloat s = 0.0f;
        s += v.x * m.e[j];
        s += v.y * m.e[4 + j];
        s += v.z * m.e[8 + j];
        s += v.w * m.e[12 + j];
        *r.ElementAt(j) = s;
    }
    return r;
}

inline GLVec4 GLMatrix4::TransformPoint(const GLVec3& p, const GLMatrix4& m) {
    return TransformPoint(GLVec4::Widen(p), m);
}

inline GLVec4 GLMatrix4::Project(const GLVec3& p) const {
    return {e[0] * p.x, e[5] * p.y, e[10] * p.z + e[14], e[11] * p.z};
}

inline GLMatrix4 GLMatrix4::Transpose(const GLMatrix4& m) {
    GLMatrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.e[4 * i + j] = m.e[4 * j + i];
    return r;
}
