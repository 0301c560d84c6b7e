// Feedback of GL_4D_COLOR_TEXTURE as the vertex tests beside Mesa read it:
// primitives split into points, segments and triangles (polygons into fans,
// each triangle starting at its least vertex so that windings compare), and
// the comparisons of two such sets under a vertex equality of the test's own.
#pragma once

#include <GL/osmesa.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <cstring>
#include <vector>

#include "core/runtime/MTypes.h"
#include "tests/OSMesaContext.h"

namespace mesafb {

// A vertex as feedback gives it: window x, y, z, clip w, colour, texture
// coordinates of unit 0.
using Fb = std::array<GLfloat, 12>;
using Prims = std::vector<std::vector<Fb>>;
struct Drawn {
    Prims points, lines, triangles;
};

inline void AddPrim(Drawn* d, std::vector<Fb> v) {
    if (v.size() == 1)
        d->points.push_back(v);
    else if (v.size() == 2)
        d->lines.push_back(v);
    else {
        std::rotate(v.begin(), std::min_element(v.begin(), v.end()), v.end());
        d->triangles.push_back(v);
    }
}

inline Drawn ParseFeedback(const std::vector<GLfloat>& b, GLint n) {
    Drawn d;
    for (GLint i = 0; i < n;) {
        const GLenum e = static_cast<GLenum>(b[i++]);
        if (e != GL_POINT_TOKEN && e != GL_LINE_TOKEN && e != GL_LINE_RESET_TOKEN && e != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "feedback token " << e;
            break;
        }
        const GLint m = e == GL_POLYGON_TOKEN ? static_cast<GLint>(b[i++]) : e == GL_POINT_TOKEN ? 1 : 2;
        std::vector<Fb> v(m);
        for (GLint k = 0; k < m; ++k, i += 12) std::copy(b.begin() + i, b.begin() + i + 12, v[k].begin());
        if (m <= 3)
            AddPrim(&d, v);
        else
            for (GLint k = 1; k + 1 < m; ++k) AddPrim(&d, {v[0], v[k], v[k + 1]});
    }
    return d;
}

inline std::string Show(const Fb& v) {
    std::string s;
    for (GLfloat f : v) s += std::to_string(f) + " ";
    return s;
}

// Ours (a) and Mesa's (b) as sets: the first few vertices that differ fail.
template <class Same>
void ExpectSame(const char* what, Prims a, Prims b, Same same) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    ASSERT_EQ(a.size(), b.size()) << what;
    int wrong = 0;
    for (size_t i = 0; i < a.size() && wrong < 4; ++i)
        for (size_t k = 0; k < a[i].size(); ++k)
            if (!same(a[i][k], b[i][k])) {
                ADD_FAILURE() << what << " " << i << "." << k << ": ours " << Show(a[i][k]) << "| Mesa's "
                              << Show(b[i][k]);
                ++wrong;
                break;
            }
}

inline double SignedArea(const Prims& t) {
    double s = 0;
    for (const auto& v : t)
        s += 0.5 * ((double(v[1][0]) - v[0][0]) * (double(v[2][1]) - v[0][1]) -
                    (double(v[2][0]) - v[0][0]) * (double(v[1][1]) - v[0][1]));
    return s;
}

// The distinct corners of a set of triangles.
template <class Same>
std::vector<Fb> Corners(const Prims& t, Same same) {
    std::vector<Fb> v;
    for (const auto& x : t) v.insert(v.end(), x.begin(), x.end());
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end(), same), v.end());
    return v;
}

// Ours and Mesa's drawing of one case: points, segments and triangles as
// sets under `same`; a case drawing quads compares its triangles' count,
// total signed area and distinct corners under `exact` (the two sides split
// a quad along different diagonals).
template <class Same, class Exact>
void ExpectDrawnSame(const Drawn& ours, const Drawn& theirs, bool bQuads, Same same, Exact exact) {
    EXPECT_GT(theirs.points.size() + theirs.lines.size() + theirs.triangles.size(), 0u) << "Mesa drew nothing";
    ExpectSame("points", ours.points, theirs.points, same);
    ExpectSame("segments", ours.lines, theirs.lines, same);
    if (!bQuads) {
        ExpectSame("triangles", ours.triangles, theirs.triangles, same);
        return;
    }
    EXPECT_EQ(ours.triangles.size(), theirs.triangles.size());
    EXPECT_NEAR(SignedArea(ours.triangles), SignedArea(theirs.triangles), 1e-4);
    const std::vector<Fb> a = Corners(ours.triangles, exact), b = Corners(theirs.triangles, exact);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(exact(a[i], b[i])) << Show(a[i]) << "| " << Show(b[i]);
}

// The GL types of array components: their size, their sign, and a value
// stored as one at p.
inline MUINT32 Bytes(GLenum t) {
    return t == GL_DOUBLE                            ? 8
           : t == GL_SHORT || t == GL_UNSIGNED_SHORT ? 2
           : t == GL_BYTE || t == GL_UNSIGNED_BYTE   ? 1
                                                     : 4;
}
inline bool Signed(GLenum t) { return t == GL_BYTE || t == GL_SHORT || t == GL_INT; }
inline void PutComponent(GLenum t, double v, MUINT8* p) {
    auto put = [p](auto x) { std::memcpy(p, &x, sizeof x); };
    switch (t) {
    case GL_BYTE: put(static_cast<GLbyte>(v)); break;
    case GL_UNSIGNED_BYTE: put(static_cast<GLubyte>(v)); break;
    case GL_SHORT: put(static_cast<GLshort>(v)); break;
    case GL_UNSIGNED_SHORT: put(static_cast<GLushort>(v)); break;
    case GL_INT: put(static_cast<GLint>(v)); break;
    case GL_UNSIGNED_INT: put(static_cast<GLuint>(v)); break;
    case GL_FLOAT: put(static_cast<GLfloat>(v)); break;
    default: put(v); break;
    }
}

// The Mesa side of one case: a fresh context of its own (RGBA, 24-bit
// depth), current on a 2 x 2 frame; the last one goes with the fixture.
class FreshMesaCase {
protected:
    void FreshMesa() {
        EXPECT_TRUE(m_oMesa.Create(OSMESA_RGBA, 24));
        EXPECT_TRUE(m_oMesa.MakeCurrent(m_aucFrame, GL_UNSIGNED_BYTE, 2, 2));
    }
    // Mesa's feedback of what draw() issues in the current context, over
    // the whole 2 x 2 frame.
    template <class F>
    static Drawn MesaFeedback(F draw) {
        std::vector<GLfloat> b(1u << 21);
        glViewport(0, 0, 2, 2);
        glFeedbackBuffer(static_cast<GLsizei>(b.size()), GL_4D_COLOR_TEXTURE, b.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        const GLint n = glRenderMode(GL_RENDER);
        EXPECT_GE(n, 0) << "Mesa's feedback buffer overflowed";
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return ParseFeedback(b, n);
    }

    GLubyte m_aucFrame[16] = {};
    mesapeer::MesaContext m_oMesa;
};

}  // namespace mesafb
