// The software path's drawing commands beside Mesa: rectangles, evaluator
// meshes, glArrayElement and array draws run on both sides in feedback
// mode through a 2 x 2 viewport, and the primitives compared: points and
// lines as they are, triangles by their vertices, count and total signed
// area (the two sides may split a quad along different diagonals).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "gl_immediate/ImmediateSupport.h"
#include "tests/OSMesaContext.h"

namespace gltest {
namespace {

// One vertex of GL_3D_COLOR feedback: window x, y, z, colour r, g, b, a.
using FbVertex = std::array<GLfloat, 7>;

// Each entry is one primitive holding its own vertices: one for a point, two for a line, three for
// a triangle. The shared shape lets the same sorting and comparing helpers serve all three kinds.
// Parse fills the lists in the order of the feedback buffer.
struct FbPrims {
    std::vector<std::vector<FbVertex>> points, lines, triangles;
};

// Walks the token stream of a feedback buffer, n being the number of values in use. Both layouts
// come out as the same seven components, so results of the two sides compare directly. A negative
// n, which glRenderMode returns when the buffer overflowed, gives empty lists.
FbPrims Parse(const std::vector<GLfloat>& b, GLint n, bool bOurs) {
    FbPrims p;
    const int per = bOurs ? 8 : 7;  // ours also carries w (GL_4D_COLOR_TEXTURE would add more)
    auto vertex = [&](GLint& i) {
        FbVertex v{};
        if (bOurs) {
            // Index i + 3 is w, which is left out: colour starts at i + 4 here and at i + 3 in the
            // seven-value layout.
            v = {b[i], b[i + 1], b[i + 2], b[i + 4], b[i + 5], b[i + 6], b[i + 7]};
        } else {
            for (int k = 0; k < 7; ++k) v[k] = b[i + k];
        }
        // The index is taken by reference, so each call leaves it at the next vertex or token.
        i += per;
        return v;
    };
    for (GLint i = 0; i < n;) {
        // Tokens are stored as floats among the coordinates; only the walk tells them apart, so
        // one wrong vertex length would misread everything after it.
        const GLenum e = static_cast<GLenum>(b[i++]);
        if (e == GL_POINT_TOKEN) {
            p.points.push_back({vertex(i)});
        } else if (e == GL_LINE_TOKEN || e == GL_LINE_RESET_TOKEN) {
            // A reset token, which marks a restarted stipple pattern, counts as a plain line, so a
            // difference in stipple resets does not show in the comparison.
            const FbVertex a = vertex(i);
            p.lines.push_back({a, vertex(i)});
        } else if (e == GL_POLYGON_TOKEN) {
            // A polygon token is followed by its vertex count. Five vertices become three
            // triangles: (0, 1, 2), (0, 2, 3) and (0, 3, 4); fewer than three become none.
            const GLint m = static_cast<GLint>(b[i++]);
            std::vector<FbVertex> poly;
            for (GLint k = 0; k < m; ++k) poly.push_back(vertex(i));
            // A polygon token of more than three vertices is a fan.
            for (size_t k = 1; k + 1 < poly.size(); ++k) p.triangles.push_back({poly[0], poly[k], poly[k + 1]});
        } else {
            // The length of an unknown record cannot be known, so the walk ends here; the
            // primitives read so far are still returned.
            ADD_FAILURE() << "token " << e;
            break;
        }
    }
    return p;
}

// Sums half the cross product of two edges of each triangle: positive when counter-clockwise in
// window space, negative when clockwise. The sum does not depend on which diagonal splits a quad.
// A rectangle 1.25 wide and 0.75 high gives 0.9375 either way, while a reversed triangle changes
// the total.
double SignedArea(const std::vector<std::vector<FbVertex>>& t) {
    double a = 0;
    for (const auto& v : t)
        a += 0.5 * ((double(v[1][0]) - v[0][0]) * (double(v[2][1]) - v[0][1]) -
                    (double(v[2][0]) - v[0][0]) * (double(v[1][1]) - v[0][1]));
    return a;
}

// The tolerance is absolute and fits the small ranges here: window x and y run from 0 to 2, depth
// and colour from 0 to 1. Corners uses the same limit to merge vertices.
void ExpectNear(const FbVertex& a, const FbVertex& b) {
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(a[k], b[k], 2e-6f) << "component " << k;
}
void ExpectSamePrims(const std::vector<std::vector<FbVertex>>& a, const std::vector<std::vector<FbVertex>>& b) {
    // A failed ASSERT leaves only this helper, before the loops index past the shorter list; the
    // calling test goes on. Order matters here, so callers sort first where the two sides may
    // differ in order.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].size(), b[i].size());
        for (size_t k = 0; k < a[i].size(); ++k) ExpectNear(a[i][k], b[i][k]);
    }
}
// Segments compared unordered (the two sides start a triangle's edges at
// different corners), each with its ends in order; points the same way.
std::vector<std::vector<FbVertex>> SortedSegments(std::vector<std::vector<FbVertex>> v) {
    // Sorting the ends makes a segment from A to B equal to one from B to A. The second sort then
    // lines up the segments themselves. Duplicates are kept, so a segment drawn twice on one side
    // only still fails the size check.
    for (auto& s : v) std::sort(s.begin(), s.end());
    std::sort(v.begin(), v.end());
    return v;
}
// Our primitives in Mesa's positions, in the colour of Mesa's last vertex.
void ExpectFlatPrims(const std::vector<std::vector<FbVertex>>& a, const std::vector<std::vector<FbVertex>>& b) {
    // Nothing is sorted on this path: primitives and their vertices must come in Mesa's order,
    // because the last vertex of each is the one that supplies the colour.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].size(), b[i].size());
        for (size_t k = 0; k < a[i].size(); ++k) {
            FbVertex want = b[i][k];
            // Components 3 to 6 are the colour; x, y and z keep the value Mesa gave this vertex.
            for (int c = 3; c < 7; ++c) want[c] = b[i].back()[c];
            ExpectNear(a[i][k], want);
        }
    }
}
// The distinct vertices of a triangle set, sorted.
std::vector<FbVertex> Corners(const std::vector<std::vector<FbVertex>>& t) {
    std::vector<FbVertex> v;
    for (const auto& tri : t) v.insert(v.end(), tri.begin(), tri.end());
    std::sort(v.begin(), v.end());
    // std::unique merges only neighbours, so the sort above must come first. The two triangles of
    // a quad hold six vertices and leave four corners. Colour takes part in the test, so two
    // vertices at one position with different colours both stay.
    v.erase(std::unique(v.begin(), v.end(),
                        [](const FbVertex& a, const FbVertex& b) {
                            for (int k = 0; k < 7; ++k)
                                if (std::fabs(a[k] - b[k]) > 2e-6f) return false;
                            return true;
                        }),
            v.end());
    return v;
}

