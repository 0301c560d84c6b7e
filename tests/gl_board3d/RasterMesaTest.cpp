// The board's rasteriser and output stage beside OSMesa: each scene's
// passes of triangles are drawn by Mesa through GL (identity transforms, the
// viewport over the whole buffer, the pass's fragment operations) and by
// the board from the same vertices taken to window coordinates by GL's
// viewport and depth-range rules, with the same operations, and the two
// images are compared pixel by pixel. Each scene states how many pixels may
// differ by more than 1, 2 and 8 in any channel, and why.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "testbed/board/Sim3dClip.h"
#include "testbed/board/Sim3dOutput.h"
#include "testbed/board/Sim3dRaster.h"
#include "testbed/board/Sim3dTexture.h"
#include "tests/OSMesaContext.h"

namespace {

// One pixel spans 2/64 = 0.03125 in normalised x and 2/48, about 0.0417, in normalised y. Grid and
// the px helper in Scenes convert pixels to coordinates by these factors.
constexpr int kW = 64, kH = 48;

// The position is in clip space, so x, y and z already carry the factor w, as At builds them. The
// member order matters: At and the clipping scenes fill the struct by position in a braced list.
struct V {
    float x, y, z, w;
    float r, g, b, a;
    float s, t;  // texture coordinates
    float tr;    // the third texture coordinate, of cube maps
};
// The order of the corners has meaning. It gives the winding that culling, polygon modes and
// two-sided stencil go by, and under flat shading the last corner colours the whole triangle.
struct Tri {
    V v[3];
};
// The fragment operations of a pass, as GL state.
struct Ops {
    // The defaults write every fragment unchanged, so a scene sets only what it wants to exercise.
    // MesaDraw and OutputOf each translate these fields on their own, and a field added here has
    // to reach both or the two images will disagree.
    bool depth = false;
    GLenum depthFunc = GL_LESS;
    GLboolean depthWrite = GL_TRUE;
    bool scissor = false;
    // Left, bottom, width and height in pixels, counted from the bottom left corner of the window.
    GLint box[4] = {0, 0, 0, 0};
    bool alpha = false;
    GLenum alphaFunc = GL_ALWAYS;
    GLfloat alphaRef = 0;
    bool stencil = false;
    GLenum stencilFunc = GL_ALWAYS;
    GLint stencilRef = 0;
    // Both masks hold for front and back faces alike. The separate back state below has its own
    // function, reference and operations, but no masks of its own.
    GLuint stencilMask = 0xFF, stencilWriteMask = 0xFF;
    GLenum stencilFail = GL_KEEP, depthFail = GL_KEEP, depthPass = GL_KEEP;
    // Back faces' own stencil state (GL 2.0's separate stencil), when set.
    bool separateBack = false;
    GLenum backFunc = GL_ALWAYS;
    GLint backRef = 0;
    GLenum backFail = GL_KEEP, backDepthFail = GL_KEEP, backDepthPass = GL_KEEP;
    bool blend = false;
    GLenum srcRgb = GL_ONE, dstRgb = GL_ZERO, srcAlpha = GL_ONE, dstAlpha = GL_ZERO;
    GLenum eqRgb = GL_FUNC_ADD, eqAlpha = GL_FUNC_ADD;
    GLfloat blendColour[4] = {0, 0, 0, 0};
    bool logic = false;
    GLenum logicOp = GL_COPY;
    // Red, green, blue, alpha. OutputOf packs them into bits 0 to 3 in the same order.
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLenum frontMode = GL_FILL, backMode = GL_FILL;
    bool offset = false;  // for the mode of the pass's polygons
    GLfloat offsetFactor = 0, offsetUnits = 0;
    // Texturing of unit 0 with the table's image (kTexSide x kTexSide).
    bool texture = false;
    // With minFilter at 0, filter serves for both minification and magnification.
    GLenum env = GL_MODULATE, filter = GL_NEAREST, wrapS = GL_REPEAT, wrapT = GL_REPEAT;
    // With a minification filter (a mipmapped one): the table's mipmapped
    // image instead, filter the magnification filter.
    GLenum minFilter = 0;
    // A block-compressed format instead (its blocks from a generator).
    GLenum compressed = 0;
    // A cube map of six of the table's images instead, sampled in the
    // direction (s, t, r).
    bool cube = false;
    // A 3D texture of kTexSide x kTexSide x kDepth texels instead, wrapped
    // in r by wrapR.
    bool volume = false;
    GLenum wrapR = GL_REPEAT;
};

// A slice spans 1/4 of the r coordinate, so r = 0.7 falls at 0.7 * 4 = 2.8, inside slice 2.
constexpr int kDepth = 4;

// The table's block-compressed 8 x 8 image of a format: 2 x 2 random blocks.
std::vector<std::uint8_t> CompressedImage(GLenum format) {
    // A DXT1 block of 4 x 4 texels takes 8 bytes and a DXT3 or DXT5 block 16, so the four blocks
    // of an 8 x 8 image need 32 or 64 bytes.
    const size_t bytes =
        format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 32 : 64;
    // Seeding with the format's own enum value gives each format its own blocks and makes every
    // call for one format return the same bytes. MesaDraw and BoardDraw call this separately and
    // depend on getting the same image.
    std::mt19937 gen(format);
    std::vector<std::uint8_t> v(bytes);
    for (auto& b : v) b = static_cast<std::uint8_t>(gen() & 0xFF);
    return v;
}

// The chain 32, 16, 8, 4, 2, 1 has six levels and ends at a single texel, as GL requires of a
// complete mipmap.
constexpr int kMipSide = 32, kMipLevels = 6;
// Level l of the table's mipmapped texture, (32 >> l) texels square, each
// level of its own random texels so that a wrong level shows.
const std::vector<std::uint8_t>& MipLevel(int l) {
    // Built on the first call and kept for the life of the program. BoardDraw stores raw pointers
    // into these vectors, so they must not be resized or rebuilt afterwards.
    static const std::vector<std::vector<std::uint8_t>> levels = [] {
        std::vector<std::vector<std::uint8_t>> v;
        for (int k = 0; k < kMipLevels; ++k) {
            std::mt19937 gen(100 + unsigned(k));
            // For k = 5 this is 32 >> 5 = 1, the last level; one more level would have no texels.
            const int n = kMipSide >> k;
            std::vector<std::uint8_t> level(size_t(n) * n * 4);
            for (auto& b : level) b = static_cast<std::uint8_t>(gen() & 0xFF);
            v.push_back(level);
        }
        return v;
    }();
    return levels[size_t(l)];
}

// Eight texels make exactly two 4-texel blocks a side, which CompressedImage and the block-row
// pitch in BoardDraw count on.
constexpr int kTexSide = 8;
// Used by both sides where a coordinate is clamped to the border, and by GL_CLAMP with linear
// filtering, which mixes border and edge texels.
constexpr GLfloat kBorder[4] = {0.2f, 0.9f, 0.4f, 0.7f};
// The table's texture: red, green, blue, alpha bytes from a seeded generator.
const std::vector<std::uint8_t>& TextureImage() {
    static const std::vector<std::uint8_t> image = [] {
        std::mt19937 gen(77);
        std::vector<std::uint8_t> v(size_t(kTexSide) * kTexSide * 4);
        for (auto& b : v) b = static_cast<std::uint8_t>(gen() & 0xFF);
        return v;
    }();
    return image;
}

// The table's 3D texture: kDepth slices of random texels.
const std::vector<std::uint8_t>& VolumeImage() {
    static const std::vector<std::uint8_t> image = [] {
        std::mt19937 gen(300);
        // Texels lie row after row and slice after slice without padding: 32 bytes a row, 256 a
        // slice, 1024 in all. The pitches that BoardDraw sets for the volume have to match this.
        std::vector<std::uint8_t> v(size_t(kTexSide) * kTexSide * kDepth * 4);
        for (auto& b : v) b = static_cast<std::uint8_t>(gen() & 0xFF);
        return v;
    }();
    return image;
}

// Face k of the table's cube map (+x, -x, +y, -y, +z, -z), kTexSide square.
const std::vector<std::uint8_t>& CubeFace(int k) {
    // The index order is that of GL's face enums, which lets MesaDraw upload face f to
    // GL_TEXTURE_CUBE_MAP_POSITIVE_X + f while BoardDraw passes the same faces as an array.
    static const std::vector<std::vector<std::uint8_t>> faces = [] {
        std::vector<std::vector<std::uint8_t>> v;
        for (int f = 0; f < 6; ++f) {
            std::mt19937 gen(200 + unsigned(f));
            std::vector<std::uint8_t> face(size_t(kTexSide) * kTexSide * 4);
            for (auto& b : face) b = static_cast<std::uint8_t>(gen() & 0xFF);
            v.push_back(face);
        }
        return v;
    }();
    return faces[size_t(k)];
}
// A pass draws either tris, when mode is GL_TRIANGLES, or verts for the point and line modes; the
// other vector is ignored.
struct Pass {
    Ops ops;
    std::vector<Tri> tris;
    // Points and lines: the mode and its vertices, the size or width, the stipple.
    GLenum mode = GL_TRIANGLES;
    std::vector<V> verts;
    // Point size and line width in pixels. It also applies to triangles whose polygon mode is
    // GL_LINE or GL_POINT.
    GLfloat size = 1;
    GLint stippleFactor = 0;  // 0: no stipple
    GLushort stipplePattern = 0xFFFF;
};
// The passes share one colour, depth and stencil buffer that is cleared once before the first, so
// a later pass meets what the earlier ones left there.
struct Scene {
    std::string name;
    std::vector<Pass> passes;
    bool smooth = true;
    GLenum cull = 0;  // 0: culling off, else the face culled
    GLfloat clear[4] = {0, 0, 0, 0};
    // The stencil buffer has 8 bits, and BoardDraw keeps just the low byte of this value.
    GLint clearStencil = 0;
    // Pixels allowed to differ by more than 1, 2 and 8 in some channel.
    int over1 = 0, over2 = 0, over8 = 0;
    // Shown in the failure message and never compared. The pointer is stored without a copy, so it
    // has to be a string literal or something else that outlives the scene, unlike name, which is
    // copied.
    const char* why = "";
};

using Image = std::vector<std::uint8_t>;  // kW x kH RGBA bytes, rows from the bottom

// Mesa's drawing of a scene, by a context made for the table (its state
// is set afresh by each scene).
Image MesaDraw(mesapeer::MesaContext& ctx, const Scene& s) {
    Image img(size_t(kW) * kH * 4, 0);
    // On failure the empty image is what tells the test that no context could be made, since its
    // size differs from the expected one.
    if (!ctx.MakeCurrent(img.data(), GL_UNSIGNED_BYTE, kW, kH)) return {};
    glViewport(0, 0, kW, kH);
    glClearColor(s.clear[0], s.clear[1], s.clear[2], s.clear[3]);
    glClearDepth(1.0);
    glClearStencil(s.clearStencil);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glShadeModel(s.smooth ? GL_SMOOTH : GL_FLAT);
    // Capabilities are switched off as well as on, because GL state persists and a pass would
    // otherwise inherit what the one before it enabled.
    auto set = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
    set(GL_CULL_FACE, s.cull != 0);
    // Skipped at 0, which is no face that glCullFace accepts.
    if (s.cull != 0) glCullFace(s.cull);
    for (const Pass& p : s.passes) {
        const Ops& o = p.ops;
        set(GL_DEPTH_TEST, o.depth);
        glDepthFunc(o.depthFunc);
        glDepthMask(o.depthWrite);
        set(GL_SCISSOR_TEST, o.scissor);
        glScissor(o.box[0], o.box[1], o.box[2], o.box[3]);
        set(GL_ALPHA_TEST, o.alpha);
        glAlphaFunc(o.alphaFunc, o.alphaRef);
        set(GL_STENCIL_TEST, o.stencil);
        // These three calls set front and back faces together, so they have to precede the
        // separate calls below, which then replace the back faces' state.
        glStencilFunc(o.stencilFunc, o.stencilRef, o.stencilMask);
        glStencilMask(o.stencilWriteMask);
        glStencilOp(o.stencilFail, o.depthFail, o.depthPass);
        if (o.separateBack) {
            // The back faces take the same compare mask as the front ones. OutputOf mirrors this
            // by copying the front state whole and replacing just the function, reference and
            // operations.
            glStencilFuncSeparate(GL_BACK, o.backFunc, o.backRef, o.stencilMask);
            glStencilOpSeparate(GL_BACK, o.backFail, o.backDepthFail, o.backDepthPass);
        }
        set(GL_BLEND, o.blend);
        glBlendFuncSeparate(o.srcRgb, o.dstRgb, o.srcAlpha, o.dstAlpha);
        glBlendEquationSeparate(o.eqRgb, o.eqAlpha);
        glBlendColor(o.blendColour[0], o.blendColour[1], o.blendColour[2], o.blendColour[3]);
        set(GL_COLOR_LOGIC_OP, o.logic);
        glLogicOp(o.logicOp);
        glColorMask(o.mask[0], o.mask[1], o.mask[2], o.mask[3]);
        glPolygonMode(GL_FRONT, o.frontMode);
        glPolygonMode(GL_BACK, o.backMode);
        set(GL_POLYGON_OFFSET_FILL, o.offset);
        set(GL_POLYGON_OFFSET_LINE, o.offset);
        set(GL_POLYGON_OFFSET_POINT, o.offset);
        // GL adds factor times the polygon's greatest depth slope plus units times the smallest
        // resolvable depth step. A negative sum moves the polygon towards the viewer.
        glPolygonOffset(o.offsetFactor, o.offsetUnits);
        // Set for triangle passes too, where they give the size of corners and edges drawn by the
        // polygon modes.
        glPointSize(p.size);
        glLineWidth(p.size);
        set(GL_TEXTURE_2D, o.texture && !o.cube && !o.volume);
        set(GL_TEXTURE_CUBE_MAP, o.cube);
        set(GL_TEXTURE_3D, o.volume);
        // The precedence volume, cube, then plain 2D texture is the same as in BoardDraw's write,
        // so both sides pick the same kind of image if more than one flag is set.
        if (o.volume) {
            glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, kTexSide, kTexSide, kDepth, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         VolumeImage().data());
            // A filter without mipmaps is needed here, as GL's initial minification filter uses
            // them and a texture with level 0 alone would then be incomplete and not be applied.
            glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GLint(o.filter));
            glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GLint(o.filter));
            glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GLint(o.wrapS));
            glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GLint(o.wrapT));
            glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GLint(o.wrapR));
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(o.env));
        } else if (o.cube) {
            for (int f = 0; f < 6; ++f)
                glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA8, kTexSide, kTexSide, 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, CubeFace(f).data());
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GLint(o.filter));
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GLint(o.filter));
            // Fixed at the edge whatever wrapS and wrapT say; BoardDraw gives its cubeSampler the
            // same modes.
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(o.env));
        } else if (o.texture) {
            if (o.compressed != 0) {
                const std::vector<std::uint8_t> blocks = CompressedImage(o.compressed);
                glCompressedTexImage2D(GL_TEXTURE_2D, 0, o.compressed, kTexSide, kTexSide, 0, GLsizei(blocks.size()),
                                       blocks.data());
            } else if (o.minFilter != 0) {
                for (int l = 0; l < kMipLevels; ++l)
                    glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, kMipSide >> l, kMipSide >> l, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                 MipLevel(l).data());
            } else {
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTexSide, kTexSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             TextureImage().data());
                // A zero-sized image leaves level 1 empty, in place of one that a mipmapped pass
                // may have put there. With no mipmapped filter only level 0 is sampled.
                glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            }
            // For the mipmapped image the last level is 5, the 1 x 1 one. The value 1000 is GL's
            // own initial setting.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, o.minFilter != 0 ? kMipLevels - 1 : 1000);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(o.minFilter != 0 ? o.minFilter : o.filter));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(o.filter));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(o.wrapS));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(o.wrapT));
            glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, kBorder);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(o.env));
        }
        if (p.mode == GL_TRIANGLES) {
            glBegin(GL_TRIANGLES);
            for (const Tri& t : p.tris)
                for (const V& v : t.v) {
                    // Colour and texture coordinates come before the position, because glVertex4f
                    // takes whatever values are current when it is called.
                    glColor4f(v.r, v.g, v.b, v.a);
                    glTexCoord3f(v.s, v.t, v.tr);
                    glVertex4f(v.x, v.y, v.z, v.w);
                }
            glEnd();
            // What follows is for points and lines only.
            continue;
        }
        glPointSize(p.size);
        glLineWidth(p.size);
        set(GL_LINE_STIPPLE, p.stippleFactor != 0);
        // GL restarts the stipple counter at glBegin and, for GL_LINES, at each segment, while a
        // strip carries it on. BoardDraw reproduces this with its counter.
        if (p.stippleFactor != 0) glLineStipple(p.stippleFactor, p.stipplePattern);
        glBegin(p.mode);
        for (const V& v : p.verts) {
            // Points and lines send no texture coordinates, and the board's window helper fills in
            // the colour alone, so such passes should leave texturing off.
            glColor4f(v.r, v.g, v.b, v.a);
            glVertex4f(v.x, v.y, v.z, v.w);
        }
        glEnd();
        // The triangle branch does not set the stipple, so leaving it enabled would break up the
        // edges of a later pass drawn in polygon mode GL_LINE.
        glDisable(GL_LINE_STIPPLE);
    }
    // Mesa draws straight into img, so all drawing has to be complete before the image is returned
    // and read.
    glFinish();
    return img;
}

