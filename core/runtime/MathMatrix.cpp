// The two matrix inverses. Every step is in the element type, in the order
// written, so float and double results are reproducible bit for bit.
#include "core/runtime/MathMatrix.h"

namespace {

// The three rows of a 4x4 matrix other than row r, in increasing order.
constexpr int kOtherRows[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};

}  // namespace

template <r7v_math_detail::Element T, int N>
requires(N == 3 || N == 4) Matrix<T, N> Matrix<T, N>::Inverse()
const requires(N == 4) {
    // 2x2 minors of columns 2 and 3 (hi) and of columns 0 and 1 (lo), for the
    // row pairs {0,1} {0,2} {1,2} {1,3} {0,3} {2,3}.
    T hi[4][4] = {};
    T lo[4][4] = {};
    constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {0, 3}, {2, 3}};
    for (const auto& pq : kPairs) {
        const int p = pq[0], q = pq[1];
        hi[p][q] = At(p, 2) * At(q, 3) - At(q, 2) * At(p, 3);
        lo[p][q] = At(p, 0) * At(q, 1) - At(q, 0) * At(p, 1);
    }

    // Cofactor of element (r, c): the 3x3 determinant without row r and
    // column c, expanded along the remaining column of the other pair, signed.
    auto cofactor = [&](int r, int c) -> T {
        const int i = kOtherRows[r][0], j = kOtherRows[r][1], k = kOtherRows[r][2];
        const int e = (c < 2) ? 1 - c : 5 - c;
        const T(&m)[4][4] = (c < 2) ? hi : lo;
        const T d = At(i, e) * m[j][k] - At(j, e) * m[i][k] + At(k, e) * m[i][j];
        return ((r + c) & 1) ? -d : d;
    };

    T col0[4];
    for (int r = 0; r < 4; ++r) col0[r] = cofactor(r, 0);
    // Laplace expansion along column 0, from row 3 up to row 0.
    const T det = ((At(3, 0) * col0[3] + At(2, 0) * col0[2]) + At(1, 0) * col0[1]) + At(0, 0) * col0[0];

    Matrix res;
    if (det == 0) return res.SetIdentity();
    const T inv = T(1) / det;
    for (int r = 0; r < 4; ++r) {
        res.At(0, r) = col0[r] * inv;
        for (int c = 1; c < 4; ++c) res.At(c, r) = cofactor(r, c) * inv;
    }
    return res;
}

template <r7v_math_detail::Element T, int N>
requires(N == 3 || N == 4) Matrix<T, N> Matrix<T, N>::InverseLU()
const {
    // lu[r][c] starts as A(r,c); step k turns row k into U(k, k..) and
    // column k below the diagonal into L(.., k). perm[j] is the row of A that
    // now sits in row j.
    T lu[N][N];
    int perm[N];
    T rcp[N];
    for (int r = 0; r < N; ++r) {
        perm[r] = r;
        for (int c = 0; c < N; ++c) lu[r][c] = At(r, c);
    }

    for (int k = 0; k < N; ++k) {
        // Column k of the remaining rows: U(k,k) for row k itself, and
        // L(i,k) before its scaling for the rows below.
        T col[N];
        for (int i = k; i < N; ++i) {
            T s = lu[i][k];
            for (int m = 0; m < k; ++m) s -= lu[i][m] * lu[m][k];
            col[i] = s;
        }
        if (col[k] == 0) {
            // No pivot in this row: bring up the row with the largest one.
            int best = -1;
            T bestMag = 0;
            for (int i = k + 1; i < N; ++i) {
                const T mag = col[i] < 0 ? -col[i] : col[i];
                if (mag > bestMag) {
                    bestMag = mag;
                    best = i;
                }
            }
            if (best < 0) {
                Matrix id;
                return id.SetIdentity();
            }
            for (int c = 0; c < N; ++c) {
                const T t = lu[k][c];
                lu[k][c] = lu[best][c];
                lu[best][c] = t;
            }
            {
                const T t = col[k];
                col[k] = col[best];
                col[best] = t;
            }
            {
                const int t = perm[k];
                perm[k] = perm[best];
                perm[best] = t;
            }
        }
        lu[k][k] = col[k];
        for (int j = k + 1; j < N; ++j) {
            T s = lu[k][j];
            for (int m = 0; m < k; ++m) s -= lu[k][m] * lu[m][j];
            lu[k][j] = s;
        }
        rcp[k] = T(1) / lu[k][k];
        for (int i = k + 1; i < N; ++i) lu[i][k] = col[i] * rcp[k];
    }

    // Row i of the inverse solves x*A = e_i: forward through U, then back
    // through L, then undo the row exchanges.
    Matrix res;
    for (int i = 0; i < N; ++i) {
        T z[N];
        for (int k = 0; k < N; ++k) {
            T s = (i == k) ? T(1) : T(0);
            for (int m = 0; m < k; ++m) s -= z[m] * lu[m][k];
            z[k] = s * rcp[k];
        }
        T y[N];
        y[N - 1] = z[N - 1];
        for (int k = N - 2; k >= 0; --k) {
            T s = z[k];
            for (int m = k + 1; m < N; ++m) s -= y[m] * lu[m][k];
            y[k] = s;
        }
        for (int j = 0; j < N; ++j) res.At(i, perm[j]) = y[j];
    }
    return res;
}

template struct Matrix<float, 3>;
template struct Matrix<float, 4>;
template struct Matrix<double, 3>;
template struct Matrix<double, 4>;
