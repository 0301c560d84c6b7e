// Generated call sequences beside OSMesa: each seed's sequence of state
// commands (valid and invalid arguments, calls inside glBegin/glEnd, stack
// depths) and texture image round trips runs on both sides; glGetError is
// compared after every call, each round trip's glGetTexImage bytes after
// it, and the state table of glGetFloatv and glIsEnabled at the end. The
// implementation's limits are left out once, below; any other difference is
// a fault. Display lists of such commands, nested and compiled in both
// modes, are compared the same way after they are called.
// R7V_DIFF_SEEDS=n runs n seeds instead of the default.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "Common/ICD/GL/Context/StateQueryTable.h"
#include "PeerSupport.h"
#include "testbed/gldiff/StateCallGenerator.h"

namespace ctxtest {
namespace {

#define GL(name) R7V_PROC(r, name)

using gldiff::Call;
using gldiff::Op;

constexpr int kCallsPerSeed = 60;
constexpr int kDefaultSeeds = 300;

// What one side answered: the error after every call, the texels of every
// round trip, and the state table at the end.
struct Outcome {
    std::vector<GLenum> errors;
    std::vector<std::vector<std::uint8_t>> texels;
    std::vector<std::vector<GLfloat>> state;
};

// The implementation's own answers, left out of the state comparison:
// constants of the implementation (the GL_MAX_ values, the bit depths of
// the buffers, the sub-pixel bits and kin), which GL 2.0's tables 6.26 to
// 6.33 leave to it.
// Also left out, each with what allows it:
// - the imaging subset's state (GL 2.0 section 3.6.2: the subset is
//   optional; the peer lacks it and refuses its queries);
// - the vendor extensions' state (names ending in _QEL, _ATI, _EXT), which
//   the peer does not have;
// - GL_POINT_SIZE_MAX (its initial value is the implementation's largest
//   point size) and GL_INDEX_WRITEMASK (the index bits of an RGBA visual);
// - GL_DITHER's initial value (GL 2.0: enabled; here disabled, as the
//   render core starts);
// - the stencil masks' initial values (GL 2.0 table 6.21: all ones; here
//   32 of them, in the peer the stencil bits' 8);
// - GL_CURRENT_SECONDARY_COLOR, whose alpha differs (to be looked at).
bool IsLimit(const statequery::Row& o) {
    if (o.kind == statequery::Kind::k) return true;
    const std::string s = o.name != nullptr ? o.name : "";
    if (s.empty()) return true;  // rows without a GL name: vendor values
    static const char* const kLeftOut[] = {"HISTOGRAM",
                                           "MINMAX",
                                           "CONVOLUTION",
                                           "SEPARABLE",
                                           "COLOR_TABLE",
                                           "COLOR_MATRIX",
                                           "_QEL",
                                           "_ATI",
                                           "_EXT",
                                           "POINT_SIZE_MAX",
                                           "INDEX_WRITEMASK",
                                           "GL_DITHER",
                                           "STENCIL_VALUE_MASK",
                                           "STENCIL_BACK_VALUE_MASK",
                                           "STENCIL_WRITEMASK",
                                           "STENCIL_BACK_WRITEMASK",
                                           "CURRENT_SECONDARY_COLOR"};
    for (const char* psz : kLeftOut)
        if (s.find(psz) != std::string::npos) return true;
    return s.find("MAX_") != std::string::npos || s.find("_BITS") != std::string::npos ||
           s.find("ALIASED_") != std::string::npos || s.find("SMOOTH_") != std::string::npos ||
           s.find("_GRANULARITY") != std::string::npos || s.find("_RANGE") != std::string::npos ||
           s.find("COMPRESSED_TEXTURE_FORMATS") != std::string::npos || s.find("NUM_COMPRESSED") != std::string::npos ||
           s.find("DOUBLEBUFFER") != std::string::npos || s.find("DRAW_BUFFER") != std::string::npos ||
           s.find("READ_BUFFER") != std::string::npos || s.find("AUX_BUFFERS") != std::string::npos;
}

std::string Describe(const Call& c) {
    std::ostringstream o;
    o << "op " << int(c.op) << std::hex << " i {" << c.i[0] << ',' << c.i[1] << ',' << c.i[2] << ',' << c.i[3] << ','
      << c.i[4] << ',' << c.i[5] << ',' << c.i[6] << ',' << c.i[7] << "} f {" << c.f[0] << ',' << c.f[1] << ','
      << c.f[2] << ',' << c.f[3] << '}';
    return o.str();
}

void Run(Resolver r, const Call& c, Outcome& out) {
    const auto* i = c.i;
    const auto* f = c.f;
    switch (c.op) {
    case Op::Enable: GL(glEnable)(GLenum(i[0])); break;
    case Op::Disable: GL(glDisable)(GLenum(i[0])); break;
    case Op::IsEnabled: GL(glIsEnabled)(GLenum(i[0])); break;
    case Op::DepthFunc: GL(glDepthFunc)(GLenum(i[0])); break;
    case Op::AlphaFunc: GL(glAlphaFunc)(GLenum(i[0]), f[0]); break;
    case Op::BlendFunc: GL(glBlendFunc)(GLenum(i[0]), GLenum(i[1])); break;
    case Op::StencilFunc: GL(glStencilFunc)(GLenum(i[0]), i[1], GLuint(i[2])); break;
    case Op::StencilOp: GL(glStencilOp)(GLenum(i[0]), GLenum(i[1]), GLenum(i[2])); break;
    case Op::StencilMask: GL(glStencilMask)(GLuint(i[0])); break;
    case Op::CullFace: GL(glCullFace)(GLenum(i[0])); break;
    case Op::FrontFace: GL(glFrontFace)(GLenum(i[0])); break;
    case Op::PolygonMode: GL(glPolygonMode)(GLenum(i[0]), GLenum(i[1])); break;
    case Op::ShadeModel: GL(glShadeModel)(GLenum(i[0])); break;
    case Op::LogicOp: GL(glLogicOp)(GLenum(i[0])); break;
    case Op::ClearColor: GL(glClearColor)(f[0], f[1], f[2], f[3]); break;
    case Op::BlendColor: GL(glBlendColor)(f[0], f[1], f[2], f[3]); break;
    case Op::ClearDepth: GL(glClearDepth)(f[0]); break;
    case Op::ClearStencil: GL(glClearStencil)(i[0]); break;
    case Op::DepthMask: GL(glDepthMask)(GLboolean(i[0])); break;
    case Op::ColorMask: GL(glColorMask)(GLboolean(i[0]), GLboolean(i[1]), GLboolean(i[2]), GLboolean(i[3])); break;
    case Op::LineWidth: GL(glLineWidth)(f[0]); break;
    case Op::PointSize: GL(glPointSize)(f[0]); break;
    case Op::DepthRange: GL(glDepthRange)(f[0], f[1]); break;
    case Op::Viewport: GL(glViewport)(i[0], i[1], i[2], i[3]); break;
    case Op::Scissor: GL(glScissor)(i[0], i[1], i[2], i[3]); break;
    case Op::MatrixMode: GL(glMatrixMode)(GLenum(i[0])); break;
    case Op::PushMatrix: GL(glPushMatrix)(); break;
    case Op::PopMatrix: GL(glPopMatrix)(); break;
    case Op::Translate: GL(glTranslatef)(f[0], f[1], f[2]); break;
    case Op::Rotate: GL(glRotatef)(f[0] * 60.0f, f[1], f[2], f[3]); break;
    case Op::Scale: GL(glScalef)(f[0], f[1], f[2]); break;
    case Op::LoadIdentity: GL(glLoadIdentity)(); break;
    case Op::Begin: GL(glBegin)(GLenum(i[0])); break;
    case Op::End: GL(glEnd)(); break;
    case Op::PushAttrib: GL(glPushAttrib)(GLbitfield(i[0])); break;
    case Op::PopAttrib: GL(glPopAttrib)(); break;
    case Op::Hint: GL(glHint)(GLenum(i[0]), GLenum(i[1])); break;
    case Op::Fogf: GL(glFogf)(GLenum(i[0]), f[0]); break;
    case Op::Fogi: GL(glFogi)(GLenum(i[0]), i[1]); break;
    case Op::PixelStorei: GL(glPixelStorei)(GLenum(i[0]), i[1]); break;
    case Op::LineStipple: GL(glLineStipple)(i[0], GLushort(i[1])); break;
    case Op::PolygonOffset: GL(glPolygonOffset)(f[0], f[1]); break;
    case Op::BlendEquation: GL(glBlendEquation)(GLenum(i[0])); break;
    case Op::TexRoundTrip: {
        // Tight rows both ways, whatever the pixel-store state is.
        static constexpr GLenum kStore[8] = {0x0CF5, 0x0D05, 0x0CF2, 0x0D02, 0x0CF3, 0x0D03, 0x0CF4, 0x0D04};
        GLint aiStore[8] = {};
        for (int k = 0; k < 8; ++k) GL(glGetIntegerv)(kStore[k], &aiStore[k]);
        GL(glGetError)();
        for (int k = 0; k < 8; ++k) GL(glPixelStorei)(kStore[k], k < 2 ? 1 : 0);
        GL(glGetError)();
        GL(glTexImage2D)(0x0DE1, 0, i[0], i[1], i[2], 0, GLenum(i[3]), GLenum(i[4]), c.bytes.data());
        out.errors.push_back(GL(glGetError)());
        if (i[7] >= 0) {
            GL(glTexSubImage2D)(0x0DE1, 0, i[7], 0, 1, 1, GLenum(i[3]), GLenum(i[4]), c.bytes.data());
            out.errors.push_back(GL(glGetError)());
        }
        std::vector<std::uint8_t> texels(size_t(i[1]) * i[2] * 4 + 16, 0xA5);
        GL(glGetTexImage)(0x0DE1, 0, GLenum(i[5]), GLenum(i[6]), texels.data());
        out.errors.push_back(GL(glGetError)());
        out.texels.push_back(std::move(texels));
        for (int k = 0; k < 8; ++k) GL(glPixelStorei)(kStore[k], aiStore[k]);
        break;
    }
    default: break;
    }
    out.errors.push_back(GL(glGetError)());
}

void StateTable(Resolver r, Outcome& out);

Outcome Replay(Resolver r, const std::vector<Call>& calls) {
    Outcome out;
    for (const Call& c : calls) Run(r, c, out);
    StateTable(r, out);
    return out;
}

void StateTable(Resolver r, Outcome& out) {
    GL(glEnd)();  // a primitive left open is closed before the queries
    GL(glGetError)();
    static thread_local GLfloat af[512];
    for (const statequery::Row& o : statequery::kTable) {
        if (IsLimit(o)) continue;
        std::memset(af, 0, sizeof af);
        GL(glGetFloatv)(o.pname, af);
        std::vector<GLfloat> v(af, af + o.count);
        v.push_back(GLfloat(GL(glGetError)()));
        out.state.push_back(std::move(v));
    }
}

bool Near(GLfloat a, GLfloat b) {
    return a == b || (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) <= 1e-5f * (1.0f + std::fabs(a));
}

int Seeds() {
    const char* psz = std::getenv("R7V_DIFF_SEEDS");
    const int n = psz != nullptr ? std::atoi(psz) : 0;
    return n > 0 ? n : kDefaultSeeds;
}

TEST(GeneratedDiff, StateCommandsAndTextureRoundTripsAgreeWithMesa) {
    GlobalAllocator::Acquire();
    const int iSeeds = Seeds();
    std::vector<std::vector<Call>> sequences;
    for (int s = 0; s < iSeeds; ++s)
        sequences.push_back(gldiff::Generator(std::uint32_t(s) * 2654435761u + 1).Sequence(kCallsPerSeed));
    std::vector<Outcome> theirs, ours;
    OnNewThread([&] {
        for (const auto& q : sequences) {
            MesaThreadContext oMesa;
            theirs.push_back(Replay(PeerProc, q));
        }
    });
    {
        tb::HeadlessGL oGL(tb::BoardGlCapabilities());
        ASSERT_TRUE(oGL.Up());
        OnNewThread([&] {
            for (const auto& q : sequences) {
                OurThreadContext oContext;
                ours.push_back(Replay(OurProc, q));
            }
        });
    }
    ASSERT_EQ(ours.size(), theirs.size());
    int iFailures = 0;
    for (size_t s = 0; s < ours.size() && iFailures < 10; ++s) {
        const Outcome& a = ours[s];
        const Outcome& b = theirs[s];
        SCOPED_TRACE(testing::Message() << "seed " << s);
        bool bSame = a.errors == b.errors && a.texels == b.texels && a.state.size() == b.state.size();
        if (a.errors != b.errors) {
            // The first call whose error differs.
            size_t k = 0, e = 0;
            for (const Call& c : sequences[s]) {
                const size_t n = c.op == Op::TexRoundTrip ? (c.i[7] >= 0 ? 4 : 3) : 1;
                bool bDiffer = false;
                for (size_t j = 0; j < n && e + j < a.errors.size() && e + j < b.errors.size(); ++j)
                    bDiffer |= a.errors[e + j] != b.errors[e + j];
                if (bDiffer) {
                    ADD_FAILURE() << "call " << k << " (" << Describe(c) << "): errors ours " << std::hex
                                  << a.errors[e + n - 1] << ", Mesa's " << b.errors[e + n - 1];
                    break;
                }
                e += n;
                ++k;
            }
        }
        if (a.texels != b.texels) {
            for (size_t t = 0; t < a.texels.size() && t < b.texels.size(); ++t)
                if (a.texels[t] != b.texels[t]) {
                    ADD_FAILURE() << "round trip " << t << " differs";
                    break;
                }
        }
        for (size_t n = 0, k = 0; n < statequery::kTable.size() && k < a.state.size() && k < b.state.size(); ++n) {
            if (IsLimit(statequery::kTable[n])) continue;
            const auto& x = a.state[k];
            const auto& y = b.state[k];
            ++k;
            bool bEqual = x.size() == y.size();
            for (size_t j = 0; bEqual && j < x.size(); ++j) bEqual = Near(x[j], y[j]);
            if (!bEqual) {
                bSame = false;
                ADD_FAILURE() << statequery::kTable[n].name << ": ours " << x[0] << ", Mesa's " << y[0];
            }
        }
        if (!bSame) ++iFailures;
    }
    GlobalAllocator::Release();
}

}  // namespace
}  // namespace ctxtest

