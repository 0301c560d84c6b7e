// The table behind glGetBooleanv, glGetIntegerv, glGetFloatv and
// glGetDoublev: one row per recognised pname, sorted by value. A row names
// the kind of its source values (which decides the conversion into each of
// the four output types), how many elements it writes and where the values
// come from: a member of a state group, an element of a member array picked
// by the pname's place in its range, a constant of the implementation, one
// of a short list of computed answers, or nothing (recognised, no answer).
//
// Every location is a reader made by one template from the group type and
// the member pointers; the row builder checks at compile time that the
// reader delivers as many values as the row writes and that the member types
// fit the row's kind.
#pragma once

#include <algorithm>
#include <array>
#include <type_traits>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"

namespace statequery {

// The source kinds of a row (the conversion matrix is over these).
enum class Kind : MUINT8 {
    b,  // flag byte 0 or 1
    e,  // unsigned 32 bits: enums, masks, names, depths
    i,  // signed 32 bits
    f,  // float
    c,  // float of the colour class (integer form: the colour mapping)
    d,  // double
    k,  // constant of the implementation; converts as f
};

struct Row;
// Fills out[0..] with the row's source values, exactly; returns how many (0:
// write nothing). Computed readers may record an error.
using Reader = MUINT32 (*)(GLApiExec& oExec, const Row& oRow, double* pdOut);

struct Row {
    GLenum pname;
    const char* name;
    Kind kind;
    MUINT8 count;   // elements written for this pname
    Reader read;    // null: recognised, nothing written, no error
    MUINT32 index;  // place of the pname in its range
    GLfloat constants[2];
};

constexpr MUINT32 kMaxElements = 16;

// ---- Where the groups are -------------------------------------------------

// The groups and sub-records a field can live in.
struct ActiveTextureUnitTag {};  // the texture state's unit record of the active unit
struct ListCompilerTag {};       // the display-list compiler's mode and index

template <class G>
decltype(auto) GroupOf(GLApiExec& e) {
    if constexpr (std::is_same_v<G, CurrentAttribRecord>)
        return static_cast<const CurrentAttribRecord&>(*e.m_poAttribSink->CurrentAttributes());
    else if constexpr (std::is_same_v<G, TransformState>)
        return static_cast<const TransformState&>(e.Transform());
    else if constexpr (std::is_same_v<G, LightingState>)
        return static_cast<const LightingState&>(e.Lighting());
    else if constexpr (std::is_same_v<G, PolygonState>)
        return static_cast<const PolygonState&>(e.Polygon());
    else if constexpr (std::is_same_v<G, PointLineState>)
        return static_cast<const PointLineState&>(e.Line());
    else if constexpr (std::is_same_v<G, PointParameterState>)
        return static_cast<const PointParameterState&>(e.Point());
    else if constexpr (std::is_same_v<G, FogState>)
        return static_cast<const FogState&>(e.Fog());
    else if constexpr (std::is_same_v<G, HintState>)
        return static_cast<const HintState&>(e.Hint());
    else if constexpr (std::is_same_v<G, ViewportState>)
        return static_cast<const ViewportState&>(e.Viewport());
    else if constexpr (std::is_same_v<G, ScissorState>)
        return static_cast<const ScissorState&>(e.Scissor());
    else if constexpr (std::is_same_v<G, DepthState>)
        return static_cast<const DepthState&>(e.Depth());
    else if constexpr (std::is_same_v<G, StencilState>)
        return static_cast<const StencilState&>(e.Stencil());
    else if constexpr (std::is_same_v<G, DrawBufferState>)
        return static_cast<const DrawBufferState&>(e.DrawBuffer());
    else if constexpr (std::is_same_v<G, AccumState>)
        return static_cast<const AccumState&>(e.Accum());
    else if constexpr (std::is_same_v<G, PixelStoreState>)
        return static_cast<const PixelStoreState&>(e.PixelStore());
    else if constexpr (std::is_same_v<G, PixelModeState>)
        return static_cast<const PixelModeState&>(e.PixelMode());
    else if constexpr (std::is_same_v<G, EvaluatorState>)
        return static_cast<const EvaluatorState&>(e.Evaluator());
    else if constexpr (std::is_same_v<G, ListBaseState>)
        return static_cast<const ListBaseState&>(e.ListBase());
    else if constexpr (std::is_same_v<G, RenderModeState>)
        return static_cast<const RenderModeState&>(e.RenderMode());
    else if constexpr (std::is_same_v<G, SelectionState>)
        return static_cast<const SelectionState&>(e.Selection());
    else if constexpr (std::is_same_v<G, MultisampleState>)
        return static_cast<const MultisampleState&>(e.Multisample());
    else if constexpr (std::is_same_v<G, VertexArrayState>)
        return static_cast<const VertexArrayState&>(e.VertexArrays());
    else if constexpr (std::is_same_v<G, ArbProgramState>)
        return static_cast<const ArbProgramState&>(e.ArbProgram());
    else if constexpr (std::is_same_v<G, GLSLProgramState>)
        return static_cast<const GLSLProgramState&>(e.GlslProgram());
    else if constexpr (std::is_same_v<G, ActiveTextureUnitTag>)
        return static_cast<const TextureUnit&>(e.Texture().units[e.Texture().ActiveUnit()]);
    else if constexpr (std::is_same_v<G, ListCompilerTag>)
        return static_cast<const GLDisplayListCompiler&>(*e.m_poListCompiler);
    else
        static_assert(sizeof(G) == 0, "not a group of the state queries");
}

// The attribute-stack depths live in two groups of one type.
struct ServerStackTag {};
struct ClientStackTag {};
template <>
inline decltype(auto) GroupOf<ServerStackTag>(GLApiExec& e) {
    return static_cast<const AttribStackState&>(e.ServerStack());
}
template <>
inline decltype(auto) GroupOf<ClientStackTag>(GLApiExec& e) {
    return static_cast<const AttribStackState&>(e.ClientStack());
}

// The class whose members a group's rows name.
template <class G>
struct Owner {
    using type = G;
};
template <>
struct Owner<ServerStackTag> {
    using type = AttribStackState;
};
template <>
struct Owner<ClientStackTag> {
    using type = AttribStackState;
};
template <>
struct Owner<ActiveTextureUnitTag> {
    using type = TextureUnit;
};
template <>
struct Owner<ListCompilerTag> {
    using type = GLDisplayListCompiler;
};
template <class G>
using OwnerOf = typename Owner<G>::type;

// ---- Readers --------------------------------------------------------------

template <class M>
struct MemberTraits;
template <class C, class T>
struct MemberTraits<T C::*> {
    using Element = std::remove_all_extents_t<T>;
    static constexpr MUINT32 kExtent = std::is_array_v<T> ? static_cast<MUINT32>(sizeof(T) / sizeof(Element)) : 1;
};

template <class T>
void Put(const T& v, double*& pd) {
    if constexpr (std::is_array_v<T>) {
        for (const auto& x : v) Put(x, pd);
    } else {
        *pd++ = static_cast<double>(v);
    }
}

template <auto M>
using ElementOf = typename MemberTraits<decltype(M)>::Element;

// Members of one group, their elements in order.
template <class G, auto... Members>
struct Fields {
    static constexpr MUINT32 kCount = (MemberTraits<decltype(Members)>::kExtent + ...);
    static constexpr bool kFloat = (std::is_same_v<ElementOf<Members>, float> && ...);
    static constexpr bool kDouble = (std::is_same_v<ElementOf<Members>, double> && ...);
    static constexpr bool kIntegral = (std::is_integral_v<ElementOf<Members>> && ...);
    static MUINT32 Read(GLApiExec& e, const Row&, double* pd) {
        const auto& g = GroupOf<G>(e);
        (Put(g.*Members, pd), ...);
        return kCount;
    }
};

// The type of a member of a class.
template <class M>
struct MemberValue;
template <class C, class T>
struct MemberValue<T C::*> {
    using type = T;
};

// Element N of a member array.
template <class G, auto Array, MUINT32 N>
struct FieldAt {
    using Value = ElementOf<Array>;
    static constexpr MUINT32 kCount = 1;
    static constexpr bool kFloat = std::is_same_v<Value, float>;
    static constexpr bool kDouble = false;
    static constexpr bool kIntegral = std::is_integral_v<Value>;
    static MUINT32 Read(GLApiExec& e, const Row&, double* pd) {
        *pd = static_cast<double>((GroupOf<G>(e).*Array)[N]);
        return 1;
    }
};

// A member of a member record; with N, of element N of a member array of records.
template <class G, auto Outer, auto Inner, MUINT32 N = 0>
struct Nested {
    using Value = typename MemberValue<decltype(Inner)>::type;
    static constexpr MUINT32 kCount = 1;
    static constexpr bool kFloat = std::is_same_v<Value, float>;
    static constexpr bool kDouble = false;
    static constexpr bool kIntegral = std::is_integral_v<Value>;
    static MUINT32 Read(GLApiExec& e, const Row&, double* pd) {
        const auto& oOuter = GroupOf<G>(e).*Outer;
        if constexpr (std::is_array_v<typename MemberValue<decltype(Outer)>::type>)
            *pd = static_cast<double>(oOuter[N].*Inner);
        else
            *pd = static_cast<double>(oOuter.*Inner);
        return 1;
    }
};

// The element of a member array that the pname's place in its range picks;
// with a member of the element, that member.
template <class G, auto Array, auto Member = nullptr>
struct Indexed {
    static constexpr MUINT32 kCount = 1;
    static constexpr bool kFloat = false;
    static constexpr bool kDouble = false;
    static constexpr bool kIntegral = true;
    static MUINT32 Read(GLApiExec& e, const Row& oRow, double* pd) {
        const auto& oElement = (GroupOf<G>(e).*Array)[oRow.index];
        if constexpr (std::is_same_v<decltype(Member), std::nullptr_t>)
            *pd = static_cast<double>(oElement);
        else
            *pd = static_cast<double>(oElement.*Member);
        return 1;
    }
};

// The row's constants.
template <MUINT32 N>
struct Constants {
    static constexpr MUINT32 kCount = N;
    static constexpr bool kFloat = true;
    static constexpr bool kDouble = false;
    static constexpr bool kIntegral = false;
    static MUINT32 Read(GLApiExec&, const Row& oRow, double* pd) {
        for (MUINT32 k = 0; k < N; ++k) pd[k] = static_cast<double>(oRow.constants[k]);
        return N;
    }
};

// The computed answers, one reader each (StateQuery.cpp).
enum class Computed : MUINT8 {
    ActiveTexCoords,        // current texture coordinates of the active unit
    ActiveRasterTexCoords,  // raster texture coordinates of the active unit
    RasterDistance,
    ViewportRect,  // x, y before the flip, width, height
    PixelMapSize,  // by range place
    Matrix,        // modelview, projection, texture: by range place
    TransposedMatrix,
    CurrentMatrix,
    TransposedCurrentMatrix,
    StackDepth,  // modelview, projection, texture, current: by range place
    ActiveTexture,
    ClientActiveTexture,
    TargetEnable,    // 1D, 2D, 3D, rectangle, cube: by range place
    TextureBinding,  // same order
    LightOutOfRange,
    DrawBuffer,  // GL_DRAW_BUFFER is place 0, GL_DRAW_BUFFERi place i
    ReadBuffer,
    Map1Enabled,
    Map2Enabled,
    CurrentProgram,
    ArbErrorPosition,  // of the last assembly-program load
    FramebufferBinding,
    RenderbufferBinding,
    SampleBuffers,
    Samples,
    AuxBuffers,
    DoubleBuffer,
    Stereo,
    ColorBits,   // red, green, blue: by range place
    FormatBits,  // alpha, depth, stencil, accumulation r, g, b, a: by range place
    CompressedFormats,
    CompressedFormatCount,
    MaxTextureSize,
    MaxAnisotropy,
    FragShaderBinding,
    ClientTexArrayEnabled,  // the texture-coordinate array of the client active unit
    ClientTexArraySize,
    ClientTexArrayType,
    ClientTexArrayStride,
};

template <Computed C>
MUINT32 ReadComputed(GLApiExec& oExec, const Row& oRow, double* pdOut);

template <Computed C, MUINT32 N>
struct Compute {
    static constexpr MUINT32 kCount = N;
    static constexpr bool kFloat = true;
    static constexpr bool kDouble = true;
    static constexpr bool kIntegral = true;
    static MUINT32 Read(GLApiExec& e, const Row& oRow, double* pd) { return ReadComputed<C>(e, oRow, pd); }
};

// Recognised, answers nothing.
struct NoAnswer {
    static constexpr MUINT32 kCount = 0;
    static constexpr bool kFloat = true;
    static constexpr bool kDouble = true;
    static constexpr bool kIntegral = true;
    static constexpr Reader kRead = nullptr;
};

// ---- Rows -----------------------------------------------------------------

// Called only where a row contradicts its reader: compilation stops there.
void RowDoesNotMatchItsReader();

template <class R>
consteval Row MakeRow(GLenum ePname, const char* pszName, Kind eKind, MUINT32 uiCount, MUINT32 uiIndex = 0,
                      GLfloat f0 = 0.0f, GLfloat f1 = 0.0f) {
    if (uiCount != R::kCount || uiCount > kMaxElements) RowDoesNotMatchItsReader();
    if ((eKind == Kind::f || eKind == Kind::c || eKind == Kind::k) && !R::kFloat) RowDoesNotMatchItsReader();
    if (eKind == Kind::d && !R::kDouble) RowDoesNotMatchItsReader();
    if ((eKind == Kind::b || eKind == Kind::e || eKind == Kind::i) && !R::kIntegral) RowDoesNotMatchItsReader();
    Reader pfn = nullptr;
    if constexpr (!std::is_same_v<R, NoAnswer>) pfn = &R::Read;
    return Row{ePname, pszName, eKind, static_cast<MUINT8>(uiCount), pfn, uiIndex, {f0, f1}};
}

constexpr MUINT32 kRecognisedValues = 422;

using Table = std::array<Row, kRecognisedValues>;

// The table, sorted by pname.
extern const Table kTable;

// The row of a pname, or null.
const Row* Find(GLenum ePname);

}  // namespace statequery