// The board: the viewport transform of GL (x_w = (x_d + 1) w / 2, y_w the
// same over the height, z_w = (z_d + 1) / 2), then the rasteriser and the
// output stage into a colour target of blue, green, red, alpha bytes and a
// depth buffer of depth << 8 | stencil words.
using Out = tb::Sim3dOutput;

// GL's eight comparison enums are consecutive from GL_NEVER to GL_ALWAYS, so GL_LESS becomes 1 and
// GL_ALWAYS 7. The cast relies on Out::Func listing them in the same order.
Out::Func FuncOf(GLenum e) { return static_cast<Out::Func>(e - GL_NEVER); }
// GL_KEEP takes the default branch, and so would any value not listed, without a message.
Out::StencilOp StencilOpOf(GLenum e) {
    switch (e) {
    case GL_ZERO: return Out::StencilOp::Zero;
    case GL_REPLACE: return Out::StencilOp::Replace;
    case GL_INCR: return Out::StencilOp::Incr;
    case GL_DECR: return Out::StencilOp::Decr;
    case GL_INVERT: return Out::StencilOp::Invert;
    case GL_INCR_WRAP: return Out::StencilOp::IncrWrap;
    case GL_DECR_WRAP: return Out::StencilOp::DecrWrap;
    default: return Out::StencilOp::Keep;
    }
}
// GL_ONE takes the default branch. A scene using a factor missing from this list would be blended
// with One on the board, so add the factor here first.
Out::Factor FactorOf(GLenum e) {
    switch (e) {
    case GL_ZERO: return Out::Factor::Zero;
    case GL_SRC_COLOR: return Out::Factor::SrcColour;
    case GL_ONE_MINUS_SRC_COLOR: return Out::Factor::OneMinusSrcColour;
    case GL_DST_COLOR: return Out::Factor::DstColour;
    case GL_ONE_MINUS_DST_COLOR: return Out::Factor::OneMinusDstColour;
    case GL_SRC_ALPHA: return Out::Factor::SrcAlpha;
    case GL_ONE_MINUS_SRC_ALPHA: return Out::Factor::OneMinusSrcAlpha;
    case GL_DST_ALPHA: return Out::Factor::DstAlpha;
    case GL_ONE_MINUS_DST_ALPHA: return Out::Factor::OneMinusDstAlpha;
    case GL_CONSTANT_COLOR: return Out::Factor::ConstColour;
    case GL_ONE_MINUS_CONSTANT_COLOR: return Out::Factor::OneMinusConstColour;
    case GL_CONSTANT_ALPHA: return Out::Factor::ConstAlpha;
    case GL_ONE_MINUS_CONSTANT_ALPHA: return Out::Factor::OneMinusConstAlpha;
    case GL_SRC_ALPHA_SATURATE: return Out::Factor::SrcAlphaSaturate;
    default: return Out::Factor::One;
    }
}
// GL_FUNC_ADD and anything unlisted become Add.
Out::Equation EquationOf(GLenum e) {
    switch (e) {
    case GL_FUNC_SUBTRACT: return Out::Equation::Subtract;
    case GL_FUNC_REVERSE_SUBTRACT: return Out::Equation::ReverseSubtract;
    case GL_MIN: return Out::Equation::Min;
    case GL_MAX: return Out::Equation::Max;
    default: return Out::Equation::Add;
    }
}
// The board's counterpart of the state calls in MesaDraw, made once per pass from the same Ops so
// that both sides work from one description.
Out OutputOf(const Ops& o) {
    Out out;
    out.depthTest = o.depth;
    out.depthFunc = FuncOf(o.depthFunc);
    out.depthWrite = o.depthWrite == GL_TRUE;
    out.scissor = o.scissor;
    out.scissorX = o.box[0], out.scissorY = o.box[1], out.scissorW = o.box[2], out.scissorH = o.box[3];
    out.alphaTest = o.alpha;
    out.alphaFunc = FuncOf(o.alphaFunc);
    out.alphaRef = o.alphaRef;
    out.stencilTest = o.stencil;
    Out::Stencil st;
    st.func = FuncOf(o.stencilFunc);
    st.ref = static_cast<std::uint32_t>(o.stencilRef);
    st.valueMask = o.stencilMask;
    st.writeMask = o.stencilWriteMask;
    st.fail = StencilOpOf(o.stencilFail), st.depthFail = StencilOpOf(o.depthFail), st.pass = StencilOpOf(o.depthPass);
    // Both faces start from one state, as glStencilFunc and glStencilOp would leave them. The back
    // copy keeps these masks even when its function and operations are replaced below.
    out.front = out.back = st;
    if (o.separateBack) {
        out.back.func = FuncOf(o.backFunc);
        out.back.ref = static_cast<std::uint32_t>(o.backRef);
        out.back.fail = StencilOpOf(o.backFail), out.back.depthFail = StencilOpOf(o.backDepthFail);
        out.back.pass = StencilOpOf(o.backDepthPass);
    }
    out.blend = o.blend;
    out.srcRgb = FactorOf(o.srcRgb), out.dstRgb = FactorOf(o.dstRgb);
    out.srcAlpha = FactorOf(o.srcAlpha), out.dstAlpha = FactorOf(o.dstAlpha);
    out.eqRgb = EquationOf(o.eqRgb), out.eqAlpha = EquationOf(o.eqAlpha);
    for (int k = 0; k < 4; ++k) out.blendColour[k] = o.blendColour[k];
    out.logicOp = o.logic;
    // GL's sixteen logic operations are consecutive from GL_CLEAR, which gives codes 0 to 15:
    // GL_COPY is 3 and GL_XOR is 6.
    out.logicCode = o.logicOp - GL_CLEAR;
    out.colourMask = 0;
    // Bit 0 is red and bit 3 alpha. With red and alpha masked off, the result is 0b0110 = 6.
    for (int k = 0; k < 4; ++k) out.colourMask |= o.mask[k] ? 1u << k : 0u;
    return out;
}

