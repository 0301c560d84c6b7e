// GLMatrix4, GLVec3 and GLVec4: storage and product order, the worked
// examples of the matrix operations, the rounding rules (sums from +0, one
// division per element of the inverse) and the vector operations' edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Common/ICD/GL/swtnl/GLMatrix4.h"

namespace {

GLMatrix4 Identity() {
    GLMatrix4 m;
    m.SetIdentity();
    return m;
}

GLMatrix4 Diagonal(GLfloat a, GLfloat b, GLfloat c, GLfloat d) {
    GLMatrix4 m;
    m.SetElements(a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d);
    return m;
}

// As glTranslate builds it: the translation in e12..e14.
GLMatrix4 Translation(GLfloat x, GLfloat y, GLfloat z) {
    GLMatrix4 m = Identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

bool SignBit(GLfloat f) { return std::signbit(f); }

MUINT32 Bits(GLfloat f) {
    MUINT32 u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

void ExpectBitsEqual(const GLMatrix4& a, const GLMatrix4& b, const char* pszWhat) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Bits(a[i]), Bits(b[i])) << pszWhat << " element " << i;
}

void ExpectVec(const GLVec4& v, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.w, w);
}

TEST(GLMatrix4Test, LayoutAndProductOrderFollowGL) {
    // TransformPoint of the origin reads storage row 3: the translation.
    GLMatrix4 m;
    for (int i = 0; i < 16; ++i) m[i] = static_cast<GLfloat>(i + 1);
    ExpectVec(GLMatrix4::TransformPoint(GLVec4{0, 0, 0, 1}, m), 13, 14, 15, 16);

    // Multiply(a, b) transforms by a first: translate(1, 2, 3) then scale 2.
    const GLMatrix4 oTranslate = Translation(1, 2, 3);
    const GLMatrix4 oScale = Diagonal(2, 2, 2, 1);
    ExpectVec(GLMatrix4::TransformPoint(GLVec4{1, 1, 1, 1}, GLMatrix4::Multiply(oTranslate, oScale)), 4, 6, 8, 1);

    // glMultMatrix: M <- M·B, so the scale applies to the point first.
    GLMatrix4 oCurrent = oTranslate;
    oCurrent.MultiplyInPlace(oScale);
    ExpectVec(GLMatrix4::TransformPoint(GLVec4{1, 1, 1, 1}, oCurrent), 3, 4, 5, 1);
    const GLfloat afScale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    const GLdouble adScale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    GLMatrix4 oFloats = oTranslate, oDoubles = oTranslate;
    oFloats.MultiplyByFloats(afScale);
    oDoubles.MultiplyByDoubles(adScale);
    ExpectBitsEqual(oFloats, oCurrent, "MultiplyByFloats");
    ExpectBitsEqual(oDoubles, oCurrent, "MultiplyByDoubles");
    // The pre-multiplying form is the other order.
    GLMatrix4 oPre = oTranslate;
    oPre.PreMultiplyInPlace(oScale);
    ExpectVec(GLMatrix4::TransformPoint(GLVec4{1, 1, 1, 1}, oPre), 4, 6, 8, 1);

    // The identity on either side gives the other operand exactly.
    ExpectBitsEqual(GLMatrix4::Multiply(Identity(), m), m, "I·m");
    ExpectBitsEqual(GLMatrix4::Multiply(m, Identity()), m, "m·I");
    // Transpose twice is exact.
    ExpectBitsEqual(GLMatrix4::Transpose(GLMatrix4::Transpose(m)), m, "transpose");
    EXPECT_EQ(GLMatrix4::Transpose(m)[1], m[4]);
}

TEST(GLMatrix4Test, SumsOfProductsStartFromPositiveZero) {
    // Every product of row 0 by column 0 is -0: a sum started from +0 is +0.
    GLMatrix4 a, b;
    a.Fill(-1.0f);
    b.Fill(0.0f);
    const GLMatrix4 r = GLMatrix4::Multiply(a, b);
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(SignBit(r[i])) << i;
    const GLVec4 v = GLMatrix4::TransformPoint(GLVec4{-1, -1, -1, -1}, b);
    EXPECT_FALSE(SignBit(v.x) || SignBit(v.y) || SignBit(v.z) || SignBit(v.w));
}

