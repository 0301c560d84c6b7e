// The query table and the conversion matrix: every worked example of the
// four generic queries, read back through the exported entry points from
// one of our contexts.
#include <cmath>

#include "Common/ICD/GL/Context/StateQuery.h"
#include "gl_context/ContextTestSupport.h"

namespace ctxtest {
namespace {

using statequery::Kind;
using statequery::QueryConvert;

// ---- The conversion matrix -------------------------------------------------------

struct ConversionRow {
    const char* text;
    Kind kind;
    // A double holds each 32-bit integer and each float exactly, so one column can serve all the
    // kinds.
    double source;
    // Taken from the source before any truncation: 0.25 gives 1 here although its integer form is
    // 0.
    GLboolean b;
    // Colours are scaled so that 1.0 becomes 2147483647, then truncated: 0.5 gives 1073741823.5
    // and reads as 1073741823. Floats, constants and doubles are truncated toward zero without
    // scaling, so -2.7 reads as -2.
    GLint i;
    // The source rounded to the nearest float. 4294967295 needs 32 significant bits and a float
    // has 24, so it becomes 4294967296.
    GLfloat f;
    // Equal to the source in each row, which is why the float rows spell it double(2.7f): the
    // literal 2.7 is a different double.
    GLdouble d;
};

// Out-of-range values part ways by kind. A float of 1e20 stops at 2147483647, but the all-ones
// mask keeps its bits and reads as -1. Colour -1.0 gives -2147483647, and the lowest integer is
// reached only by saturation, as with -3.0. That integer is written as -2147483647 - 1 because
// 2147483648 does not fit an int before the minus sign applies.
const ConversionRow kConversions[] = {
    {"colour 1.0", Kind::c, 1.0, 1, 2147483647, 1.0f, 1.0},
    {"colour 0.0", Kind::c, 0.0, 0, 0, 0.0f, 0.0},
    {"colour 0.5", Kind::c, 0.5, 1, 1073741823, 0.5f, 0.5},
    {"colour -1.0", Kind::c, -1.0, 1, -2147483647, -1.0f, -1.0},
    {"colour 3.0 saturates", Kind::c, 3.0, 1, 2147483647, 3.0f, 3.0},
    {"colour -3.0 saturates", Kind::c, -3.0, 1, -2147483647 - 1, -3.0f, -3.0},
    {"float 2.7 truncates", Kind::f, double(2.7f), 1, 2, 2.7f, double(2.7f)},
    {"float -2.7 truncates", Kind::f, double(-2.7f), 1, -2, -2.7f, double(-2.7f)},
    {"float 0.25", Kind::f, 0.25, 1, 0, 0.25f, 0.25},
    {"float 1e20 saturates", Kind::f, double(1e20f), 1, 2147483647, 1e20f, double(1e20f)},
    {"constant 0.25", Kind::k, 0.25, 1, 0, 0.25f, 0.25},
    {"enum GL_EXP", Kind::e, 0x0800, 1, 0x0800, 2048.0f, 2048.0},
    {"mask all ones", Kind::e, 4294967295.0, 1, -1, 4294967296.0f, 4294967295.0},
    {"signed -5", Kind::i, -5, 1, -5, -5.0f, -5.0},
    {"flag 0", Kind::b, 0, 0, 0, 0.0f, 0.0},
    {"double depth 0.75", Kind::d, 0.75, 1, 0, 0.75f, 0.75},
    {"double 0.1 rounds to float", Kind::d, 0.1, 1, 0, 0.1f, 0.1},
};

TEST(QueryConversion, EveryKindIntoEveryForm) {
    for (const ConversionRow& r : kConversions) {
        EXPECT_EQ(QueryConvert<GLboolean>(r.kind, r.source), r.b) << r.text;
        EXPECT_EQ(QueryConvert<GLint>(r.kind, r.source), r.i) << r.text;
        EXPECT_EQ(QueryConvert<GLfloat>(r.kind, r.source), r.f) << r.text;
        EXPECT_EQ(QueryConvert<GLdouble>(r.kind, r.source), r.d) << r.text;
    }
}

// ---- The four queries on a context ---------------------------------------------------

class QueryTest : public ContextTest {
protected:
    // T selects the entry point, and n is the number of values the caller expects. A query that
    // writes nothing hands back the fill, so tests of refused queries pass a fill that could not
    // be the answer.
    template <class T>
    std::vector<T> Get(GLenum ePname, size_t n, T fill = T(0x5A)) {
        std::vector<T> a(n + 1, fill);  // one more: nothing is written past the row's count
        if constexpr (std::is_same_v<T, GLboolean>)
            GLEntry::glGetBooleanv(ePname, a.data());
        else if constexpr (std::is_same_v<T, GLint>)
            GLEntry::glGetIntegerv(ePname, a.data());
        else if constexpr (std::is_same_v<T, GLfloat>)
            GLEntry::glGetFloatv(ePname, a.data());
        else
            GLEntry::glGetDoublev(ePname, a.data());
        EXPECT_EQ(a[n], fill) << std::hex << ePname << " writes past its count";
        // The guard element is dropped so that the result compares equal to a plain list of n
        // values.
        a.pop_back();
        return a;
    }
};

TEST_F(QueryTest, CurrentColourInTheFourForms) {
    // The -1.0 must survive in the current colour, since the integer form below expects
    // -2147483647 and the float form -1.0.
    GLEntry::glColor4f(1.0f, 0.0f, 0.5f, -1.0f);
    EXPECT_EQ(Get<GLint>(0x0B00, 4), (std::vector<GLint>{2147483647, 0, 1073741823, -2147483647}));
    EXPECT_EQ(Get<GLfloat>(0x0B00, 4), (std::vector<GLfloat>{1.0f, 0.0f, 0.5f, -1.0f}));
    EXPECT_EQ(Get<GLboolean>(0x0B00, 4), (std::vector<GLboolean>{1, 0, 1, 1}));
    EXPECT_EQ(Get<GLdouble>(0x0B00, 4), (std::vector<GLdouble>{1.0, 0.0, 0.5, -1.0}));
    EXPECT_EQ(Error(), 0u);
}

TEST_F(QueryTest, WidthsAndDepthRangesTruncateInTheIntegerForm) {
    GLEntry::glLineWidth(2.7f);
    EXPECT_EQ(Get<GLint>(0x0B21, 1), std::vector<GLint>{2});
    GLEntry::glDepthRange(0.25, 0.75);
    // Depth ranges are not scaled as colours are: 0.25 and 0.75 both truncate to 0, and the 1.0
    // set below reads as 1 and not as 2147483647.
    EXPECT_EQ(Get<GLint>(0x0B70, 2), (std::vector<GLint>{0, 0}));
    GLEntry::glDepthRange(0.0, 1.0);
    EXPECT_EQ(Get<GLint>(0x0B70, 2), (std::vector<GLint>{0, 1}));
    EXPECT_EQ(Get<GLint>(0x0B12, 2), (std::vector<GLint>{0, 32}));  // smooth point sizes 0.25 to 32
    EXPECT_EQ(Get<GLint>(0x0B13, 1), std::vector<GLint>{0});
}

TEST_F(QueryTest, MasksAndEnumsInEveryForm) {
    EXPECT_EQ(Get<GLdouble>(0x0B98, 1), std::vector<GLdouble>{4294967295.0});  // GL_STENCIL_WRITEMASK
    EXPECT_EQ(Get<GLint>(0x0B98, 1), std::vector<GLint>{-1});
    GLEntry::glFogi(0x0B65, 0x0800);
    // GL_EXP is 0x0800, whose low byte is 0. The boolean has to come from a comparison with zero,
    // because a plain cast to GLboolean would give 0.
    EXPECT_EQ(Get<GLboolean>(0x0B65, 1), std::vector<GLboolean>{1});
    EXPECT_EQ(Get<GLboolean>(0x8B49, 1), std::vector<GLboolean>{1});  // GL_MAX_FRAGMENT_UNIFORM_COMPONENTS
}

// Eight lights and six clip planes have enables. The fill of 7 shows that the 0 beyond each range
// was really written, and the error state is what tells the two ranges apart.
TEST_F(QueryTest, RangesAnswerAtTheirEdges) {
    // GL_LIGHT0 + 9: GL_INVALID_ENUM, and GL_FALSE written.
    EXPECT_EQ(Get<GLint>(0x4009, 1, 7), std::vector<GLint>{0});
    EXPECT_EQ(Error(), 0x500u);
    // GL_CLIP_PLANE0 + 7: GL_FALSE without an error.
    EXPECT_EQ(Get<GLint>(0x3007, 1, 7), std::vector<GLint>{0});
    EXPECT_EQ(Error(), 0u);
    // GL_LIGHT0 + 7 and GL_CLIP_PLANE0 + 5 read their enables.
    GLEntry::glEnable(0x4007);
    GLEntry::glEnable(0x3005);
    EXPECT_EQ(Get<GLboolean>(0x4007, 1), std::vector<GLboolean>{1});
    EXPECT_EQ(Get<GLboolean>(0x3005, 1), std::vector<GLboolean>{1});
    // GL_DRAW_BUFFER0 + 3 on the window: none.
    EXPECT_EQ(Get<GLint>(0x8828, 1), std::vector<GLint>{0});
    EXPECT_EQ(Error(), 0u);
}

TEST_F(QueryTest, AcceptedWithoutAnswerAndUnknownValues) {
    // The fill alone cannot separate an accepted value without an answer from an unknown one, as
    // both leave the sevens in place. Only the second raises GL_INVALID_ENUM.
    EXPECT_EQ(Get<GLint>(0x8024, 4, 7), (std::vector<GLint>{7, 7, 7, 7}));  // GL_HISTOGRAM
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(Get<GLint>(0x1234, 4, 7), (std::vector<GLint>{7, 7, 7, 7}));
    EXPECT_EQ(Error(), 0x500u);
    // These are real GL names, yet the generic queries refuse them just like an unknown value. The
    // error is read in each round, so one refusal cannot stand in for another.
    for (GLenum e : {0x0DF0u, 0x0DF3u, 0x8894u, 0x8CA0u}) {  // pointers, GL_ARRAY_BUFFER_BINDING, sprite origin
        EXPECT_EQ(Get<GLint>(e, 1, 7), std::vector<GLint>{7});
        EXPECT_EQ(Error(), 0x500u) << std::hex << e;
    }
}

TEST_F(QueryTest, TheActiveUnitPicksBindingsEnablesAndMatrices) {
    // 0x84C3 is GL_TEXTURE3. The binding, the enable and the matrix changed below must all go to
    // unit 3.
    GLEntry::glActiveTexture(0x84C3);
    EXPECT_EQ(Get<GLint>(0x84E0, 1), std::vector<GLint>{0x84C3});
    GLEntry::glBindTexture(0x0DE1, 9);
    GLEntry::glEnable(0x0DE1);
    // Without GL_TEXTURE as the matrix mode the translation would go to another stack.
    GLEntry::glMatrixMode(0x1702);
    GLEntry::glTranslatef(5, 6, 7);
    EXPECT_EQ(Get<GLint>(0x8069, 1), std::vector<GLint>{9});
    EXPECT_EQ(Get<GLboolean>(0x0DE1, 1), std::vector<GLboolean>{1});
    // Matrices read back column by column, so element 12 is the x translation.
    EXPECT_EQ(Get<GLfloat>(0x0BA8, 16)[12], 5.0f);
    // Back on unit 0, the same three queries must show its untouched state: no binding, disabled,
    // and no translation.
    GLEntry::glActiveTexture(0x84C0);
    EXPECT_EQ(Get<GLint>(0x8069, 1), std::vector<GLint>{0});
    EXPECT_EQ(Get<GLboolean>(0x0DE1, 1), std::vector<GLboolean>{0});
    EXPECT_EQ(Get<GLfloat>(0x0BA8, 16)[12], 0.0f);
}

TEST_F(QueryTest, StackDepthsAndTransposedMatrices) {
    // A stack that was never pushed has depth 1, since the current matrix counts.
    EXPECT_EQ(Get<GLint>(0x0BA3, 1), std::vector<GLint>{1});
    GLEntry::glPushMatrix();
    EXPECT_EQ(Get<GLint>(0x0BA3, 1), std::vector<GLint>{2});
    GLEntry::glLoadIdentity();
    GLEntry::glTranslatef(1, 2, 3);
    const auto m = Get<GLfloat>(0x0BA6, 16);
    // The transposed query swaps row and column, so element 4 * c + r moves to 4 * r + c: the
    // translation at 12, 13 and 14 appears at 3, 7 and 11.
    const auto t = Get<GLfloat>(0x84E3, 16);
    EXPECT_EQ((std::vector<GLfloat>{m[12], m[13], m[14]}), (std::vector<GLfloat>{1, 2, 3}));
    EXPECT_EQ((std::vector<GLfloat>{t[3], t[7], t[11]}), (std::vector<GLfloat>{1, 2, 3}));
    EXPECT_EQ(Get<GLint>(0x8640, 1), std::vector<GLint>{2});  // the current matrix mode's stack
}

TEST_F(QueryTest, AdapterDependentSizes) {
    // This is a reference to the capabilities the queries consult, so changes made here show up in
    // the existing context at once. They outlive the test unless put back, hence the copy.
    AdapterCaps& oCaps = WGLICDLink::Instance().m_oPrimaryCaps;
    const AdapterCaps oSaved = oCaps;
    EXPECT_EQ(Get<GLint>(0x0D33, 1), std::vector<GLint>{oCaps.reducedTextureSize ? 8192 : 16320});
    // From here the answers no longer depend on the adapter the test runs on.
    oCaps.reducedTextureSize = 1;
    oCaps.textureFormatBits = 0;
    EXPECT_EQ(Get<GLint>(0x0D33, 1), std::vector<GLint>{8192});
    EXPECT_EQ(Get<GLint>(0x84E8, 1), std::vector<GLint>{16320});  // renderbuffers keep the full size
    // Without DXT: no formats, and a count that says so.
    EXPECT_EQ(Get<GLint>(0x86A2, 1), std::vector<GLint>{0});
    EXPECT_EQ(Get<GLint>(0x86A3, 4, 7), (std::vector<GLint>{7, 7, 7, 7}));
    // Without anisotropic filtering the maximum is refused.
    EXPECT_EQ(Get<GLfloat>(0x84FF, 1, 7.0f), std::vector<GLfloat>{7.0f});
    // The sevens above mean that nothing was written, and the refusal is GL_INVALID_ENUM.
    EXPECT_EQ(Error(), 0x500u);
    oCaps.textureFormatBits = kTextureFormatDxt | kTextureFormatAnisotropic;
    EXPECT_EQ(Get<GLint>(0x86A2, 1), std::vector<GLint>{4});
    EXPECT_EQ(Get<GLint>(0x86A3, 4), (std::vector<GLint>{0x83F0, 0x83F1, 0x83F2, 0x83F3}));
    EXPECT_EQ(Get<GLfloat>(0x84FF, 1), std::vector<GLfloat>{2.0f});
    // EXPECT failures do not end a test, so the saved values are put back even when a check above
    // fails.
    oCaps = oSaved;
}

TEST_F(QueryTest, FramebufferObjectsHideTheWindowsFormat) {
    EXPECT_EQ(Get<GLint>(0x0C32, 1), std::vector<GLint>{1});  // double-buffered window
    EXPECT_EQ(Get<GLint>(0x0D52, 1), std::vector<GLint>{8});
    GLEntry::glBindRenderbufferEXT(0x8D41, 1);
    EXPECT_EQ(Get<GLint>(0x0D52, 1), std::vector<GLint>{8});  // a renderbuffer binding changes nothing
    // Framebuffer object 2 has no attachments. The colour bits and the buffer flags now answer for
    // it and no longer for the window.
    GLEntry::glBindFramebufferEXT(0x8D40, 2);
    EXPECT_EQ(Get<GLint>(0x8CA6, 1), std::vector<GLint>{2});
    EXPECT_EQ(Get<GLint>(0x0C32, 1), std::vector<GLint>{0});
    EXPECT_EQ(Get<GLint>(0x0C00, 1), std::vector<GLint>{0});
    EXPECT_EQ(Get<GLint>(0x0C33, 1), std::vector<GLint>{0});
    EXPECT_EQ(Get<GLint>(0x0D52, 1), std::vector<GLint>{0});   // no colour attachment
    EXPECT_EQ(Get<GLint>(0x0D56, 1), std::vector<GLint>{24});  // the depth bits stay the pixel format's
    GLEntry::glBindFramebufferEXT(0x8D40, 0);
}

TEST_F(QueryTest, InsideAPrimitiveTheQueriesAreRefused) {
    GLEntry::glBegin(0);
    EXPECT_EQ(Get<GLint>(0x0B21, 1, 7), std::vector<GLint>{7});
    EXPECT_EQ(Get<GLfloat>(0x0B21, 1, 7.0f), std::vector<GLfloat>{7.0f});
    GLEntry::glEnd();
    // glGetError is itself not allowed between glBegin and glEnd, so the error is read afterwards.
    // Both refused queries leave the one GL_INVALID_OPERATION.
    EXPECT_EQ(Error(), 0x502u);
}

}  // namespace
}  // namespace ctxtest