// The board: the viewport transform of GL (x_w = (x_d + 1) w / 2, y_w the
// same over the height, z_w = (z_d + 1) / 2), then the rasteriser and the
// output stage into a colour target of blue, green, red, alpha bytes and a
// depth buffer of depth << 8 | stencil words.
Image BoardDraw(const Scene& s) {
    std::vector<std::uint8_t> colour(size_t(kW) * kH * 4, 0);
    for (size_t i = 0; i < size_t(kW) * kH; ++i) {
        // The byte at which each of red, green, blue and alpha is stored, because the target holds
        // blue first.
        static constexpr int kByte[4] = {2, 1, 0, 3};
        for (int k = 0; k < 4; ++k) colour[4 * i + kByte[k]] = static_cast<std::uint8_t>(Out::Unorm(s.clear[k], 8));
    }
    // The farthest 24-bit depth sits above the stencil byte, matching glClearDepth(1.0). A clear
    // stencil of 0x12 gives the word 0xFFFFFF12.
    std::vector<std::uint32_t> depth(size_t(kW) * kH, 0xFFFFFFu << 8 | (std::uint32_t(s.clearStencil) & 0xFF));
    const auto cull = s.cull == GL_FRONT  ? tb::Sim3dRaster::Cull::Front
                      : s.cull == GL_BACK ? tb::Sim3dRaster::Cull::Back
                                          : tb::Sim3dRaster::Cull::None;
    // Used just for points and segments found to lie inside the view volume; triangles and cut
    // segments go through Sim3dClip::ToWindow. For example x/w = 0 becomes 32, y/w = -1 becomes 0
    // and z/w = 0 becomes 0.5.
    auto window = [](const V& v) {
        tb::Sim3dRaster::Vertex w;
        w.x = (v.x / v.w + 1.0f) * kW / 2.0f;
        w.y = (v.y / v.w + 1.0f) * kH / 2.0f;
        w.z = (v.z / v.w + 1.0f) / 2.0f;
        // The undivided w goes along because the rasteriser needs it to interpolate the colour in
        // perspective.
        w.w = v.w;
        const float c[4] = {v.r, v.g, v.b, v.a};
        for (int k = 0; k < 4; ++k) w.in[0][k] = c[k];
        return w;
    };
    for (const Pass& p : s.passes) {
        const Out out = OutputOf(p.ops);
        const Ops& o = p.ops;
        tb::Sim3dTexture::Image image;
        image.texels = TextureImage().data();
        image.width = image.height = kTexSide;
        image.pitch = 4 * kTexSide;
        // Held in a local for the whole pass, since image.texels points into it and is read
        // whenever a fragment is textured.
        const std::vector<std::uint8_t> blocks =
            o.compressed != 0 ? CompressedImage(o.compressed) : std::vector<std::uint8_t>();
        if (o.compressed != 0) {
            image.texels = blocks.data();
            // For DXT1 this is 32 / 2 = 16 bytes a block row, for DXT3 and DXT5 64 / 2 = 32. The
            // pitch of a compressed image counts rows of blocks, not rows of texels.
            image.pitch = std::uint32_t(blocks.size() / 2);  // two block rows
            image.format = o.compressed == GL_COMPRESSED_RGB_S3TC_DXT1_EXT    ? tb::Sim3dTexture::Format::Dxt1Rgb
                           : o.compressed == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? tb::Sim3dTexture::Format::Dxt1Rgba
                           : o.compressed == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ? tb::Sim3dTexture::Format::Dxt3
                                                                              : tb::Sim3dTexture::Format::Dxt5;
        }
        tb::Sim3dTexture::Sampler sampler;
        sampler.filter = o.filter == GL_LINEAR ? tb::Sim3dTexture::Filter::Linear : tb::Sim3dTexture::Filter::Nearest;
        // GL_REPEAT and any unlisted mode become Repeat.
        auto wrapOf = [](GLenum w) {
            switch (w) {
            case GL_CLAMP: return tb::Sim3dTexture::Wrap::Clamp;
            case GL_CLAMP_TO_EDGE: return tb::Sim3dTexture::Wrap::ClampToEdge;
            case GL_CLAMP_TO_BORDER: return tb::Sim3dTexture::Wrap::ClampToBorder;
            case GL_MIRRORED_REPEAT: return tb::Sim3dTexture::Wrap::MirroredRepeat;
            default: return tb::Sim3dTexture::Wrap::Repeat;
            }
        };
        sampler.s = wrapOf(o.wrapS), sampler.t = wrapOf(o.wrapT);
        for (int k = 0; k < 4; ++k) sampler.border[k] = kBorder[k];
        // Filled in for each pass whether or not it uses mipmaps; write looks at it only when
        // minFilter is set.
        tb::Sim3dTexture::Texture mipmapped;
        mipmapped.sampler = sampler;
        mipmapped.levelCount = kMipLevels;
        for (int l = 0; l < kMipLevels; ++l) {
            tb::Sim3dTexture::Image& im = mipmapped.levels[l];
            im.texels = MipLevel(l).data();
            im.width = im.height = std::uint32_t(kMipSide >> l);
            // Levels are packed tightly, so each has its own pitch: 128 bytes at level 0 and 4
            // bytes at level 5.
            im.pitch = 4 * im.width;
        }
        using MF = tb::Sim3dTexture::MinFilter;
        // The last case also takes minFilter = 0, which does no harm because the mipmapped texture
        // is then never sampled.
        mipmapped.minFilter = o.minFilter == GL_NEAREST_MIPMAP_NEAREST  ? MF::NearestMipmapNearest
                              : o.minFilter == GL_LINEAR_MIPMAP_NEAREST ? MF::LinearMipmapNearest
                              : o.minFilter == GL_NEAREST_MIPMAP_LINEAR ? MF::NearestMipmapLinear
                                                                        : MF::LinearMipmapLinear;
        tb::Sim3dTexture::Image cube[6];
        for (int k = 0; k < 6; ++k) {
            cube[k].texels = CubeFace(k).data();
            cube[k].width = cube[k].height = kTexSide;
            cube[k].pitch = 4 * kTexSide;
        }
        // Set after mipmapped has taken its copy of the sampler, which is two-dimensional and has
        // no use for r.
        sampler.r = wrapOf(o.wrapR);
        tb::Sim3dTexture::Image volume;
        volume.texels = VolumeImage().data();
        volume.width = volume.height = kTexSide;
        volume.depth = kDepth;
        volume.pitch = 4 * kTexSide;
        // Bytes from one slice to the next: 4 * 8 * 8 = 256.
        volume.slicePitch = 4 * kTexSide * kTexSide;
        tb::Sim3dTexture::Sampler cubeSampler = sampler;
        cubeSampler.s = cubeSampler.t = tb::Sim3dTexture::Wrap::ClampToEdge;
        // The rasteriser calls this for each fragment of whichever primitive is drawn. It shades
        // the fragment, then hands it to the output stage, which applies the pass's tests and
        // operations to the pixel.
        auto write = [&](const tb::Sim3dRaster::Fragment& f) {
            // Rows count from the bottom, as in Mesa's image. Fragment (3, 2) has index 2 * 64 + 3
            // = 131, and its colour starts at byte 524.
            const size_t i = size_t(f.y) * kW + size_t(f.x);
            float c[4] = {f.in[0][0], f.in[0][1], f.in[0][2], f.in[0][3]};
            if (o.texture) {
                // The fixed-function texture environment of unit 0.
                float texel[4];
                if (o.volume)
                    tb::Sim3dTexture::Sample3d(volume, sampler, f.in[1][0], f.in[1][1], f.in[1][2], texel);
                else if (o.cube)
                    tb::Sim3dTexture::SampleCube(cube, cubeSampler, f.in[1][0], f.in[1][1], f.in[1][2], texel);
                else if (o.minFilter != 0)
                    tb::Sim3dTexture::Sample(mipmapped, f.in[1][0], f.in[1][1], f.ddx[1][0], f.ddx[1][1], f.ddy[1][0],
                                             f.ddy[1][1], texel);
                else
                    tb::Sim3dTexture::Sample(image, sampler, f.in[1][0], f.in[1][1], texel);
                // Two environments are modelled: GL_REPLACE takes the texel, and every other value
                // multiplies the texel by the interpolated colour as GL_MODULATE does.
                for (int k = 0; k < 4; ++k) c[k] = o.env == GL_REPLACE ? texel[k] : c[k] * texel[k];
            }
            // Colour and depth-stencil word are passed by address so that Write can both read the
            // stored values for its tests and blending and update them.
            out.Write(f, c, &colour[4 * i], reinterpret_cast<std::uint8_t*>(&depth[i]));
        };
        if (p.mode == GL_POINTS) {
            // GL clips a point by its centre. One whose centre lies outside the view volume is
            // dropped whole, even if its square would reach into the window.
            for (const V& v : p.verts)
                if (tb::Sim3dRaster::InsideClipVolume(v.x, v.y, v.z, v.w))
                    tb::Sim3dRaster::Point(window(v), p.size, kW, kH, 1, write);
            continue;
        }
        if (p.mode == GL_LINES || p.mode == GL_LINE_STRIP) {
            // Declared outside the segment loop so that the counter survives from one segment of a
            // strip to the next.
            tb::Sim3dRaster::Stipple st;
            st.on = p.stippleFactor != 0;
            st.factor = static_cast<std::uint32_t>(p.stippleFactor);
            st.pattern = p.stipplePattern;
            // GL_LINES takes the vertices in pairs (0,1), (2,3), whereas a strip advances by one
            // and reuses each end: (0,1), (1,2).
            const size_t step = p.mode == GL_LINES ? 2 : 1;
            // Writing the bound as i + 1 < size drops an unpaired last vertex and handles an empty
            // list without the unsigned size wrapping round.
            for (size_t i = 0; i + 1 < p.verts.size(); i += step) {
                if (p.mode == GL_LINES) st.counter = 0;  // independent segments restart the pattern
                // A segment reaching outside the view volume is cut at its planes.
                tb::Sim3dClip::Vertex c[2];
                for (int e = 0; e < 2; ++e) {
                    const V& v = p.verts[i + e];
                    const float cc[4] = {v.x, v.y, v.z, v.w}, col[4] = {v.r, v.g, v.b, v.a};
                    for (int k = 0; k < 4; ++k) c[e].c[k] = cc[k], c[e].in[0][k] = col[k];
                }
                // Segments wholly inside skip the clipper and use the plain viewport arithmetic.
                // The others are shortened in place in c and drawn from there, unless
                // Sim3dClip::Line reports that nothing is left.
                if (tb::Sim3dClip::Inside(c[0]) && tb::Sim3dClip::Inside(c[1])) {
                    tb::Sim3dRaster::Line(window(p.verts[i]), window(p.verts[i + 1]), p.size, kW, kH, 1, !s.smooth, &st,
                                          write);
                } else if (tb::Sim3dClip::Line(&c[0], &c[1], 1)) {
                    tb::Sim3dClip::Viewport vp;
                    vp.width = kW, vp.height = kH;
                    tb::Sim3dRaster::Line(tb::Sim3dClip::ToWindow(c[0], vp, 1), tb::Sim3dClip::ToWindow(c[1], vp, 1),
                                          p.size, kW, kH, 1, !s.smooth, &st, write);
                }
            }
            // The rest of the loop body handles triangles only.
            continue;
        }
        tb::Sim3dRaster::PolygonState ps;
        ps.cull = cull;
        auto modeOf = [](GLenum m) {
            return m == GL_LINE    ? tb::Sim3dRaster::Mode::Line
                   : m == GL_POINT ? tb::Sim3dRaster::Mode::Point
                                   : tb::Sim3dRaster::Mode::Fill;
        };
        ps.front = modeOf(p.ops.frontMode), ps.back = modeOf(p.ops.backMode);
        // One switch serves all three modes, just as MesaDraw enables or disables the fill, line
        // and point offsets together.
        ps.offsetFill = ps.offsetLine = ps.offsetPoint = p.ops.offset;
        ps.offsetFactor = p.ops.offsetFactor, ps.offsetUnits = p.ops.offsetUnits;
        // The pass has one size, used as line width for edges and as point size for corners.
        ps.lineWidth = ps.sizes.size = p.size;
        // GL's flat shading takes the colour of a triangle's last vertex.
        ps.flat = !s.smooth;
        // Bit 1 selects input 1, whose differences write reads as f.ddx[1] and f.ddy[1] when it
        // samples the mipmapped texture.
        ps.derivativeMask = 2;  // the texture coordinates' quad differences, for the level of detail
        tb::Sim3dClip::Viewport vp;
        vp.width = kW, vp.height = kH;
        for (const Tri& t : p.tris) {
            tb::Sim3dClip::Vertex c[3];
            for (int i = 0; i < 3; ++i) {
                // Under flat shading the last corner's colour is copied to all three before
                // clipping. Corners that the clipper adds then carry it too, and whichever corner
                // ends up last no longer matters. Positions and texture coordinates still come
                // from corner i.
                const V& v = t.v[ps.flat ? 2 : i];
                const float cc[4] = {t.v[i].x, t.v[i].y, t.v[i].z, t.v[i].w}, col[4] = {v.r, v.g, v.b, v.a};
                for (int k = 0; k < 4; ++k) c[i].c[k] = cc[k], c[i].in[0][k] = col[k];
                // Input 1 holds s, t and r, with the fourth component at 1, the q that
                // glTexCoord3f supplies on Mesa's side.
                c[i].in[1][0] = t.v[i].s, c[i].in[1][1] = t.v[i].t, c[i].in[1][2] = t.v[i].tr, c[i].in[1][3] = 1;
            }
            // A plane that cuts a convex polygon can add a corner to it, so a clipped triangle may
            // have more than three. It is drawn as one polygon of n corners.
            tb::Sim3dClip::Vertex left[tb::Sim3dClip::kMaxVertices];
            // Two inputs per vertex are interpolated at the cuts, the colour and the texture
            // coordinates.
            const std::uint32_t n = tb::Sim3dClip::Triangle(c[0], c[1], c[2], 2, left);
            tb::Sim3dRaster::Vertex w[tb::Sim3dClip::kMaxVertices];
            for (std::uint32_t i = 0; i < n; ++i) w[i] = tb::Sim3dClip::ToWindow(left[i], vp, 2);
            tb::Sim3dRaster::Polygon(w, n, kW, kH, 2, ps, write);
        }
    }
    Image img(colour.size());
    for (size_t i = 0; i < size_t(kW) * kH; ++i) {
        // The target's blue, green, red, alpha order is turned into Mesa's red, green, blue, alpha
        // order, so the test can compare byte with byte.
        img[4 * i + 0] = colour[4 * i + 2];
        img[4 * i + 1] = colour[4 * i + 1];
        img[4 * i + 2] = colour[4 * i + 0];
        img[4 * i + 3] = colour[4 * i + 3];
    }
    return img;
}