TEST(GLMatrix4Test, SetFromDoublesRoundsToNearest) {
    GLdouble ad[16] = {0.1, 1.0 / 3.0, 16777217.0, -0.0};
    GLMatrix4 m;
    m.SetFromDoubles(ad);
    EXPECT_EQ(m[0], 0.1f);
    EXPECT_EQ(m[1], 1.0f / 3.0f);
    EXPECT_EQ(m[2], 16777216.0f) << "a tie rounds to even";
    EXPECT_TRUE(SignBit(m[3]));
}

TEST(GLMatrix4Test, DeterminantMinorsAndAdjugate) {
    // Integer entries: every step is exact, so the values are those of the
    // textbook expansion.
    GLMatrix4 m;
    m.SetElements(2, -1, 0, 3, 1, 3, 2, 0, 0, 1, -2, 1, 4, 0, 1, 5);
    // rows {1,2,3} x columns {1,2,3}: |3 2 0; 1 -2 1; 0 1 5| = 3(-10-1) - 2(5-0) + 0 = -43.
    EXPECT_EQ(GLMatrix4::Minor3(m, 1, 2, 3, 1, 2, 3), -43.0f);
    // rows {0,1,2} x columns {0,1,3}: |2 -1 3; 1 3 0; 0 1 1| = 2(3) + 1(1) + 3(1) = 10.
    EXPECT_EQ(GLMatrix4::Minor3(m, 0, 1, 2, 0, 1, 3), 10.0f);
    // The determinant, expanded in exact rational arithmetic, is 4.
    EXPECT_EQ(GLMatrix4::Determinant(m), 4.0f);
    // adj(m)·m = det·I.
    const GLMatrix4 oProduct = GLMatrix4::Multiply(m, GLMatrix4::Adjugate(m));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(oProduct[i], i % 5 == 0 ? 4.0f : 0.0f) << i;
}

struct InvertRow {
    const char* what;
    GLMatrix4 m;
    GLfloat expected[16];
};

