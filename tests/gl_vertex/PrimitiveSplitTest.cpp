// A change between glBegin and glEnd that the hardware path cannot apply to
// part of a primitive (a material while lighting is on), on the simulated
// board: a primitive of whole triangles starts again on the hardware path;
// any other is split, its complete part drawn by the hardware path and its
// pending vertices, with the rest of the primitive, by the software path,
// which hands the context back at glEnd. The primitives of both, read back
// from the lists and the processed vertices, are GL's.
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"
#include "gl_vertex/RangeDevice.h"
#include "gl_vertex/VertexRoadRig.h"

namespace vertexroad {
namespace {

using rsroad::Mode;
using vertexrig::RangeDevice;

constexpr GLenum kLighting = 0x0B50, kAmbient = 0x1200, kFront = 0x0404, kDiffuse = 0x1201;

using Ids = std::vector<std::vector<MUINT32>>;

class PrimitiveSplit : public VertexRoad {
protected:
    void StartSplit() {
        Start();
        if (HasFatalFailure()) return;
        software = context->Device()->GetSoftwareVertexPath();
        software->SetOutputDevice(&swDevice);
        GLEntry::glViewport(0, 0, 64, 64);
    }
    // Vertex i at x = i / 8 - 1/2: its id comes back from either side.
    static Position At(MUINT32 i) { return {GLfloat(i) / 8.0f - 0.5f, (i % 3) * 0.25f - 0.25f, 0.0f, 1.0f}; }
    static MUINT32 Id(GLfloat x) { return static_cast<MUINT32>(std::lround((x + 0.5f) * 8.0f)); }
    // The hardware path's primitives, by vertex id.
    Ids Hardware() const {
        Ids out;
        for (const Prim& p : device->prims) {
            std::vector<MUINT32> v;
            for (const Position& q : p) v.push_back(Id(q[0]));
            if (v.size() == 3)
                glprim::AddTriangle(&out, v[0], v[1], v[2]);
            else
                out.push_back(v);
        }
        return out;
    }
    // The software path's primitives: its processed vertices (window x =
    // 32 (x + 1) through the 64 x 64 viewport) by range and code.
    Ids Software() const {
        Ids out;
        const MUINT32 size = software->format.size;
        for (const RangeDevice::Range& r : swDevice.ranges) {
            std::vector<MUINT32> v;
            for (MUINT32 k = r.first; k < r.end; ++k) {
                GLfloat x;
                std::memcpy(&x, software->views[0].dma.Start() + r.base + size_t(k) * size, 4);
                v.push_back(Id(x / 32.0f - 1.0f));
            }
            glprim::Decompose(glprim::HwShape(r.code), v, &out);
        }
        return out;
    }
    static Ids Gl(GLenum mode, MUINT32 n) {
        std::vector<MUINT32> v(n);
        for (MUINT32 i = 0; i < n; ++i) v[i] = i;
        Ids out;
        glprim::Decompose(glprim::GlShape(mode), v, &out);
        return out;
    }
    static Ids Sorted(Ids v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    // mode with n vertices and a material change after the first m.
    void DrawWithMaterial(GLenum mode, MUINT32 n, MUINT32 m, GLenum eParameter = kAmbient) {
        const GLfloat afMaterial[4] = {0.5f, 0.25f, 0.75f, 1.0f};
        GLEntry::glBegin(mode);
        for (MUINT32 i = 0; i < n; ++i) {
            if (i == m) GLEntry::glMaterialfv(kFront, eParameter, afMaterial);
            GLEntry::glVertex3fv(At(i).data());
            if (i == m) after = context->Get()->m_poCurrentRecord->directDrawTable;
        }
        GLEntry::glEnd();
        GLEntry::glFinish();
    }

    SoftwareVertexPath* software = nullptr;
    RangeDevice swDevice;
    GLDrawTable* after = nullptr;
};

struct SplitRow {
    const char* name;
    GLenum mode;
    MUINT32 count, change;
    bool split;
};
const SplitRow kSplitRows[] = {
    {"whole triangles restart here", TRIANGLES, 9, 6, false},
    {"whole quads restart here", QUADS, 12, 8, false},
    {"a triangle strip splits: three carried, parity kept", TRIANGLE_STRIP, 9, 5, true},
    {"a strip of an even count splits", TRIANGLE_STRIP, 8, 4, true},
    {"half a triangle list splits", TRIANGLES, 8, 4, true},
    {"a fan splits at its centre", TRIANGLE_FAN, 8, 5, true},
    {"a line strip splits", LINE_STRIP, 7, 4, true},
    {"a line loop, whole, goes over and closes", LINE_LOOP, 6, 3, true},
    {"a quad strip splits", QUAD_STRIP, 10, 5, true},
    {"a polygon splits into its fan", POLYGON, 7, 4, true},
};

using PrimitiveSplitRoad = PrimitiveSplit;

// Lit vertices: each row's primitives come out as GL's, shared between the
// paths as the row says; the next primitive is the hardware path's again.
TEST_P(PrimitiveSplitRoad, AMaterialInsideAPrimitiveKeepsGlsPrimitives) {
    StartSplit();
    if (HasFatalFailure()) return;
    GLEntry::glEnable(kLighting);
    for (const SplitRow& r : kSplitRows) {
        SCOPED_TRACE(r.name);
        device->prims.clear();
        swDevice.ranges.clear();
        DrawWithMaterial(r.mode, r.count, r.change);
        Ids drawn = Hardware(), sw = Software();
        EXPECT_EQ(after == software, r.split) << "the path of the vertices after the change";
        EXPECT_EQ(!sw.empty(), r.split) << "the software path drew the rest";
        drawn.insert(drawn.end(), sw.begin(), sw.end());
        EXPECT_EQ(Sorted(drawn), Sorted(Gl(r.mode, r.count)));
        EXPECT_EQ(context->Exec().m_ucMaterialPending, 0) << "glEnd clears the split-primitive flag";
        device->prims.clear();
        swDevice.ranges.clear();
        GLEntry::glBegin(POINTS);
        GLEntry::glVertex3fv(At(3).data());
        GLEntry::glEnd();
        GLEntry::glFinish();
        EXPECT_EQ(context->Get()->m_poCurrentRecord->directDrawTable, static_cast<GLDrawTable*>(path));
        EXPECT_EQ(Hardware(), (Ids{{3}}));
        EXPECT_TRUE(swDevice.ranges.empty());
    }
}

// Unlit vertices show no material: the primitive stays whole on the hardware path.
TEST_P(PrimitiveSplitRoad, AnUnlitPrimitiveIsNotSplitByAMaterial) {
    StartSplit();
    if (HasFatalFailure()) return;
    DrawWithMaterial(TRIANGLE_STRIP, 7, 3);
    EXPECT_EQ(after, static_cast<GLDrawTable*>(path));
    EXPECT_TRUE(swDevice.ranges.empty());
    EXPECT_EQ(Sorted(Hardware()), Sorted(Gl(TRIANGLE_STRIP, 7)));
    EXPECT_EQ(device->ranges, 1u) << "one range: nothing was restarted";
}

// A scalar material (glMaterialf) on a half-done fan splits it as well.
TEST_P(PrimitiveSplitRoad, AScalarMaterialSplitsAsTheVectorOneDoes) {
    StartSplit();
    if (HasFatalFailure()) return;
    GLEntry::glEnable(kLighting);
    GLEntry::glBegin(TRIANGLE_FAN);
    for (MUINT32 i = 0; i < 4; ++i) GLEntry::glVertex3fv(At(i).data());
    GLEntry::glMaterialf(kFront, 0x1601, 12.0f);  // GL_SHININESS
    EXPECT_EQ(context->Get()->m_poCurrentRecord->directDrawTable, static_cast<GLDrawTable*>(software));
    for (MUINT32 i = 4; i < 7; ++i) GLEntry::glVertex3fv(At(i).data());
    GLEntry::glEnd();
    GLEntry::glFinish();
    Ids drawn = Hardware(), sw = Software();
    drawn.insert(drawn.end(), sw.begin(), sw.end());
    EXPECT_EQ(Sorted(drawn), Sorted(Gl(TRIANGLE_FAN, 7)));
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, PrimitiveSplitRoad, ::testing::Values(Mode::Direct, Mode::Kernel),
                         rsroad::ModeName);

}  // namespace
}  // namespace vertexroad