// The GL commands of one case, as a function of the GL's entry points
// (Mesa's or ours) bound into the same table.
struct Gl {
    // kMesa and kOurs fill these members by position. Several share a signature (Begin, Enable,
    // Disable, CullFace and ShadeModel all take one GLenum), so a member added or moved here must
    // move in both tables too; a swap among those would still compile.
    void (*Begin)(GLenum);
    void (*End)();
    void (*Vertex3f)(GLfloat, GLfloat, GLfloat);
    void (*Color4f)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*Rectf)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*Map1f)(GLenum, GLfloat, GLfloat, GLint, GLint, const GLfloat*);
    void (*Map2f)(GLenum, GLfloat, GLfloat, GLint, GLint, GLfloat, GLfloat, GLint, GLint, const GLfloat*);
    void (*MapGrid1f)(GLint, GLfloat, GLfloat);
    void (*MapGrid2f)(GLint, GLfloat, GLfloat, GLint, GLfloat, GLfloat);
    void (*EvalMesh1)(GLenum, GLint, GLint);
    void (*EvalMesh2)(GLenum, GLint, GLint, GLint, GLint);
    void (*Enable)(GLenum);
    void (*Disable)(GLenum);
    void (*VertexPointer)(GLint, GLenum, GLsizei, const void*);
    void (*ColorPointer)(GLint, GLenum, GLsizei, const void*);
    void (*EnableClientState)(GLenum);
    void (*DisableClientState)(GLenum);
    void (*ArrayElement)(GLint);
    void (*DrawArrays)(GLenum, GLint, GLsizei);
    void (*DrawElements)(GLenum, GLsizei, GLenum, const void*);
    void (*CullFace)(GLenum);
    void (*PolygonMode)(GLenum, GLenum);
    void (*ShadeModel)(GLenum);
    void (*ClipPlane)(GLenum, const GLdouble*);
};
const Gl kMesa = {glBegin,
                  glEnd,
                  glVertex3f,
                  glColor4f,
                  glRectf,
                  glMap1f,
                  glMap2f,
                  glMapGrid1f,
                  glMapGrid2f,
                  glEvalMesh1,
                  glEvalMesh2,
                  glEnable,
                  glDisable,
                  glVertexPointer,
                  glColorPointer,
                  glEnableClientState,
                  glDisableClientState,
                  glArrayElement,
                  glDrawArrays,
                  glDrawElements,
                  glCullFace,
                  glPolygonMode,
                  glShadeModel,
                  glClipPlane};
