#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/runtime/MathMatrix.h"

namespace {

// Row-major 1..N*N, loaded so that M(r,c) = r*N + c + 1.
template <class M>
M Counting() {
    float a[M::kCount];
    for (int i = 0; i < M::kCount; ++i) a[i] = static_cast<float>(i + 1);
    M m;
    m.LoadTransposed(a);
    return m;
}

template <class M>
M Translation(double x, double y, double z) {
    M m;
    m.SetIdentity();
    m[12] = static_cast<typename std::remove_reference_t<decltype(m[0])>>(x);
    m[13] = static_cast<typename std::remove_reference_t<decltype(m[0])>>(y);
    m[14] = static_cast<typename std::remove_reference_t<decltype(m[0])>>(z);
    return m;
}

template <class M>
bool IsIdentity(const M& m) {
    for (int r = 0; r < M::kOrder; ++r)
        for (int c = 0; c < M::kOrder; ++c)
            if (m.At(r, c) != (r == c ? 1 : 0)) return false;
    return true;
}

template <class M>
double MaxDeviationFromIdentity(const M& m) {
    double worst = 0;
    for (int r = 0; r < M::kOrder; ++r)
        for (int c = 0; c < M::kOrder; ++c)
            worst = std::fmax(worst, std::fabs(static_cast<double>(m.At(r, c)) - (r == c ? 1.0 : 0.0)));
    return worst;
}

// Random, well-conditioned: a dominant diagonal with random entries around it.
template <class M>
M RandomInvertible(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    M m;
    for (int r = 0; r < M::kOrder; ++r)
        for (int c = 0; c < M::kOrder; ++c) m.At(r, c) = static_cast<float>(u(rng) + (r == c ? 4.0 : 0.0));
    return m;
}

TEST(Matrix, StorageIsColumnAfterColumn) {
    const Mat4f m = Counting<Mat4f>();
    EXPECT_EQ(m[4], 2.0f) << "element (0,1)";
    EXPECT_EQ(m[1], 5.0f) << "element (1,0)";
    EXPECT_EQ(m[15], 16.0f);
    float back[16];
    m.StoreTransposed(back);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], static_cast<float>(i + 1));

    const Mat3d m3 = Counting<Mat3d>();
    EXPECT_EQ(m3[3], 2.0);
    EXPECT_EQ(m3[1], 4.0);

    double rows[16];
    for (int i = 0; i < 16; ++i) rows[i] = 0.1 * i;
    Mat4d d;
    d.LoadTransposed(rows);
    EXPECT_EQ(d.At(1, 2), 0.1 * 6);
    double out[16];
    d.StoreTransposed(out);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], rows[i]);
    float outF[16];
    d.StoreTransposed(outF);
    EXPECT_EQ(outF[6], static_cast<float>(0.1 * 6)) << "stored converted to the array's type";
}

TEST(Matrix, LoadKeepsOrderAndRoundsToElementType) {
    double src[16];
    for (int i = 0; i < 16; ++i) src[i] = 1.0 / (i + 3);
    Mat4f f;
    f.Load(src);
    Mat4d d;
    d.Load(src);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(f[i], static_cast<float>(src[i]));
        EXPECT_EQ(d[i], src[i]);
    }
    const float src9[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Mat3d m3;
    m3.Load(src9);
    EXPECT_EQ(m3.At(1, 0), 2.0) << "no reordering";
}

TEST(Matrix, ZeroIdentityTransposeAndElementwise) {
    Mat4d z;
    z.SetZero();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(z[i], 0.0);
    Mat3f id;
    EXPECT_TRUE(IsIdentity(id.SetIdentity()));

    const Mat3f m = Counting<Mat3f>();
    const Mat3f t = m.Transposed();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(t.At(r, c), m.At(c, r));

    const Mat3f sum = m + t;
    const Mat3f diff = m - t;
    EXPECT_EQ(sum.At(0, 1), 2.0f + 4.0f);
    EXPECT_EQ(diff.At(0, 1), 2.0f - 4.0f);
    Mat3f acc = m;
    acc += t;
    acc -= m;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(acc[i], t[i]);

    const float s = 0.5f;
    const Mat3f a = m * s;
    const Mat3f b = s * m;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(a[i], m[i] * 0.5f);
        EXPECT_EQ(b[i], a[i]);
    }
    EXPECT_EQ(m[0], 1.0f) << "operands untouched";
}

