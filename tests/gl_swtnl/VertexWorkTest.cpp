// The per-vertex work on a context's software path: its streams go to eye
// space and are lit with the context's state, smooth and flat.
#include "Common/ICD/GL/swtnl/SwEyeSpace.h"
#include "Common/ICD/GL/swtnl/SwVertexWork.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"
#include "LightingModel.h"
#include "gl_context/ContextTestSupport.h"

namespace ctxtest {
namespace {

// Fills a context's vertex streams by hand, runs the eye-space and lighting steps on them and
// compares the front colours with a separate lighting model. Store writes object-space input and
// the batch state in Path(); the steps then leave eye-space results in the work streams, which
// Expect reads back as the model's input. Streams must exist before Store or Expect runs.
class SwVertexWorkTest : public ContextTest {
protected:
    SoftwareVertexPath& Path() { return *Device()->GetSoftwareVertexPath(); }
    GLfloat* At(MUINT32 uiStream, MUINT32 i) { return SwElement((*Path().Streams())[uiStream], i); }
    void Store(MUINT32 n) {
        SwVertexStreamSet& s = *Path().Streams();
        for (MUINT32 i = 0; i < n; ++i) {
            const GLfloat afPosition[4] = {0.5f * i, 1.0f - i, -2.0f - i, 1}, afNormal[4] = {0.0f, 0.6f, 0.8f, 0};
            const GLfloat afColor[4] = {0.2f * i, 0.5f, 0.9f, 0.5f};
            for (int k = 0; k < 4; ++k) {
                At(kSwPosition, i)[k] = afPosition[k];
                At(kSwNormal, i)[k] = afNormal[k];
                At(kSwFrontColor, i)[k] = At(kSwBackColor, i)[k] = afColor[k];
                At(kSwFrontSecondaryColor, i)[k] = At(kSwBackSecondaryColor, i)[k] = 0;
            }
            *At(kSwFogCoord, i) = 0;
        }
        Path().storedVertices = n;
        Path().primitiveMode = 4;
        (void)s;
    }
    // Lights the eye-space position and normal of vertex uiSource with the model and expects that
    // colour at vertex i. Equal indices check smooth lighting, a fixed uiSource checks flat. Alpha
    // is not compared.
    void Expect(MUINT32 i, MUINT32 uiSource) {
        const GLfloat* e = At(kSwWorkA, uiSource);
        const GLfloat* n = At(kSwWorkC, uiSource);
        const double v[3] = {e[0], e[1], e[2]}, nd[3] = {n[0], n[1], n[2]};
        Rgb p, s;
        ModelSide(Exec().Lighting(), Exec().Lighting().front, v, nd, false, p, s);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(At(kSwFrontColor, i)[c], p.c[c], 2e-5) << i << " " << c;
    }
};

TEST_F(SwVertexWorkTest, TheBatchIsLitSmoothAndFlat) {
    // Feedback mode makes the software path current with the context's streams.
    std::vector<GLfloat> afFeedback(64);
    // GL rejects entering feedback mode until a buffer has been given.
    GLEntry::glFeedbackBuffer(64, 0x0600, afFeedback.data());
    GLEntry::glRenderMode(0x1C01);
    GLEntry::glBegin(0);
    GLEntry::glEnd();
    ASSERT_NE(Path().Streams(), nullptr);
    ASSERT_TRUE(Path().Streams()->Usable());
    // Must precede the light: GL transforms a light position by the modelview matrix current at
    // the call, so (1, 2, 2) is kept as (1.25, 2, 1).
    GLEntry::glTranslatef(0.25f, 0, -1);
    const GLfloat afPosition[4] = {1, 2, 2, 1};
    GLEntry::glLightfv(0x4000, 0x1203, afPosition);
    GLEntry::glEnable(0x4000);
    GLEntry::glEnable(0x0B50);
    Store(3);
    SwVertexWorkEyeSpace(Path());
    SwVertexWorkTexGen(Path());
    SwVertexWorkLight(Path(), 0, 3);
    for (MUINT32 i = 0; i < 3; ++i) {
        // Exact in binary floating point: vertex 2 gives 0.5 * 2 + 0.25 = 1.25.
        EXPECT_EQ(At(kSwWorkA, i)[0], 0.5f * i + 0.25f);
        Expect(i, i);
    }
    // Flat: every vertex takes vertex 2's colours.
    Store(3);
    SwVertexStream& oSources = (*Path().Streams())[kSwStageIndicesC];
    oSources.cursor = oSources.first;
    for (MUINT16 us : {2, 2, 2}) {
        *reinterpret_cast<MUINT16*>(oSources.cursor) = us;
        oSources.cursor += oSources.stride;
    }
    SwVertexWorkEyeSpace(Path());
    SwVertexWorkLightFlat(Path(), 0, 3);
    for (MUINT32 i = 0; i < 3; ++i) Expect(i, 2);
    // The batch was stored without glBegin, so it is also removed by hand before feedback mode
    // ends.
    Path().storedVertices = 0;
    Path().primitiveMode = SoftwareVertexPath::kNoPrimitive;
    Path().Streams()->Rewind();
    GLEntry::glRenderMode(0x1C00);
    EXPECT_EQ(Error(), 0u);
}

}  // namespace
}  // namespace ctxtest