// Takes normalised device coordinates and multiplies them by w, so the later division restores
// them: x = 0.5 with w = 2 is stored as 1 and lands at 0.5 again. Changing w thus leaves the
// vertex in place and affects only how colours and texture coordinates are interpolated.
V At(float x, float y, float z, std::array<float, 4> c, float w = 1, float s = 0, float t = 0) {
    return V{x * w, y * w, z * w, w, c[0], c[1], c[2], c[3], s, t, 0};
}

// Triangles from a seeded generator: positions anywhere over the window
// and a little beyond, depths and colours anywhere.
std::vector<Tri> Generated(unsigned seed, int n, bool perspective, float reach = 1.2f) {
    std::mt19937 gen(seed);
    // Depths within 0.9 of the centre never meet the near or far plane, and w stays positive, so
    // these triangles are cut by the window's sides at most. A reach below 1 rules that out as
    // well.
    std::uniform_real_distribution<float> pos(-reach, reach), unit(0, 1), depth(-0.9f, 0.9f), w(0.5f, 2.0f);
    std::vector<Tri> tris;
    for (int i = 0; i < n; ++i) {
        Tri t;
        for (V& v : t.v)
            v = At(pos(gen), pos(gen), depth(gen), {unit(gen), unit(gen), unit(gen), unit(gen)},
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
    // Counts cells over all rows and picks their colours. Cell 7 gets c1 = (0.5, 0.5, 1) and c2 =
    // (1, 0, 0); blue is 1 in one and 0 in the other, so the two halves of a cell always differ.
    int k = 0;
    // The small margin keeps rounding in the repeated additions from starting an extra row or
    // column just short of 1. Step 4 gives 16 columns and 12 rows, while step 3 gives 22 columns,
    // the last reaching past the right edge.
    for (float y = -1; y < 1 - 1e-6f; y += step * 2 / kH)
        for (float x = -1; x < 1 - 1e-6f; x += step * 2 / kW, ++k) {
            const float x1 = x + step * 2 / kW, y1 = y + step * 2 / kH;
            // The offset is given in pixels: 0.5 moves the corners from pixel corners to pixel
            // centres.
            const float ox = offset * 2 / kW, oy = offset * 2 / kH;
            const std::array<float, 4> c1 = {float(k % 5) / 4, float(k % 3) / 2, 1, 1},
                                       c2 = {1, float(k % 7) / 6, 0, 1};
            // Both triangles run counter-clockwise and share the diagonal from (x, y) to (x1, y1).
            // A wrong edge rule would leave gaps there or show the other colour.
            tris.push_back({{At(x + ox, y + oy, 0, c1), At(x1 + ox, y + oy, 0, c1), At(x1 + ox, y1 + oy, 0, c1)}});
            tris.push_back({{At(x + ox, y + oy, 0, c2), At(x1 + ox, y1 + oy, 0, c2), At(x + ox, y1 + oy, 0, c2)}});
        }
    return tris;
}

// One pass of the given triangles with the given operations.
Pass With(std::vector<Tri> tris, Ops o = {}) {
    Pass p;
    p.ops = o;
    p.tris = std::move(tris);
    return p;
}
// Depth test LESS with writes on, taken from the defaults of Ops; callers then change single
// fields.
Ops Depth() {
    Ops o;
    o.depth = true;
    return o;
}

// The scenes run in the order they are added here. A scene may use only features that MesaDraw and
// BoardDraw both implement.
std::vector<Scene> Scenes() {
    const std::array<float, 4> red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    // A smooth triangle over most of the window with translucent colours,
    // and a second one across it: what the blending scenes draw.
    const std::vector<Tri> under = {
        {{At(-0.95f, -0.9f, 0, {0.9f, 0.2f, 0.1f, 0.8f}), At(0.9f, -0.95f, 0, {0.1f, 0.7f, 0.3f, 0.3f}),
          At(0.0f, 0.95f, 0, {0.2f, 0.3f, 0.9f, 0.6f})}}};
    const std::vector<Tri> over = {
        {{At(-0.9f, 0.6f, 0, {0.3f, 0.9f, 0.6f, 0.25f}), At(-0.2f, -0.9f, 0, {0.8f, 0.1f, 0.9f, 0.9f}),
          At(0.95f, 0.3f, 0, {0.6f, 0.6f, 0.1f, 0.5f})}}};
    std::vector<Scene> s;
    // The tolerance applies to all three thresholds, and 0 still allows differences of one step.
    // The returned pointer is for adjusting the scene just added: the next add may move the
    // vector's storage, so it must not be kept beyond that.
    auto add = [&](const char* name, std::vector<Pass> passes, const char* why, int tolerance = 0) {
        Scene c;
        c.name = name;
        c.passes = std::move(passes);
        c.why = why;
        c.over1 = c.over2 = c.over8 = tolerance;
        s.push_back(c);
        return &s.back();
    };
    // The first two corners are green and the last red, so the whole triangle has to come out red;
    // taking the colour of another corner would show at once.
    add("flat triangle", {With({{{At(-0.7f, -0.6f, 0, green), At(0.8f, -0.3f, 0, green), At(0.1f, 0.9f, 0, red)}}})},
        "one colour, the last vertex's: every pixel equal")
        ->smooth = false;
    add("smooth triangle",
        {With({{{At(-0.9f, -0.8f, 0, red), At(0.85f, -0.5f, 0, green), At(-0.2f, 0.95f, 0, blue)}}})},
        "colours interpolated at the pixel centres and rounded to the nearest step: at most one step apart");
    add("depth-tested pair",
        {With({{{At(-0.9f, -0.9f, -0.5f, red), At(0.9f, -0.9f, 0.5f, red), At(0, 0.9f, 0, red)}},
               {{At(-0.9f, 0.9f, 0.6f, blue), At(0, -0.9f, -0.6f, blue), At(0.9f, 0.9f, 0.0f, blue)}}},
              Depth())},
        "two planes crossing: along the crossing line depths within a step of each other may order either way", 2)
        ->smooth = false;
    add("culled back faces",
        {With({{{At(-0.9f, -0.9f, 0, red), At(0.0f, -0.9f, 0, red), At(-0.5f, 0.5f, 0, red)}},
               {{At(0.1f, -0.9f, 0, blue), At(0.5f, 0.5f, 0, blue), At(0.9f, -0.9f, 0, blue)}}})},
        "the clockwise triangle is culled: every pixel equal")
        ->cull = GL_BACK;
    // The add above returned its pointer to set cull, so the second setting reaches the same scene
    // as the last element.
    s.back().smooth = false;
    add("grid on pixel centres", {With(Grid(4, 0.5f))},
        "flat colours; edges through pixel centres decided by the rule for shared edges: every pixel equal")
        ->smooth = false;
    add("grid on pixel corners", {With(Grid(3, 0))}, "flat colours; diagonals through pixel centres: every pixel equal")
        ->smooth = false;
    for (unsigned seed : {1u, 2u, 3u}) {
        // The temporary string lives until the end of this statement, which is enough because add
        // copies the name into the scene.
        add(("generated, seed " + std::to_string(seed)).c_str(), {With(Generated(seed, 12, false), Depth())},
            "smooth colours at most one step apart; where crossing triangles' depths lie within a step of each other "
            "either may win, a pixel or two",
            2);
    }
    add("generated with perspective, seed 7", {With(Generated(7, 12, true), Depth())},
        "colours interpolated over w at most one step apart; where crossing triangles' depths lie within a step of "
        "each other either may win, a pixel or two",
        2);
    {
        Ops o = Depth();
        // Where the first pass drew nothing the stored depth is still 1, and no fragment can be
        // greater, so the second pass shows only on top of the first.
        o.depthFunc = GL_GREATER;
        // Without depth writes, overlapping triangles of the second pass are each tested against
        // the first pass alone, and the last one drawn wins.
        o.depthWrite = GL_FALSE;
        Ops first = Depth();
        first.depthFunc = GL_ALWAYS;
        add("depth greater, no depth writes", {With(Generated(11, 4, false), first), With(Generated(12, 8, false), o)},
            "the second pass passes where it lies behind the first and writes no depth; ties within a step, a pixel "
            "or two",
            2);
    }
    {
        Ops o;
        o.scissor = true;
        // Covers columns 9 to 38 and rows 5 to 25, as the far sides at 39 and 26 are outside the
        // box.
        o.box[0] = 9, o.box[1] = 5, o.box[2] = 30, o.box[3] = 21;
        add("scissor", {With(under, o)}, "the box in window coordinates from the bottom: every pixel equal");
    }
    {
        Ops o;
        o.alpha = true;
        o.alphaFunc = GL_GREATER;
        // The corners' alphas are 0.8, 0.3 and 0.6, so the boundary of the test runs through the
        // inside of the triangle.
        o.alphaRef = 0.5f;
        add("alpha test greater 0.5", {With(under, o)},
            "smooth alpha; a pixel whose alpha interpolates to within rounding of the reference may go either way", 12);
    }
    for (const auto& [name, src, dst, eq] :
         {std::tuple{"blend source alpha over", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD},
          std::tuple{"blend additive", GL_ONE, GL_ONE, GL_FUNC_ADD},
          std::tuple{"blend destination colour", GL_DST_COLOR, GL_ZERO, GL_FUNC_ADD},
          std::tuple{"blend reverse subtract", GL_ONE, GL_ONE, GL_FUNC_REVERSE_SUBTRACT},
          std::tuple{"blend min", GL_ONE, GL_ONE, GL_MIN},
          std::tuple{"blend constant colour", GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_ALPHA, GL_FUNC_ADD},
          std::tuple{"blend alpha saturate", GL_SRC_ALPHA_SATURATE, GL_ONE, GL_FUNC_ADD}}) {
        Ops o;
        o.blend = true;
        // Colour and alpha use the same factors and equation, except for the saturate case
        // corrected below.
        o.srcRgb = o.srcAlpha = src;
        o.dstRgb = o.dstAlpha = dst;
        o.eqRgb = o.eqAlpha = eq;
        // Read only by the scene with the constant factors; the others ignore it.
        o.blendColour[0] = 0.25f, o.blendColour[1] = 0.5f, o.blendColour[2] = 0.75f, o.blendColour[3] = 0.4f;
        if (src == GL_SRC_ALPHA_SATURATE) o.srcAlpha = GL_ONE;  // GL's saturate factor of alpha is 1
        Scene* c = add(name, {With(under), With(over, o)},
                       "a source channel one step apart where its interpolated value falls on a half, the blend "
                       "rounding once more: a few pixels two steps apart");
        // Relaxes just the first threshold: up to four pixels may be two steps apart, and none may
        // be more.
        c->over1 = 4;
        // A clear colour other than zero gives the blend a destination outside the first triangle
        // as well, in all four channels.
        c->clear[0] = 0.1f, c->clear[1] = 0.2f, c->clear[2] = 0.3f, c->clear[3] = 0.4f;
    }
    for (const auto& [name, op] :
         {std::tuple{"logic op xor", GL_XOR}, std::tuple{"logic op and inverted", GL_AND_INVERTED},
          std::tuple{"logic op equiv", GL_EQUIV}}) {
        Ops o;
        o.logic = true;
        o.logicOp = op;
        Scene* c = add(name, {With(under), With(over, o)},
                       "bitwise on the 8-bit channels: a source one step apart where its interpolated value falls on "
                       "a half changes the low bits of a few pixels by up to three");
        // The third threshold stays at 0, so no pixel may differ by more than 8.
        c->over1 = c->over2 = 4;
        c->clear[1] = 0.5f;
    }
    {
        Ops o;
        o.mask[0] = GL_FALSE, o.mask[3] = GL_FALSE;
        add("colour mask green and blue", {With(under), With(over, o)},
            "red and alpha kept from the first pass: equal");
    }
    {
        // The first pass writes its reference where it draws; the second
        // draws only there, the third everywhere else, decrementing.
        Ops mark;
        mark.stencil = true;
        // Pixels under the first triangle go from the clear value 0x12 to 0x35. The colour mask is
        // off, so this pass leaves nothing visible.
        mark.stencilFunc = GL_ALWAYS, mark.stencilRef = 0x35;
        mark.depthPass = GL_REPLACE;
        mark.mask[0] = mark.mask[1] = mark.mask[2] = mark.mask[3] = GL_FALSE;
        Ops inside;
        inside.stencil = true;
        // Draws where the first pass left 0x35 and increments it to 0x36. Pixels that still hold
        // 0x12 fail and are kept.
        inside.stencilFunc = GL_EQUAL, inside.stencilRef = 0x35, inside.stencilMask = 0x3F;
        inside.depthPass = GL_INCR;
        Ops outside;
        outside.stencil = true;
        outside.stencilFunc = GL_NOTEQUAL, outside.stencilRef = 0x36, outside.stencilMask = 0xFF;
        outside.stencilWriteMask = 0x0F;
        // Pixels at 0x36 fail and are inverted, and those that differ pass and are decremented.
        // With just the low four bits writable, 0x36 becomes 0x39, 0x35 becomes 0x34 and 0x12
        // becomes 0x11.
        outside.stencilFail = GL_INVERT, outside.depthPass = GL_DECR_WRAP;
        std::vector<Tri> full = {{{At(-1, -1, 0, green), At(1, -1, 0, green), At(1, 1, 0, green)}},
                                 {{At(-1, -1, 0, green), At(1, 1, 0, green), At(-1, 1, 0, green)}}};
        // The same full-window pair in magenta, drawn last with the inside test. By then no pixel
        // holds 0x35, so it draws nothing, and a wrong stencil result would show as magenta.
        std::vector<Tri> full2 = full;
        for (Tri& t : full2)
            for (V& v : t.v) v.r = 1, v.g = 0, v.b = 1;
        Scene* c = add("stencil mark, equal, not equal",
                       {With(under, mark), With(over, inside), With(full, outside), With(full2, inside)},
                       "the stencil of the first pass's pixels decides the later passes: every pixel equal");
        c->clearStencil = 0x12;
    }
    {
        // Two-sided stencil: front faces increment, back faces decrement
        // where they pass; the depth test fails the far ones. A last pass
        // shows the counts as colour through three EQUAL tests.
        Ops count = Depth();
        // With depth writes off, each triangle is tested against the wall alone and never against
        // its neighbours, so the counts do not depend on hidden order among them.
        count.depthWrite = GL_FALSE;
        count.stencil = true;
        // Starting from 0x12, a front face before the wall gives 0x13 and a second one 0x14. One
        // behind the wall inverts the value, turning 0x12 into 0xED.
        count.stencilFunc = GL_ALWAYS, count.depthPass = GL_INCR, count.depthFail = GL_INVERT;
        count.separateBack = true;
        // A back face before the wall decrements 0x12 to 0x11, and one behind it sets the value to
        // zero.
        count.backFunc = GL_ALWAYS, count.backDepthPass = GL_DECR_WRAP, count.backDepthFail = GL_ZERO;
        count.mask[0] = count.mask[1] = count.mask[2] = count.mask[3] = GL_FALSE;
        std::vector<Tri> both = Generated(41, 10, false);
        Ops floor = Depth();
        const std::vector<Tri> wall = {{{At(-1, -1, 0.1f, red), At(1, -1, 0.1f, red), At(1, 1, 0.1f, red)}},
                                       {{At(-1, -1, 0.1f, red), At(1, 1, 0.1f, red), At(-1, 1, 0.1f, red)}}};
        // The wall has to come first, as its depth is what sorts the counted triangles into pass
        // and depth fail.
        std::vector<Pass> passes = {With(wall, floor), With(both, count)};
        const std::array<float, 4> shades[3] = {{0, 0, 1, 1}, {0, 1, 0, 1}, {1, 1, 1, 1}};
        // Blue marks one net increment, green two and white an unchanged value. Pixels with
        // another value keep the wall's red.
        const GLint refs[3] = {0x13, 0x14, 0x12};
        for (int k = 0; k < 3; ++k) {
            Ops show;
            // The stencil operations stay at KEEP, so each of the three passes reads the same
            // counts. The depth test is off, so the wall does not hide them.
            show.stencil = true;
            show.stencilFunc = GL_EQUAL, show.stencilRef = refs[k];
            std::vector<Tri> full = {{{At(-1, -1, 0, shades[k]), At(1, -1, 0, shades[k]), At(1, 1, 0, shades[k])}},
                                     {{At(-1, -1, 0, shades[k]), At(1, 1, 0, shades[k]), At(-1, 1, 0, shades[k])}}};
            passes.push_back(With(full, show));
        }
        Scene* c = add("two-sided stencil counts", passes,
                       "front and back faces count by their own operations, the depth test deciding between the pass "
                       "and depth-fail operations; crossing depths within a step of the wall, a pixel or two",
                       3);
        c->clearStencil = 0x12;
        c->smooth = false;
    }
    // Points and lines.
    auto prims = [&](const char* name, GLenum mode, std::vector<V> verts, GLfloat size, const char* why, int tolerance,
                     GLint factor = 0, GLushort pattern = 0xFFFF) {
        // A scene of one untextured pass with default operations. The pointer returned has the
        // same short life as the one from add.
        Pass p;
        p.mode = mode;
        p.verts = std::move(verts);
        p.size = size;
        p.stippleFactor = factor;
        p.stipplePattern = pattern;
        return add(name, {p}, why, tolerance);
    };
    auto generatedVerts = [](unsigned seed, int n, float reach = 1.1f) {
        // For GL_LINES each pair of vertices is a segment, so n should be even: 40 vertices make
        // 20 segments.
        std::mt19937 gen(seed);
        std::uniform_real_distribution<float> pos(-reach, reach), unit(0.05f, 1);
        std::vector<V> v;
        for (int i = 0; i < n; ++i) v.push_back(At(pos(gen), pos(gen), 0, {unit(gen), unit(gen), unit(gen), 1}));
        return v;
    };
    // Window position (x, y) in pixels as normalised coordinates.
    auto px = [](float x, float y, std::array<float, 4> c) { return At(x * 2 / kW - 1, y * 2 / kH - 1, 0, c); };
    for (const float size : {1.0f, 2.0f, 3.0f, 4.0f, 2.6f}) {
        std::vector<V> v;
        // The uneven steps place the centres at varied positions within their pixels. The last
        // one, k = 23, has y = 4 + 43.7 + 0.34 = 48.04, just above the window, so it is clipped
        // whole although its square would reach in at the larger sizes.
        for (int k = 0; k < 24; ++k)
            v.push_back(px(3 + 2.6f * k + 0.13f * (k % 5), 4 + 1.9f * k + 0.17f * (k % 7), red));
        // Three characters of the six-decimal text are enough, so 2.6 gives "2.6" and not
        // "2.600000".
        const std::string name = "points of size " + std::to_string(size).substr(0, 3);
        prims(name.c_str(), GL_POINTS, v, size, "each point's square of its rounded size: every pixel equal", 0)
            ->smooth = false;
    }
    {
        // Segments along rows, columns and diagonals through pixel centres,
        // corners and edges, in both directions: the cases the diamond rule
        // decides.
        std::vector<V> v;
        // Each row holds the x and y of the first end, then of the second, in window pixels.
        const float ends[][4] = {{2.5f, 3.5f, 20.5f, 3.5f},
                                 {20.5f, 5.5f, 2.5f, 5.5f},
                                 {2, 8, 20, 8},
                                 {3.5f, 10, 3.5f, 30},
                                 {5, 30, 5, 10},
                                 {8, 10, 28, 30},
                                 {30.5f, 10.5f, 10.5f, 30.5f},
                                 {33, 3.25f, 60, 9.75f},
                                 {34.5f, 12, 40.5f, 40},
                                 {60.25f, 44.75f, 36.75f, 14.25f},
                                 {40, 2, 40.5f, 2.5f},
                                 {50.5f, 20.5f, 51.5f, 21.5f}};
        for (const auto& e : ends) {
            // The scene is flat shaded, so a segment takes the colour of its second vertex and
            // should be blue along its whole length.
            v.push_back(px(e[0], e[1], green));
            v.push_back(px(e[2], e[3], blue));
        }
        prims("lines through centres and corners", GL_LINES, v, 1,
              "one fragment per column or row between the ends; GL lets an end differ by a fragment: Mesa leaves out "
              "the last of one line ending on a pixel's edge",
              2)
            ->smooth = false;
    }
    // Thin lines take their pixels, ends included, by the diamond-exit
    // rule, as Mesa's do; wide lines a run of the width per column.
    prims("generated lines, seed 5", GL_LINES, generatedVerts(5, 40), 1,
          "thin smooth lines by the diamond-exit rule; a colour two steps apart at one pixel", 1);
    prims("generated line strip, seed 6", GL_LINE_STRIP, generatedVerts(6, 16), 1,
          "a strip's shared vertices drawn once; a colour two steps apart at one pixel", 1);
    // The tolerance of four runs grows with the width: 8, 12 and 20 pixels for widths 2, 3 and 5.
    for (const float width : {2.0f, 3.0f, 5.0f}) {
        const std::string name = "wide lines of width " + std::to_string(width).substr(0, 3);
        // Inside the window: Mesa loses the runs next to the window's edge
        // where it clips a wide line there, which GL's clipping of the
        // segment does not.
        prims(name.c_str(), GL_LINES, generatedVerts(8, 20, 0.95f), width,
              "runs of the rounded width across the minor axis; an end may differ by a run of the width (GL "
              "rasterises wide lines from the width-1 line's fragments, whose ends GL lets differ)",
              4 * int(width));
    }
    {
        // Stippled lines from pixel centre to pixel centre along rows,
        // columns and diagonals: where counting fragments (GL) and counting
        // pixels of major-axis length from the first vertex (Mesa) agree.
        std::vector<V> strip = {px(4.5f, 40.5f, red), px(30.5f, 40.5f, green), px(30.5f, 20.5f, blue),
                                px(10.5f, 0.5f, red), px(10.5f, 30.5f, green), px(60.5f, 30.5f, blue)};
        // Each pattern bit lasts two fragments, lowest bit first. The low byte 0x5F gives ten
        // fragments drawn, two skipped, two drawn, two skipped. The first segment is 26 pixels
        // long, so the second one starts at bit 13 of the pattern and not at bit 0.
        prims("stippled line strip", GL_LINE_STRIP, strip, 1,
              "the pattern's counter runs on along the strip: colours at most one step apart", 0, 2, 0x3A5F);
        std::vector<V> lines = {px(2.5f, 5.5f, red),   px(40.5f, 5.5f, blue), px(45.5f, 2.5f, green),
                                px(45.5f, 44.5f, red), px(5.5f, 10.5f, blue), px(35.5f, 40.5f, green),
                                px(60.5f, 40.5f, red), px(50.5f, 10.5f, blue)};
        // With factor 1 the pattern repeats every eight steps: two drawn, four skipped, two drawn.
        prims("stippled wide lines", GL_LINES, lines, 3,
              "each segment restarts the pattern, a run of the width one step of it: colours at most one step apart", 0,
              1, 0xC3C3);
    }
    // Clipping: triangles through the near and far planes and behind the
    // viewer, in perspective.
    for (unsigned seed : {31u, 32u}) {
        std::mt19937 gen(seed);
        // Coordinates go up to 2 while w goes from -0.6 to 2, so corners fall outside every side
        // of the view volume, and those with negative w are behind the viewer.
        std::uniform_real_distribution<float> pos(-2.0f, 2.0f), unit(0, 1), w(-0.6f, 2.0f);
        std::vector<Tri> tris;
        for (int i = 0; i < 10; ++i) {
            Tri t;
            for (V& v : t.v) {
                const float ww = w(gen);
                // Clip coordinates are written directly and not through At, whose multiplication
                // by w would tie the position to w. Here x, y, z and w vary independently.
                v = V{pos(gen), pos(gen), pos(gen) * 0.8f, ww, unit(gen), unit(gen), unit(gen), 1, 0, 0, 0};
            }
            tris.push_back(t);
        }
        add(("clipped in perspective, seed " + std::to_string(seed)).c_str(), {With(tris, Depth())},
            "the view volume cuts the triangles as GL clips, new vertices interpolated in clip space; colours at most "
            "one step apart and crossing depths within a step, a few pixels",
            4);
    }
    // Clipping: segments through the side, near and far planes and behind
    // the viewer, in perspective, cut where they leave the view volume.
    for (unsigned seed : {33u, 34u}) {
        std::mt19937 gen(seed);
        // The same ranges as for the clipped triangles, with colours kept at 0.05 or more.
        std::uniform_real_distribution<float> pos(-2.0f, 2.0f), unit(0.05f, 1), w(-0.6f, 2.0f);
        std::vector<V> verts;
        for (int i = 0; i < 40; ++i)
            verts.push_back(
                V{pos(gen), pos(gen), pos(gen) * 0.8f, w(gen), unit(gen), unit(gen), unit(gen), 1, 0, 0, 0});
        prims(("clipped lines in perspective, seed " + std::to_string(seed)).c_str(), GL_LINES, verts, 1,
              "cut ends on the planes, colours interpolated in clip space: a colour a few steps apart at one pixel", 1);
    }
    // Texturing one level of the table's image: each filter and wrap mode,
    // modulated and replaced, on a quad whose coordinates run from -1.3 to
    // 2.4, in perspective.
    for (const auto& [name, filter, wrapS, wrapT, env] :
         {std::tuple{"texture nearest repeat, modulate", GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_MODULATE},
          std::tuple{"texture linear repeat, replace", GL_LINEAR, GL_REPEAT, GL_REPEAT, GL_REPLACE},
          std::tuple{"texture nearest clamp to edge and mirrored", GL_NEAREST, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT,
                     GL_REPLACE},
          std::tuple{"texture linear clamp to edge and mirrored", GL_LINEAR, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT,
                     GL_MODULATE},
          std::tuple{"texture nearest clamp and border", GL_NEAREST, GL_CLAMP, GL_CLAMP_TO_BORDER, GL_REPLACE},
          std::tuple{"texture linear clamp and border", GL_LINEAR, GL_CLAMP, GL_CLAMP_TO_BORDER, GL_REPLACE}}) {
        Ops o;
        o.texture = true;
        // No minFilter is set, so the filter applies at every scale and only the 8 x 8 image is
        // read.
        o.filter = filter, o.wrapS = wrapS, o.wrapT = wrapT, o.env = env;
        const std::array<float, 4> white{1, 1, 1, 1}, tint{0.9f, 0.6f, 0.8f, 1};
        // The corners' differing w values make the coordinates run unevenly across the quad. The
        // tint shows in the modulated scenes and has no effect in the replaced ones.
        const V q[4] = {At(-0.95f, -0.9f, 0, white, 1.0f, -1.3f, -1.1f), At(0.9f, -0.95f, 0, tint, 2.0f, 2.4f, -1.2f),
                        At(0.85f, 0.9f, 0, white, 0.7f, 2.3f, 2.2f), At(-0.9f, 0.95f, 0, tint, 1.4f, -1.2f, 2.4f)};
        add(name, {With({{{q[0], q[1], q[2]}}, {{q[0], q[2], q[3]}}}, o)},
            "texels by GL's rules for one level; coordinates interpolated over w: a sample point within rounding of "
            "a texel edge may take its neighbour, a few pixels",
            12);
    }
    // Block-compressed textures of the three forms, nearest and linear.
    for (const auto& [name, format, filter] :
         {std::tuple{"texture DXT1 colour, nearest", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_NEAREST},
          std::tuple{"texture DXT1 one-bit alpha, linear", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_LINEAR},
          std::tuple{"texture DXT3, nearest", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_NEAREST},
          std::tuple{"texture DXT5, linear", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_LINEAR}}) {
        Ops o;
        o.texture = true;
        o.env = GL_REPLACE;
        o.filter = filter;
        // Both sides get their blocks from CompressedImage, which returns the same bytes for the
        // same format.
        o.compressed = format;
        const std::array<float, 4> white{1, 1, 1, 1};
        // Coordinates from -0.2 to 1.3 run a little past the image on each side, so the default
        // repeat wrap is exercised on decoded blocks too.
        const V q[4] = {At(-0.95f, -0.9f, 0, white, 1.0f, -0.2f, -0.1f), At(0.9f, -0.95f, 0, white, 1.5f, 1.3f, -0.2f),
                        At(0.85f, 0.9f, 0, white, 0.8f, 1.2f, 1.1f), At(-0.9f, 0.95f, 0, white, 1.2f, -0.1f, 1.3f)};
        add(name, {With({{{q[0], q[1], q[2]}}, {{q[0], q[2], q[3]}}}, o)},
            "blocks decoded as the format gives, mixtures truncated; a sample point within rounding of a texel edge "
            "may take its neighbour, a few pixels",
            12);
    }
    // A 3D texture, its r running through and beyond its slices.
    for (const auto& [name, filter, wrapR] :
         {std::tuple{"3D texture nearest, r repeated", GL_NEAREST, GL_REPEAT},
          std::tuple{"3D texture linear, r clamped to edge", GL_LINEAR, GL_CLAMP_TO_EDGE},
          std::tuple{"3D texture linear, r mirrored", GL_LINEAR, GL_MIRRORED_REPEAT}}) {
        Ops o;
        // Both flags are needed: the board looks at volume only when texture is set, while
        // MesaDraw enables the 3D target from volume.
        o.texture = o.volume = true;
        o.env = GL_REPLACE;
        o.filter = filter, o.wrapR = wrapR;
        const std::array<float, 4> white{1, 1, 1, 1};
        // At has no argument for the third coordinate, so it is filled in afterwards.
        auto str = [&](float x, float y, float w, float s0, float t0, float r0) {
            V v = At(x, y, 0, white, w, s0, t0);
            v.tr = r0;
            return v;
        };
        // r runs from -0.6 to 1.7. At 1.7 a repeated r falls to 0.7 and slice 2, one clamped to
        // the edge stays in slice 3, and a mirrored one becomes 0.3.
        const V q[4] = {str(-0.95f, -0.9f, 1.0f, -0.1f, 0.0f, -0.6f), str(0.9f, -0.95f, 1.2f, 1.1f, -0.1f, 0.4f),
                        str(0.85f, 0.9f, 0.9f, 1.0f, 1.2f, 1.7f), str(-0.9f, 0.95f, 1.1f, 0.1f, 1.0f, 0.9f)};
        add(name, {With({{{q[0], q[1], q[2]}}, {{q[0], q[2], q[3]}}}, o)},
            "texels by GL's rules in three coordinates; near a texel or slice edge the neighbour, a few pixels", 12);
    }
    // A cube map: a quad whose directions sweep over all six faces.
    for (const GLenum filter : {GL_NEAREST, GL_LINEAR}) {
        Ops o;
        // As with the volume, the board consults cube only when texture is set as well.
        o.texture = o.cube = true;
        o.env = GL_REPLACE;
        o.filter = filter;
        const std::array<float, 4> white{1, 1, 1, 1};
        // The direction need not have unit length, because only ratios count. For (-1, -0.7, 0.9)
        // the largest component is x, so the -x face is read at s = (0.9 + 1) / 2 = 0.95 and t =
        // (0.7 + 1) / 2 = 0.85.
        auto dir = [&](float x, float y, float w, float dx, float dy, float dz) {
            V v = At(x, y, 0, white, w);
            v.s = dx, v.t = dy, v.tr = dz;
            return v;
        };
        // Corners pointing into four octants; the quad's middle crosses the
        // faces' edges in every direction.
        const V q[4] = {dir(-0.95f, -0.9f, 1.0f, -1.0f, -0.7f, 0.9f), dir(0.9f, -0.95f, 1.3f, 1.1f, -0.8f, -0.6f),
                        dir(0.85f, 0.9f, 0.9f, 0.7f, 1.2f, -1.0f), dir(-0.9f, 0.95f, 1.1f, -0.8f, 0.9f, 0.8f)};
        add(filter == GL_NEAREST ? "cube map nearest" : "cube map linear",
            {With({{{q[0], q[1], q[2]}}, {{q[0], q[2], q[3]}}}, o)},
            "the face of the major axis and its coordinates by GL's table; where two axes are within rounding of "
            "each other the face, and near texel edges the texel, may differ, a few pixels",
            12);
    }
    // Mipmaps: a floor receding in perspective, its coordinates repeating
    // the 32 x 32 texture sixteen times, under each mipmapped filter.
    for (const auto& [name, minFilter, magFilter] :
         {std::tuple{"mipmaps nearest of nearest", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
          std::tuple{"mipmaps linear of nearest", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
          std::tuple{"mipmaps nearest of linear", GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR},
          std::tuple{"mipmaps trilinear", GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR}}) {
        Ops o;
        o.texture = true;
        o.env = GL_REPLACE;
        o.minFilter = minFilter, o.filter = magFilter;
        const std::array<float, 4> white{1, 1, 1, 1};
        // Along the near edge 16 repeats of 32 texels cross 64 pixels, which is 8 texels a pixel
        // and so level 3. Towards the far edge, where w is ten times as large, coarser levels are
        // chosen.
        const V q[4] = {At(-1.0f, -1.0f, 0, white, 0.6f, 0, 0), At(1.0f, -1.0f, 0, white, 0.6f, 16, 0),
                        At(0.3f, 0.9f, 0, white, 6.0f, 16, 16), At(-0.3f, 0.9f, 0, white, 6.0f, 0, 16)};
        add(name, {With({{{q[0], q[1], q[2]}}, {{q[0], q[2], q[3]}}}, o)},
            "the level of detail per 2 x 2 quad from the coordinates' differences across it; pixels where it lies "
            "within rounding of a level's edge, or a sample point of a texel edge, may take the neighbour",
            24);
    }
    // Polygon modes and offset.
    for (const auto& [name, frontMode, backMode, size] :
         {std::tuple{"polygon mode line", GL_LINE, GL_LINE, 1.0f},
          std::tuple{"polygon mode point", GL_POINT, GL_POINT, 3.0f},
          std::tuple{"front filled, back lines", GL_FILL, GL_LINE, 2.0f}}) {
        Ops o;
        o.frontMode = frontMode, o.backMode = backMode;
        // Inside the view volume: clipping, which would add vertices and
        // edges on the volume's faces, is not the rasteriser's.
        Pass p = With(Generated(21, 8, false, 0.95f), o);
        // Width of the edges in line mode and size of the corners in point mode.
        p.size = size;
        add(name, {p},
            "edges as lines, vertices as points, by the face's mode; GL lets a line's end differ by a "
            "fragment, and where a few of the 24 edges' ends differ another triangle's pixel shows",
            16);
    }
    {
        // A plane, then the same plane again in another colour with the
        // depth test LESS: without offset the second loses everywhere; an
        // offset towards the viewer (negative units, or a negative factor
        // on a sloped plane) lets it win.
        const std::vector<Tri> plane = {
            {{At(-0.9f, -0.9f, -0.3f, red), At(0.9f, -0.8f, 0.4f, red), At(0.0f, 0.9f, 0.1f, red)}}};
        // The positions are copied exactly, so without an offset both passes compute equal depths
        // and LESS rejects the second one; the result stays red.
        std::vector<Tri> again = plane;
        for (Tri& t : again)
            for (V& v : t.v) v.r = 0, v.b = 1;
        for (const auto& [name, factor, units] :
             {std::tuple{"polygon offset none", 0.0f, 0.0f}, std::tuple{"polygon offset units -4", 0.0f, -4.0f},
              std::tuple{"polygon offset factor -1", -1.0f, 0.0f},
              std::tuple{"polygon offset factor 2 units 2", 2.0f, 2.0f}}) {
            Ops first = Depth();
            Ops second = Depth();
            second.offset = true;
            // Units of -4 bring the copy nearer by four depth steps, and a factor of -1 by the
            // plane's own slope, which is not zero; both should turn it blue. Factor 2 with units
            // 2 pushes it back, so red remains.
            second.offsetFactor = factor, second.offsetUnits = units;
            add(name, {With(plane, first), With(again, second)},
                "the offset decides between coplanar fragments: every pixel equal but where the offset depth lies "
                "within rounding of the stored one",
                8)
                ->smooth = false;
        }
    }
    return s;
}

TEST(RasterBesideMesa, EveryScenesPixelsAgreeWithinItsTolerance) {
    // RGBA bytes, 24 depth bits and 8 stencil bits are the layout that BoardDraw uses. Other sizes
    // would change how depths round and the stencil wraps. One context serves all the scenes.
    mesapeer::MesaContext ctx(OSMESA_RGBA, 24, 8);
    for (const Scene& s : Scenes()) {
        SCOPED_TRACE(s.name + ": " + s.why);
        const Image m = MesaDraw(ctx, s);
        // An assertion, because the comparison below would read past the end of an empty image. It
        // ends the test for the remaining scenes as well.
        ASSERT_EQ(m.size(), size_t(kW) * kH * 4) << "Mesa made no context";
        const Image b = BoardDraw(s);
        int over[3] = {0, 0, 0}, covered = 0;
        std::string first;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const size_t i = 4 * (size_t(y) * kW + size_t(x));
                int d = 0;
                // A pixel counts by its worst channel, alpha included.
                for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(m[i + k]) - int(b[i + k])));
                // Counts Mesa's pixels with any byte other than zero. In a scene with a clear
                // colour other than zero, the background counts too, up to all 64 * 48 = 3072
                // pixels.
                covered += (m[i] | m[i + 1] | m[i + 2] | m[i + 3]) != 0;
                if (d > 1 && first.empty())
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): Mesa " + std::to_string(m[i]) +
                            "," + std::to_string(m[i + 1]) + "," + std::to_string(m[i + 2]) + "," +
                            std::to_string(m[i + 3]) + " board " + std::to_string(b[i]) + "," +
                            std::to_string(b[i + 1]) + "," + std::to_string(b[i + 2]) + "," + std::to_string(b[i + 3]);
                // The counts nest: a difference of 9 adds to all three, and one of 2 only to the
                // first.
                over[0] += d > 1, over[1] += d > 2, over[2] += d > 8;
            }
        // Printed for passing scenes as well, which shows how close each one is to its limits. The
        // pixel given is the first from the bottom row up that is more than one step apart.
        std::printf("%-36s covered %5d  >1 %4d  >2 %4d  >8 %4d  %s\n", s.name.c_str(), covered, over[0], over[1],
                    over[2], first.c_str());
        // Two empty images would agree perfectly, so this catches a scene that draws nothing with
        // a zero clear colour.
        EXPECT_GT(covered, 0) << "the scene draws something";
        EXPECT_LE(over[0], s.over1) << first;
        EXPECT_LE(over[1], s.over2) << first;
        EXPECT_LE(over[2], s.over8) << first;
    }
}

}  // namespace