TEST(GLMatrix4Test, InvertDividesEveryAdjugateElementByTheDeterminant) {
    const InvertRow kRows[] = {
        {"diag(2, 4, 8, 1)", Diagonal(2, 4, 8, 1), {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 1}},
        // 3/30 and 6/30: a quotient, correctly rounded; 3 times the rounded
        // 1/30 would be 0.100000009.
        {"diag(10, 3, 1, 1)", Diagonal(10, 3, 1, 1), {0.1f, 0, 0, 0, 0, 1.0f / 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"diag(5, 6, 1, 1)", Diagonal(5, 6, 1, 1), {0.2f, 0, 0, 0, 0, 1.0f / 6, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"a zero row", Diagonal(1, 0, 1, 1), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"a zero matrix", Diagonal(0, 0, 0, 0), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const InvertRow& r : kRows) {
        const GLMatrix4 oInverse = GLMatrix4::Invert(r.m);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(oInverse[i], r.expected[i]) << r.what << " element " << i;
    }
    // A determinant of -0 is zero too: -1·(+0) - 0 + (-1)·(+0) - 0 is -0.
    GLMatrix4 oNegativeZero;
    oNegativeZero.Fill(0.0f);
    oNegativeZero[0] = -1;
    oNegativeZero[2] = -1;
    EXPECT_TRUE(SignBit(GLMatrix4::Determinant(oNegativeZero)));
    ExpectBitsEqual(GLMatrix4::Invert(oNegativeZero), Identity(), "det -0");
    // A determinant that is not a number is not zero.
    const GLMatrix4 oNaN = Diagonal(std::numeric_limits<GLfloat>::quiet_NaN(), 1, 1, 1);
    EXPECT_TRUE(std::isnan(GLMatrix4::Invert(oNaN)[5]));
    // A nearly singular matrix is still inverted (no tolerance).
    EXPECT_EQ(GLMatrix4::Invert(Diagonal(1e-20f, 1, 1, 1))[5], 1.0f);
}

TEST(GLMatrix4Test, InvertOfAModelViewRoundTrips) {
    // Rotation about z by atan(3/4), scale, translation: well conditioned.
    GLMatrix4 m;
    m.SetElements(0.8f, 0.6f, 0, 0, -1.2f, 1.6f, 0, 0, 0, 0, 2, 0, 5, -3, 7, 1);
    const GLMatrix4 oBack = GLMatrix4::Invert(GLMatrix4::Invert(m));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(oBack[i], m[i], 4e-6f * std::fmax(1.0f, std::fabs(m[i]))) << i;
    // The inverse takes a transformed point back.
    const GLVec4 p = GLMatrix4::TransformPoint(GLVec4{1, 2, 3, 1}, m);
    const GLVec4 q = GLMatrix4::TransformPoint(p, GLMatrix4::Invert(m));
    EXPECT_NEAR(q.x, 1, 1e-5f);
    EXPECT_NEAR(q.y, 2, 1e-5f);
    EXPECT_NEAR(q.z, 3, 1e-5f);
}

TEST(GLMatrix4Test, PlanesAndProjectionShortcut) {
    // A plane through the inverse transpose: the GL rule plane · M⁻¹. After
    // translating by (0, 0, 5), the plane z = 0 becomes z = 5 in eye space.
    const GLMatrix4 oPlaneMap = GLMatrix4::Transpose(GLMatrix4::Invert(Translation(0, 0, 5)));
    ExpectVec(GLMatrix4::TransformPoint(GLVec4{0, 0, 1, 0}, oPlaneMap), 0, 0, 1, -5);

    // glFrustum(-1, 1, -1, 1, 1, 10): the shortcut agrees with the full product.
    GLMatrix4 p;
    p.Fill(0.0f);
    p[0] = 1;
    p[5] = 1;
    p[10] = -11.0f / 9;
    p[11] = -1;
    p[14] = -20.0f / 9;
    const GLVec3 v{0.5f, -0.25f, -3};
    const GLVec4 oFull = GLMatrix4::TransformPoint(v, p);
    const GLVec4 oShort = p.Project(v);
    ExpectVec(oShort, oFull.x, oFull.y, oFull.z, oFull.w);
    EXPECT_EQ(oShort.w, 3.0f);

    GLMatrix4 s = Identity();
    s += Identity();
    EXPECT_EQ(s[0], 2.0f);
    EXPECT_EQ(s.Scaled(0.5f)[15], 1.0f);
}

TEST(GLVecTest, LengthNormaliseAndHomogeneousDivide) {
    const GLVec3 oZero{0, 0, 0};
    const GLVec3 n = oZero.Normalized();
    EXPECT_TRUE(n.x == 0 && n.y == 0 && n.z == 0);
    const GLVec3 u = GLVec3{3, 4, 0}.Normalized();
    EXPECT_EQ(u.x, 3.0f / 5.0f);
    EXPECT_EQ(u.y, 4.0f / 5.0f);
    EXPECT_EQ(u.z, 0.0f);
    EXPECT_EQ((GLVec3{3, 4, 12}).Length(), 13.0f);
    EXPECT_EQ((GLVec3{1, 2, 3}).Dot(GLVec3{4, -5, 6}), 12.0f);
    EXPECT_EQ((GLVec4{1, 2, 3, 4}).Dot(GLVec4{1, 1, 1, -1}), 2.0f);

    const GLVec3 h = GLVec3::FromHomogeneous(GLVec4{2, 4, 6, 2});
    EXPECT_TRUE(h.x == 1 && h.y == 2 && h.z == 3);
    const GLVec3 z = GLVec3::FromHomogeneous(GLVec4{1, 2, 3, 0});
    EXPECT_TRUE(z.x == 0 && z.y == 0 && z.z == 0);
    // w = 3: multiplied by the rounded reciprocal, not divided.
    const GLfloat r = 1.0f / 3.0f;
    const GLVec3 t = GLVec3::FromHomogeneous(GLVec4{9, 1, 0, 3});
    EXPECT_EQ(t.x, 9.0f * r);
    ExpectVec(GLVec4{9, 1, 0, 3}.Homogenized(), 9.0f * r, r, 0, r);
    ExpectVec(GLVec4{1, 2, 3, 0}.Homogenized(), 0, 0, 0, 0);
    ExpectVec(GLVec4{1, 2, 3, 1}.Homogenized(), 1, 2, 3, 1);
    ExpectVec(GLVec4{2, 4, 6, 8}.DividedBy(2), 1, 2, 3, 4);
    GLVec4 p;
    p.SetDefaultPosition();
    ExpectVec(p, 0, 0, 0, 1);
    ExpectVec(GLVec4::Widen(GLVec3{5, 6, 7}), 5, 6, 7, 1);
    EXPECT_EQ(*p.ElementAt(3), 1.0f);

    const GLVec3 c = GLVec3{1, 0, 0}.Cross(GLVec3{0, 1, 0});
    EXPECT_TRUE(c.x == 0 && c.y == 0 && c.z == 1);
}

TEST(GLVecTest, ToleranceTests) {
    struct Row {
        GLfloat b;
        bool nearly, apart;
    };
    const GLfloat fNaN = std::numeric_limits<GLfloat>::quiet_NaN();
    const Row kRows[] = {
        {2e-6f, false, true},    {5e-7f, true, false},
        {1e-6f, true, false},                           // 1e-6 as a float lies below the double 1e-6
        {1.01e-6f, false, true}, {fNaN, false, false},  // not near, and not counted as apart
    };
    for (const Row& r : kRows) {
        const GLVec3 a{0, 0, 0}, b{0, 0, r.b};
        EXPECT_EQ(a.NearlyEqual(b), r.nearly) << r.b;
        EXPECT_EQ(a.NotNearlyEqual(b), r.apart) << r.b;
        const GLVec4 a4{0, 0, 0, 0}, b4{0, 0, 0, r.b};
        EXPECT_EQ(a4.NearlyEqual(b4), r.nearly) << r.b;
        EXPECT_EQ(a4.NotNearlyEqual(b4), r.apart) << r.b;
    }
    // A NaN in an early component does not hide a difference in a later one.
    EXPECT_TRUE((GLVec3{fNaN, 0, 0}).NotNearlyEqual(GLVec3{0, 0, 1}));
}

TEST(GLVecTest, OrderingTakesTheSecondOperandOnEquality) {
    const GLVec3 a{0.0f, 1, 5}, b{-0.0f, 2, 3};
    EXPECT_TRUE(SignBit(GLVec3::Min(a, b).x)) << "+0 and -0 compare equal: b's -0";
    EXPECT_FALSE(SignBit(GLVec3::Min(b, a).x));
    EXPECT_TRUE(SignBit(GLVec3::Max(a, b).x));
    const GLVec3 lo = GLVec3::Min(a, b), hi = GLVec3::Max(a, b);
    EXPECT_TRUE(lo.y == 1 && lo.z == 3 && hi.y == 2 && hi.z == 5);
    EXPECT_EQ((GLVec3{4, 2, 3}).Smallest(), 2.0f);
    EXPECT_EQ((GLVec3{4, 2, 7}).Largest(), 7.0f);
    EXPECT_FALSE(SignBit((GLVec3{0.0f, -0.0f, 1}).Smallest())) << "a tie keeps the earlier component";
    EXPECT_TRUE((GLVec3{1, 2, 3}).AllLess(GLVec3{2, 3, 4}));
    EXPECT_FALSE((GLVec3{1, 2, 3}).AllLess(GLVec3{2, 2, 4}));
    EXPECT_TRUE((GLVec3{1, 2, 3}).AllLessOrEqual(GLVec3{2, 2, 4}));
}

}  // namespace