const Gl kOurs = {GLEntry::glBegin,
                  GLEntry::glEnd,
                  GLEntry::glVertex3f,
                  GLEntry::glColor4f,
                  GLEntry::glRectf,
                  GLEntry::glMap1f,
                  GLEntry::glMap2f,
                  GLEntry::glMapGrid1f,
                  GLEntry::glMapGrid2f,
                  GLEntry::glEvalMesh1,
                  GLEntry::glEvalMesh2,
                  GLEntry::glEnable,
                  GLEntry::glDisable,
                  GLEntry::glVertexPointer,
                  GLEntry::glColorPointer,
                  GLEntry::glEnableClientState,
                  GLEntry::glDisableClientState,
                  GLEntry::glArrayElement,
                  GLEntry::glDrawArrays,
                  GLEntry::glDrawElements,
                  GLEntry::glCullFace,
                  GLEntry::glPolygonMode,
                  GLEntry::glShadeModel,
                  GLEntry::glClipPlane};

// Seven vertices of three floats; vertex 4 is the origin. The GL keeps only the pointer to client
// arrays, so the data must outlive the draws.
const GLfloat kPositions[] = {-0.5f, -0.5f, 0.25f, 0.5f, -0.5f, 0.0f,  0.5f,  0.5f,   -0.25f, -0.5f, 0.5f,
                              0.5f,  0.0f,  0.0f,  0.0f, 0.25f, 0.75f, -0.5f, -0.75f, 0.25f,  0.125f};
// Four bytes for each of the seven vertices. The array draws read three of them with a stride of
// 4, which skips the fourth byte and leaves alpha at 1.
const GLubyte kColors[] = {255, 0,  0,   255, 0,  255, 0, 128, 0, 0, 255, 64, 10, 20,
                           30,  40, 200, 100, 50, 25,  1, 2,   3, 4, 90,  80, 70, 60};
// Three triangles, with 6 as the highest index, the last vertex of kPositions.
const GLushort kIndices[] = {0, 1, 2, 2, 3, 4, 6, 5, 4};

// The cases set the flags by position after the function, so a case that needs only the last one
// must spell out the earlier ones as false.
struct MesaCase {
    const char* what;
    // All cases run in turn on the same two contexts, so each function has to undo the enables and
    // modes it sets. The current colour does carry over: the culled strip sets none and is drawn
    // in the blue left by the clipped case.
    std::function<void(const Gl&)> run;
    // Ours flat-shades before feedback as GL 2.0 orders it (2.14.7 before
    // clipping and feedback): each of our primitives carries the colour
    // Mesa reports at its provoking (last) vertex; Mesa reports each
    // vertex's own colour.
    bool flat = false;
    // A user plane clips each triangle of a quad where Mesa clips the quad
    // whole: the covered area and Mesa's corners must match; ours may hold
    // one more corner on the quad's diagonal.
    bool splitQuads = false;
    // Polygons drawn as points: GL gives each vertex a point, in no order
    // (Mesa starts a quad's at another corner): compared as a set.
    bool unorderedPoints = false;
};