namespace {

// Inputs no scene gives: a point and a line far larger than the target
// cover only the target's pixels, each once, without taking time in
// proportion to their size; positions beyond the rasteriser's reach and
// vertices at w <= 0 are refused; NaN sizes count as 1.
TEST(RasterBounds, HugeAndUnreachablePrimitivesAreBoundedOrRefused) {
    std::vector<int> hits(size_t(kW) * kH, 0);
    // The assertion returns from the lambda when a fragment lies outside the target, which keeps
    // the index below within hits. It needs the lambda to return nothing.
    auto count = [&](const tb::Sim3dRaster::Fragment& f) {
        ASSERT_TRUE(f.x >= 0 && f.y >= 0 && f.x < kW && f.y < kH);
        hits[size_t(f.y) * kW + size_t(f.x)] += 1;
    };
    auto all = [&](int n) {
        for (int h : hits)
            if (h != n) return false;
        return true;
    };
    tb::Sim3dRaster::Vertex v;
    v.x = 20.3f, v.y = 10.7f;
    // A size of 1e30 fits no integer type, so it has to be limited to the target before any loop
    // over pixels. The result is the number of fragments, here one for each pixel.
    EXPECT_EQ(tb::Sim3dRaster::Point(v, 1e30f, kW, kH, 0, count), std::uint64_t(kW) * kH);
    EXPECT_TRUE(all(1)) << "a point of any size covers each pixel of the target once";
    // Cleared so that the next check counts its own fragments only.
    std::fill(hits.begin(), hits.end(), 0);
    tb::Sim3dRaster::Vertex a, b;
    // The ends lie half a million pixels to either side, and the line still crosses the target at
    // about row 20.
    a.x = -5e5f, a.y = 20, b.x = 5e5f, b.y = 21;
    EXPECT_EQ(tb::Sim3dRaster::Line(a, b, 1e9f, kW, kH, 0, false, nullptr, count), std::uint64_t(kW) * kH);
    EXPECT_TRUE(all(1)) << "a line of any width covers each pixel of the target once";
    std::fill(hits.begin(), hits.end(), 0);
    // Only this end moves, from 5e5 to 3e6, so the refusal that follows comes from its distance.
    b.x = 3e6f;
    EXPECT_EQ(tb::Sim3dRaster::Line(a, b, 1, kW, kH, 0, false, nullptr, count), 0u) << "beyond the reach";
    tb::Sim3dRaster::Vertex c;
    c.x = 30, c.y = 40;
    // Brings both ends back within reach; with c they form an ordinary triangle inside the target.
    a.x = 0, a.y = 0, b.x = 60, b.y = 0;
    // Drawn first with c.w untouched, so that the zero expected next can only come from changing
    // w.
    EXPECT_GT(tb::Sim3dRaster::Triangle(a, b, c, kW, kH, 0, true, tb::Sim3dRaster::Cull::None, -1, count), 0u);
    c.w = -1;
    EXPECT_EQ(tb::Sim3dRaster::Triangle(a, b, c, kW, kH, 0, true, tb::Sim3dRaster::Cull::None, -1, count), 0u)
        << "a vertex at w <= 0 is the clipper's";
    // Restores a usable vertex for the last check, which is then about the NaN size alone.
    c.w = 1;
    EXPECT_EQ(tb::Sim3dRaster::Point(c, std::nanf(""), kW, kH, 0, count), 1u);
}

}  // namespace