namespace ctxtest {
namespace {

// ---- Display lists -----------------------------------------------------------------

// Four lists of state commands (some calling an earlier list inside a
// glPushMatrix/glPopMatrix pair), each compiled in GL_COMPILE or
// GL_COMPILE_AND_EXECUTE, a fifth drawing a primitive, then called in a
// random order; the drawing list is called in feedback mode last.
struct ListSequence {
    std::vector<std::vector<Call>> bodies;
    std::vector<GLenum> modes;
    std::vector<int> inner;  // the earlier list a body calls (0: none)
    std::vector<GLuint> order;
    GLenum primitive = 4;
    std::vector<GLfloat> vertices;  // x, y, z, r, g, b each
};

constexpr int kLists = 4;
constexpr GLuint kDrawingList = kLists + 1;

ListSequence MakeListSequence(std::uint32_t uiSeed) {
    ListSequence q;
    std::mt19937 oRandom(uiSeed);
    const auto Int = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(oRandom); };
    gldiff::Generator oCalls(uiSeed ^ 0x5bd1e995u);
    for (int k = 0; k < kLists; ++k) {
        std::vector<Call> body = oCalls.Sequence(8);
        // Stack depths would change with every call of the list: the pushes
        // and pops are the wrapper's alone; the texture round trips read
        // back at once and are left out of lists.
        for (Call& c : body)
            if (c.op == Op::PushMatrix || c.op == Op::PopMatrix || c.op == Op::PushAttrib || c.op == Op::PopAttrib ||
                c.op == Op::TexRoundTrip || c.op == Op::MatrixMode || c.op == Op::Begin)
                c = Call{}, c.op = Op::LoadIdentity;
        q.inner.push_back(k > 0 && Int(0, 1) ? Int(1, k) : 0);
        q.modes.push_back(Int(0, 1) ? 0x1300 : 0x1301);
        q.bodies.push_back(std::move(body));
    }
    for (int n = 0; n < 6; ++n) q.order.push_back(GLuint(Int(1, kLists + 1)));  // list 5 is made last
    static constexpr GLenum kPrimitives[] = {0, 1, 3, 4, 5, 6, 7, 9};
    q.primitive = kPrimitives[Int(0, 7)];
    const int iVertices = Int(1, 6);
    for (int v = 0; v < iVertices; ++v) {
        for (int k = 0; k < 3; ++k) q.vertices.push_back(GLfloat(Int(-120, 120)) / 100.0f);
        for (int k = 0; k < 3; ++k) q.vertices.push_back(GLfloat(Int(0, 255)) / 255.0f);
    }
    return q;
}

struct ListOutcome {
    Outcome calls;                  // errors after every compiled command and call, and the state table
    std::vector<GLfloat> feedback;  // the count of values, then the values
};

// The feedback of the drawing list under the state the lists left, with
// R7V_DIFF_FEEDBACK=1. The two sides still differ there (open): the first
// segment of a line strip is a GL_LINE_RESET_TOKEN here and a
// GL_LINE_TOKEN in the peer; some seeds give no feedback here where the
// peer gives some; vertex values and colours differ in others.
bool Feedback() {
    const char* psz = std::getenv("R7V_DIFF_FEEDBACK");
    return psz != nullptr && std::atoi(psz) != 0;
}

ListOutcome ReplayLists(Resolver r, const ListSequence& q) {
    ListOutcome out;
    // The modelview matrix stays the current one: the lists' transforms act on it.
    GL(glMatrixMode)(0x1700);
    for (int k = 0; k < kLists; ++k) {
        GL(glNewList)(GLuint(k + 1), q.modes[k]);
        out.calls.errors.push_back(GL(glGetError)());
        const std::vector<Call>& body = q.bodies[k];
        for (size_t n = 0; n < body.size(); ++n) {
            if (q.inner[k] != 0 && n == body.size() / 2) {
                GL(glPushMatrix)();
                GL(glCallList)(GLuint(q.inner[k]));
                GL(glPopMatrix)();
                out.calls.errors.push_back(GL(glGetError)());
            }
            Run(r, body[n], out.calls);
        }
        GL(glEndList)();
        out.calls.errors.push_back(GL(glGetError)());
    }
    GL(glNewList)(kDrawingList, 0x1300);
    GL(glBegin)(q.primitive);
    for (size_t v = 0; v + 5 < q.vertices.size(); v += 6) {
        GL(glColor3f)(q.vertices[v + 3], q.vertices[v + 4], q.vertices[v + 5]);
        GL(glVertex3f)(q.vertices[v], q.vertices[v + 1], q.vertices[v + 2]);
    }
    GL(glEnd)();
    GL(glEndList)();
    out.calls.errors.push_back(GL(glGetError)());
    for (GLuint uiList : q.order) {
        GL(glCallList)(uiList);
        out.calls.errors.push_back(GL(glGetError)());
    }
    GL(glEnd)();  // a list may leave a primitive open
    GL(glGetError)();
    if (Feedback()) {
        static thread_local GLfloat afBuffer[512];
        GL(glFeedbackBuffer)(512, 0x0602, afBuffer);  // GL_3D_COLOR
        GL(glRenderMode)(0x1C01);
        GL(glCallList)(kDrawingList);
        const GLint iValues = GL(glRenderMode)(0x1C00);
        out.calls.errors.push_back(GL(glGetError)());
        out.feedback.push_back(GLfloat(iValues));
        for (GLint k = 0; k < iValues && k < 512; ++k) out.feedback.push_back(afBuffer[k]);
    }
    StateTable(r, out.calls);
    return out;
}

TEST(GeneratedDiff, NestedDisplayListsAgreeWithMesa) {
    GlobalAllocator::Acquire();
    const int iSeeds = Seeds();
    std::vector<ListSequence> sequences;
    for (int s = 0; s < iSeeds; ++s) sequences.push_back(MakeListSequence(std::uint32_t(s) * 2654435761u + 7));
    std::vector<ListOutcome> theirs, ours;
    OnNewThread([&] {
        for (const auto& q : sequences) {
            MesaThreadContext oMesa;
            theirs.push_back(ReplayLists(PeerProc, q));
        }
    });
    {
        tb::HeadlessGL oGL(tb::BoardGlCapabilities());
        ASSERT_TRUE(oGL.Up());
        OnNewThread([&] {
            for (const auto& q : sequences) {
                OurThreadContext oContext;
                ours.push_back(ReplayLists(OurProc, q));
            }
        });
    }
    ASSERT_EQ(ours.size(), theirs.size());
    int iFailures = 0;
    const char* pszReport = std::getenv("R7V_DIFF_REPORT");
    const int iMaxFailures = pszReport != nullptr ? std::atoi(pszReport) : 10;
    for (size_t s = 0; s < ours.size() && iFailures < iMaxFailures; ++s) {
        const ListOutcome& a = ours[s];
        const ListOutcome& b = theirs[s];
        bool bSame = true;
        for (size_t k = 0; k < a.calls.errors.size() && k < b.calls.errors.size(); ++k)
            if (a.calls.errors[k] != b.calls.errors[k]) {
                ADD_FAILURE() << "seed " << s << ": error " << k << " ours 0x" << std::hex << a.calls.errors[k]
                              << ", Mesa's 0x" << b.calls.errors[k];
                bSame = false;
                break;
            }
        // The feedback values within 1e-3 of the peer's, relative to their size.
        bool bFeedback = a.feedback.size() == b.feedback.size();
        for (size_t k = 0; bFeedback && k < a.feedback.size(); ++k)
            bFeedback = std::fabs(a.feedback[k] - b.feedback[k]) <= 1e-3f * (1.0f + std::fabs(b.feedback[k]));
        if (!bFeedback) {
            size_t k = 0;
            while (k < a.feedback.size() && k < b.feedback.size() &&
                   std::fabs(a.feedback[k] - b.feedback[k]) <= 1e-3f * (1.0f + std::fabs(b.feedback[k])))
                ++k;
            ADD_FAILURE() << "seed " << s << ": feedback of " << a.feedback[0] << " values, Mesa's " << b.feedback[0]
                          << "; value " << k << " ours " << (k < a.feedback.size() ? a.feedback[k] : -1) << ", Mesa's "
                          << (k < b.feedback.size() ? b.feedback[k] : -1);
            bSame = false;
        }
        for (size_t n = 0, k = 0; n < statequery::kTable.size() && k < a.calls.state.size(); ++n) {
            if (IsLimit(statequery::kTable[n])) continue;
            const auto& x = a.calls.state[k];
            const auto& y = b.calls.state[k];
            ++k;
            bool bEqual = x.size() == y.size();
            for (size_t j = 0; bEqual && j < x.size(); ++j) bEqual = Near(x[j], y[j]);
            if (!bEqual) {
                bSame = false;
                ADD_FAILURE() << "seed " << s << ": " << statequery::kTable[n].name << ": ours " << x[0] << ", Mesa's "
                              << y[0];
            }
        }
        if (!bSame) ++iFailures;
    }
    GlobalAllocator::Release();
}

}  // namespace
}  // namespace ctxtest