// The array order is the run order. Moving a case that sets no colour changes the colour it is
// drawn in, though equally on both sides.
const MesaCase kCases[] = {
    {"rectangles",
     [](const Gl& g) {
         g.Color4f(0.25f, 0.5f, 0.75f, 1.0f);
         g.Rectf(-0.5f, -0.25f, 0.75f, 0.5f);
         g.Rectf(0.5f, 0.5f, -0.5f, -0.5f);  // the other winding
     }},
    {"evaluator meshes",
     [](const Gl& g) {
         // Two control points make each map linear: at u = 0.5 the position is (-0.125, 0.125,
         // 0.25) and the colour (0.5, 0, 0.5, 0.75).
         const GLfloat line[6] = {-0.75f, -0.5f, 0.0f, 0.5f, 0.75f, 0.5f};
         const GLfloat colors[8] = {1, 0, 0, 1, 0, 0, 1, 0.5f};
         g.Map1f(GL_MAP1_VERTEX_3, 0.0f, 1.0f, 3, 2, line);
         g.Map1f(GL_MAP1_COLOR_4, 0.0f, 1.0f, 4, 2, colors);
         g.Enable(GL_MAP1_VERTEX_3);
         g.Enable(GL_MAP1_COLOR_4);
         // Four steps put grid points at u = 0, 0.25, 0.5, 0.75 and 1. The line mesh gives four
         // segments, and the point mesh from 1 to 3 gives the three inner points.
         g.MapGrid1f(4, 0.0f, 1.0f);
         g.EvalMesh1(GL_LINE, 0, 4);
         g.EvalMesh1(GL_POINT, 1, 3);
         const GLfloat plane[12] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
         // The strides of 3 and 6 floats make u step along x and v along y, with z rising from 0
         // to 0.5 along v. No two-dimensional colour map is enabled, so these meshes take the
         // current colour.
         g.Map2f(GL_MAP2_VERTEX_3, 0.0f, 1.0f, 3, 2, 0.0f, 1.0f, 6, 2, plane);
         g.Enable(GL_MAP2_VERTEX_3);
         g.MapGrid2f(3, 0.0f, 1.0f, 2, 0.0f, 1.0f);
         // Three by two cells give six quads. The line mesh below covers one cell and gives its
         // four edges.
         g.EvalMesh2(GL_FILL, 0, 3, 0, 2);
         g.EvalMesh2(GL_LINE, 1, 2, 0, 1);
         g.Disable(GL_MAP1_VERTEX_3);
         g.Disable(GL_MAP1_COLOR_4);
         g.Disable(GL_MAP2_VERTEX_3);
     }},
    {"glArrayElement",
     [](const Gl& g) {
         g.VertexPointer(3, GL_FLOAT, 0, kPositions);
         g.ColorPointer(4, GL_UNSIGNED_BYTE, 0, kColors);
         g.EnableClientState(GL_VERTEX_ARRAY);
         g.EnableClientState(GL_COLOR_ARRAY);
         g.Begin(GL_TRIANGLE_FAN);
         // Vertex 4 is the hub, so five elements give three triangles: (4, 0, 1), (4, 1, 2) and
         // (4, 2, 3).
         for (int k : {4, 0, 1, 2, 3}) g.ArrayElement(k);
         g.End();
         g.Begin(GL_LINE_LOOP);
         for (int k : {5, 6, 0}) g.ArrayElement(k);
         g.End();
         g.DisableClientState(GL_VERTEX_ARRAY);
         g.DisableClientState(GL_COLOR_ARRAY);
     }},
    {"array draws",
     [](const Gl& g) {
         g.VertexPointer(3, GL_FLOAT, 0, kPositions);
         g.ColorPointer(3, GL_UNSIGNED_BYTE, 4, kColors);
         g.EnableClientState(GL_VERTEX_ARRAY);
         g.EnableClientState(GL_COLOR_ARRAY);
         g.DrawArrays(GL_LINE_STRIP, 1, 5);
         // Seven vertices hold one whole quad, 0 to 3; GL drops the three left over, and both
         // sides must do so.
         g.DrawArrays(GL_QUADS, 0, 7);
         g.DrawArrays(GL_POINTS, 2, 3);
         g.DrawElements(GL_TRIANGLES, 9, GL_UNSIGNED_SHORT, kIndices);
         // Five indices make the pairs (0, 1) and (2, 2); the fifth has no partner and is dropped.
         g.DrawElements(GL_LINES, 5, GL_UNSIGNED_SHORT, kIndices);
         g.DrawArrays(GL_TRIANGLE_STRIP, 0, 7);
         g.DrawArrays(GL_QUAD_STRIP, 0, 6);
         g.DisableClientState(GL_VERTEX_ARRAY);
         g.DisableClientState(GL_COLOR_ARRAY);
     }},
    {"clipped at the view volume",
     [](const Gl& g) {
         // Each corner has its own colour, so the new corners made by clipping also check
         // interpolation. The first edge crosses x = -1 a quarter of the way along, at (-1, -0.5,
         // 0.1875) with colour (0.75, 0.25, 0, 1). Cutting off two corners leaves five vertices,
         // read back as three triangles.
         g.Begin(GL_TRIANGLES);
         g.Color4f(1, 0, 0, 1);
         g.Vertex3f(-1.5f, -0.5f, 0.25f);  // left of the volume
         g.Color4f(0, 1, 0, 1);
         g.Vertex3f(0.5f, -0.5f, 0.0f);
         g.Color4f(0, 0, 1, 1);
         g.Vertex3f(0.0f, 0.75f, -1.5f);  // in front of the near plane
         g.End();
         g.Begin(GL_LINES);
         g.Vertex3f(-2.0f, 0.25f, 0.0f);
         g.Vertex3f(0.5f, 0.5f, 0.5f);
         g.Vertex3f(0.25f, 0.25f, 0.0f);
         g.Vertex3f(0.25f, 3.0f, 0.0f);
         g.End();
         g.Begin(GL_POINTS);
         g.Vertex3f(0.5f, 0.5f, 0.5f);
         g.Vertex3f(1.5f, 0.5f, 0.5f);  // outside: dropped
         g.End();
     }},
    {"culled strip and fan",
     [](const Gl& g) {
         g.Enable(GL_CULL_FACE);
         g.Begin(GL_TRIANGLE_STRIP);
         // The sides do not alternate, x running left, right, right, left, right, right, so facing
         // varies along the strip. With the odd triangles' winding reversed as GL requires, only
         // the first of the four faces front and survives.
         for (int k = 0; k < 6; ++k) g.Vertex3f(k % 3 == 0 ? -0.5f : 0.5f, 0.2f * GLfloat(k) - 0.5f, 0.0f);
         g.End();
         g.CullFace(GL_FRONT);
         // Front faces are culled now. The first two triangles turn counter-clockwise and go; the
         // last, from (-0.5, 0.25) to (0.25, 0.75), turns clockwise and stays.
         g.Begin(GL_TRIANGLE_FAN);
         g.Vertex3f(0, 0, 0);
         g.Vertex3f(0.5f, 0, 0);
         g.Vertex3f(0, 0.5f, 0);
         g.Vertex3f(-0.5f, 0.25f, 0);
         g.Vertex3f(0.25f, 0.75f, 0);
         g.End();
         g.CullFace(GL_BACK);
         g.Disable(GL_CULL_FACE);
     }},
    {"both faces culled: polygons of every kind and mode leave no record, lines and points do",
     [](const Gl& g) {
         g.Enable(GL_CULL_FACE);
         g.CullFace(GL_FRONT_AND_BACK);
         g.Begin(GL_TRIANGLES);
         g.Vertex3f(-0.5f, -0.5f, 0), g.Vertex3f(0, -0.5f, 0), g.Vertex3f(-0.5f, 0, 0);  // front
         g.Vertex3f(0, 0, 0), g.Vertex3f(0, 0.5f, 0), g.Vertex3f(0.5f, 0, 0);            // back
         g.End();
         g.Begin(GL_QUADS);
         g.Vertex3f(-0.5f, -0.5f, 0), g.Vertex3f(0.5f, -0.5f, 0), g.Vertex3f(0.5f, 0.5f, 0), g.Vertex3f(-0.5f, 0.5f, 0);
         g.End();
         g.Rectf(-0.25f, -0.25f, 0.25f, 0.25f);
         // Culling comes before the polygon mode, so a culled polygon must not leave its edges or
         // vertices behind as lines or points either.
         g.PolygonMode(GL_FRONT, GL_LINE);
         g.PolygonMode(GL_BACK, GL_POINT);
         g.Begin(GL_POLYGON);
         g.Vertex3f(-0.5f, -0.5f, 0), g.Vertex3f(0.5f, -0.5f, 0), g.Vertex3f(0.5f, 0.5f, 0), g.Vertex3f(0, 0.75f, 0);
         g.End();
         g.Begin(GL_TRIANGLE_STRIP);
         for (int k = 0; k < 5; ++k) g.Vertex3f(k % 2 ? 0.5f : -0.5f, 0.25f * GLfloat(k) - 0.5f, 0.0f);
         g.End();
         g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
         static const GLfloat kAt[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
         // Hides the file-level array of the same name; the element type must match the
         // GL_UNSIGNED_BYTE of the draws below. Both arrays are static because the GL keeps the
         // vertex pointer after the case returns.
         static const GLubyte kIndices[] = {0, 1, 2, 3};
         g.VertexPointer(3, GL_FLOAT, 0, kAt);
         g.EnableClientState(GL_VERTEX_ARRAY);
         g.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
         g.DrawElements(GL_QUADS, 4, GL_UNSIGNED_BYTE, kIndices);
         g.DrawArrays(GL_LINE_LOOP, 0, 4);
         g.DrawElements(GL_POINTS, 2, GL_UNSIGNED_BYTE, kIndices);
         g.DisableClientState(GL_VERTEX_ARRAY);
         static const GLfloat kPatch[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0};
         g.Map2f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 2, kPatch);
         g.Enable(GL_MAP2_VERTEX_3);
         g.MapGrid2f(2, 0, 1, 2, 0, 1);
         g.EvalMesh2(GL_FILL, 0, 2, 0, 2);
         // In line mode the mesh is made of line strips, not polygons, so its four segments
         // survive culling, while the filled mesh above leaves nothing.
         g.EvalMesh2(GL_LINE, 0, 1, 0, 1);
         g.Disable(GL_MAP2_VERTEX_3);
         g.Begin(GL_LINES);
         g.Vertex3f(-0.5f, 0.25f, 0), g.Vertex3f(0.5f, 0.5f, 0);
         g.End();
         g.Begin(GL_POINTS);
         g.Vertex3f(0.25f, -0.25f, 0);
         g.End();
         g.CullFace(GL_BACK);
         g.Disable(GL_CULL_FACE);
     }},
    {"quads and a polygon as points: each vertex once, in order",
     [](const Gl& g) {
         g.PolygonMode(GL_FRONT_AND_BACK, GL_POINT);
         g.Begin(GL_QUADS);
         for (int k = 0; k < 8; ++k) {
             g.Color4f(0.125f * GLfloat(k), 1.0f - 0.125f * GLfloat(k), 0.5f, 1.0f);
             // For k = 0 to 3 this gives bottom left, bottom right, top right and top left. The
             // second quad is moved right by 0.0625 so that its points do not coincide with the
             // first one's. A quad split into triangles before the point mode would show up as six
             // points instead of four.
             const GLfloat x = (k & 1) == (k >> 1 & 1) ? -0.5f : 0.5f, y = k & 2 ? 0.5f : -0.5f;
             g.Vertex3f(x + 0.0625f * GLfloat(k >> 2), y, 0);
         }
         g.End();
         g.Begin(GL_POLYGON);
         for (int k = 0; k < 6; ++k) {
             const double t = 1.0471975511965976 * k;
             g.Color4f(0.5f, 0.125f * GLfloat(k), 1.0f - 0.125f * GLfloat(k), 1.0f);
             g.Vertex3f(GLfloat(0.75 * std::cos(t)), GLfloat(0.75 * std::sin(t)), 0);
         }
         g.End();
         g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
     },
     false, false, true},
    {"polygon modes by facing",
     [](const Gl& g) {
         // Only back faces become lines; front faces stay filled. Each facing appears once whole
         // and once crossing x = 1, so the mode has to hold for clipped triangles too.
         g.PolygonMode(GL_BACK, GL_LINE);
         g.Begin(GL_TRIANGLES);
         g.Vertex3f(-0.5f, -0.5f, 0), g.Vertex3f(0, -0.5f, 0), g.Vertex3f(-0.5f, 0, 0);          // front
         g.Vertex3f(0, 0, 0), g.Vertex3f(0, 0.5f, 0), g.Vertex3f(0.5f, 0, 0);                    // back
         g.Vertex3f(1.5f, 0.25f, 0), g.Vertex3f(0.25f, 0.5f, 0), g.Vertex3f(0.5f, 0.25f, 0);     // front, clipped
         g.Vertex3f(1.5f, -0.25f, 0), g.Vertex3f(0.5f, -0.25f, 0), g.Vertex3f(0.25f, -0.5f, 0);  // back, clipped
         g.End();
         g.PolygonMode(GL_FRONT_AND_BACK, GL_POINT);
         g.Begin(GL_TRIANGLES);
         g.Vertex3f(-0.5f, -0.5f, 0), g.Vertex3f(0.5f, -0.5f, 0), g.Vertex3f(-0.5f, 0, 0);
         g.End();
         g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
     }},
    {"flat shading",
     [](const Gl& g) {
         g.ShadeModel(GL_FLAT);
         g.Begin(GL_TRIANGLE_STRIP);
         // Each vertex has its own colour, which makes a wrong provoking vertex visible: the first
         // triangle must take that of vertex 2, (0.4, 0.6, 0.5, 1). In the loop below, the closing
         // segment ends at vertex 0 and takes its colour.
         for (int k = 0; k < 5; ++k) {
             g.Color4f(0.2f * GLfloat(k), 1.0f - 0.2f * GLfloat(k), 0.5f, 1.0f);
             g.Vertex3f(k % 2 ? 0.5f : -0.5f, 0.25f * GLfloat(k) - 0.5f, 0.0f);
         }
         g.End();
         g.Begin(GL_LINE_LOOP);
         for (int k = 0; k < 3; ++k) {
             g.Color4f(0.25f * GLfloat(k), 0.0f, 1.0f, 1.0f);
             g.Vertex3f(0.3f * GLfloat(k), 0.5f - 0.2f * GLfloat(k), 0.0f);
         }
         g.End();
         g.ShadeModel(GL_SMOOTH);
     },
     true},
    {"a user clip plane",
     [](const Gl& g) {
         const GLdouble plane[4] = {1, 1, 0, -0.125};  // x + y >= 0.125
         g.ClipPlane(GL_CLIP_PLANE1, plane);
         g.Enable(GL_CLIP_PLANE1);
         g.Begin(GL_QUADS);
         // Only the corner (0.5, 0.5) satisfies the plane, which leaves a triangle with corners
         // (0.5, -0.375), (0.5, 0.5) and (-0.375, 0.5). If the quad is first split from (-0.5,
         // -0.5) to (0.5, 0.5), the cut also meets that diagonal at (0.0625, 0.0625), the extra
         // corner splitQuads allows for.
         g.Vertex3f(-0.5f, -0.5f, 0), g.Vertex3f(0.5f, -0.5f, 0), g.Vertex3f(0.5f, 0.5f, 0), g.Vertex3f(-0.5f, 0.5f, 0);
         g.End();
         g.Begin(GL_LINE_STRIP);
         // The middle vertex alone is inside, so both segments are cut: the first starts at (0.2,
         // -0.075), the second ends at (0.03125, 0.09375).
         g.Vertex3f(-0.5f, -0.25f, 0), g.Vertex3f(0.5f, 0.0f, 0), g.Vertex3f(-0.75f, 0.25f, 0);
         g.End();
         g.Disable(GL_CLIP_PLANE1);
     },
     false, true},
};

