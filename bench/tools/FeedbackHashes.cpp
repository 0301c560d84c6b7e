// Prints one line for each of a large set of GL_FEEDBACK and GL_SELECT
// scenes drawn through the software vertex path: the value or hit count, an
// FNV-1a 64-bit hash of the buffer's bits, then the scene's name. Two
// builds' lists, compared with diff, show whether a change to the path left
// every feedback record and hit as it was, bit for bit.
//
// The scenes: every primitive mode, zero to six user planes (the benchmark's
// six and random ones), smooth and flat shading, lighting off and two-sided,
// the three polygon modes, culling, and both a colour and a colour-texture
// feedback type, over random vertices of which some lie outside the view
// volume and behind the eye; enough of them that batches flush midway.
// Run: feedback-hashes > list.txt
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "bench/GLSides.h"

namespace {

MUINT64 Fnv1a64(const void* pv, size_t cb) {
    const auto* p = static_cast<const unsigned char*>(pv);
    MUINT64 h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < cb; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

struct Scene {
    GLenum mode;
    int planes;  // 0 to 6; 7: the benchmark's six
    bool flat;
    bool lit;
    GLenum polygonMode;
    bool cull;
    GLenum type;
    unsigned seed;
};

void Planes(const Scene& s, std::mt19937& rng) {
    static const GLdouble kBench[6][4] = {{1, 0, 0, 1.2},  {-1, 0, 0, 1.2}, {0, 1, 0, 0.6},
                                          {0, -1, 0, 0.6}, {1, 1, 0, 1.5},  {-1, 1, 0, 1.5}};
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int n = s.planes == 7 ? 6 : s.planes;
    for (int i = 0; i < 6; ++i) {
        GLdouble p[4] = {u(rng), u(rng), u(rng) * 0.3, 0.4 + 0.8 * u(rng)};
        if (s.planes == 7)
            for (int k = 0; k < 4; ++k) p[k] = kBench[i][k];
        GLEntry::glClipPlane(GL_CLIP_PLANE0 + i, p);
        if (i < n)
            GLEntry::glEnable(GL_CLIP_PLANE0 + i);
        else
            GLEntry::glDisable(GL_CLIP_PLANE0 + i);
    }
}

void State(const Scene& s) {
    GLEntry::glMatrixMode(GL_PROJECTION);
    GLEntry::glLoadIdentity();
    GLEntry::glFrustum(-1, 1, -0.75, 0.75, 1, 20);
    GLEntry::glMatrixMode(GL_MODELVIEW);
    GLEntry::glLoadIdentity();
    GLEntry::glTranslatef(0, 0, -4);
    GLEntry::glShadeModel(s.flat ? GL_FLAT : GL_SMOOTH);
    GLEntry::glPolygonMode(GL_FRONT_AND_BACK, s.polygonMode);
    if (s.cull)
        GLEntry::glEnable(GL_CULL_FACE);
    else
        GLEntry::glDisable(GL_CULL_FACE);
    if (s.lit) {
        const GLfloat pos[4] = {1, 2, 3, 1}, diffuse[4] = {0.6f, 0.5f, 0.4f, 1}, back[4] = {0.1f, 0.7f, 0.2f, 1};
        GLEntry::glLightfv(GL_LIGHT0, GL_POSITION, pos);
        GLEntry::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
        GLEntry::glMaterialfv(GL_BACK, GL_DIFFUSE, back);
        GLEntry::glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
        GLEntry::glEnable(GL_LIGHT0);
        GLEntry::glEnable(GL_LIGHTING);
    } else {
        GLEntry::glDisable(GL_LIGHTING);
    }
}

// Two thousand vertices: a strip-like sweep with random jitter, some far
// outside the view volume and behind the eye.
void Draw(const Scene& s, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    GLEntry::glBegin(s.mode);
    for (int k = 0; k < 2000; ++k) {
        const float x = -1.5f + 3.0f * float(k / 2) / 1000.0f + 0.2f * u(rng);
        const float y = ((k & 1) ? 0.8f : -0.8f) + 0.3f * u(rng);
        const float z = (k % 97 == 0) ? 6.0f * u(rng) : 0.5f * u(rng);
        GLEntry::glNormal3f(u(rng), u(rng), 1.0f);
        GLEntry::glColor4f(0.5f + 0.5f * u(rng), 0.5f + 0.5f * u(rng), 0.5f + 0.5f * u(rng), 1.0f);
        GLEntry::glTexCoord2f(u(rng), u(rng));
        GLEntry::glVertex3f(k % 211 == 0 ? 30.0f * x : x, y, z);
    }
    GLEntry::glEnd();
}

std::string Name(const Scene& s, bool bSelect) {
    char ac[160];
    snprintf(ac, sizeof ac, "%s mode=%u planes=%d flat=%d lit=%d poly=%x cull=%d type=%x seed=%u",
             bSelect ? "select" : "feedback", s.mode, s.planes, s.flat, s.lit, s.polygonMode, s.cull, s.type, s.seed);
    return ac;
}

}  // namespace

int main() {
    bench::OurSide oSide;
    std::vector<GLfloat> b(1 << 20);
    std::vector<GLuint> hits(1 << 12);
    const GLenum kModes[] = {GL_POINTS,         GL_LINES,        GL_LINE_STRIP, GL_LINE_LOOP,  GL_TRIANGLES,
                             GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,      GL_QUAD_STRIP, GL_POLYGON};
    const GLenum kPolygonModes[] = {GL_FILL, GL_LINE, GL_POINT};
    unsigned uiSeed = 1;
    for (GLenum eMode : kModes)
        for (int iPlanes : {0, 1, 2, 6, 7})
            for (int iFlat = 0; iFlat < 2; ++iFlat)
                for (int iLit = 0; iLit < 2; ++iLit)
                    for (GLenum ePolygon : kPolygonModes)
                        for (int iCull = 0; iCull < 2; ++iCull)
                            for (GLenum eType : {GLenum(GL_3D_COLOR), GLenum(GL_4D_COLOR_TEXTURE)}) {
                                const Scene s{eMode,    iPlanes,    iFlat != 0, iLit != 0,
                                              ePolygon, iCull != 0, eType,      uiSeed++};
                                std::mt19937 rng(s.seed);
                                State(s);
                                Planes(s, rng);
                                const std::mt19937 oStart = rng;
                                GLEntry::glFeedbackBuffer(GLsizei(b.size()), s.type, b.data());
                                GLEntry::glRenderMode(GL_FEEDBACK);
                                Draw(s, rng);
                                const GLint n = GLEntry::glRenderMode(GL_RENDER);
                                printf("%8d %016llx %s\n", n,
                                       static_cast<unsigned long long>(
                                           Fnv1a64(b.data(), sizeof(GLfloat) * size_t(n > 0 ? n : 0))),
                                       Name(s, false).c_str());
                                if (eType != GL_3D_COLOR) continue;
                                rng = oStart;
                                GLEntry::glSelectBuffer(GLsizei(hits.size()), hits.data());
                                GLEntry::glRenderMode(GL_SELECT);
                                GLEntry::glInitNames();
                                GLEntry::glPushName(1);
                                Draw(s, rng);
                                const GLint h = GLEntry::glRenderMode(GL_RENDER);
                                printf("%8d %016llx %s\n", h,
                                       static_cast<unsigned long long>(Fnv1a64(hits.data(), sizeof(GLuint) * 4)),
                                       Name(s, true).c_str());
                            }
    return 0;
}
