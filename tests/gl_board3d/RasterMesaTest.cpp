// The board's rasteriser and output stage beside OSMesa: each scene's
// triangles are drawn by Mesa through GL (identity transforms, the viewport
// over the whole buffer) and by the board from the same vertices taken to
// window coordinates by GL's viewport and depth-range rules, and the two
// images are compared pixel by pixel. Each scene states how many pixels may
// differ by more than 1, 2 and 8 in any channel, and why.
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testbed/board/Sim3dRaster.h"
#include "tests/OSMesaContext.h"

namespace {

constexpr int kW = 64, kH = 48;

struct V {
    float x, y, z, w;
    float r, g, b, a;
};
struct Tri {
    V v[3];
};
struct Scene {
    std::string name;
    std::vector<Tri> tris;
    bool smooth = true;
    bool depth = false;
    GLenum depthFunc = GL_LESS;
    GLenum cull = 0;  // 0: culling off, else the face culled
    // Pixels allowed to differ by more than 1, 2 and 8 in some channel.
    int over1 = 0, over2 = 0, over8 = 0;
    const char* why = "";
};

using Image = std::vector<std::uint8_t>;  // kW x kH RGBA bytes, rows from the bottom

Image MesaDraw(const Scene& s) {
    Image img(size_t(kW) * kH * 4, 0);
    mesapeer::MesaContext ctx(OSMESA_RGBA, 24);
    if (!ctx.MakeCurrent(img.data(), GL_UNSIGNED_BYTE, kW, kH)) return {};
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glShadeModel(s.smooth ? GL_SMOOTH : GL_FLAT);
    if (s.depth) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(s.depthFunc);
    }
    if (s.cull != 0) {
        glEnable(GL_CULL_FACE);
        glCullFace(s.cull);
    }
    glBegin(GL_TRIANGLES);
    for (const Tri& t : s.tris)
        for (const V& v : t.v) {
            glColor4f(v.r, v.g, v.b, v.a);
            glVertex4f(v.x, v.y, v.z, v.w);
        }
    glEnd();
    glFinish();
    return img;
}

// The board: the viewport transform of GL (x_w = (x_d + 1) w / 2, y_w the
// same over the height, z_w = (z_d + 1) / 2), then the rasteriser and the
// output stage into a colour target of blue, green, red, alpha bytes and a
// depth buffer of depth << 8 | stencil words.
Image BoardDraw(const Scene& s) {
    std::vector<std::uint8_t> colour(size_t(kW) * kH * 4, 0);
    std::vector<std::uint32_t> depth(size_t(kW) * kH, 0xFFFFFFu << 8);
    tb::Sim3dRaster::Output out;
    out.depthTest = s.depth;
    out.depthFunc = static_cast<tb::Sim3dRaster::DepthFunc>(s.depthFunc - GL_NEVER);
    const auto cull = s.cull == GL_FRONT ? tb::Sim3dRaster::Cull::Front
                      : s.cull == GL_BACK ? tb::Sim3dRaster::Cull::Back
                                          : tb::Sim3dRaster::Cull::None;
    for (const Tri& t : s.tris) {
        tb::Sim3dRaster::Vertex w[3];
        for (int i = 0; i < 3; ++i) {
            const V& v = t.v[i];
            w[i].x = (v.x / v.w + 1.0f) * kW / 2.0f;
            w[i].y = (v.y / v.w + 1.0f) * kH / 2.0f;
            w[i].z = (v.z / v.w + 1.0f) / 2.0f;
            w[i].w = v.w;
            const float c[4] = {v.r, v.g, v.b, v.a};
            for (int k = 0; k < 4; ++k) w[i].in[0][k] = c[k];
        }
        // GL's flat shading takes the colour of a triangle's last vertex.
        tb::Sim3dRaster::Triangle(w[0], w[1], w[2], kW, kH, 1, true, cull, s.smooth ? -1 : 2,
                                  [&](const tb::Sim3dRaster::Fragment& f) {
                                      const size_t i = size_t(f.y) * kW + size_t(f.x);
                                      out.Write(f, f.in[0], &colour[4 * i], reinterpret_cast<std::uint8_t*>(&depth[i]));
                                  });
    }
    Image img(colour.size());
    for (size_t i = 0; i < size_t(kW) * kH; ++i) {
        img[4 * i + 0] = colour[4 * i + 2];
        img[4 * i + 1] = colour[4 * i + 1];
        img[4 * i + 2] = colour[4 * i + 0];
        img[4 * i + 3] = colour[4 * i + 3];
    }
    return img;
}

