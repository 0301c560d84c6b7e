// The state groups and the stream set of one software batch, without a
// context: what the per-vertex stages read and write.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Common/ICD/GL/State/LightingState.h"
#include "Common/ICD/GL/State/RasterState.h"
#include "Common/ICD/GL/State/SmallStates.h"
#include "Common/ICD/GL/State/TransformState.h"
#include "Common/ICD/GL/swtnl/SwEyeSpace.h"
#include "Common/ICD/GL/Texture/TextureState.h"
#include "core/runtime/GlobalAllocator.h"

// Builds the state groups in dependency order, since transform takes the texture state and
// lighting takes transform, and then gathers plain pointers to them for the stages under test.
// Tests write vertices through Put or At and hand the stages a Batch that refers to the same
// streams. DMat and NearRel give them a double-precision reference result and a tolerance to
// compare with.
class SwStageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        texture = std::make_unique<TextureState>(&errors);
        transform = std::make_unique<TransformState>(&errors, texture.get());
        lighting = std::make_unique<LightingState>(&errors, nullptr, transform.get());
        fog = std::make_unique<FogState>(&errors);
        point = std::make_unique<PointParameterState>(&errors);
        ASSERT_TRUE(streams.Build());
        // Filled last because it only borrows: the unique_ptr members keep ownership, and these
        // pointers are valid until TearDown.
        state = {transform.get(), lighting.get(), fog.get(), texture.get(), point.get(), &errors};
    }
    void TearDown() override {
        // The streams and groups go before the allocator is released, and the groups in reverse
        // order, so none outlives one it points to.
        streams.Destroy();
        point.reset();
        fog.reset();
        lighting.reset();
        transform.reset();
        texture.reset();
        GlobalAllocator::Release();
    }
    GLfloat* At(MUINT32 uiStream, MUINT32 i) { return SwElement(streams[uiStream], i); }
    // Writes four floats, so the stream's elements must have room for four.
    void Put(MUINT32 uiStream, MUINT32 i, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
        GLfloat* p = At(uiStream, i);
        p[0] = x;
        p[1] = y;
        p[2] = z;
        p[3] = w;
    }
    GLMatrix4& ModelView() { return *transform->m_oModelView.Top(); }
    SwBatchView Batch(MUINT32 n) { return {&streams, n}; }

    GLErrorRecord errors;
    std::unique_ptr<TextureState> texture;
    std::unique_ptr<TransformState> transform;
    std::unique_ptr<LightingState> lighting;
    std::unique_ptr<FogState> fog;
    std::unique_ptr<PointParameterState> point;
    SwVertexStreamSet streams;
    SwStageState state;
};

// A GL matrix in double precision: m[c][r] is column c, row r, as the
// matrix commands store it (storage row c).
struct DMat {
    double m[4][4];
    // Widening to double is exact. Element 12 of the flat array lands in m[3][0], the x
    // translation.
    static DMat Of(const GLMatrix4& g) {
        DMat d;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) d.m[c][r] = g.e[4 * c + r];
        return d;
    }
    // v and out must not overlap: out[0] is written before the later rows read v[0].
    void Apply(const double* v, double* out) const {
        for (int r = 0; r < 4; ++r) out[r] = m[0][r] * v[0] + m[1][r] * v[1] + m[2][r] * v[2] + m[3][r] * v[3];
    }
    // The inverse transpose's upper 3×3 applied to n: n' = (M^-1)^T n.
    void NormalTransform(const double* n, double* out) const {
        // cofactors of the upper 3×3 of M (affine matrices keep the inverse's
        // 3×3 as the 3×3's inverse)
        double a[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) a[r][c] = m[c][r];
        // The matrix must be invertible, as each cofactor below is divided by this determinant.
        const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        double inv[3][3];
        inv[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
        inv[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
        inv[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
        inv[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
        inv[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
        inv[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
        inv[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
        inv[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
        inv[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
        // Swapping the indices of inv applies the transpose. The result is not normalized: a scale
        // of (2, 1, 1) turns the normal (1, 0, 0) into (0.5, 0, 0).
        for (int r = 0; r < 3; ++r) out[r] = inv[0][r] * n[0] + inv[1][r] * n[1] + inv[2][r] * n[2];
    }
};

// |a - b| within tol × max(1, |b|).
inline ::testing::AssertionResult NearRel(double a, double b, double tol) {
    // The scale comes from b alone, so b should be the reference value. With tol 1e-5, b = 100
    // allows 1e-3 and b = 0.01 allows 1e-5.
    const double scale = std::fabs(b) > 1 ? std::fabs(b) : 1;
    // A NaN on either side makes this comparison false and so reports a failure.
    if (std::fabs(a - b) <= tol * scale) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " vs " << b;
}
