// Triangle coverage against Mesa (llvmpipe through OSMesa, core 4.5): random
// triangles with vertices on the 1/256-pixel grid (half of them on pixel
// centres and half-pixels, so that edges run through centres), each window
// y taken as the rasterizer's y. The pixels the scan conversion chooses, the
// pixels GL covers for the triangle, and the pixels GL covers for the
// slivers the scan conversion emits are the same set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "shader/sw/CpuVertexProcessor.h"
#include "tests/OSMesaContext.h"

namespace {

constexpr int kSize = 32;

MUINT32 B(float f) {
    MUINT32 u;
    memcpy(&u, &f, 4);
    return u;
}
float Fl(MUINT32 u) {
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// Window coordinates in, clip coordinates out: exact for the 1/256 grid.
const char* kVertex = R"(#version 450 core
layout(location = 0) in vec2 p;
void main() { gl_Position = vec4(p / 16.0 - 1.0, 0.0, 1.0); })";
const char* kFragment = R"(#version 450 core
out vec4 o;
void main() { o = vec4(1.0); })";

class Slivers : public CpuTriangleSink {
public:
    MBOOL ReserveOutput(MUINT32) override { return MTRUE; }
    void EmitTriangle(const ScreenVertex* s) override {
        for (int k = 0; k < 3; ++k) {
            xy.push_back(Fl(s[k].v[0]));
            xy.push_back(Fl(s[k].v[1]));
        }
    }
    std::vector<float> xy;
};

using Pixels = std::set<std::pair<int, int>>;

class MesaRaster : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const int attribs[] = {OSMESA_FORMAT,
                               OSMESA_RGBA,
                               OSMESA_DEPTH_BITS,
                               0,
                               OSMESA_PROFILE,
                               OSMESA_CORE_PROFILE,
                               OSMESA_CONTEXT_MAJOR_VERSION,
                               4,
                               OSMESA_CONTEXT_MINOR_VERSION,
                               5,
                               0};
        if (!s_ctx.Create(attribs) || !s_ctx.MakeCurrent(s_pixels, GL_UNSIGNED_BYTE, kSize, kSize)) return;
        const GLuint program = glCreateProgram();
        for (auto [type, src] : {std::pair{GL_VERTEX_SHADER, kVertex}, std::pair{GL_FRAGMENT_SHADER, kFragment}}) {
            const GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &src, nullptr);
            glCompileShader(s);
            glAttachShader(program, s);
            glDeleteShader(s);
        }
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) return;
        glUseProgram(program);
        GLuint vao, vbo;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 0);
        s_ready = glGetError() == GL_NO_ERROR;
    }
    static void TearDownTestSuite() { s_ctx.Reset(); }
    void SetUp() override {
        if (!s_ready) GTEST_SKIP() << "no core 4.5 context from OSMesa";
        if (!s_ctx.MakeCurrent(s_pixels, GL_UNSIGNED_BYTE, kSize, kSize)) GTEST_SKIP() << "context not current";
    }
    // The pixels GL covers for triangles given as x, y pairs.
    static Pixels Draw(const std::vector<float>& xy) {
        glClear(GL_COLOR_BUFFER_BIT);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(xy.size() * 4), xy.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(xy.size() / 2));
        std::vector<unsigned char> rgba(kSize * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        Pixels out;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (rgba[(size_t(y) * kSize + x) * 4] != 0) out.insert({x, y});
        return out;
    }

    static mesapeer::MesaContext s_ctx;
    static bool s_ready;
    static unsigned char s_pixels[kSize * kSize * 4];
};
mesapeer::MesaContext MesaRaster::s_ctx;
bool MesaRaster::s_ready = false;
unsigned char MesaRaster::s_pixels[kSize * kSize * 4];

TEST_F(MesaRaster, CoverageEqualsGl) {
    std::mt19937 rng(3632);
    CpuTriangleRasterizer r;
    Slivers rec;
    r.SetSink(&rec);
    r.SetDepthRange(B(0.0f), B(1.0f));
    int compared = 0, covered = 0;
    for (int n = 0; n < 300; ++n) {
        float x[3], y[3];
        for (int k = 0; k < 3; ++k) {
            const bool coarse = (rng() & 1) != 0;
            x[k] = coarse ? float(rng() % (2 * kSize)) / 2 : float(rng() % (kSize * 256)) / 256;
            y[k] = coarse ? float(rng() % (2 * kSize)) / 2 : float(rng() % (kSize * 256)) / 256;
        }
        // Every triangle scan-converted (force-scan on), and every third
        // one also the way it is drawn without the flag.
        r.SetState(0, 0, 0, 0, 0, n % 3 != 0 ? 1 : 0);
        rec.xy.clear();
        const ScreenVertex v[3] = {{{B(x[0]), B(y[0]), B(0.5f), B(1.0f), 0, 0}},
                                   {{B(x[1]), B(y[1]), B(0.5f), B(1.0f), 0, 0}},
                                   {{B(x[2]), B(y[2]), B(0.5f), B(1.0f), 0, 0}}};
        ASSERT_TRUE(r.DrawTriangle(v[0], v[1], v[2]));
        const Pixels gl = Draw({x[0], y[0], x[1], y[1], x[2], y[2]});
        const Pixels slivers = rec.xy.empty() ? Pixels{} : Draw(rec.xy);
        EXPECT_EQ(slivers, gl) << "triangle " << n << ": (" << x[0] << ", " << y[0] << ") (" << x[1] << ", " << y[1]
                               << ") (" << x[2] << ", " << y[2] << ")";
        if (n % 3 != 0) {
            // The chosen pixels: each sliver spans its row's covered centres.
            Pixels chosen;
            for (size_t t = 0; t < rec.xy.size(); t += 6)
                for (float c = rec.xy[t]; c < rec.xy[t + 2]; c += 1.0f) chosen.insert({int(c), int(rec.xy[t + 3])});
            EXPECT_EQ(chosen, gl) << "triangle " << n;
        }
        ++compared;
        covered += !gl.empty();
    }
    EXPECT_GT(covered, 200);
    EXPECT_EQ(compared, 300);
}

}  // namespace