V At(float x, float y, float z, std::array<float, 4> c, float w = 1) {
    return V{x * w, y * w, z * w, w, c[0], c[1], c[2], c[3]};
}

// Triangles from a seeded generator: positions anywhere over the window
// and a little beyond, depths and colours anywhere.
std::vector<Tri> Generated(unsigned seed, int n, bool perspective) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> pos(-1.2f, 1.2f), unit(0, 1), depth(-0.9f, 0.9f), w(0.5f, 2.0f);
    std::vector<Tri> tris;
    for (int i = 0; i < n; ++i) {
        Tri t;
        for (V& v : t.v) v = At(pos(gen), pos(gen), depth(gen), {unit(gen), unit(gen), unit(gen), unit(gen)},
                                perspective ? w(gen) : 1.0f);
        tris.push_back(t);
    }
    return tris;
}

// A grid of triangles whose corners lie on pixel edges and pixel centres:
// every shared edge passes through pixel centres, where only GL's rule for
// a centre on an edge decides which triangle covers it.
std::vector<Tri> Grid(float step, float offset) {
    std::vector<Tri> tris;
    int k = 0;
    for (float y = -1; y < 1 - 1e-6f; y += step * 2 / kH)
        for (float x = -1; x < 1 - 1e-6f; x += step * 2 / kW, ++k) {
            const float x1 = x + step * 2 / kW, y1 = y + step * 2 / kH;
            const float ox = offset * 2 / kW, oy = offset * 2 / kH;
            const std::array<float, 4> c1 = {float(k % 5) / 4, float(k % 3) / 2, 1, 1}, c2 = {1, float(k % 7) / 6, 0, 1};
            tris.push_back({{At(x + ox, y + oy, 0, c1), At(x1 + ox, y + oy, 0, c1), At(x1 + ox, y1 + oy, 0, c1)}});
            tris.push_back({{At(x + ox, y + oy, 0, c2), At(x1 + ox, y1 + oy, 0, c2), At(x + ox, y1 + oy, 0, c2)}});
        }
    return tris;
}

