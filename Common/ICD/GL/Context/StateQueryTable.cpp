/*
 * Holds the sorted table that maps each recognised pname to the reader, kind and element count
 * that answer it, together with the readers for values that are not plain fields. Build collects
 * the rows by topic at compile time and sorts them, and static assertions check the result before
 * anything runs. At run time Find searches the table, and the query routine calls the row's
 * reader, which fills an array of doubles and returns how many it wrote. A reader that refuses
 * records its error and returns 0, so the caller's array stays untouched.
 */
#include "Common/ICD/GL/Context/StateQueryTable.h"

#include <cstring>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/swtnl/CurrentAttribState.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"

namespace statequery {

namespace {

// ---- Computed answers -------------------------------------------------------

const PIXELFORMATDESCRIPTOR& FormatOf(GLApiExec& e) {
    // The all-zero descriptor answers for a missing context or an unknown pixel format, so the bit
    // counts and flags taken from it read 0 and no reader needs a null test of its own.
    static const PIXELFORMATDESCRIPTOR kNone{};
    if (e.m_poContext == nullptr) return kNone;
    const WGLPixelFormat* po = WGLPixelFormatMgr::Instance().Format(e.m_poContext->m_oBinding.m_iPixelFormatIndex);
    return po != nullptr ? po->descriptor : kNone;
}

// Several answers describe the window's pixel format, which says nothing about a bound framebuffer
// object; those readers ask here first and answer 0.
bool FramebufferBound(GLApiExec& e) { return e.Framebuffer().IsObjectBound(); }

// The caps may be invalid, so readers test the valid byte before they trust another member.
const AdapterCaps& Caps() { return WGLICDLink::Instance().PrimaryCaps(); }

// Element k of the transposed form comes from row k / 4 and column k % 4 exchanged: k = 1 reads
// m[4] and k = 4 reads m[1], while k = 0, 5, 10 and 15 stay in place.
MUINT32 PutMatrix(const GLMatrix4& m, bool bTranspose, double* pd) {
    for (MUINT32 k = 0; k < 16; ++k) pd[k] = bTranspose ? m[4 * (k % 4) + k / 4] : m[k];
    return 16;
}

// Indexed by the row index of the matrix rows: 0 modelview, 1 projection, 2 texture. The last
// entry is never read, because StackOf takes index 3 to mean the current matrix mode.
constexpr GLenum kMatrixModes[4] = {glenum::MODELVIEW, glenum::PROJECTION, glenum::TEXTURE, 0};
// Target enables and bindings in row order: 1D, 2D, 3D, rectangle, cube.
constexpr MUINT8 kTargetBits[5] = {kEnable1D, kEnable2D, kEnable3D, kEnableRect, kEnableCube};
// Must keep the order of kTargetBits, since the enable row and the binding row of a target carry
// the same index; index 3, for example, is the rectangle target in both.
constexpr TextureTarget kTargetSlots[5] = {TextureTarget::Tex1D, TextureTarget::Tex2D, TextureTarget::Tex3D,
                                           TextureTarget::Rect, TextureTarget::Cube};

// Index 3 is resolved at each query, so the answer follows glMatrixMode without a row for every
// mode.
GLMatrixStack* StackOf(GLApiExec& e, MUINT32 uiIndex) {
    TransformState& t = e.Transform();
    return uiIndex == 3 ? t.GetMatrixStack(t.matrixMode) : t.GetMatrixStack(kMatrixModes[uiIndex]);
}

// Widening a float to double is exact, so the float query hands back the stored value unchanged.
MUINT32 PutFour(const GLfloat* pf, double* pd) {
    for (MUINT32 k = 0; k < 4; ++k) pd[k] = pf[k];
    return 4;
}

// The client active unit is separate from the active unit of the texture state:
// glClientActiveTexture selects the array described here, and glActiveTexture has no effect on it.
const ClientArrayFormat& ClientTexArray(GLApiExec& e) {
    const VertexArrayState& a = e.VertexArrays();
    return a.formats[kArrayTexCoord0 + a.clientActiveUnit];
}

}  // namespace

// Opens the specialisation of ReadComputed for one answer. The body writes its elements to pd and
// returns their number; the query converts exactly that many. Both e and oRow are marked as
// possibly unused because many bodies need only one of them.
#define R7V_COMPUTED(Name) \
    template <>            \
    MUINT32 ReadComputed<Computed::Name>([[maybe_unused]] GLApiExec & e, [[maybe_unused]] const Row& oRow, double* pd)

// The coordinate sets' state is refused on the units past them: nothing
// written, GL_INVALID_OPERATION.
bool RefusedPastCoordSets(GLApiExec& e) {
    // A true result means the error is already recorded, so the caller only has to return 0.
    if (e.Texture().ActiveUnitHasCoordSet()) return false;
    e.m_oErrorRecord.Record(glenum::INVALID_OPERATION);
    return true;
}
// The two limits have to agree because the refusal tests one while the arrays read below it are
// sized by the other.
static_assert(kTexCoordSets == kSinkTextureUnits, "the sink keeps the coordinates of every coordinate set");

// The refusal has to come before the read: the active unit can lie past the coordinate sets, and
// it is used directly as the array index.
R7V_COMPUTED(ActiveTexCoords) {
    if (RefusedPastCoordSets(e)) return 0;
    return PutFour(e.m_poAttribSink->CurrentAttributes()->texCoords[e.Texture().ActiveUnit()], pd);
}
// Same guard and indexing as the current coordinates, applied to the set saved with the raster
// position.
R7V_COMPUTED(ActiveRasterTexCoords) {
    if (RefusedPastCoordSets(e)) return 0;
    return PutFour(e.m_poAttribSink->CurrentAttributes()->rasterTexCoords[e.Texture().ActiveUnit()], pd);
}
// Goes through a method and not a field row, since the distance is asked of the attribute block as
// a whole.
R7V_COMPUTED(RasterDistance) {
    pd[0] = e.m_poAttribSink->m_oCurrent.RasterDistance();
    return 1;
}
// GetRect delivers integers, so they pass through a local array before they are widened; every
// 32-bit integer is exact in a double.
R7V_COMPUTED(ViewportRect) {
    MINT32 ai[4];
    e.Viewport().GetRect(ai);
    for (MUINT32 k = 0; k < 4; ++k) pd[k] = ai[k];
    return 4;
}
// The row index is the distance from the first size pname: 0x0CB3 has index 3 and reports the size
// of the map at kFirstPixelMap + 3.
R7V_COMPUTED(PixelMapSize) {
    pd[0] = e.PixelMode().Map(kFirstPixelMap + oRow.index).size;
    return 1;
}
// The texture matrix belongs to the coordinate sets too (row index 2).
R7V_COMPUTED(Matrix) {
    // The test on the index keeps modelview and projection readable whichever unit is active; only
    // the texture matrix depends on it.
    if (oRow.index == 2 && RefusedPastCoordSets(e)) return 0;
    return PutMatrix(*StackOf(e, oRow.index)->Top(), false, pd);
}
// Differs from the plain matrix only in the order in which the sixteen elements are written; the
// stored matrix is not changed.
R7V_COMPUTED(TransposedMatrix) {
    if (oRow.index == 2 && RefusedPastCoordSets(e)) return 0;
    return PutMatrix(*StackOf(e, oRow.index)->Top(), true, pd);
}
// Asks for index 3 directly, so these two rows need no index of their own.
R7V_COMPUTED(CurrentMatrix) { return PutMatrix(*StackOf(e, 3)->Top(), false, pd); }
R7V_COMPUTED(TransposedCurrentMatrix) { return PutMatrix(*StackOf(e, 3)->Top(), true, pd); }
// Serves four rows: indices 0 to 2 name a fixed stack and 3 takes the stack of the current matrix
// mode.
R7V_COMPUTED(StackDepth) {
    if (oRow.index == 2 && RefusedPastCoordSets(e)) return 0;
    pd[0] = StackOf(e, oRow.index)->Depth();
    return 1;
}
// The state keeps a unit number from 0, while GL reports an enum: unit 2 is answered as
// GL_TEXTURE0 + 2, which is 0x84C2.
R7V_COMPUTED(ActiveTexture) {
    pd[0] = glenum::TEXTURE0 + e.Texture().ActiveUnit();
    return 1;
}
R7V_COMPUTED(ClientActiveTexture) {
    pd[0] = glenum::TEXTURE0 + e.VertexArrays().clientActiveUnit;
    return 1;
}
// The enables of a unit share one word, so the bit is reduced to 1 or 0; otherwise an integer
// query would return the bit's own weight.
R7V_COMPUTED(TargetEnable) {
    pd[0] = (e.Texture().units[e.Texture().ActiveUnit()].enables & kTargetBits[oRow.index]) ? 1 : 0;
    return 1;
}
// Having no object in the slot is answered as name 0, the name GL gives to the default texture.
R7V_COMPUTED(TextureBinding) {
    const TextureObject* po = e.Texture().Bound(e.Texture().ActiveUnit(), kTargetSlots[oRow.index]);
    pd[0] = po != nullptr ? po->name : 0;
    return 1;
}
// Unlike the other refusals this one both records GL_INVALID_ENUM and writes an element. A query
// of 0x4009, the tenth light, therefore leaves the error pending and a 0 in the caller's array.
R7V_COMPUTED(LightOutOfRange) {
    e.Lighting().m_poErrors->Record(glenum::INVALID_ENUM);
    pd[0] = 0;
    return 1;
}
// The numbered rows carry indices 0 to 15, more than the 4 reported for GL_MAX_DRAW_BUFFERS, so
// GetDrawBuffer has to give an answer for all sixteen.
R7V_COMPUTED(DrawBuffer) {
    pd[0] = e.DrawBuffer().GetDrawBuffer(oRow.index);
    return 1;
}
R7V_COMPUTED(ReadBuffer) {
    pd[0] = e.PixelMode().GetReadBuffer();
    return 1;
}
// The index counts from GL_MAP1_COLOR_4, so 0x0D98, GL_MAP1_VERTEX_4, asks for map 8. The
// two-dimensional maps are numbered in the same way from 0x0DB0.
R7V_COMPUTED(Map1Enabled) {
    pd[0] = e.Evaluator().IsMap1Enabled(oRow.index) ? 1 : 0;
    return 1;
}
R7V_COMPUTED(Map2Enabled) {
    pd[0] = e.Evaluator().IsMap2Enabled(oRow.index) ? 1 : 0;
    return 1;
}
// Only the shading-language program is reported; without one the answer is 0.
R7V_COMPUTED(CurrentProgram) {
    const GLSLProgramObject* po = e.GlslProgram().CurrentProgram();
    pd[0] = po != nullptr ? po->Name() : 0;
    return 1;
}
R7V_COMPUTED(ArbErrorPosition) {
    pd[0] = e.ArbProgram().ErrorPosition();
    return 1;
}
// Name 0 stands for the window's own framebuffer.
R7V_COMPUTED(FramebufferBinding) {
    const FramebufferObject* po = e.Framebuffer().BoundFramebuffer();
    pd[0] = po != nullptr ? po->name : 0;
    return 1;
}
R7V_COMPUTED(RenderbufferBinding) {
    const RenderbufferObject* po = e.Framebuffer().BoundRenderbuffer();
    pd[0] = po != nullptr ? po->name : 0;
    return 1;
}
// The stored sample values belong to the window, hence the 0 while a framebuffer object is bound.
R7V_COMPUTED(SampleBuffers) {
    pd[0] = FramebufferBound(e) ? 0 : e.Multisample().sampleBuffers;
    return 1;
}
R7V_COMPUTED(Samples) {
    pd[0] = FramebufferBound(e) ? 0 : e.Multisample().samples;
    return 1;
}
R7V_COMPUTED(AuxBuffers) {
    pd[0] = FramebufferBound(e) ? 0 : FormatOf(e).cAuxBuffers;
    return 1;
}
// PFD_DOUBLEBUFFER is bit 0 of the flags, so the masked value is already 1 or 0 and needs no
// further reduction.
R7V_COMPUTED(DoubleBuffer) {
    pd[0] = FramebufferBound(e) ? 0 : (FormatOf(e).dwFlags & PFD_DOUBLEBUFFER);
    return 1;
}
// The null test stands before the call because HasRightBuffers needs a context object, while this
// query can be reached without one.
R7V_COMPUTED(Stereo) {
    pd[0] = FramebufferBound(e) || e.m_poContext == nullptr ? 0 : (e.m_poContext->HasRightBuffers() ? 1 : 0);
    return 1;
}
// One reader serves red, green and blue: it works out all three counts and the row index picks
// one. The source is the pixel format for the window and colour attachment 0 for a framebuffer
// object.
R7V_COMPUTED(ColorBits) {
    const PIXELFORMATDESCRIPTOR& f = FormatOf(e);
    const MUINT8 aucWindow[3] = {f.cRedBits, f.cGreenBits, f.cBlueBits};
    FramebufferObject* po = e.Framebuffer().BoundFramebuffer();
    if (po == nullptr) {
        pd[0] = aucWindow[oRow.index];
        return 1;
    }
    // By colour attachment 0: the base image's format of a texture, the
    // format of a renderbuffer that has one, else nothing.
    const FramebufferAttachment& a = po->attachments[0];
    // Starting from zeros gives the answer for an empty attachment, a texture without a base image
    // and a renderbuffer without storage, with no branch for any of them.
    MUINT32 auiBits[3] = {0, 0, 0};
    // The attachment type is tested as well as the pointer, since it decides which of the two
    // references is the one in use.
    if (a.type == glenum::TEXTURE && a.texture.Get() != nullptr) {
        const TextureImage* poImage = a.texture.Get()->Image(0);
        if (poImage != nullptr)
            for (MUINT32 c = 0; c < 3; ++c) auiBits[c] = poImage->texelFormat->size[kTexelRed + c];
    } else if (a.type == glenum::RENDERBUFFER_EXT && a.renderbuffer.Get() != nullptr) {
        // A renderbuffer has a format only once storage was given to it, so the null test is part
        // of the normal path.
        if (const TextureFormatRecord* poFormat = a.renderbuffer.Get()->format) {
            auiBits[0] = poFormat->redBits;
            auiBits[1] = poFormat->greenBits;
            auiBits[2] = poFormat->blueBits;
        }
    }
    pd[0] = auiBits[oRow.index];
    return 1;
}
// The order of the array is fixed by the row indices: 0 is alpha, 1 depth, 2 stencil, and 3 to 6
// are the accumulation channels in red, green, blue, alpha order.
R7V_COMPUTED(FormatBits) {
    const PIXELFORMATDESCRIPTOR& f = FormatOf(e);
    const MUINT8 auc[7] = {f.cAlphaBits,      f.cDepthBits,     f.cStencilBits,   f.cAccumRedBits,
                           f.cAccumGreenBits, f.cAccumBlueBits, f.cAccumAlphaBits};
    pd[0] = auc[oRow.index];
    return 1;
}
R7V_COMPUTED(CompressedFormats) {
    // Without the formats nothing is written and no error is recorded, which fits a count of 0
    // from the reader below.
    if (!(Caps().valid && (Caps().textureFormatBits & kTextureFormatDxt))) return 0;
    // The four enums are consecutive, 0x83F0 to 0x83F3, so they are counted up and not listed.
    for (MUINT32 k = 0; k < 4; ++k) pd[k] = 0x83F0 + k;  // the four S3TC formats
    return 4;
}
R7V_COMPUTED(CompressedFormatCount) {
    // As many as GL_COMPRESSED_TEXTURE_FORMATS writes.
    pd[0] = Caps().valid && (Caps().textureFormatBits & kTextureFormatDxt) ? 4 : 0;
    return 1;
}
// Shared by the rows for plain, 3D, rectangle and cube textures, so a change here moves all four
// limits. Only valid caps can lower the value: with invalid caps the answer is 16320.
R7V_COMPUTED(MaxTextureSize) {
    pd[0] = Caps().valid && Caps().reducedTextureSize ? 8192 : 16320;
    return 1;
}
R7V_COMPUTED(MaxAnisotropy) {
    // Where the adapter lacks the feature the pname is treated as unknown, with the same error the
    // query gives for a value outside the table.
    if (!(Caps().valid && (Caps().textureFormatBits & kTextureFormatAnisotropic))) {
        e.m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return 0;
    }
    pd[0] = 2.0;
    return 1;
}
R7V_COMPUTED(FragShaderBinding) {
    pd[0] = e.FragShader().BoundName();
    return 1;
}
// These four readers look up the client active unit at query time, which a field row with a fixed
// element could not do.
R7V_COMPUTED(ClientTexArrayEnabled) {
    const VertexArrayState& a = e.VertexArrays();
    pd[0] = a.enabled[kArrayTexCoord0 + a.clientActiveUnit];
    return 1;
}
R7V_COMPUTED(ClientTexArraySize) {
    pd[0] = ClientTexArray(e).size;
    return 1;
}
R7V_COMPUTED(ClientTexArrayType) {
    pd[0] = ClientTexArray(e).type;
    return 1;
}
R7V_COMPUTED(ClientTexArrayStride) {
    pd[0] = ClientTexArray(e).stride;
    return 1;
}
#undef R7V_COMPUTED

// ---- The table ----------------------------------------------------------------

namespace {

// Collects rows while the table is being evaluated at compile time. Rows may be added in any
// order, because Build sorts them at the end; a row beyond the expected number is caught on entry.
struct Builder {
    Table rows{};
    MUINT32 count = 0;
    constexpr void Add(const Row& oRow) {
        if (count >= kRecognisedValues) RowDoesNotMatchItsReader();
        rows[count++] = oRow;
    }
};

using K = Kind;
using A = CurrentAttribRecord;

// Field rows: F(value, name, kind, count, group, members...).
#define F(V, N, KIND, C, G, ...) b.Add(MakeRow<Fields<G, R7V_MEMBERS(G, __VA_ARGS__)>>(V, "GL_" #N, K::KIND, C))
// Each helper turns bare member names into pointers to members of the class that OwnerOf gives for
// the group. The order of the names is the order in which the elements are written.
#define R7V_MEMBER_1(G, m) &OwnerOf<G>::m
#define R7V_MEMBER_2(G, m, n) &OwnerOf<G>::m, &OwnerOf<G>::n
#define R7V_MEMBER_4(G, m, n, o, p) &OwnerOf<G>::m, &OwnerOf<G>::n, &OwnerOf<G>::o, &OwnerOf<G>::p
// Chooses a helper by the number of names: with one name the fifth argument is R7V_MEMBER_1, with
// two it is R7V_MEMBER_2, with four R7V_MEMBER_4. Three names also land on R7V_MEMBER_4, which
// takes four, and so do not compile.
#define R7V_MEMBER_PICK(_1, _2, _3, _4, NAME, ...) NAME
#define R7V_MEMBERS(G, ...) \
    R7V_MEMBER_PICK(__VA_ARGS__, R7V_MEMBER_4, R7V_MEMBER_4, R7V_MEMBER_2, R7V_MEMBER_1)(G, __VA_ARGS__)
// A range of values over a member array (or a member of its elements).
#define RANGE(V0, N, KIND, G, ...) \
    for (MUINT32 i = 0; i < N; ++i) b.Add(MakeRow<Indexed<G, __VA_ARGS__>>(V0 + i, nullptr, K::KIND, 1, i))
// Element n of a member array; a member of a member record, or of element n of an array of them.
#define AT(V, N, KIND, G, ARRAY, IDX) b.Add(MakeRow<FieldAt<G, &OwnerOf<G>::ARRAY, IDX>>(V, "GL_" #N, K::KIND, 1))
// The last argument is optional: left out, OUTER is a single record; given, it is the element of
// an array of records. The vertex array's stride, for example, is formats[kArrayVertex].stride.
#define SUB(V, N, KIND, G, OUTER, INNER, ...) \
    b.Add(MakeRow<Nested<G, &OwnerOf<G>::OUTER, INNER __VA_OPT__(, ) __VA_ARGS__>>(V, "GL_" #N, K::KIND, 1))
// Computed answers, one value or a range.
#define COMP(V, N, KIND, C, WHAT) b.Add(MakeRow<Compute<Computed::WHAT, C>>(V, "GL_" #N, K::KIND, C))
// As COMP, with an index that lets several pnames share one reader.
#define COMPAT(V, N, KIND, C, WHAT, IDX) b.Add(MakeRow<Compute<Computed::WHAT, C>>(V, "GL_" #N, K::KIND, C, IDX))
// Rows of a range have no name, and each carries its offset from V0 as index.
#define COMPRANGE(V0, CNT, KIND, WHAT) \
    for (MUINT32 i = 0; i < CNT; ++i) b.Add(MakeRow<Compute<Computed::WHAT, 1>>(V0 + i, nullptr, K::KIND, 1, i))
// Constants of the implementation (one or two values).
#define KONST(V, N, X) b.Add(MakeRow<Constants<1>>(V, "GL_" #N, K::k, 1, 0, X))
// Used for ranges and pairs; both values are of kind k, so an integer query truncates them and
// 0.25 reads 0.
#define KONST2(V, N, X, Y) b.Add(MakeRow<Constants<2>>(V, "GL_" #N, K::k, 2, 0, X, Y))
// Recognised without an answer.
#define NONE(V, N) b.Add(MakeRow<NoAnswer>(V, "GL_" #N, K::e, 0))

// Runs only at compile time, so the running driver never pays for building or sorting. A new pname
// needs its row here and a matching change of kRecognisedValues and of the 422 asserted below.
consteval Table Build() {
    Builder b;
    // Current attributes.
    F(0x0B00, CURRENT_COLOR, c, 4, A, color);
    F(0x0B01, CURRENT_INDEX, i, 1, A, colorIndex);
    // Kind c makes an integer query spread -1 to 1 over the integer range: a component of 1.0
    // reads 2147483647, where kind f would give 1.
    F(0x0B02, CURRENT_NORMAL, c, 3, A, normal);
    COMP(0x0B03, CURRENT_TEXTURE_COORDS, f, 4, ActiveTexCoords);
    F(0x0B04, CURRENT_RASTER_COLOR, c, 4, A, rasterColor);
    F(0x0B05, CURRENT_RASTER_INDEX, i, 1, A, rasterIndex);
    COMP(0x0B06, CURRENT_RASTER_TEXTURE_COORDS, f, 4, ActiveRasterTexCoords);
    F(0x0B07, CURRENT_RASTER_POSITION, f, 4, A, rasterPosition);
    F(0x0B08, CURRENT_RASTER_POSITION_VALID, b, 1, A, rasterValid);
    COMP(0x0B09, CURRENT_RASTER_DISTANCE, f, 1, RasterDistance);
    F(0x0B43, EDGE_FLAG, b, 1, A, edgeFlag);
    F(0x8453, CURRENT_FOG_COORD, f, 1, A, fogCoord);
    F(0x8459, CURRENT_SECONDARY_COLOR, c, 4, A, secondaryColor);
    // Transform.
    F(0x0BA0, MATRIX_MODE, e, 1, TransformState, matrixMode);
    F(0x0BA1, NORMALIZE, b, 1, TransformState, normalize);
    F(0x803A, RESCALE_NORMAL, b, 1, TransformState, rescaleNormal);
    // Only the first six planes have a stored enable.
    RANGE(0x3000, 6, b, TransformState, &TransformState::clipPlaneEnabled);  // GL_CLIP_PLANE0..5
    // Planes 6 to 11 are known names without a plane behind them, so they answer 0 and raise no
    // error. From 0x300C on the pname is not in the table, and the query records GL_INVALID_ENUM.
    for (MUINT32 i = 6; i < 12; ++i) b.Add(MakeRow<Constants<1>>(0x3000 + i, nullptr, K::k, 1, i, 0.0f));  // GL_FALSE
    // Lighting.
    F(0x0B50, LIGHTING, b, 1, LightingState, lightingEnabled);
    RANGE(0x4000, 8, b, LightingState, &LightingState::lights, &LightRecord::enabled);  // GL_LIGHT0..7
    // Covers GL_LIGHT0 + 8 to GL_LIGHT0 + 31, which are recognised only so that their reader can
    // record the error and write a 0.
    COMPRANGE(0x4008, 24, b, LightOutOfRange);
    F(0x0B51, LIGHT_MODEL_LOCAL_VIEWER, b, 1, LightingState, localViewer);
    F(0x0B52, LIGHT_MODEL_TWO_SIDE, b, 1, LightingState, twoSide);
    F(0x0B53, LIGHT_MODEL_AMBIENT, c, 4, LightingState, modelAmbient);
    F(0x81F8, LIGHT_MODEL_COLOR_CONTROL, e, 1, LightingState, colorControl);
    F(0x0B54, SHADE_MODEL, e, 1, LightingState, shadeModel);
    F(0x0B57, COLOR_MATERIAL, b, 1, LightingState, colorMaterialEnabled);
    F(0x0B55, COLOR_MATERIAL_FACE, e, 1, LightingState, colorMaterialFace);
    F(0x0B56, COLOR_MATERIAL_PARAMETER, e, 1, LightingState, colorMaterialMode);
    // Polygons.
    F(0x0B40, POLYGON_MODE, e, 2, PolygonState, frontMode, backMode);
    F(0x0B41, POLYGON_SMOOTH, b, 1, PolygonState, smoothEnabled);
    F(0x0B42, POLYGON_STIPPLE, b, 1, PolygonState, stippleEnabled);
    F(0x0B44, CULL_FACE, b, 1, PolygonState, cullFaceEnabled);
    F(0x0B45, CULL_FACE_MODE, e, 1, PolygonState, cullFaceMode);
    F(0x0B46, FRONT_FACE, e, 1, PolygonState, frontFace);
    F(0x8038, POLYGON_OFFSET_FACTOR, f, 1, PolygonState, offsetFactor);
    F(0x2A00, POLYGON_OFFSET_UNITS, f, 1, PolygonState, offsetUnits);
    F(0x2A01, POLYGON_OFFSET_POINT, b, 1, PolygonState, offsetPointEnabled);
    F(0x2A02, POLYGON_OFFSET_LINE, b, 1, PolygonState, offsetLineEnabled);
    F(0x8037, POLYGON_OFFSET_FILL, b, 1, PolygonState, offsetFillEnabled);
    // Lines.
    F(0x0B20, LINE_SMOOTH, b, 1, PointLineState, smoothEnabled);
    F(0x0B21, LINE_WIDTH, f, 1, PointLineState, width);
    F(0x0B24, LINE_STIPPLE, b, 1, PointLineState, stippleEnabled);
    F(0x0B25, LINE_STIPPLE_PATTERN, i, 1, PointLineState, stipplePattern);
    F(0x0B26, LINE_STIPPLE_REPEAT, i, 1, PointLineState, stippleRepeat);
    // Points.
    F(0x0B10, POINT_SMOOTH, b, 1, PointParameterState, smoothEnabled);
    F(0x0B11, POINT_SIZE, f, 1, PointParameterState, size);
    F(0x8126, POINT_SIZE_MIN, f, 1, PointParameterState, minSize);
    F(0x8127, POINT_SIZE_MAX, f, 1, PointParameterState, maxSize);
    F(0x8128, POINT_FADE_THRESHOLD_SIZE, f, 1, PointParameterState, fadeThreshold);
    F(0x8129, POINT_DISTANCE_ATTENUATION, f, 3, PointParameterState, attenuation);
    F(0x8861, POINT_SPRITE, b, 1, PointParameterState, spriteEnabled);
    // Fog.
    F(0x0B60, FOG, b, 1, FogState, enabled);
    F(0x0B61, FOG_INDEX, f, 1, FogState, index);
    F(0x0B62, FOG_DENSITY, f, 1, FogState, density);
    F(0x0B63, FOG_START, f, 1, FogState, start);
    F(0x0B64, FOG_END, f, 1, FogState, end);
    F(0x0B65, FOG_MODE, e, 1, FogState, mode);
    F(0x0B66, FOG_COLOR, c, 4, FogState, color);
    F(0x8450, FOG_COORD_SRC, e, 1, FogState, coordinateSource);
    F(0x8458, COLOR_SUM, b, 1, FogState, colorSumEnabled);
    // Hints, by their place in the hint record.
    AT(0x0C50, PERSPECTIVE_CORRECTION_HINT, e, HintState, modes, 2);
    // The pnames and the record are ordered differently: the fog hint is the last of the five old
    // pnames but element 0 of the record. The index therefore has to be written out for each row.
    AT(0x0C51, POINT_SMOOTH_HINT, e, HintState, modes, 3);
    AT(0x0C52, LINE_SMOOTH_HINT, e, HintState, modes, 1);
    AT(0x0C53, POLYGON_SMOOTH_HINT, e, HintState, modes, 4);
    AT(0x0C54, FOG_HINT, e, HintState, modes, 0);
    AT(0x80F0, CLIP_VOLUME_CLIPPING_HINT_EXT, e, HintState, modes, 5);
    AT(0x84EF, TEXTURE_COMPRESSION_HINT, e, HintState, modes, 6);
    AT(0x8192, GENERATE_MIPMAP_HINT, e, HintState, modes, 7);
    // Viewport, scissor, depth and stencil.
    COMP(0x0BA2, VIEWPORT, i, 4, ViewportRect);
    F(0x0B70, DEPTH_RANGE, f, 2, ViewportState, depthNear, depthFar);
    KONST2(0x0D3A, MAX_VIEWPORT_DIMS, 16320.0f, 16352.0f);
    F(0x0C11, SCISSOR_TEST, b, 1, ScissorState, enabled);
    F(0x0C10, SCISSOR_BOX, i, 4, ScissorState, x, y, width, height);
    F(0x0B71, DEPTH_TEST, b, 1, DepthState, testEnabled);
    F(0x0B72, DEPTH_WRITEMASK, b, 1, DepthState, writeMask);
    F(0x0B73, DEPTH_CLEAR_VALUE, d, 1, DepthState, clearDepth);
    F(0x0B74, DEPTH_FUNC, e, 1, DepthState, func);
    F(0x0B90, STENCIL_TEST, b, 1, StencilState, testEnabled);
    F(0x0B91, STENCIL_CLEAR_VALUE, e, 1, StencilState, clearStencil);
    SUB(0x0B92, STENCIL_FUNC, e, StencilState, front, &StencilFace::func);
    // Masks are of kind e so that all 32 bits survive: 0xFFFFFFFF reads -1 as an integer and
    // 4294967295 as a double.
    SUB(0x0B93, STENCIL_VALUE_MASK, e, StencilState, front, &StencilFace::valueMask);
    SUB(0x0B94, STENCIL_FAIL, e, StencilState, front, &StencilFace::fail);
    SUB(0x0B95, STENCIL_PASS_DEPTH_FAIL, e, StencilState, front, &StencilFace::depthFail);
    SUB(0x0B96, STENCIL_PASS_DEPTH_PASS, e, StencilState, front, &StencilFace::depthPass);
    SUB(0x0B97, STENCIL_REF, e, StencilState, front, &StencilFace::reference);
    SUB(0x0B98, STENCIL_WRITEMASK, e, StencilState, front, &StencilFace::writeMask);
    SUB(0x8800, STENCIL_BACK_FUNC, e, StencilState, back, &StencilFace::func);
    SUB(0x8801, STENCIL_BACK_FAIL, e, StencilState, back, &StencilFace::fail);
    SUB(0x8802, STENCIL_BACK_PASS_DEPTH_FAIL, e, StencilState, back, &StencilFace::depthFail);
    SUB(0x8803, STENCIL_BACK_PASS_DEPTH_PASS, e, StencilState, back, &StencilFace::depthPass);
    SUB(0x8CA3, STENCIL_BACK_REF, e, StencilState, back, &StencilFace::reference);
    SUB(0x8CA4, STENCIL_BACK_VALUE_MASK, e, StencilState, back, &StencilFace::valueMask);
    SUB(0x8CA5, STENCIL_BACK_WRITEMASK, e, StencilState, back, &StencilFace::writeMask);
    // Colour buffers.
    F(0x0BC0, ALPHA_TEST, b, 1, DrawBufferState, alphaTestEnabled);
    F(0x0BC1, ALPHA_TEST_FUNC, e, 1, DrawBufferState, alphaFunc);
    // As a colour value, a reference of 0.5 reads 1073741823 through the integer query.
    F(0x0BC2, ALPHA_TEST_REF, c, 1, DrawBufferState, alphaRef);
    // The two older pnames read the RGB factors, so they agree with the separate RGB rows below;
    // alpha factors are reached only by their own pnames.
    F(0x0BE0, BLEND_DST, e, 1, DrawBufferState, dstRGB);
    F(0x0BE1, BLEND_SRC, e, 1, DrawBufferState, srcRGB);
    F(0x0BE2, BLEND, b, 1, DrawBufferState, blendEnabled);
    F(0x80C8, BLEND_DST_RGB, e, 1, DrawBufferState, dstRGB);
    F(0x80C9, BLEND_SRC_RGB, e, 1, DrawBufferState, srcRGB);
    F(0x80CA, BLEND_DST_ALPHA, e, 1, DrawBufferState, dstAlpha);
    F(0x80CB, BLEND_SRC_ALPHA, e, 1, DrawBufferState, srcAlpha);
    // GL gives this pname and GL_BLEND_EQUATION_RGB the same value, so one row answers both; a
    // second row would fail the uniqueness check.
    F(0x8009, BLEND_EQUATION, e, 1, DrawBufferState, blendEquationRGB);
    F(0x883D, BLEND_EQUATION_ALPHA, e, 1, DrawBufferState, blendEquationAlpha);
    F(0x8005, BLEND_COLOR, c, 4, DrawBufferState, blendColor);
    F(0x0BD0, DITHER, b, 1, DrawBufferState, ditherEnabled);
    F(0x0BF0, LOGIC_OP_MODE, e, 1, DrawBufferState, logicOp);
    F(0x0BF1, INDEX_LOGIC_OP, b, 1, DrawBufferState, indexLogicOpEnabled);
    F(0x0BF2, COLOR_LOGIC_OP, b, 1, DrawBufferState, colorLogicOpEnabled);
    F(0x0C22, COLOR_CLEAR_VALUE, c, 4, DrawBufferState, clearColor);
    F(0x0C20, INDEX_CLEAR_VALUE, f, 1, DrawBufferState, clearIndex);
    F(0x0C23, COLOR_WRITEMASK, b, 4, DrawBufferState, colorMask);
    F(0x0C21, INDEX_WRITEMASK, e, 1, DrawBufferState, indexMask);
    F(0x0B80, ACCUM_CLEAR_VALUE, c, 4, AccumState, clear);
    // Pixel store.
    SUB(0x0CF0, UNPACK_SWAP_BYTES, b, PixelStoreState, unpack, &PixelStoreHalf::swapBytes);
    // Both halves of the pixel store are records of one type, so the outer member alone decides
    // between unpack and pack.
    SUB(0x0CF1, UNPACK_LSB_FIRST, b, PixelStoreState, unpack, &PixelStoreHalf::lsbFirst);
    SUB(0x0CF2, UNPACK_ROW_LENGTH, i, PixelStoreState, unpack, &PixelStoreHalf::rowLength);
    SUB(0x0CF3, UNPACK_SKIP_ROWS, i, PixelStoreState, unpack, &PixelStoreHalf::skipRows);
    SUB(0x0CF4, UNPACK_SKIP_PIXELS, i, PixelStoreState, unpack, &PixelStoreHalf::skipPixels);
    SUB(0x0CF5, UNPACK_ALIGNMENT, i, PixelStoreState, unpack, &PixelStoreHalf::alignment);
    SUB(0x806E, UNPACK_IMAGE_HEIGHT, i, PixelStoreState, unpack, &PixelStoreHalf::imageHeight);
    SUB(0x806D, UNPACK_SKIP_IMAGES, i, PixelStoreState, unpack, &PixelStoreHalf::skipImages);
    SUB(0x0D00, PACK_SWAP_BYTES, b, PixelStoreState, pack, &PixelStoreHalf::swapBytes);
    SUB(0x0D01, PACK_LSB_FIRST, b, PixelStoreState, pack, &PixelStoreHalf::lsbFirst);
    SUB(0x0D02, PACK_ROW_LENGTH, i, PixelStoreState, pack, &PixelStoreHalf::rowLength);
    SUB(0x0D03, PACK_SKIP_ROWS, i, PixelStoreState, pack, &PixelStoreHalf::skipRows);
    SUB(0x0D04, PACK_SKIP_PIXELS, i, PixelStoreState, pack, &PixelStoreHalf::skipPixels);
    SUB(0x0D05, PACK_ALIGNMENT, i, PixelStoreState, pack, &PixelStoreHalf::alignment);
    SUB(0x806C, PACK_IMAGE_HEIGHT, i, PixelStoreState, pack, &PixelStoreHalf::imageHeight);
    SUB(0x806B, PACK_SKIP_IMAGES, i, PixelStoreState, pack, &PixelStoreHalf::skipImages);
    // Pixel transfer modes.
    F(0x0D10, MAP_COLOR, b, 1, PixelModeState, mapColor);
    F(0x0D11, MAP_STENCIL, b, 1, PixelModeState, mapStencil);
    F(0x0D12, INDEX_SHIFT, i, 1, PixelModeState, indexShift);
    F(0x0D13, INDEX_OFFSET, i, 1, PixelModeState, indexOffset);
    // Elements 0 to 4 of scale and bias are red, green, blue, alpha and depth. The zoom pnames sit
    // between red and green, so these rows cannot form one range.
    AT(0x0D14, RED_SCALE, f, PixelModeState, scale, 0);
    AT(0x0D15, RED_BIAS, f, PixelModeState, bias, 0);
    F(0x0D16, ZOOM_X, f, 1, PixelModeState, zoomX);
    F(0x0D17, ZOOM_Y, f, 1, PixelModeState, zoomY);
    AT(0x0D18, GREEN_SCALE, f, PixelModeState, scale, 1);
    AT(0x0D19, GREEN_BIAS, f, PixelModeState, bias, 1);
    AT(0x0D1A, BLUE_SCALE, f, PixelModeState, scale, 2);
    AT(0x0D1B, BLUE_BIAS, f, PixelModeState, bias, 2);
    AT(0x0D1C, ALPHA_SCALE, f, PixelModeState, scale, 3);
    AT(0x0D1D, ALPHA_BIAS, f, PixelModeState, bias, 3);
    AT(0x0D1E, DEPTH_SCALE, f, PixelModeState, scale, 4);
    AT(0x0D1F, DEPTH_BIAS, f, PixelModeState, bias, 4);
    COMPRANGE(0x0CB0, 10, i, PixelMapSize);  // GL_PIXEL_MAP_I_TO_I_SIZE..GL_PIXEL_MAP_A_TO_A_SIZE
    // Evaluators.
    F(0x0D80, AUTO_NORMAL, b, 1, EvaluatorState, autoNormal);
    F(0x0DD0, MAP1_GRID_DOMAIN, f, 2, EvaluatorState, grid1U1, grid1U2);
    F(0x0DD1, MAP1_GRID_SEGMENTS, i, 1, EvaluatorState, grid1Un);
    // The elements come out in the order of the members named: both u limits first, then both v
    // limits.
    F(0x0DD2, MAP2_GRID_DOMAIN, f, 4, EvaluatorState, grid2U1, grid2U2, grid2V1, grid2V2);
    F(0x0DD3, MAP2_GRID_SEGMENTS, i, 2, EvaluatorState, grid2Un, grid2Vn);
    COMPRANGE(0x0D90, 9, b, Map1Enabled);  // GL_MAP1_COLOR_4..GL_MAP1_VERTEX_4
    COMPRANGE(0x0DB0, 9, b, Map2Enabled);  // GL_MAP2_COLOR_4..GL_MAP2_VERTEX_4
    // Attribute stacks, lists, render mode, multisampling.
    F(0x0BB0, ATTRIB_STACK_DEPTH, e, 1, ServerStackTag, m_uiDepth);
    // A tag names the stack here because the server and client stacks are objects of the same
    // class.
    F(0x0BB1, CLIENT_ATTRIB_STACK_DEPTH, e, 1, ClientStackTag, m_uiDepth);
    F(0x0B32, LIST_BASE, e, 1, ListBaseState, base);
    F(0x0B30, LIST_MODE, e, 1, ListCompilerTag, m_eCompileMode);
    F(0x0B33, LIST_INDEX, e, 1, ListCompilerTag, m_uiListIndex);
    F(0x0C40, RENDER_MODE, e, 1, RenderModeState, m_eRenderMode);
    F(0x0D70, NAME_STACK_DEPTH, e, 1, SelectionState, m_uiDepth);
    F(0x809D, MULTISAMPLE, b, 1, MultisampleState, enabled);
    F(0x809E, SAMPLE_ALPHA_TO_COVERAGE, b, 1, MultisampleState, alphaToCoverage);
    F(0x809F, SAMPLE_ALPHA_TO_ONE, b, 1, MultisampleState, alphaToOne);
    F(0x80A0, SAMPLE_COVERAGE, b, 1, MultisampleState, sampleCoverage);
    F(0x80AA, SAMPLE_COVERAGE_VALUE, f, 1, MultisampleState, coverageValue);
    F(0x80AB, SAMPLE_COVERAGE_INVERT, b, 1, MultisampleState, coverageInvert);
    // Client arrays.
    AT(0x8074, VERTEX_ARRAY, b, VertexArrayState, enabled, kArrayVertex);
    SUB(0x807A, VERTEX_ARRAY_SIZE, i, VertexArrayState, formats, &ClientArrayFormat::size, kArrayVertex);
    SUB(0x807B, VERTEX_ARRAY_TYPE, i, VertexArrayState, formats, &ClientArrayFormat::type, kArrayVertex);
    SUB(0x807C, VERTEX_ARRAY_STRIDE, i, VertexArrayState, formats, &ClientArrayFormat::stride, kArrayVertex);
    AT(0x8075, NORMAL_ARRAY, b, VertexArrayState, enabled, kArrayNormal);
    SUB(0x807E, NORMAL_ARRAY_TYPE, i, VertexArrayState, formats, &ClientArrayFormat::type, kArrayNormal);
    SUB(0x807F, NORMAL_ARRAY_STRIDE, i, VertexArrayState, formats, &ClientArrayFormat::stride, kArrayNormal);
    AT(0x8076, COLOR_ARRAY, b, VertexArrayState, enabled, kArrayColor);
    SUB(0x8081, COLOR_ARRAY_SIZE, i, VertexArrayState, formats, &ClientArrayFormat::size, kArrayColor);
    SUB(0x8082, COLOR_ARRAY_TYPE, i, VertexArrayState, formats, &ClientArrayFormat::type, kArrayColor);
    SUB(0x8083, COLOR_ARRAY_STRIDE, i, VertexArrayState, formats, &ClientArrayFormat::stride, kArrayColor);
    AT(0x8079, EDGE_FLAG_ARRAY, b, VertexArrayState, enabled, kArrayEdgeFlag);
    SUB(0x808C, EDGE_FLAG_ARRAY_STRIDE, i, VertexArrayState, formats, &ClientArrayFormat::stride, kArrayEdgeFlag);
    AT(0x845E, SECONDARY_COLOR_ARRAY, b, VertexArrayState, enabled, kArraySecondaryColor);
    SUB(0x845A, SECONDARY_COLOR_ARRAY_SIZE, i, VertexArrayState, formats, &ClientArrayFormat::size,
        kArraySecondaryColor);
    SUB(0x845B, SECONDARY_COLOR_ARRAY_TYPE, i, VertexArrayState, formats, &ClientArrayFormat::type,
        kArraySecondaryColor);
    SUB(0x845C, SECONDARY_COLOR_ARRAY_STRIDE, i, VertexArrayState, formats, &ClientArrayFormat::stride,
        kArraySecondaryColor);
    AT(0x8457, FOG_COORD_ARRAY, b, VertexArrayState, enabled, kArrayFogCoord);
    SUB(0x8454, FOG_COORD_ARRAY_TYPE, i, VertexArrayState, formats, &ClientArrayFormat::type, kArrayFogCoord);
    SUB(0x8455, FOG_COORD_ARRAY_STRIDE, i, VertexArrayState, formats, &ClientArrayFormat::stride, kArrayFogCoord);
    F(0x81A8, ARRAY_ELEMENT_LOCK_FIRST_EXT, i, 1, VertexArrayState, lockFirst);
    F(0x81A9, ARRAY_ELEMENT_LOCK_COUNT_EXT, i, 1, VertexArrayState, lockCount);
    F(0x8769, ELEMENT_ARRAY_TYPE_ATI, i, 1, VertexArrayState, elementType);
    // Computed and not read as a field, because the element depends on the client active unit.
    COMP(0x8078, TEXTURE_COORD_ARRAY, b, 1, ClientTexArrayEnabled);
    COMP(0x8088, TEXTURE_COORD_ARRAY_SIZE, i, 1, ClientTexArraySize);
    COMP(0x8089, TEXTURE_COORD_ARRAY_TYPE, i, 1, ClientTexArrayType);
    COMP(0x808A, TEXTURE_COORD_ARRAY_STRIDE, i, 1, ClientTexArrayStride);
    // Texture-coordinate generation of the active unit.
    AT(0x0C60, TEXTURE_GEN_S, b, ActiveTextureUnitTag, texGenEnabled, 0);
    // The tag stands for whichever unit is active when the query is made; elements 0 to 3 are S,
    // T, R and Q.
    AT(0x0C61, TEXTURE_GEN_T, b, ActiveTextureUnitTag, texGenEnabled, 1);
    AT(0x0C62, TEXTURE_GEN_R, b, ActiveTextureUnitTag, texGenEnabled, 2);
    AT(0x0C63, TEXTURE_GEN_Q, b, ActiveTextureUnitTag, texGenEnabled, 3);
    // Programs.
    F(0x8620, VERTEX_PROGRAM_ARB, b, 1, ArbProgramState, m_ucVertexEnabled);
    F(0x8804, FRAGMENT_PROGRAM_ARB, b, 1, ArbProgramState, m_ucFragmentEnabled);
    COMP(0x864B, PROGRAM_ERROR_POSITION_ARB, i, 1, ArbErrorPosition);
    F(0x8642, VERTEX_PROGRAM_POINT_SIZE, b, 1, GLSLProgramState, m_ucPointSizeEnabled);
    F(0x8643, VERTEX_PROGRAM_TWO_SIDE, b, 1, GLSLProgramState, m_ucTwoSideEnabled);

    // Computed answers.
    COMPAT(0x0BA6, MODELVIEW_MATRIX, f, 16, Matrix, 0);
    // The last argument selects the matrix in kMatrixModes, so the plain rows, the transposed rows
    // and the stack depths must use the same numbering.
    COMPAT(0x0BA7, PROJECTION_MATRIX, f, 16, Matrix, 1);
    COMPAT(0x0BA8, TEXTURE_MATRIX, f, 16, Matrix, 2);
    COMPAT(0x84E3, TRANSPOSE_MODELVIEW_MATRIX, f, 16, TransposedMatrix, 0);
    COMPAT(0x84E4, TRANSPOSE_PROJECTION_MATRIX, f, 16, TransposedMatrix, 1);
    COMPAT(0x84E5, TRANSPOSE_TEXTURE_MATRIX, f, 16, TransposedMatrix, 2);
    COMP(0x8641, CURRENT_MATRIX_ARB, f, 16, CurrentMatrix);
    COMP(0x88B7, TRANSPOSE_CURRENT_MATRIX_ARB, f, 16, TransposedCurrentMatrix);
    COMPAT(0x0BA3, MODELVIEW_STACK_DEPTH, e, 1, StackDepth, 0);
    COMPAT(0x0BA4, PROJECTION_STACK_DEPTH, e, 1, StackDepth, 1);
    COMPAT(0x0BA5, TEXTURE_STACK_DEPTH, e, 1, StackDepth, 2);
    // Index 3 has no entry of its own in kMatrixModes; it follows the current matrix mode.
    COMPAT(0x8640, CURRENT_MATRIX_STACK_DEPTH_ARB, e, 1, StackDepth, 3);
    COMP(0x84E0, ACTIVE_TEXTURE, e, 1, ActiveTexture);
    COMP(0x84E1, CLIENT_ACTIVE_TEXTURE, e, 1, ClientActiveTexture);
    COMPAT(0x0DE0, TEXTURE_1D, b, 1, TargetEnable, 0);
    // The index is a place in kTargetBits here and in kTargetSlots for the binding rows.
    COMPAT(0x0DE1, TEXTURE_2D, b, 1, TargetEnable, 1);
    COMPAT(0x806F, TEXTURE_3D, b, 1, TargetEnable, 2);
    COMPAT(0x84F5, TEXTURE_RECTANGLE_ARB, b, 1, TargetEnable, 3);
    COMPAT(0x8513, TEXTURE_CUBE_MAP, b, 1, TargetEnable, 4);
    COMPAT(0x8068, TEXTURE_BINDING_1D, e, 1, TextureBinding, 0);
    COMPAT(0x8069, TEXTURE_BINDING_2D, e, 1, TextureBinding, 1);
    COMPAT(0x806A, TEXTURE_BINDING_3D, e, 1, TextureBinding, 2);
    COMPAT(0x84F6, TEXTURE_BINDING_RECTANGLE_ARB, e, 1, TextureBinding, 3);
    COMPAT(0x8514, TEXTURE_BINDING_CUBE_MAP, e, 1, TextureBinding, 4);
    COMP(0x0C01, DRAW_BUFFER, e, 1, DrawBuffer);
    COMPRANGE(0x8825, 16, e, DrawBuffer);  // GL_DRAW_BUFFER0..15
    COMP(0x0C02, READ_BUFFER, e, 1, ReadBuffer);
    COMP(0x8B8D, CURRENT_PROGRAM, e, 1, CurrentProgram);
    COMP(0x8CA6, FRAMEBUFFER_BINDING_EXT, e, 1, FramebufferBinding);
    COMP(0x8CA7, RENDERBUFFER_BINDING_EXT, e, 1, RenderbufferBinding);
    COMP(0x80A8, SAMPLE_BUFFERS, i, 1, SampleBuffers);
    COMP(0x80A9, SAMPLES, i, 1, Samples);
    COMP(0x0C00, AUX_BUFFERS, e, 1, AuxBuffers);
    COMP(0x0C32, DOUBLEBUFFER, e, 1, DoubleBuffer);
    COMP(0x0C33, STEREO, b, 1, Stereo);
    COMPAT(0x0D52, RED_BITS, e, 1, ColorBits, 0);
    COMPAT(0x0D53, GREEN_BITS, e, 1, ColorBits, 1);
    COMPAT(0x0D54, BLUE_BITS, e, 1, ColorBits, 2);
    COMPAT(0x0D55, ALPHA_BITS, e, 1, FormatBits, 0);
    COMPAT(0x0D56, DEPTH_BITS, e, 1, FormatBits, 1);
    COMPAT(0x0D57, STENCIL_BITS, e, 1, FormatBits, 2);
    COMPAT(0x0D58, ACCUM_RED_BITS, e, 1, FormatBits, 3);
    COMPAT(0x0D59, ACCUM_GREEN_BITS, e, 1, FormatBits, 4);
    COMPAT(0x0D5A, ACCUM_BLUE_BITS, e, 1, FormatBits, 5);
    COMPAT(0x0D5B, ACCUM_ALPHA_BITS, e, 1, FormatBits, 6);
    // The 4 is what the reader writes when the formats are there. The query goes by the number
    // returned, so the caller's array can also stay as it was.
    COMP(0x86A3, COMPRESSED_TEXTURE_FORMATS, k, 4, CompressedFormats);
    COMP(0x86A2, NUM_COMPRESSED_TEXTURE_FORMATS, k, 1, CompressedFormatCount);
    COMP(0x0D33, MAX_TEXTURE_SIZE, k, 1, MaxTextureSize);
    COMP(0x8073, MAX_3D_TEXTURE_SIZE, k, 1, MaxTextureSize);
    COMP(0x84F8, MAX_RECTANGLE_TEXTURE_SIZE_ARB, k, 1, MaxTextureSize);
    COMP(0x851C, MAX_CUBE_MAP_TEXTURE_SIZE, k, 1, MaxTextureSize);
    COMP(0x84FF, MAX_TEXTURE_MAX_ANISOTROPY_EXT, k, 1, MaxAnisotropy);
    COMP(0x8A81, FRAGMENT_SHADER_BINDING_QEL, e, 1, FragShaderBinding);

    // Implementation constants.
    KONST(0x0D31, MAX_LIGHTS, 8);
    // Agrees with the six stored enables at 0x3000 to 0x3005; a larger number would need the split
    // between stored and constant planes moved as well.
    KONST(0x0D32, MAX_CLIP_PLANES, 6);
    KONST(0x0D30, MAX_EVAL_ORDER, 8);
    KONST(0x0B31, MAX_LIST_NESTING, 65);
    KONST(0x0D37, MAX_NAME_STACK_DEPTH, 64);
    KONST(0x0D35, MAX_ATTRIB_STACK_DEPTH, 16);
    KONST(0x0D3B, MAX_CLIENT_ATTRIB_STACK_DEPTH, 16);
    KONST(0x0D36, MAX_MODELVIEW_STACK_DEPTH, 32);
    KONST(0x0D38, MAX_PROJECTION_STACK_DEPTH, 32);
    KONST(0x0D39, MAX_TEXTURE_STACK_DEPTH, 32);
    KONST(0x862E, MAX_PROGRAM_MATRIX_STACK_DEPTH_ARB, 32);
    KONST(0x862F, MAX_PROGRAM_MATRICES_ARB, 8);
    KONST(0x0D34, MAX_PIXEL_MAP_TABLE, 256);
    KONST(0x0D50, SUBPIXEL_BITS, 4);
    // These three answers describe an RGBA-only implementation and do not depend on the context's
    // pixel format. The colour-index state can still be queried by its own rows.
    KONST(0x0D51, INDEX_BITS, 0);
    KONST(0x0C30, INDEX_MODE, 0);
    KONST(0x0C31, RGBA_MODE, 1);
    KONST2(0x0B12, SMOOTH_POINT_SIZE_RANGE, 0.25f, 32.0f);
    KONST(0x0B13, SMOOTH_POINT_SIZE_GRANULARITY, 0.25f);
    KONST2(0x846D, ALIASED_POINT_SIZE_RANGE, 1.0f, 2048.0f);
    KONST2(0x0B22, SMOOTH_LINE_WIDTH_RANGE, 1.0f, 16.0f);
    KONST(0x0B23, SMOOTH_LINE_WIDTH_GRANULARITY, 1.0f);
    KONST2(0x846E, ALIASED_LINE_WIDTH_RANGE, 1.0f, 16.0f);
    KONST(0x80E8, MAX_ELEMENTS_VERTICES, 100000);
    KONST(0x80E9, MAX_ELEMENTS_INDICES, 100000);
    KONST(0x84E2, MAX_TEXTURE_UNITS, 4);
    // Units past the coordinate sets exist, since 16 image units are reported below; on those the
    // coordinate readers refuse with GL_INVALID_OPERATION. This number has to match the limit they
    // use.
    KONST(0x8871, MAX_TEXTURE_COORDS, 8);
    KONST(0x8872, MAX_TEXTURE_IMAGE_UNITS, 16);
    KONST(0x8B4C, MAX_VERTEX_TEXTURE_IMAGE_UNITS, 4);
    // The sum of the 16 fragment and 4 vertex image units above, to be changed together with
    // either.
    KONST(0x8B4D, MAX_COMBINED_TEXTURE_IMAGE_UNITS, 20);
    KONST(0x84FD, MAX_TEXTURE_LOD_BIAS, 2.0f);
    KONST(0x8869, MAX_VERTEX_ATTRIBS, 16);
    KONST(0x8B4A, MAX_VERTEX_UNIFORM_COMPONENTS, 512);
    KONST(0x8B49, MAX_FRAGMENT_UNIFORM_COMPONENTS, 512);
    KONST(0x8B4B, MAX_VARYING_FLOATS, 60);
    KONST(0x8824, MAX_DRAW_BUFFERS, 4);
    KONST(0x8CDF, MAX_COLOR_ATTACHMENTS_EXT, 4);
    // A fixed value, unlike the texture sizes, which depend on the adapter caps.
    KONST(0x84E8, MAX_RENDERBUFFER_SIZE_EXT, 16320);
    // The vendor fragment-shader limits.
    KONST(0x8A82, FRAGMENT_SHADER_LIMIT_8A82_QEL, 4);
    KONST(0x8A83, FRAGMENT_SHADER_LIMIT_8A83_QEL, 4);
    KONST(0x8A84, FRAGMENT_SHADER_LIMIT_8A84_QEL, 4);
    KONST(0x8A85, FRAGMENT_SHADER_LIMIT_8A85_QEL, 10);
    KONST(0x8A86, FRAGMENT_SHADER_LIMIT_8A86_QEL, 4);
    KONST(0x8A87, FRAGMENT_SHADER_LIMIT_8A87_QEL, 2);
    KONST(0x8A88, FRAGMENT_SHADER_LIMIT_8A88_QEL, 5);
    KONST(0x8A89, FRAGMENT_SHADER_LIMIT_8A89_QEL, 4);
    KONST(0x8A8A, FRAGMENT_SHADER_LIMIT_8A8A_QEL, 2);
    KONST(0x8A8B, FRAGMENT_SHADER_LIMIT_8A8B_QEL, 5);
    KONST(0x8A8C, FRAGMENT_SHADER_LIMIT_8A8C_QEL, 4);
    KONST(0x8A8D, FRAGMENT_SHADER_LIMIT_8A8D_QEL, 2);

    // Recognised without an answer: params keep what the caller put there.
    NONE(0x0DF1, FEEDBACK_BUFFER_SIZE);
    // These rows have no reader, so the query returns before it converts anything and records no
    // error. Removing such a row would turn the silent result into GL_INVALID_ENUM.
    NONE(0x0DF2, FEEDBACK_BUFFER_TYPE);
    NONE(0x0DF4, SELECTION_BUFFER_SIZE);
    NONE(0x8010, CONVOLUTION_1D);
    NONE(0x8011, CONVOLUTION_2D);
    NONE(0x8012, SEPARABLE_2D);
    // Eight consecutive values, 0x801C to 0x8023, ending just before the histogram row.
    for (MUINT32 i = 0; i < 8; ++i)
        b.Add(MakeRow<NoAnswer>(0x801C + i, nullptr, K::e, 0));  // post-convolution scales, biases
    NONE(0x8024, HISTOGRAM);
    NONE(0x802E, MINMAX);
    NONE(0x80B1, COLOR_MATRIX);
    NONE(0x80B2, COLOR_MATRIX_STACK_DEPTH);
    NONE(0x80B3, MAX_COLOR_MATRIX_STACK_DEPTH);
    // Eight more, 0x80B4 to 0x80BB.
    for (MUINT32 i = 0; i < 8; ++i)
        b.Add(MakeRow<NoAnswer>(0x80B4 + i, nullptr, K::e, 0));  // post-colour-matrix scales, biases
    NONE(0x80D0, COLOR_TABLE);
    NONE(0x80D1, POST_CONVOLUTION_COLOR_TABLE);
    NONE(0x80D2, POST_COLOR_MATRIX_COLOR_TABLE);
    NONE(0x84E6, TRANSPOSE_COLOR_MATRIX);
    NONE(0x8077, INDEX_ARRAY);
    NONE(0x8085, INDEX_ARRAY_TYPE);
    NONE(0x8086, INDEX_ARRAY_STRIDE);

    // Add catches only a row too many; this catches one too few, which would otherwise leave a
    // blank row in the table.
    if (b.count != kRecognisedValues) RowDoesNotMatchItsReader();
    // The binary search depends on this order. Rows with equal pnames are not removed here; they
    // end up side by side, where the check below finds them.
    std::sort(b.rows.begin(), b.rows.end(), [](const Row& x, const Row& y) { return x.pname < y.pname; });
    return b.rows;
}

#undef F
#undef RANGE
#undef AT
#undef SUB
#undef COMP
#undef COMPAT
#undef COMPRANGE
#undef KONST
#undef KONST2
#undef NONE

// Being a constant, the table can be inspected by the assertions below during compilation.
constexpr Table kBuilt = Build();

// Comparing neighbours with a strict less-than tests two things at once: a pair out of order
// fails, and so does a pname entered twice.
constexpr bool SortedAndUnique(const Table& t) {
    for (MUINT32 k = 1; k < t.size(); ++k)
        if (!(t[k - 1].pname < t[k].pname)) return false;
    return true;
}
static_assert(kBuilt.size() == 422, "the four queries recognise 422 values");
static_assert(SortedAndUnique(kBuilt), "sorted by pname, each pname once");

// A lower-bound search over the half-open range lo to hi: rows before lo are smaller than ePname,
// and rows from hi on are not smaller. With 422 rows the first probe is row 211.
constexpr const Row* FindIn(const Table& t, GLenum ePname) {
    MUINT32 lo = 0, hi = static_cast<MUINT32>(t.size());
    while (lo < hi) {
        const MUINT32 mid = (lo + hi) / 2;
        if (t[mid].pname < ePname)
            lo = mid + 1;
        else
            hi = mid;
    }
    // For a pname above the largest one lo ends at the size of the table, so the bound has to be
    // tested before the row is read.
    return lo < t.size() && t[lo].pname == ePname ? &t[lo] : nullptr;
}

constexpr bool Has(GLenum e) { return FindIn(kBuilt, e) != nullptr; }
// Requires a pname that is present. In a static assertion a missing one dereferences null, which
// is not a constant expression, so the build stops.
constexpr const Row& At(GLenum e) { return *FindIn(kBuilt, e); }

// Known entries of the table: counts and kinds.
static_assert(At(0x0B00).count == 4 && At(0x0B00).kind == Kind::c);  // GL_CURRENT_COLOR
static_assert(At(0x0B70).kind == Kind::f && At(0x0B70).count == 2);  // GL_DEPTH_RANGE
static_assert(At(0x0B73).kind == Kind::d);                           // GL_DEPTH_CLEAR_VALUE
static_assert(At(0x0B98).kind == Kind::e);                           // GL_STENCIL_WRITEMASK
static_assert(At(0x0BA6).count == 16 && At(0x84E3).count == 16);     // matrices
// Plane 7 must be there although only six planes are stored, as it is one of the constant zeros;
// plane 12 must not.
static_assert(Has(0x3007) && !Has(0x300C));                          // GL_CLIP_PLANE0 + 7 / 12
static_assert(Has(0x4009) && !Has(0x4020));                          // GL_LIGHT0 + 9 / 32
// Sixteen draw-buffer rows starting at 0x8825 end at 0x8834.
static_assert(Has(0x8834) && !Has(0x8835));                          // GL_DRAW_BUFFER15
static_assert(At(0x8024).read == nullptr);                           // GL_HISTOGRAM
// A query of any of these values is refused with GL_INVALID_ENUM, so adding a row for one changes
// what callers see.
static_assert(!Has(0x8894) && !Has(0x8CA0) &&                        // buffer bindings,
              !Has(0x0DF0) && !Has(0x0DF3));                         // sprite origin, pointers
// Pins both ends of the vendor group: 0x8A81 is the binding, 0x8A8D the last limit.
static_assert(Has(0x8A81) && Has(0x8A8D) && !Has(0x8A8E));

}  // namespace

// Initialised from a constant, so the table is complete before any dynamic initialiser could make
// a query.
const Table kTable = kBuilt;

// The pointer refers to the static table and stays valid for as long as the driver is loaded. Null
// means the pname is not recognised, which the query routine reports as GL_INVALID_ENUM; a row
// without a reader is a different case and raises nothing.
const Row* Find(GLenum ePname) { return FindIn(kTable, ePname); }

}  // namespace statequery