class SwMesaTest : public ImmediateTest {
protected:
    void SetUp() override {
        ImmediateTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running without a Mesa context.
        ASSERT_TRUE(m_oMesa.Create(OSMESA_RGBA, 16));
    }
    FbPrims RunMesa(const MesaCase& c) {
        std::vector<GLfloat> b(1 << 16);
        EXPECT_TRUE(m_oMesa.MakeCurrent(m_aucFrame, GL_UNSIGNED_BYTE, 2, 2));
        // With a 2 x 2 viewport at the origin, window x is simply normalised x plus 1.
        glViewport(0, 0, 2, 2);
        // The buffer has to be set before feedback mode is entered: GL rejects the mode without
        // one, and rejects a new buffer while the mode is on.
        glFeedbackBuffer(static_cast<GLsizei>(b.size()), GL_3D_COLOR, b.data());
        glRenderMode(GL_FEEDBACK);
        c.run(kMesa);
        // Leaving feedback mode returns the number of values written, and only then is the
        // buffer's content complete.
        const GLint n = glRenderMode(GL_RENDER);
        // A rejected command draws nothing, so an error could otherwise pass unnoticed as a
        // missing primitive.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return Parse(b, n, false);
    }
    // Mirrors RunMesa on our entry points, but asks for the layout with w and texture coordinates,
    // then cuts each vertex down to the eight values Parse expects.
    FbPrims RunOurs(const MesaCase& c) {
        std::vector<GLfloat> b(1 << 16);
        GLEntry::glViewport(0, 0, 2, 2);
        GLEntry::glFeedbackBuffer(static_cast<GLsizei>(b.size()), GL_4D_COLOR_TEXTURE, b.data());
        GLEntry::glRenderMode(GL_FEEDBACK);
        c.run(kOurs);
        const GLint n = GLEntry::glRenderMode(GL_RENDER);
        EXPECT_EQ(GLEntry::glGetError(), GLenum(GL_NO_ERROR));
        // Keep x, y, z, w and the colour of each 12-value vertex.
        std::vector<GLfloat> compact;
        for (GLint i = 0; i < n;) {
            const GLenum e = static_cast<GLenum>(b[i]);
            compact.push_back(b[i++]);
            // The token has been passed by now, so for a polygon b[i] is the vertex count, copied
            // next because Parse needs it. A triangle shrinks from 2 + 3 * 12 = 38 values to 2 + 3
            // * 8 = 26.
            GLint m = e == GL_POINT_TOKEN ? 1 : e == GL_POLYGON_TOKEN ? static_cast<GLint>(b[i]) : 2;
            if (e == GL_POLYGON_TOKEN) compact.push_back(b[i++]);
            for (GLint k = 0; k < m; ++k, i += 12) compact.insert(compact.end(), b.begin() + i, b.begin() + i + 8);
        }
        return Parse(compact, static_cast<GLint>(compact.size()), true);
    }

