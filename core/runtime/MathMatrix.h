// Square matrices of order 3 and 4 in single and double precision.
//
// Storage is column after column, as OpenGL keeps it: element (row r,
// column c) of an order-N matrix is at index c*N + r, so the translation of an
// affine 4x4 transform sits at indices 12, 13 and 14. The elements are the
// whole object; default construction leaves them unset.
//
// Sums over k run from k = 0 upwards and start from the first product; in the
// float matrices every product and partial sum is rounded to float before the
// next step. Results that callers hash or compare depend on this order.
#pragma once

#include <type_traits>

#include "core/runtime/MathVector.h"
#include "core/runtime/MTypes.h"

namespace r7v_math_detail {

template <class T, int N>
struct VecOf;
template <class T>
struct VecOf<T, 3> {
    using Type = Vec3<T>;
};
template <class T>
struct VecOf<T, 4> {
    using Type = Vec4<T>;
};

// Component i of a vector (i is a constant after unrolling).
template <class V>
inline auto& Comp(V& v, int i) {
    switch (i) {
    case 0: return v.x;
    case 1: return v.y;
    case 2: return v.z;
    default:
        if constexpr (requires { v.w; })
            return v.w;
        else
            return v.z;
    }
}

}  // namespace r7v_math_detail

template <r7v_math_detail::Element T, int N>
requires(N == 3 || N == 4) struct Matrix {
    using Vec = typename r7v_math_detail::VecOf<T, N>::Type;
    static constexpr int kOrder = N;
    static constexpr int kCount = N * N;

    T m_aElements[kCount];

    Matrix() = default;

    T& operator[](int i) { return m_aElements[i]; }
    const T& operator[](int i) const { return m_aElements[i]; }
    T& At(int r, int c) { return m_aElements[c * N + r]; }
    const T& At(int r, int c) const { return m_aElements[c * N + r]; }

    Matrix& SetZero() {
        for (T& e : m_aElements) e = 0;
        return *this;
    }

    Matrix& SetIdentity() {
        for (int i = 0; i < kCount; ++i) m_aElements[i] = (i % (N + 1) == 0) ? T(1) : T(0);
        return *this;
    }

    // A*B: R(r,c) = sum over k of A(r,k)*B(k,c).
    Matrix operator*(const Matrix& b) const {
        Matrix res;
        for (int c = 0; c < N; ++c) {
            for (int r = 0; r < N; ++r) {
                T s = At(r, 0) * b.At(0, c);
                for (int k = 1; k < N; ++k) s += At(r, k) * b.At(k, c);
                res.At(r, c) = s;
            }
        }
        return res;
    }

    Matrix Transposed() const {
        Matrix res;
        for (int c = 0; c < N; ++c)
            for (int r = 0; r < N; ++r) res.At(r, c) = At(c, r);
        return res;
    }

    Matrix operator+(const Matrix& b) const {
        Matrix res = *this;
        return res += b;
    }
    Matrix operator-(const Matrix& b) const {
        Matrix res = *this;
        return res -= b;
    }

    Matrix& operator+=(const Matrix& b) {
        for (int i = 0; i < kCount; ++i) m_aElements[i] += b.m_aElements[i];
        return *this;
    }

    Matrix& operator-=(const Matrix& b) {
        for (int i = 0; i < kCount; ++i) m_aElements[i] -= b.m_aElements[i];
        return *this;
    }

    Matrix operator*(const T& s) const {
        Matrix res;
        for (int i = 0; i < kCount; ++i) res.m_aElements[i] = m_aElements[i] * s;
        return res;
    }

    friend Matrix operator*(const T& s, const Matrix& m) { return m * s; }

    // Column vector: r(i) = sum over k of M(i,k)*v(k), in the matrix's
    // precision (a float vector is widened for a double matrix).
    template <class V>
    typename r7v_math_detail::VecOf<T, N>::Type MulColumn(const V& v) const {
        Vec res;
        for (int i = 0; i < N; ++i) {
            T s = At(i, 0) * static_cast<T>(r7v_math_detail::Comp(v, 0));
            for (int k = 1; k < N; ++k) s += At(i, k) * static_cast<T>(r7v_math_detail::Comp(v, k));
            r7v_math_detail::Comp(res, i) = s;
        }
        return res;
    }

    // Row vector: r(j) = sum over k of v(k)*M(k,j).
    template <class V>
    typename r7v_math_detail::VecOf<T, N>::Type MulRow(const V& v) const {
        Vec res;
        for (int j = 0; j < N; ++j) {
            T s = static_cast<T>(r7v_math_detail::Comp(v, 0)) * At(0, j);
            for (int k = 1; k < N; ++k) s += static_cast<T>(r7v_math_detail::Comp(v, k)) * At(k, j);
            r7v_math_detail::Comp(res, j) = s;
        }
        return res;
    }

    Vec operator*(const Vec& v) const { return MulColumn(v); }
    friend Vec operator*(const Vec& v, const Matrix& m) { return m.MulRow(v); }

    // A double 4x4 matrix also takes a float vector and answers in double.
    // Templates, so that a float matrix's own operators (whose vector is
    // the same type) never share their signature.
    template <class V>
    requires(N == 4 && std::same_as<T, double> && std::same_as<V, Vec4f>) Vec operator*(const V& v) const {
        return MulColumn(v);
    }
    template <class V>
    requires(N == 4 && std::same_as<T, double> && std::same_as<V, Vec4f>) friend Vec operator*(const V& v,
                                                                                               const Matrix& m) {
        return m.MulRow(v);
    }

    // Affine point, column form: r(i) = M(i,0)*x + M(i,1)*y + M(i,2)*z + M(i,3);
    // the fourth row is ignored (no division).
    Vec3<T> TransformPoint(const Vec3<T>& p) const requires(N == 4) {
        Vec3<T> res;
        for (int i = 0; i < 3; ++i)
            r7v_math_detail::Comp(res, i) = At(i, 0) * p.x + At(i, 1) * p.y + At(i, 2) * p.z + At(i, 3);
        return res;
    }

    // Affine point, row form: r(j) = x*M(0,j) + y*M(1,j) + z*M(2,j) + M(3,j).
    Vec3<T> TransformPointRow(const Vec3<T>& p) const requires(N == 4) {
        Vec3<T> res;
        for (int j = 0; j < 3; ++j)
            r7v_math_detail::Comp(res, j) = p.x * At(0, j) + p.y * At(1, j) + p.z * At(2, j) + At(3, j);
        return res;
    }

    // Row vector times the upper-left 3x3 block, no translation. Given the
    // inverse of a transform this is the transformed normal (unnormalised).
    Vec3<T> TransformNormal(const Vec3<T>& n) const requires(N == 4) {
        Vec3<T> res;
        for (int j = 0; j < 3; ++j) r7v_math_detail::Comp(res, j) = n.x * At(0, j) + n.y * At(1, j) + n.z * At(2, j);
        return res;
    }

    // Adjugate inverse. A determinant of exactly 0 yields the identity.
    Matrix Inverse() const requires(N == 4);

    // Inverse through an LU factorisation (Doolittle). Rows are exchanged only
    // where a pivot is exactly 0, so every matrix that factorises as it stands
    // gets the unpivoted result; a matrix with no usable pivot is singular and
    // yields the identity, as Inverse does.
    Matrix InverseLU() const;

    // Copies the array in storage order (column after column).
    template <r7v_math_detail::Element S>
    Matrix& Load(const S* pValues) {
        for (int i = 0; i < kCount; ++i) m_aElements[i] = static_cast<T>(pValues[i]);
        return *this;
    }

    // The array holds the matrix row after row: M(r,c) = array[r*N + c].
    template <r7v_math_detail::Element S>
    Matrix& LoadTransposed(const S* pValues) requires(std::same_as<S, float> || (N == 4 && std::same_as<T, double>)) {
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) At(r, c) = static_cast<T>(pValues[r * N + c]);
        return *this;
    }

    // Writes the matrix row after row: array[r*N + c] = M(r,c).
    template <r7v_math_detail::Element S>
    void StoreTransposed(S* pValues) const requires(std::same_as<S, float> || (N == 4 && std::same_as<T, double>)) {
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) pValues[r * N + c] = static_cast<S>(At(r, c));
    }
};

using Mat3f = Matrix<float, 3>;
using Mat4f = Matrix<float, 4>;
using Mat3d = Matrix<double, 3>;
using Mat4d = Matrix<double, 4>;

extern template struct Matrix<float, 3>;
extern template struct Matrix<float, 4>;
extern template struct Matrix<double, 3>;
extern template struct Matrix<double, 4>;

static_assert(sizeof(Mat3f) == 9 * sizeof(float) && sizeof(Mat4f) == 16 * sizeof(float));
static_assert(sizeof(Mat3d) == 9 * sizeof(double) && sizeof(Mat4d) == 16 * sizeof(double));
static_assert(std::is_trivial_v<Mat4f> && std::is_standard_layout_v<Mat4d>);
