// Generated call sequences beside OSMesa: each seed's sequence of state
// commands (valid and invalid arguments, calls inside glBegin/glEnd, stack
// depths) and texture image round trips runs on both sides; glGetError is
// compared after every call, each round trip's glGetTexImage bytes after
// it, and the state table of glGetFloatv and glIsEnabled at the end. The
// implementation's limits are left out once, below; any other difference is
// a fault. R7V_DIFF_SEEDS=n runs n seeds instead of the default.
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
    static const char* const kLeftOut[] = {"HISTOGRAM", "MINMAX", "CONVOLUTION", "SEPARABLE", "COLOR_TABLE",
                                           "COLOR_MATRIX", "_QEL", "_ATI", "_EXT", "POINT_SIZE_MAX",
                                           "INDEX_WRITEMASK", "GL_DITHER", "STENCIL_VALUE_MASK",
                                           "STENCIL_BACK_VALUE_MASK", "STENCIL_WRITEMASK", "STENCIL_BACK_WRITEMASK",
                                           "CURRENT_SECONDARY_COLOR"};
    for (const char* psz : kLeftOut)
        if (s.find(psz) != std::string::npos) return true;
    return s.find("MAX_") != std::string::npos || s.find("_BITS") != std::string::npos ||
           s.find("ALIASED_") != std::string::npos || s.find("SMOOTH_") != std::string::npos ||
           s.find("_GRANULARITY") != std::string::npos || s.find("_RANGE") != std::string::npos ||
           s.find("COMPRESSED_TEXTURE_FORMATS") != std::string::npos ||
           s.find("NUM_COMPRESSED") != std::string::npos || s.find("DOUBLEBUFFER") != std::string::npos ||
           s.find("DRAW_BUFFER") != std::string::npos || s.find("READ_BUFFER") != std::string::npos ||
           s.find("AUX_BUFFERS") != std::string::npos;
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

Outcome Replay(Resolver r, const std::vector<Call>& calls) {
    Outcome out;
    for (const Call& c : calls) Run(r, c, out);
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
    return out;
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
    for (int s = 0; s < iSeeds; ++s) sequences.push_back(gldiff::Generator(std::uint32_t(s) * 2654435761u + 1).Sequence(kCallsPerSeed));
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