    // Holds 2 x 2 pixels of four bytes, the size given to MakeCurrent. It is declared before the
    // context so that it outlives it.
    GLubyte m_aucFrame[16] = {};
    mesapeer::MesaContext m_oMesa;
};

TEST_F(SwMesaTest, TheSameCommandsGiveMesasFeedback) {
    for (const MesaCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const FbPrims mesa = RunMesa(c);
        const FbPrims ours = RunOurs(c);
        // Two empty results would compare equal, so each case must draw something in Mesa.
        EXPECT_GT(mesa.points.size() + mesa.lines.size() + mesa.triangles.size(), 0u);
        ExpectSamePrims(c.unorderedPoints ? SortedSegments(ours.points) : ours.points,
                        c.unorderedPoints ? SortedSegments(mesa.points) : mesa.points);
        // Corners and sorted segments compare colours too, and here those differ by design, so
        // flat cases use the ordered comparison and skip the rest.
        if (c.flat) {
            ExpectFlatPrims(ours.lines, mesa.lines);
            ExpectFlatPrims(ours.triangles, mesa.triangles);
            EXPECT_NEAR(SignedArea(ours.triangles), SignedArea(mesa.triangles), 1e-5);
            continue;
        }
        ExpectSamePrims(SortedSegments(ours.lines), SortedSegments(mesa.lines));
        EXPECT_NEAR(SignedArea(ours.triangles), SignedArea(mesa.triangles), 1e-5);
        const std::vector<FbVertex> a = Corners(ours.triangles), b = Corners(mesa.triangles);
        if (c.splitQuads) {
            // Checked in one direction only: every corner of Mesa's must be among ours, while the
            // limit below bounds what we may add. Triangle counts are not compared, since a split
            // quad can give two where Mesa gives one.
            for (const FbVertex& v : b)
                EXPECT_TRUE(std::any_of(a.begin(), a.end(),
                                        [&](const FbVertex& u) {
                                            for (int k = 0; k < 7; ++k)
                                                if (std::fabs(u[k] - v[k]) > 2e-6f) return false;
                                            return true;
                                        }))
                    << "Mesa's corner " << v[0] << ", " << v[1];
            EXPECT_LE(a.size(), b.size() + 1);
            continue;
        }
        EXPECT_EQ(ours.triangles.size(), mesa.triangles.size());
        // This assertion sits in the test body, so a failure ends the test and the remaining cases
        // do not run.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) ExpectNear(a[i], b[i]);
    }
}

}  // namespace
}  // namespace gltest
