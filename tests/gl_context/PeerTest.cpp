// The context state beside OSMesa: the error every command leaves after
// each step of one call-step table (outside and inside glBegin/glEnd),
// matrix stacks, eye-space lights and clip planes, framebuffer statuses,
// evaluators read back through feedback, feedback and selection records,
// and the query objects. Where the two differ by design the row names both
// answers and the reason.
#include <cmath>
#include <string>

#include "CallSteps.h"

namespace ctxtest {
namespace {

// Runs one script of GL calls on both implementations, each on a new thread with its own current
// context, and compares what comes back. A script takes the side's resolver as a parameter that
// must be called r, because the GL macro passes r on for every entry point. Where a script also
// takes a GLApiExec pointer, null means the Mesa side, which is read through GL queries or
// feedback, and non-null means our side, whose state is read directly. The feedback and selection
// tests go another way: Mesa's output is captured first, then its vertices or depths are fed to
// our writers, so the comparison covers the records and not the transformation.
#define GL(name) R7V_PROC(r, name)

// Element i of the result is the error of kSteps[i]; the callers index both tables together. One
// context serves the whole run, so state set by a step is still there for later ones, and
// inserting or moving a step can change the answers after it.
std::vector<GLenum> RunSteps(Resolver r, bool bInsidePrimitive) {
    std::vector<GLenum> aeErrors;
    for (const CallStep& oStep : kSteps) {
        if (bInsidePrimitive) GL(glBegin)(0);
        oStep.run(r);
        // The primitive is closed before the error is read, since glGetError is itself not allowed
        // between glBegin and glEnd. Reading after each step also clears the flag, so an error is
        // not carried into the next step's answer.
        if (bInsidePrimitive) GL(glEnd)();
        aeErrors.push_back(GL(glGetError)());
    }
    return aeErrors;
}

class PeerTest : public HeadlessTest {};

TEST_F(PeerTest, TheErrorAfterEveryStepIsMesasOrANamedDifference) {
    const auto [aeOurs, aeTheirs] =
        OnBothSides<std::vector<GLenum>>([](Resolver r, GLApiExec*) { return RunSteps(r, false); });
    ASSERT_EQ(aeOurs.size(), std::size(kSteps));
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        const CallStep& s = kSteps[i];
        // 0xFFFF marks a row without a named difference. Zero could not be the marker, because
        // zero is GL_NO_ERROR and a row may well expect it from one side.
        if (s.ours == 0xFFFF) {
            EXPECT_EQ(aeOurs[i], aeTheirs[i]) << s.text;
        } else {
            // In a named difference both answers are pinned, so the row fails if either side
            // changes, even if the two should come to agree.
            EXPECT_EQ(aeOurs[i], s.ours) << s.text;
            EXPECT_EQ(aeTheirs[i], s.theirs) << s.text << " (Mesa)";
        }
    }
}

// Here the ours and theirs columns of the table are ignored: inside a primitive no difference is
// accepted, and each step has to give the same error on both sides.
TEST_F(PeerTest, InsideAPrimitiveEveryStepIsRefusedAsMesaRefusesIt) {
    const auto [aeOurs, aeTheirs] =
        OnBothSides<std::vector<GLenum>>([](Resolver r, GLApiExec*) { return RunSteps(r, true); });
    for (size_t i = 0; i < std::size(kSteps); ++i) EXPECT_EQ(aeOurs[i], aeTheirs[i]) << kSteps[i].text;
}

// ---- Matrices, lights and clip planes ----------------------------------------------

struct Snapshot {
    GLfloat modelView[16];
    GLfloat projection[16];
    GLfloat lightPosition[4];
    // A spot direction has three components. The fourth element stays at the zero that the
    // snapshot starts with on both sides, and the test compares three.
    GLfloat spotDirection[4];
    GLdouble clipPlane[4];
};

// Builds both matrices first and sets the light and the plane last, because GL transforms a light
// position, a spot direction and a clip plane by the model-view matrix current at the call. Moving
// those calls up would test a different matrix.
Snapshot TransformSequence(Resolver r, GLApiExec* poExec) {
    GL(glMatrixMode)(0x1701);
    GL(glFrustum)(-2, 1.5, -1, 1, 0.5, 100);
    GL(glRotatef)(33, 1, 2, 3);
    GL(glMatrixMode)(0x1700);
    GL(glTranslatef)(1, -2, 3);
    GL(glRotatef)(-71, 0, 1, 0);
    GL(glRotatef)(12.5f, 1, 0, 0);
    GL(glRotated)(45, 0.5, 0.5, 0.2);
    GL(glScalef)(2, 0.5f, 4);
    const GLfloat afMatrix[16] = {1, 0.5f, 0, 0, 0, 1, 0.25f, 0, 0.125f, 0, 1, 0, 3, 4, 5, 1};
    GL(glMultMatrixf)(afMatrix);
    // The same sixteen numbers are multiplied in twice, once read by columns and once by rows, so
    // a mix-up of the two layouts shows in the model-view comparison.
    GL(glMultTransposeMatrixf)(afMatrix);
    GL(glPushMatrix)();
    // This rotation must leave no trace: the pop brings back the matrix from before the push, and
    // the light and plane below are transformed by that one.
    GL(glRotatef)(10, 0, 0, 1);
    GL(glPopMatrix)();
    const GLfloat afPosition[4] = {1, 2, 3, 1}, afDirection[3] = {0, -1, 0.5f};
    GL(glLightfv)(0x4001, 0x1203, afPosition);
    GL(glLightfv)(0x4001, 0x1204, afDirection);
    const GLdouble adPlane[4] = {1, 2, -1, 0.5};
    GL(glClipPlane)(0x3002, adPlane);
    Snapshot o{};
    // On the Mesa side the state comes back through the public queries; on ours the stored records
    // are copied below, so our own glGet conversions play no part in the comparison.
    if (poExec == nullptr) {
        GL(glGetFloatv)(0x0BA6, o.modelView);
        GL(glGetFloatv)(0x0BA7, o.projection);
        GL(glGetLightfv)(0x4001, 0x1203, o.lightPosition);
        GL(glGetLightfv)(0x4001, 0x1204, o.spotDirection);
        GL(glGetClipPlane)(0x3002, o.clipPlane);
        return o;
    }
    TransformState& oTransform = poExec->Transform();
    // Sixteen floats make the 64 bytes. Both tops are read after the pop, so they are the matrices
    // the last commands left current.
    std::memcpy(o.modelView, &(*oTransform.m_oModelView.Top())[0], 64);
    std::memcpy(o.projection, &(*oTransform.m_oProjection.Top())[0], 64);
    // The indices follow from the enums used above: light 0x4001 is entry 1 and plane 0x3002 is
    // entry 2, each counted from its base value 0x4000 or 0x3000.
    const LightRecord& oLight = poExec->Lighting().lights[1];
    std::memcpy(o.lightPosition, oLight.position, 16);
    std::memcpy(o.spotDirection, oLight.spotDirection, 12);
    // Copied one by one and not with memcpy, so each component is converted to the snapshot's
    // double.
    for (int i = 0; i < 4; ++i) o.clipPlane[i] = oTransform.clipPlanes[2][i];
    return o;
}

TEST_F(PeerTest, MatrixTopsLightsAndClipPlanesAreMesas) {
    const auto [oOurs, oTheirs] = OnBothSides<Snapshot>(TransformSequence);
    for (int i = 0; i < 16; ++i) {
        EXPECT_LE(Ulps(oOurs.modelView[i], oTheirs.modelView[i]), 1) << "model-view " << i;
        EXPECT_LE(Ulps(oOurs.projection[i], oTheirs.projection[i]), 1) << "projection " << i;
    }
    // The inverse is the single-precision adjugate divided element by element
    // by the determinant, without pivoting: on this sheared and scaled
    // model-view it loses digits to cancellation, so planes are compared
    // relative to the size of the plane (its largest component).
    GLfloat fPlaneSize = 0;
    for (int i = 0; i < 4; ++i) fPlaneSize = std::fmax(fPlaneSize, std::fabs(oTheirs.clipPlane[i]));
    for (int i = 0; i < 4; ++i) {
        EXPECT_LE(Ulps(oOurs.lightPosition[i], oTheirs.lightPosition[i]), 1) << "light position " << i;
        EXPECT_NEAR(oOurs.clipPlane[i], oTheirs.clipPlane[i], 1e-4 * fPlaneSize) << "clip plane " << i;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(Ulps(oOurs.spotDirection[i], oTheirs.spotDirection[i]), 1) << "spot direction " << i;
    // Against the exact plane p x M^-1, in double precision, with the same bound.
    Mat4d oModelView;
    // The reference starts from our own model-view, already held to within one ulp of Mesa's
    // above, so this check measures the error of the inverse and the product, not that of the
    // matrix.
    oModelView.Load(oOurs.modelView);
    const Mat4d oInverse = oModelView.Inverse();
    const GLdouble adPlane[4] = {1, 2, -1, 0.5};
    for (int c = 0; c < 4; ++c) {
        GLdouble dExact = 0;
        // The plane is a row vector, so component c sums over the rows k of column c. Swapping the
        // two indices would test the transposed inverse.
        for (int k = 0; k < 4; ++k) dExact += adPlane[k] * oInverse.At(k, c);
        EXPECT_NEAR(oOurs.clipPlane[c], dExact, 1e-4 * fPlaneSize) << c;
    }
}

// ---- Framebuffer statuses -----------------------------------------------------------

struct FramebufferSet {
    const char* text;
    // A plain function pointer, so the rows can use only lambdas without captures. It runs once
    // per side, with framebuffer 1 already bound, and must leave no GL error behind.
    void (*build)(Resolver r);
    // Zero can stand for "the same" because the framebuffer status codes are nonzero; even a
    // complete framebuffer reports 0x8CD5.
    GLenum ours = 0;  // 0: the same as Mesa's
    GLenum theirs = 0;
};

// Binding a name not yet in use creates the renderbuffer, so the rows choose their own small
// numbers without generating them. The renderbuffer stays bound afterwards, which does not affect
// Attach, as that takes its name explicitly.
void Storage(Resolver r, GLuint uiName, GLenum eFormat, GLsizei w, GLsizei h) {
    GL(glBindRenderbufferEXT)(0x8D41, uiName);
    GL(glRenderbufferStorageEXT)(0x8D41, eFormat, w, h);
}
void Attach(Resolver r, GLenum eAttachment, GLuint uiRenderbuffer) {
    GL(glFramebufferRenderbufferEXT)(0x8D40, eAttachment, 0x8D41, uiRenderbuffer);
}
// Allocates level 0 with a null pixel pointer: the contents stay undefined, and the status depends
// on size and format alone.
void Texture(Resolver r, GLuint uiName, GLsizei w, GLsizei h) {
    GL(glBindTexture)(0x0DE1, uiName);
    GL(glTexImage2D)(0x0DE1, 0, 0x8058, w, h, 0, 0x1908, 0x1401, nullptr);
    GL(glTexParameteri)(0x0DE1, 0x2801, 0x2601);  // Mesa's texture completeness wants one level
}

// Rows without codes require equal answers. The EXT rows spell out both: Mesa reports complete,
// 0x8CD5, for the first four of them, where ours names the broken rule. In the last one both
// refuse, ours with 0x8CD6 and Mesa with 0x8CDD.
const FramebufferSet kSets[] = {
    {"nothing attached", [](Resolver) {}},
    {"colour renderbuffer",
     [](Resolver r) {
         Storage(r, 1, 0x8058, 16, 16);
         Attach(r, 0x8CE0, 1);
     }},
    {"colour texture and depth renderbuffer",
     [](Resolver r) {
         Texture(r, 5, 16, 16);
         GL(glFramebufferTexture2DEXT)(0x8D40, 0x8CE0, 0x0DE1, 5, 0);
         Storage(r, 2, 0x81A6, 16, 16);
         Attach(r, 0x8D00, 2);
     }},
    {"one depth-stencil renderbuffer on depth and stencil",
     [](Resolver r) {
         Storage(r, 1, 0x8058, 8, 8);
         Attach(r, 0x8CE0, 1);
         Storage(r, 2, 0x88F0, 8, 8);
         Attach(r, 0x8D00, 2);
         // The same renderbuffer 2 goes on both attachment points, in contrast to the last row,
         // where depth and stencil come from two different ones.
         Attach(r, 0x8D20, 2);
     }},
    {"a renderbuffer without storage",
     [](Resolver r) {
         // The bind alone creates the object but gives it no size. Without it the attach would
         // name a renderbuffer that does not exist and raise an error, which the test does not
         // accept.
         GL(glBindRenderbufferEXT)(0x8D41, 1);
         Attach(r, 0x8CE0, 1);
     }},
    {"only depth without draw and read buffers",
     [](Resolver r) {
         Storage(r, 2, 0x81A6, 8, 8);
         Attach(r, 0x8D00, 2);
         // A framebuffer object starts out drawing to and reading from colour attachment 0, which
         // is empty here. Both are switched off so that a missing colour image cannot decide the
         // status.
         GL(glDrawBuffer)(0);
         GL(glReadBuffer)(0);
     }},
    {"EXT: colour attachments of two sizes",
     [](Resolver r) {
         Storage(r, 1, 0x8058, 8, 8);
         Storage(r, 2, 0x8058, 8, 4);
         Attach(r, 0x8CE0, 1);
         Attach(r, 0x8CE1, 2);
     },
     0x8CD9, 0x8CD5},
    {"EXT: colour attachments of two formats",
     [](Resolver r) {
         Storage(r, 1, 0x8058, 8, 8);
         Storage(r, 2, 0x8051, 8, 8);
         Attach(r, 0x8CE0, 1);
         Attach(r, 0x8CE1, 2);
     },
     0x8CDA, 0x8CD5},
    {"EXT: a draw buffer on an empty attachment",
     [](Resolver r) {
         Storage(r, 2, 0x81A6, 8, 8);
         Attach(r, 0x8D00, 2);
         // The read buffer is switched off so that the draw buffer, still on the empty colour
         // attachment 0, is the one cause left.
         GL(glReadBuffer)(0);
     },
     0x8CDB, 0x8CD5},
    {"EXT: the read buffer on an empty attachment",
     [](Resolver r) {
         Storage(r, 1, 0x8058, 8, 8);
         Attach(r, 0x8CE0, 1);
         // Drawing still goes to attachment 0, which is filled; reading points at attachment 1,
         // which is not, so the read buffer alone breaks the rule.
         GL(glReadBuffer)(0x8CE1);
     },
     0x8CDC, 0x8CD5},
    {"EXT: depth and stencil on separate renderbuffers",
     [](Resolver r) {
         Storage(r, 1, 0x8058, 8, 8);
         Attach(r, 0x8CE0, 1);
         Storage(r, 2, 0x81A6, 8, 8);
         Storage(r, 3, 0x8D48, 8, 8);
         Attach(r, 0x8D00, 2);
         Attach(r, 0x8D20, 3);
     },
     0x8CD6, 0x8CDD},
};

// Each row gets a fresh context on each side, so the rows can reuse the names 1, 2, 3 and 5 and a
// framebuffer 1 without seeing each other's attachments.
TEST_F(PeerTest, FramebufferStatusesAreMesasOrTheExtensionsRules) {
    for (const FramebufferSet& oSet : kSets) {
        const auto [eOurs, eTheirs] = OnBothSides<GLenum>([&](Resolver r, GLApiExec*) {
            GL(glBindFramebufferEXT)(0x8D40, 1);
            oSet.build(r);
            const GLenum eStatus = GL(glCheckFramebufferStatusEXT)(0x8D40);
            // Checked on both sides after the status query, so a row whose setup was refused fails
            // here and cannot pass with a status reached for the wrong reason.
            EXPECT_EQ(GL(glGetError)(), 0u) << oSet.text;
            return eStatus;
        });
        if (oSet.ours == 0) {
            EXPECT_EQ(eOurs, eTheirs) << oSet.text;
        } else {
            EXPECT_EQ(eOurs, oSet.ours) << oSet.text;
            EXPECT_EQ(eTheirs, oSet.theirs) << oSet.text << " (Mesa)";
        }
    }
}

// ---- Evaluators through feedback ----------------------------------------------------

// Texture-coordinate maps of every order evaluated at a row of parameters:
// Mesa's values come back through GL_4D_COLOR_TEXTURE feedback, ours from the maps.
enum class EvalForm { OneDimensional, TwoDimensional, WithNormal };

// Returns 8 orders x 6 parameters x 4 components = 192 floats, in that nesting; the failure
// message of the test relies on it to name the order. The maps are loaded through GL on both
// sides, and the two differ just in how a value is read.
std::vector<GLfloat> EvaluatorValues(Resolver r, GLApiExec* poExec, EvalForm eForm) {
    const bool bTwo = eForm != EvalForm::OneDimensional;
    const GLfloat afParameters[] = {0.0f, 0.1f, 0.37f, 0.5f, 0.83f, 1.0f};
    std::vector<GLfloat> afOut;
    GLfloat afPoints[8 * 8 * 4];
    // Control points are a fixed sine sequence within -3 to 3, the scale the tolerance is built
    // on. The largest patch, order 4 by 5, uses 80 of the 256 floats.
    for (int i = 0; i < 8 * 8 * 4; ++i) afPoints[i] = std::sin(static_cast<GLfloat>(i) * 1.7f) * 3.0f;
    const GLfloat afVertex[8] = {0, 0, 0, 1, 0, 0, 0, 1};
    for (GLint iOrder = 1; iOrder <= 8; ++iOrder) {
        if (bTwo) {
            // The two orders run against each other to cover uneven patches: with iOrder 3 the
            // patch is 3 by 6, neighbours in u lie 4 floats apart and neighbours in v 12.
            GL(glMap2f)(0x0DB6, -1.0f, 2.0f, 4, iOrder, 0.5f, 1.5f, 4 * iOrder, 9 - iOrder, afPoints);
            // glEvalCoord emits a vertex only while a vertex map is enabled. This one has order 1
            // and is constant at (0, 0, 0, 1), the middle of the clip volume, so the point is not
            // clipped and feedback gets its record.
            GL(glMap2f)(0x0DB8, 0, 1, 4, 1, 0, 1, 4, 1, afVertex);
            GL(glEnable)(0x0DB6);
            GL(glEnable)(0x0DB8);
        } else {
            GL(glMap1f)(0x0D96, -1.0f, 2.0f, 4, iOrder, afPoints);
            GL(glMap1f)(0x0D98, 0, 1, 4, 1, afVertex);
            GL(glEnable)(0x0D96);
            GL(glEnable)(0x0D98);
        }
        for (GLfloat fU : afParameters) {
            // Spreads the fraction over the domains given to the maps, -1 to 2 in u and 0.5 to 1.5
            // in v: 0.37 becomes u = 0.11 and v = 0.87. The fractions 0 and 1 hit both ends.
            const GLfloat u = -1.0f + 3.0f * fU, v = 0.5f + fU;
            GLfloat afValue[4] = {};
            if (poExec != nullptr) {
                if (eForm == EvalForm::WithNormal) {
                    GLfloat afNormal[3];
                    // The normal is dropped. What counts is that the value computed along with it
                    // matches Mesa's plain two-dimensional evaluation, as the Mesa branch does
                    // nothing special for this form.
                    poExec->Evaluator().maps2[6].EvaluateWithNormal(afValue, afNormal, false, u, v);
                } else if (bTwo) {
                    poExec->Evaluator().maps2[6].Evaluate(afValue, u, v);
                } else {
                    poExec->Evaluator().maps1[6].Evaluate(afValue, u);
                }
            } else {
                GLfloat afBuffer[16] = {};
                // The buffer has to be given before feedback mode is entered. One point record
                // takes 1 + 12 = 13 floats, so 16 are enough.
                GL(glFeedbackBuffer)(16, 0x604, afBuffer);
                GL(glRenderMode)(0x1C01);
                GL(glBegin)(0);
                if (bTwo)
                    GL(glEvalCoord2f)(u, v);
                else
                    GL(glEvalCoord1f)(u);
                GL(glEnd)();
                GL(glRenderMode)(0x1C00);
                for (int c = 0; c < 4; ++c) afValue[c] = afBuffer[1 + 8 + c];  // token, x y z w, rgba, then s t r q
            }
            afOut.insert(afOut.end(), afValue, afValue + 4);
        }
    }
    return afOut;
}

TEST_F(PeerTest, EvaluationMatchesMesasThroughFeedback) {
    for (EvalForm eForm : {EvalForm::OneDimensional, EvalForm::TwoDimensional, EvalForm::WithNormal}) {
        const auto [afOurs, afTheirs] = OnBothSides<std::vector<GLfloat>>(
            [eForm](Resolver r, GLApiExec* poExec) { return EvaluatorValues(r, poExec, eForm); });
        ASSERT_EQ(afOurs.size(), afTheirs.size());
        // Within a few ulps of the control points' scale (3.0): sums that
        // cancel to small values keep the absolute error of their terms.
        const GLfloat fTolerance = 4 * (std::nextafter(3.0f, 4.0f) - 3.0f);
        // There are 24 values per order, six parameters of four components: i = 30 is reported as
        // order 2, value 6, which is the third component at the second parameter, 0.1. The
        // tolerance comes to about 9.5e-7.
        for (size_t i = 0; i < afOurs.size(); ++i)
            EXPECT_LE(std::fabs(afOurs[i] - afTheirs[i]), fTolerance)
                << static_cast<int>(eForm) << " order " << i / 24 + 1 << " value " << i % 24 << ": " << afOurs[i]
                << " vs " << afTheirs[i];
    }
}

// ---- Feedback and selection ---------------------------------------------------------

// A point, a line strip of two segments and a triangle, drawn by Mesa in
// feedback or selection mode with an identity projection.
void DrawPrimitives(Resolver r, bool bNames) {
    GL(glDisable)(0x0B71);
    if (bNames) {
        GL(glInitNames)();
        // The name stack has to hold an entry before glLoadName may replace it. The point is drawn
        // under 10, the strip under 11 and the triangle under 11 and 12, so selection gives three
        // hit records.
        GL(glPushName)(10);
    }
    GL(glBegin)(0);
    GL(glColor4f)(0.25f, 0.5f, 0.75f, 1.0f);
    GL(glTexCoord4f)(1, 2, 3, 4);
    GL(glVertex3f)(0.25f, -0.5f, 0.0f);
    GL(glEnd)();
    if (bNames) GL(glLoadName)(11);
    GL(glBegin)(3);
    GL(glVertex3f)(-0.5f, -0.5f, -0.5f);
    GL(glVertex3f)(0.5f, 0.25f, 0.25f);
    // With identity matrices z = 1.0 lies exactly on the far plane and becomes window depth 1.0.
    // The selection test counts on this vertex for its one far hit.
    GL(glVertex3f)(0.75f, 0.75f, 1.0f);
    GL(glEnd)();
    if (bNames) GL(glPushName)(12);
    GL(glBegin)(4);
    GL(glVertex3f)(-1.0f, -1.0f, 0.5f);
    GL(glVertex3f)(1.0f, -1.0f, 0.5f);
    GL(glVertex3f)(0.0f, 1.0f, -1.0f);
    GL(glEnd)();
}

struct MesaFeedback {
    std::vector<GLfloat> buffer;
    GLint count;
};

// The buffer is 256 floats long whatever iSize says, and filled with -7, so that elements which
// were not written can be told apart and compared too.
MesaFeedback MesaFeedbackOf(GLenum eType, GLsizei iSize) {
    MesaFeedback o{std::vector<GLfloat>(256, -7.0f), 0};
    OnNewThread([&] {
        MesaThreadContext oMesa;
        const Resolver r = PeerProc;
        GL(glFeedbackBuffer)(iSize, eType, o.buffer.data());
        GL(glRenderMode)(0x1C01);
        DrawPrimitives(r, false);
        // Leaving feedback mode returns the number of values written, or a negative number if they
        // did not fit.
        o.count = GL(glRenderMode)(0x1C00);
    });
    return o;
}

// The records of a GL_4D_COLOR_TEXTURE buffer: token and vertices.
struct FeedbackRecord {
    GLenum token;
    std::vector<FeedbackVertex> vertices;
};
std::vector<FeedbackRecord> ParseFeedback(const std::vector<GLfloat>& afBuffer, GLint iCount) {
    std::vector<FeedbackRecord> aoRecords;
    for (GLint i = 0; i < iCount;) {
        FeedbackRecord o{static_cast<GLenum>(afBuffer[i++]), {}};
        // A polygon token is followed by its vertex count, a point has one vertex and both line
        // tokens have two. With 12 floats a vertex, the four records start at 0, 13, 38 and 63 and
        // end at 101. A negative count gives no records.
        int iVertices = o.token == kPointToken ? 1 : o.token == kPolygonToken ? static_cast<int>(afBuffer[i++]) : 2;
        for (int v = 0; v < iVertices; ++v, i += 12) {
            FeedbackVertex oVertex;
            std::memcpy(oVertex.values, &afBuffer[i], sizeof oVertex.values);
            o.vertices.push_back(oVertex);
        }
        aoRecords.push_back(o);
    }
    return aoRecords;
}

TEST_F(PeerTest, FeedbackWritersGiveMesasBuffersAndCounts) {
    const MesaFeedback oFull = MesaFeedbackOf(0x604, 256);
    const std::vector<FeedbackRecord> aoRecords = ParseFeedback(oFull.buffer, oFull.count);
    ASSERT_EQ(aoRecords.size(), 4u);
    EXPECT_EQ((std::vector<GLenum>{aoRecords[0].token, aoRecords[1].token, aoRecords[2].token, aoRecords[3].token}),
              (std::vector<GLenum>{kPointToken, kLineToken, kLineToken, kPolygonToken}));
    for (GLenum eType = 0x600; eType <= 0x604; ++eType) {
        // At 20 floats even the smallest type overflows: in 0x600 a vertex has two values, so the
        // point, two lines and triangle need 3 + 5 + 5 + 8 = 21.
        for (GLsizei iSize : {256, 20}) {
            const MesaFeedback oTheirs = MesaFeedbackOf(eType, iSize);
            GLContext* poContext = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
            ASSERT_TRUE(tb::ICDMakeCurrent(poContext, 64, 48));
            GLApiExec& e = poContext->m_oExec;
            // The same fill as on Mesa's side, since the whole vectors are compared, including the
            // part behind the last record.
            std::vector<GLfloat> afOurs(256, -7.0f);
            e.glFeedbackBuffer(iSize, eType, afOurs.data());
            e.glRenderMode(0x1C01);
            FeedbackState& oFeedback = e.Feedback();
            for (const FeedbackRecord& o : aoRecords) {
                if (o.token == kPointToken)
                    oFeedback.WritePoint(o.vertices[0]);
                else if (o.token == kLineToken)
                    oFeedback.WriteLine(o.vertices[0], o.vertices[1]);
                else if (o.token == kLineResetToken)
                    oFeedback.WriteLineReset(o.vertices[0], o.vertices[1]);
                else
                    oFeedback.WriteTriangle(o.vertices[0], o.vertices[1], o.vertices[2]);
            }
            const GLint iCount = e.glRenderMode(0x1C00);
            tb::ICDMakeCurrent(nullptr, 0, 0);
            tb::ICDDeleteContext(poContext);
            EXPECT_EQ(iCount, oTheirs.count) << std::hex << eType << " " << iSize;
            // After an overflow the counts must agree, but the contents left in the buffers are
            // not compared.
            if (iCount >= 0) {
                EXPECT_EQ(afOurs, oTheirs.buffer) << std::hex << eType << " " << iSize;
            }
        }
    }
}

struct HitPass {
    std::vector<GLuint> buffer;
    GLint hits;
};

TEST_F(PeerTest, HitRecordsFedMesasDepthsGiveMesasRecords) {
    // Mesa's hits, and the window z of each primitive from its feedback.
    HitPass oTheirs{std::vector<GLuint>(64, 7), 0};
    std::vector<std::pair<GLfloat, GLfloat>> aoRanges;
    OnNewThread([&] {
        MesaThreadContext oMesa;
        const Resolver r = PeerProc;
        GL(glSelectBuffer)(64, oTheirs.buffer.data());
        GL(glRenderMode)(0x1C02);
        DrawPrimitives(r, true);
        oTheirs.hits = GL(glRenderMode)(0x1C00);
    });
    const MesaFeedback oFull = MesaFeedbackOf(0x604, 256);
    for (const FeedbackRecord& o : ParseFeedback(oFull.buffer, oFull.count)) {
        // Component 2 is the window z. The smallest and largest over a primitive's vertices are
        // the depth range handed to our selection code.
        GLfloat fMin = o.vertices[0].values[2], fMax = fMin;
        for (const FeedbackVertex& v : o.vertices) {
            fMin = std::min(fMin, v.values[2]);
            fMax = std::max(fMax, v.values[2]);
        }
        aoRanges.push_back({fMin, fMax});
    }
    ASSERT_EQ(aoRanges.size(), 4u);
    HitPass oOurs{std::vector<GLuint>(64, 7), 0};
    GLContext* poContext = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_TRUE(tb::ICDMakeCurrent(poContext, 64, 48));
    GLApiExec& e = poContext->m_oExec;
    e.glSelectBuffer(64, oOurs.buffer.data());
    e.glRenderMode(0x1C02);
    e.glInitNames();
    e.glPushName(10);
    e.Selection().RecordHit(aoRanges[0].first, aoRanges[0].second);
    e.glLoadName(11);
    e.Selection().RecordHit(aoRanges[1].first, aoRanges[1].second);
    // No name command comes between the two segments, so they must merge into one record, as the
    // strip does on Mesa's side: four ranges, three hits.
    e.Selection().RecordHit(aoRanges[2].first, aoRanges[2].second);
    e.glPushName(12);
    e.Selection().RecordHit(aoRanges[3].first, aoRanges[3].second);
    oOurs.hits = e.glRenderMode(0x1C00);
    tb::ICDMakeCurrent(nullptr, 0, 0);
    tb::ICDDeleteContext(poContext);
    ASSERT_EQ(oOurs.hits, oTheirs.hits);
    MUINT32 uiFarHits = 0;
    for (size_t i = 0, h = 0; h < static_cast<size_t>(oOurs.hits); ++h) {
        const GLuint uiNames = oOurs.buffer[i];
        // A record is the name count, the nearest and farthest depth, then the names, so the three
        // start at 0, 4 and 8. The name counts must agree before the index moves on, or the sides
        // would be read out of step.
        ASSERT_EQ(uiNames, oTheirs.buffer[i]) << h;
        for (int z = 1; z <= 2; ++z) {
            const GLuint uiOurs = oOurs.buffer[i + z], uiTheirs = oTheirs.buffer[i + z];
            if (uiOurs == 0xFFFFFFFFu && uiTheirs == 0) {  // z = 1.0: 2^32 clamped here, wrapped to 0 by Mesa
                uiFarHits += 1;
                continue;
            }
            // 256 is one single-precision step just below 1.0, 2^-24, on the 2^32 depth scale. The
            // larger value is the one subtracted from, since the unsigned difference would
            // otherwise wrap.
            EXPECT_LE(uiOurs > uiTheirs ? uiOurs - uiTheirs : uiTheirs - uiOurs, 256u) << "hit " << h << " z " << z;
        }
        for (GLuint n = 0; n < uiNames; ++n) EXPECT_EQ(oOurs.buffer[i + 3 + n], oTheirs.buffer[i + 3 + n]) << h;
        i += 3 + uiNames;
    }
    EXPECT_EQ(uiFarHits, 1u) << "the line strip reaches the far plane";
}

// ---- Query objects ---------------------------------------------------------------

TEST_F(PeerTest, QueryNamesBesideMesas) {
    struct Answers {
        std::vector<GLuint> names;
        std::vector<GLboolean> alive;
    };
    const auto [oOurs, oTheirs] = OnBothSides<Answers>([](Resolver r, GLApiExec*) {
        Answers o;
        GLuint auiIds[3];
        GL(glGenQueries)(3, auiIds);
        const GLuint uiSecond = auiIds[1];
        GL(glDeleteQueries)(1, &uiSecond);
        // Writes into element 0 alone. Ours had given 1, 2, 3 and freed 2, so the array ends as 2,
        // 2, 3; Mesa puts a 4 there.
        GL(glGenQueries)(1, auiIds);
        o.names = {auiIds[0], auiIds[1], auiIds[2]};
        o.alive.push_back(GL(glIsQuery)(1));  // generated, never begun
        GL(glBeginQuery)(0x8914, 40);
        GL(glEndQuery)(0x8914);
        o.alive.push_back(GL(glIsQuery)(40));  // begun without a name from glGenQueries
        o.alive.push_back(GL(glIsQuery)(0));
        return o;
    });
    EXPECT_EQ(oOurs.names, (std::vector<GLuint>{2, 2, 3})) << "the freed name comes back";
    EXPECT_EQ(oTheirs.names[0], 4u) << "Mesa keeps counting";
    EXPECT_EQ(oOurs.alive, (std::vector<GLboolean>{1, 1, 0})) << "alive from glGenQueries";
    EXPECT_EQ(oTheirs.alive, (std::vector<GLboolean>{0, 1, 0})) << "Mesa: alive from the first glBeginQuery";
}

}  // namespace
}  // namespace ctxtest