std::vector<Scene> Scenes() {
    const std::array<float, 4> red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    std::vector<Scene> s;
    {
        Scene c;
        c.name = "flat triangle";
        c.tris = {{{At(-0.7f, -0.6f, 0, green), At(0.8f, -0.3f, 0, green), At(0.1f, 0.9f, 0, red)}}};
        c.smooth = false;
        c.why = "one colour, the last vertex's: every pixel equal";
        s.push_back(c);
    }
    {
        Scene c;
        c.name = "smooth triangle";
        c.tris = {{{At(-0.9f, -0.8f, 0, red), At(0.85f, -0.5f, 0, green), At(-0.2f, 0.95f, 0, blue)}}};
        c.why = "colours interpolated at the pixel centres and rounded to the nearest step: at most one step apart";
        s.push_back(c);
    }
    {
        Scene c;
        c.name = "depth-tested pair";
        c.tris = {{{At(-0.9f, -0.9f, -0.5f, red), At(0.9f, -0.9f, 0.5f, red), At(0, 0.9f, 0, red)}},
                  {{At(-0.9f, 0.9f, 0.6f, blue), At(0, -0.9f, -0.6f, blue), At(0.9f, 0.9f, 0.0f, blue)}}};
        c.depth = true;
        c.smooth = false;
        c.over1 = c.over2 = c.over8 = 2;
        c.why = "two planes crossing: along the crossing line depths within a step of each other may order either way";
        s.push_back(c);
    }
    {
        Scene c;
        c.name = "culled back faces";
        c.tris = {{{At(-0.9f, -0.9f, 0, red), At(0.0f, -0.9f, 0, red), At(-0.5f, 0.5f, 0, red)}},
                  {{At(0.1f, -0.9f, 0, blue), At(0.5f, 0.5f, 0, blue), At(0.9f, -0.9f, 0, blue)}}};
        c.cull = GL_BACK;
        c.smooth = false;
        c.why = "the clockwise triangle is culled: every pixel equal";
        s.push_back(c);
    }
    {
        Scene c;
        c.name = "grid on pixel centres";
        c.tris = Grid(4, 0.5f);
        c.smooth = false;
        c.why = "flat colours; edges through pixel centres decided by the rule for shared edges: every pixel equal";
        s.push_back(c);
    }
    {
        Scene c;
        c.name = "grid on pixel corners";
        c.tris = Grid(3, 0);
        c.smooth = false;
        c.why = "flat colours; diagonals through pixel centres: every pixel equal";
        s.push_back(c);
    }
    for (unsigned seed : {1u, 2u, 3u}) {
        Scene c;
        c.name = "generated, seed " + std::to_string(seed);
        c.tris = Generated(seed, 12, false);
        c.depth = true;
        c.over1 = c.over2 = c.over8 = 2;
        c.why = "smooth colours at most one step apart; where crossing triangles' depths lie within a step of each "
                "other either may win, a pixel or two";
        s.push_back(c);
    }
    {
        Scene c;
        c.name = "generated with perspective, seed 7";
        c.tris = Generated(7, 12, true);
        c.depth = true;
        c.over1 = c.over2 = c.over8 = 2;
        c.why = "colours interpolated over w at most one step apart; where crossing triangles' depths lie within a "
                "step of each other either may win, a pixel or two";
        s.push_back(c);
    }
    return s;
}

TEST(RasterBesideMesa, EveryScenesPixelsAgreeWithinItsTolerance) {
    for (const Scene& s : Scenes()) {
        SCOPED_TRACE(s.name + ": " + s.why);
        const Image m = MesaDraw(s);
        ASSERT_EQ(m.size(), size_t(kW) * kH * 4) << "Mesa made no context";
        const Image b = BoardDraw(s);
        int over[3] = {0, 0, 0}, covered = 0;
        std::string first;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const size_t i = 4 * (size_t(y) * kW + size_t(x));
                int d = 0;
                for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(m[i + k]) - int(b[i + k])));
                covered += (m[i] | m[i + 1] | m[i + 2] | m[i + 3]) != 0;
                if (d > 1 && first.empty())
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): Mesa " + std::to_string(m[i]) + "," +
                            std::to_string(m[i + 1]) + "," + std::to_string(m[i + 2]) + "," + std::to_string(m[i + 3]) +
                            " board " + std::to_string(b[i]) + "," + std::to_string(b[i + 1]) + "," +
                            std::to_string(b[i + 2]) + "," + std::to_string(b[i + 3]);
                over[0] += d > 1, over[1] += d > 2, over[2] += d > 8;
            }
        std::printf("%-36s covered %5d  >1 %4d  >2 %4d  >8 %4d  %s\n", s.name.c_str(), covered, over[0], over[1], over[2], first.c_str());
        EXPECT_GT(covered, 0) << "the scene draws something";
        EXPECT_LE(over[0], s.over1) << first;
        EXPECT_LE(over[1], s.over2) << first;
        EXPECT_LE(over[2], s.over8) << first;
    }
}

}  // namespace
