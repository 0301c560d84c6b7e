#include <gtest/gtest.h>

#include <cmath>

#include "core/runtime/MathVector.h"

namespace {

TEST(Vector, ConstructionRoundsOrWidens) {
    const Vec3f f(0.1, 1.0 / 3.0, -2.5e-40);
    EXPECT_EQ(f.x, 0.1f);
    EXPECT_EQ(f.y, static_cast<float>(1.0 / 3.0));
    EXPECT_EQ(f.z, static_cast<float>(-2.5e-40)) << "double to float rounds to nearest, subnormals too";

    const Vec4d d(0.1f, 0.2f, 0.3f, 0.4f);  // widening: the float values exactly
    EXPECT_EQ(d.x, static_cast<double>(0.1f));
    EXPECT_EQ(d.w, static_cast<double>(0.4f));

    const float a[3] = {1.5f, 0.1f, -3.0f};
    const Vec3d fromArray(a);
    EXPECT_EQ(fromArray.y, static_cast<double>(0.1f));
    EXPECT_EQ(fromArray.z, -3.0);

    // An array of vectors is an array of components.
    Vec3f arr[2] = {Vec3f(1.0f, 2.0f, 3.0f), Vec3f(4.0f, 5.0f, 6.0f)};
    EXPECT_EQ(reinterpret_cast<const float*>(arr)[4], 5.0f);
}

TEST(Vector, ZeroAndOrigin) {
    Vec3d v(1.0, 2.0, 3.0);
    v.SetZero();
    EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0);
    Float4 f(9.0f, 9.0f, 9.0f, 9.0f);
    f.SetOrigin();
    EXPECT_TRUE(f.x == 0 && f.y == 0 && f.z == 0 && f.w == 1.0f);
    Vec4d o(9.0, 9.0, 9.0, 9.0);
    o.SetOrigin();
    EXPECT_TRUE(o.x == 0 && o.y == 0 && o.z == 0 && o.w == 1.0);
}

// 4097^2 = 16785409 is not a float: the float vectors square into 16785408.
// Two floats then root in single precision (4097 again), three or four in
// double (just below 4097); the double vectors keep 4097, two of them after a
// rounding of the root to single.
TEST(Vector, LengthPrecisionPerKind) {
    const double rootOfRounded = std::sqrt(16785408.0);
    ASSERT_NE(rootOfRounded, 4097.0);
    struct Row {
        const char* name;
        double got;
        double want;
    };
    const Row rows[] = {
        {"Vec2f", Vec2f(4097.0f, 0.0f).Length(), 4097.0},
        {"Vec3f", Vec3f(4097.0f, 0.0f, 0.0f).Length(), rootOfRounded},
        {"Vec4f", Vec4f(0.0f, 0.0f, 0.0f, 4097.0f).Length(), rootOfRounded},
        {"Vec2d (3,4)", Vec2d(3.0, 4.0).Length(), 5.0},
        {"Vec2d (1,1)", Vec2d(1.0, 1.0).Length(), static_cast<double>(static_cast<float>(std::sqrt(2.0)))},
        {"Vec3d", Vec3d(1.0, 1.0, 1.0).Length(), std::sqrt(3.0)},
        {"Vec4d", Vec4d(1.0, 2.0, 2.0, 4.0).Length(), 5.0},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.name;
}

TEST(Vector, NormalizeScalesAllComponentsWithSinglePrecisionResult) {
    Vec4f v4(0.0f, 0.0f, 3.0f, 4.0f);
    EXPECT_EQ(&v4.Normalize(), &v4);
    EXPECT_TRUE(v4.x == 0 && v4.y == 0 && v4.z == 0.6f && v4.w == 0.8f) << "w takes part";

    const float invRoot2 = static_cast<float>(1.0 / std::sqrt(2.0));
    Vec2d v2(1.0, 1.0);
    v2.Normalize();
    EXPECT_EQ(v2.x, static_cast<double>(invRoot2));
    EXPECT_EQ(v2.y, static_cast<double>(invRoot2));

    // Double vectors carry only single-precision accuracy once normalised.
    Vec3d v3(1.0, 2.0, 3.0);
    v3.Normalize();
    const double inv = 1.0 / std::sqrt(14.0);
    EXPECT_EQ(v3.x, static_cast<double>(static_cast<float>(1.0 * inv)));
    EXPECT_EQ(v3.z, static_cast<double>(static_cast<float>(3.0 * inv)));
    EXPECT_NE(v3.z, 3.0 * inv);

    // Vec2f divides in double; Vec3f multiplies by the double reciprocal.
    Vec2f f2(1.0f, 3.0f);
    f2.Normalize();
    const double len2 = static_cast<double>(std::sqrt(10.0f));
    EXPECT_EQ(f2.y, static_cast<float>(3.0 / len2));
    Vec3f f3(1.0f, 3.0f, 5.0f);
    f3.Normalize();
    EXPECT_EQ(f3.z, static_cast<float>(5.0 * (1.0 / std::sqrt(35.0))));
}

TEST(Vector, NormalizeOfZeroLeavesZero) {
    Vec2f a(0.0f, 0.0f);
    Vec3f b(0.0f, 0.0f, 0.0f);
    Vec4f c(0.0f, 0.0f, 0.0f, 0.0f);
    Vec2d d(0.0, 0.0);
    Vec3d e(0.0, 0.0, 0.0);
    Vec4d f(0.0, -0.0, 0.0, 0.0);
    a.Normalize();
    b.Normalize();
    c.Normalize();
    d.Normalize();
    e.Normalize();
    f.Normalize();
    EXPECT_TRUE(a.x == 0 && a.y == 0 && !std::isnan(a.x));
    EXPECT_TRUE(b.x == 0 && b.y == 0 && b.z == 0);
    EXPECT_TRUE(c.x == 0 && c.w == 0 && !std::isnan(c.w));
    EXPECT_TRUE(d.x == 0 && d.y == 0);
    EXPECT_TRUE(e.x == 0 && e.z == 0 && !std::isnan(e.z));
    EXPECT_TRUE(f.x == 0 && std::signbit(f.y) && f.w == 0) << "left exactly as it was";
}

TEST(Vector, Cross) {
    struct Row {
        Vec3f a, b, want;
    };
    const Row rows[] = {
        {Vec3f(1.0f, 0.0f, 0.0f), Vec3f(0.0f, 1.0f, 0.0f), Vec3f(0.0f, 0.0f, 1.0f)},
        {Vec3f(0.0f, 1.0f, 0.0f), Vec3f(1.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, -1.0f)},
        {Vec3f(1.0f, 2.0f, 3.0f), Vec3f(4.0f, 5.0f, 6.0f), Vec3f(-3.0f, 6.0f, -3.0f)},
    };
    for (const Row& r : rows) {
        const Vec3f c = Vec3f::Cross(r.a, r.b);
        EXPECT_TRUE(c.x == r.want.x && c.y == r.want.y && c.z == r.want.z) << c.x << " " << c.y << " " << c.z;
    }
    // Each product is rounded to float before the difference: 4097*4097 and
    // 4096*4098 round to the same float, so the float cross product is 0
    // where the double one is 1.
    const Vec3f f = Vec3f::Cross(Vec3f(4097.0f, 4096.0f, 0.0f), Vec3f(4098.0f, 4097.0f, 0.0f));
    const Vec3d d = Vec3d::Cross(Vec3d(4097.0, 4096.0, 0.0), Vec3d(4098.0, 4097.0, 0.0));
    EXPECT_EQ(f.z, 0.0f);
    EXPECT_EQ(d.z, 1.0);
}

}  // namespace