TEST(Matrix, ProductOrderAndPerStepRounding) {
    const Mat4f a = Counting<Mat4f>();
    const Mat4f b = a.Transposed();
    const Mat4f p = a * b;
    // R(r,c) = sum over k of A(r,k)*B(k,c): row r of A dotted with row c of A.
    EXPECT_EQ(p.At(0, 1), 1.0f * 5 + 2.0f * 6 + 3.0f * 7 + 4.0f * 8);
    EXPECT_EQ(p.At(3, 0), 13.0f * 1 + 14.0f * 2 + 15.0f * 3 + 16.0f * 4);
    const Mat4f q = b * a;
    EXPECT_EQ(q.At(0, 1), 1.0f * 2 + 5.0f * 6 + 9.0f * 10 + 13.0f * 14);

    // Summed from k = 0 with every partial sum rounded: 1 + 1e8 is lost in
    // float, so the float element is 0 and the double one 1.
    const float rows[16] = {1.0f, 1e8f, -1e8f, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Mat4f lhs;
    lhs.LoadTransposed(rows);
    Mat4d lhsD;
    lhsD.LoadTransposed(rows);
    Mat4f ones;
    ones.SetZero();
    ones[0] = ones[1] = ones[2] = 1.0f;  // column 0 = (1, 1, 1, 0)
    Mat4d onesD;
    onesD.Load(ones.m_aElements);
    EXPECT_EQ((lhs * ones).At(0, 0), 0.0f);
    EXPECT_EQ((lhsD * onesD).At(0, 0), 1.0);
}

TEST(Matrix, VectorProductsColumnAndRow) {
    const Mat4f m = Counting<Mat4f>();
    const Vec4f v(1.0f, 2.0f, 3.0f, 4.0f);
    const Vec4f col = m * v;
    const Vec4f row = v * m;
    EXPECT_TRUE(col.x == 30 && col.y == 70 && col.z == 110 && col.w == 150);
    EXPECT_TRUE(row.x == 90 && row.y == 100 && row.z == 110 && row.w == 120);

    const Mat3d m3 = Counting<Mat3d>();
    const Vec3d c3 = m3 * Vec3d(1.0, 0.0, -1.0);
    const Vec3d r3 = Vec3d(1.0, 0.0, -1.0) * m3;
    EXPECT_TRUE(c3.x == -2 && c3.y == -2 && c3.z == -2);
    EXPECT_TRUE(r3.x == -6 && r3.y == -6 && r3.z == -6);

    // A double matrix widens a float vector and computes in double.
    Mat4d d;
    d.SetIdentity();
    d.At(0, 1) = 0.1;
    const Vec4f third(1.0f, 1.0f / 3.0f, 0.0f, 1.0f);
    const Vec4d wide = d * third;
    EXPECT_EQ(wide.x, 1.0 + 0.1 * static_cast<double>(1.0f / 3.0f));
    const Vec4d wideRow = third * d;
    EXPECT_EQ(wideRow.y, 0.1 + static_cast<double>(1.0f / 3.0f));
}

TEST(Matrix, AffineTransforms) {
    const Mat4f t = Translation<Mat4f>(2, 3, 4);
    const Vec3f p = t.TransformPoint(Vec3f(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(p.x == 3 && p.y == 4 && p.z == 5);
    const Vec3f n = t.TransformNormal(Vec3f(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(n.x == 1 && n.y == 1 && n.z == 1) << "no translation";
    const Vec3f pr = t.Transposed().TransformPointRow(Vec3f(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(pr.x == 3 && pr.y == 4 && pr.z == 5);

    // Fourth row ignored: no division by w.
    Mat4d proj = Translation<Mat4d>(2, 3, 4);
    proj.At(3, 3) = 2.0;
    const Vec3d pd = proj.TransformPoint(Vec3d(1.0, 1.0, 1.0));
    EXPECT_TRUE(pd.x == 3 && pd.y == 4 && pd.z == 5);

    // (A*B) applied to a point scales first, then translates.
    Mat4d s;
    s.SetIdentity();
    s[0] = 2.0;
    s[5] = 3.0;
    s[10] = 4.0;
    const Vec3d q = (Translation<Mat4d>(2, 3, 4) * s).TransformPoint(Vec3d(1.0, 1.0, 1.0));
    EXPECT_TRUE(q.x == 4 && q.y == 6 && q.z == 8);

    // The normal of a non-uniform scale through the inverse: row vector
    // times the upper 3x3, so a scale by 2 in x halves the normal's x.
    Mat4f sx;
    sx.SetIdentity();
    sx[0] = 2.0f;
    sx[12] = 7.0f;
    const Vec3f nn = sx.Inverse().TransformNormal(Vec3f(1.0f, 1.0f, 0.0f));
    EXPECT_TRUE(nn.x == 0.5f && nn.y == 1.0f && nn.z == 0.0f);
}

TEST(Matrix, InverseEdgeCases) {
    Mat4f zero;
    zero.SetZero();
    EXPECT_TRUE(IsIdentity(zero.Inverse())) << "determinant 0";
    Mat4d col0Zero = Counting<Mat4d>();
    for (int r = 0; r < 4; ++r) col0Zero.At(r, 0) = 0.0;
    EXPECT_TRUE(IsIdentity(col0Zero.Inverse()));
    EXPECT_TRUE(IsIdentity(Counting<Mat4f>().Inverse())) << "rank 2, determinant exactly 0";
    Mat4d id;
    id.SetIdentity();
    EXPECT_TRUE(IsIdentity(id.Inverse()));

    const Mat4f inv = Translation<Mat4f>(2, 3, 4).Inverse();
    EXPECT_TRUE(inv[12] == -2 && inv[13] == -3 && inv[14] == -4);
    Mat4f expect = Translation<Mat4f>(-2, -3, -4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(inv[i], expect[i]) << i;

    // Exact when every step is: scale by powers of two with a translation.
    Mat4d st = Translation<Mat4d>(8, -4, 2);
    st[0] = 2.0;
    st[5] = 0.25;
    st[10] = -4.0;
    const Mat4d sti = st.Inverse();
    EXPECT_TRUE(sti[0] == 0.5 && sti[5] == 4.0 && sti[10] == -0.25);
    EXPECT_TRUE(sti[12] == -4.0 && sti[13] == 16.0 && sti[14] == 0.5);

    // Every cofactor of column 0 is 2, so the determinant's terms are 1, 0,
    // -1e8 and 1e8. Added from row 3 up they give 1 in float; from row 0
    // down, 1 is lost against 1e8 and the matrix would pass for singular.
    const float rows[16] = {0.5f, 1, 1, 1, 0, 0, 0, -2, -5e7f, 1, 0, 0, 5e7f, -2, -1, 1};
    Mat4f cancel;
    cancel.LoadTransposed(rows);
    EXPECT_EQ(cancel.Inverse().At(0, 0), 2.0f);
}

TEST(Matrix, InversesOfRandomMatrices) {
    std::mt19937 rng(1234);
    for (int n = 0; n < 50; ++n) {
        const Mat4f f = RandomInvertible<Mat4f>(rng);
        const Mat4d d = RandomInvertible<Mat4d>(rng);
        const Mat3f f3 = RandomInvertible<Mat3f>(rng);
        const Mat3d d3 = RandomInvertible<Mat3d>(rng);
        EXPECT_LT(MaxDeviationFromIdentity(f * f.Inverse()), 1e-5);
        EXPECT_LT(MaxDeviationFromIdentity(f.InverseLU() * f), 1e-5);
        EXPECT_LT(MaxDeviationFromIdentity(d * d.Inverse()), 1e-13);
        EXPECT_LT(MaxDeviationFromIdentity(d.InverseLU() * d), 1e-13);
        EXPECT_LT(MaxDeviationFromIdentity(f3 * f3.InverseLU()), 1e-5);
        EXPECT_LT(MaxDeviationFromIdentity(d3.InverseLU() * d3), 1e-13);
    }
}

// Without row exchanges a zero pivot would divide by zero and fill the
// result with infinities and NaNs even for invertible matrices.
TEST(Matrix, InverseLUExchangesRowsOnZeroPivot) {
    // Swap of the first two axes: A(0,0) = 0, its own inverse.
    const float swap[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Mat4f s;
    s.LoadTransposed(swap);
    const Mat4f si = s.InverseLU();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(si[i], s[i]) << i;

    // Zero pivot only at the second step; the exchange there must also move
    // the part of L already computed.
    const float late[9] = {1, 2, 3, 2, 4, 7, 3, 5, 6};
    Mat3d l;
    l.LoadTransposed(late);
    const Mat3d li = l.InverseLU();
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(std::isfinite(li[i])) << i;
    EXPECT_LT(MaxDeviationFromIdentity(l * li), 1e-14);

    // A cyclic permutation needs an exchange at every step.
    const float cyc[16] = {0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    Mat4d c;
    c.LoadTransposed(cyc);
    const Mat4d ci = c.InverseLU();
    const Mat4d ct = c.Transposed();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(ci[i], ct[i]) << i;

    // Singular: no usable pivot, identity as from Inverse.
    Mat3f z;
    z.SetZero();
    EXPECT_TRUE(IsIdentity(z.InverseLU()));
    EXPECT_TRUE(IsIdentity(Counting<Mat3d>().InverseLU())) << "rank 2";
}

TEST(Matrix, InverseLUWithoutExchangeIsExactWhereArithmeticIs) {
    // Lower-triangular with power-of-two entries: every step is exact.
    const float rows[9] = {2, 0, 0, 4, 4, 0, -8, 2, 0.5f};
    Mat3f m;
    m.LoadTransposed(rows);
    const Mat3f inv = m.InverseLU();
    const Mat3f prod = m * inv;
    EXPECT_TRUE(IsIdentity(prod));
    EXPECT_EQ(inv.At(0, 0), 0.5f);
    EXPECT_EQ(inv.At(1, 0), -0.5f);
    EXPECT_EQ(inv.At(2, 2), 2.0f);
}

}  // namespace
