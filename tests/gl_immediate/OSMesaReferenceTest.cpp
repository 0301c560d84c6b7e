// OSMesa as the reference of the current attributes: every attribute
// command in every form and type, with extremes and zeros, issued to both,
// and the state read back from Mesa with glGetFloatv, glGetBooleanv and
// glGetVertexAttribfv beside our current-attribute block.
//
// Named differences:
// - integer colours, secondary colours, normals and normalised generic
//   attributes of GLbyte, GLshort, GLushort and GLint: Mesa multiplies by a single-precision reciprocal and
//   is off by one unit in the last place for some values; ours is the
//   correctly rounded quotient (checked against extended precision), Mesa's
//   within one unit of it;
// - glIndexf and glIndexd truncate toward zero (Mesa keeps the fraction);
// - a multitexture target outside both ranges selects unit 0 (Mesa: target & 7);
// - glVertexAttrib with an index above 15 does nothing and records nothing
//   (Mesa: GL_INVALID_VALUE);
// - the secondary colour's alpha is the conversion of a zero component
//   (Mesa: 1.0);
// - glEdgeFlag(2) stores 2 (Mesa answers GL_FALSE for it).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cfloat>
#include <climits>
#include <string>
#include <utility>

#include "ImmediateSupport.h"
#include "tests/OSMesaContext.h"

namespace gltest {
namespace {

// Expands a macro list of attribute commands into one block per command, which looks up Mesa's
// entry point by name and issues numbered calls to both implementations. The call number k fixes
// everything about a call: the arguments, the texture unit or generic attribute, and the expected
// values, so no argument lists are stored. The kind in the list says whether a command has a
// leading target or index, and which slot may differ by rounding. After each call the two states
// are read into the same struct and compared whole, so a write to a wrong slot shows up too. State
// carries over from call to call, so both sides must start equal and stay equal.
enum class Kind { Color, Secondary, Normal, Fog, Index, Edge, TexCoord, MultiTexCoord, Generic, GenericNormalized };

// Every attribute command: X(name, kind).
// clang-format off
#define R7V_ATTRIBUTE_COMMANDS(X)                                                                                      \
    X(glColor3b, Color) X(glColor3ub, Color) X(glColor3s, Color) X(glColor3us, Color) X(glColor3i, Color)              \
    X(glColor3ui, Color) X(glColor3f, Color) X(glColor3d, Color) X(glColor3bv, Color) X(glColor3ubv, Color)            \
    X(glColor3sv, Color) X(glColor3usv, Color) X(glColor3iv, Color) X(glColor3uiv, Color) X(glColor3fv, Color)         \
    X(glColor3dv, Color) X(glColor4b, Color) X(glColor4ub, Color) X(glColor4s, Color) X(glColor4us, Color)             \
    X(glColor4i, Color) X(glColor4ui, Color) X(glColor4f, Color) X(glColor4d, Color) X(glColor4bv, Color)              \
    X(glColor4ubv, Color) X(glColor4sv, Color) X(glColor4usv, Color) X(glColor4iv, Color) X(glColor4uiv, Color)        \
    X(glColor4fv, Color) X(glColor4dv, Color)                                                                          \
    X(glSecondaryColor3b, Secondary) X(glSecondaryColor3ub, Secondary) X(glSecondaryColor3s, Secondary)                \
    X(glSecondaryColor3us, Secondary) X(glSecondaryColor3i, Secondary) X(glSecondaryColor3ui, Secondary)               \
    X(glSecondaryColor3f, Secondary) X(glSecondaryColor3d, Secondary) X(glSecondaryColor3bv, Secondary)                \
    X(glSecondaryColor3ubv, Secondary) X(glSecondaryColor3sv, Secondary) X(glSecondaryColor3usv, Secondary)            \
    X(glSecondaryColor3iv, Secondary) X(glSecondaryColor3uiv, Secondary) X(glSecondaryColor3fv, Secondary)             \
    X(glSecondaryColor3dv, Secondary)                                                                                  \
    X(glNormal3b, Normal) X(glNormal3s, Normal) X(glNormal3i, Normal) X(glNormal3f, Normal) X(glNormal3d, Normal)      \
    X(glNormal3bv, Normal) X(glNormal3sv, Normal) X(glNormal3iv, Normal) X(glNormal3fv, Normal) X(glNormal3dv, Normal) \
    X(glFogCoordf, Fog) X(glFogCoordd, Fog) X(glFogCoordfv, Fog) X(glFogCoorddv, Fog)                                  \
    X(glIndexs, Index) X(glIndexi, Index) X(glIndexub, Index) X(glIndexsv, Index) X(glIndexiv, Index)                  \
    X(glIndexubv, Index) X(glEdgeFlag, Edge) X(glEdgeFlagv, Edge)                                                      \
    X(glTexCoord1s, TexCoord) X(glTexCoord1i, TexCoord) X(glTexCoord1f, TexCoord) X(glTexCoord1d, TexCoord)            \
    X(glTexCoord1sv, TexCoord) X(glTexCoord1iv, TexCoord) X(glTexCoord1fv, TexCoord) X(glTexCoord1dv, TexCoord)        \
    X(glTexCoord2s, TexCoord) X(glTexCoord2i, TexCoord) X(glTexCoord2f, TexCoord) X(glTexCoord2d, TexCoord)            \
    X(glTexCoord2sv, TexCoord) X(glTexCoord2iv, TexCoord) X(glTexCoord2fv, TexCoord) X(glTexCoord2dv, TexCoord)        \
    X(glTexCoord3s, TexCoord) X(glTexCoord3i, TexCoord) X(glTexCoord3f, TexCoord) X(glTexCoord3d, TexCoord)            \
    X(glTexCoord3sv, TexCoord) X(glTexCoord3iv, TexCoord) X(glTexCoord3fv, TexCoord) X(glTexCoord3dv, TexCoord)        \
    X(glTexCoord4s, TexCoord) X(glTexCoord4i, TexCoord) X(glTexCoord4f, TexCoord) X(glTexCoord4d, TexCoord)            \
    X(glTexCoord4sv, TexCoord) X(glTexCoord4iv, TexCoord) X(glTexCoord4fv, TexCoord) X(glTexCoord4dv, TexCoord)        \
    X(glMultiTexCoord1s, MultiTexCoord) X(glMultiTexCoord1i, MultiTexCoord) X(glMultiTexCoord1f, MultiTexCoord)        \
    X(glMultiTexCoord1d, MultiTexCoord) X(glMultiTexCoord1sv, MultiTexCoord) X(glMultiTexCoord1iv, MultiTexCoord)      \
    X(glMultiTexCoord1fv, MultiTexCoord) X(glMultiTexCoord1dv, MultiTexCoord) X(glMultiTexCoord2s, MultiTexCoord)      \
    X(glMultiTexCoord2i, MultiTexCoord) X(glMultiTexCoord2f, MultiTexCoord) X(glMultiTexCoord2d, MultiTexCoord)        \
    X(glMultiTexCoord2sv, MultiTexCoord) X(glMultiTexCoord2iv, MultiTexCoord) X(glMultiTexCoord2fv, MultiTexCoord)     \
    X(glMultiTexCoord2dv, MultiTexCoord) X(glMultiTexCoord3s, MultiTexCoord) X(glMultiTexCoord3i, MultiTexCoord)       \
    X(glMultiTexCoord3f, MultiTexCoord) X(glMultiTexCoord3d, MultiTexCoord) X(glMultiTexCoord3sv, MultiTexCoord)       \
    X(glMultiTexCoord3iv, MultiTexCoord) X(glMultiTexCoord3fv, MultiTexCoord) X(glMultiTexCoord3dv, MultiTexCoord)     \
    X(glMultiTexCoord4s, MultiTexCoord) X(glMultiTexCoord4i, MultiTexCoord) X(glMultiTexCoord4f, MultiTexCoord)        \
    X(glMultiTexCoord4d, MultiTexCoord) X(glMultiTexCoord4sv, MultiTexCoord) X(glMultiTexCoord4iv, MultiTexCoord)      \
    X(glMultiTexCoord4fv, MultiTexCoord) X(glMultiTexCoord4dv, MultiTexCoord)                                          \
    X(glVertexAttrib1s, Generic) X(glVertexAttrib1f, Generic) X(glVertexAttrib1d, Generic)                             \
    X(glVertexAttrib2s, Generic) X(glVertexAttrib2f, Generic) X(glVertexAttrib2d, Generic)                             \
    X(glVertexAttrib3s, Generic) X(glVertexAttrib3f, Generic) X(glVertexAttrib3d, Generic)                             \
    X(glVertexAttrib4s, Generic) X(glVertexAttrib4f, Generic) X(glVertexAttrib4d, Generic)                             \
    X(glVertexAttrib1sv, Generic) X(glVertexAttrib1fv, Generic) X(glVertexAttrib1dv, Generic)                          \
    X(glVertexAttrib2sv, Generic) X(glVertexAttrib2fv, Generic) X(glVertexAttrib2dv, Generic)                          \
    X(glVertexAttrib3sv, Generic) X(glVertexAttrib3fv, Generic) X(glVertexAttrib3dv, Generic)                          \
    X(glVertexAttrib4sv, Generic) X(glVertexAttrib4fv, Generic) X(glVertexAttrib4dv, Generic)                          \
    X(glVertexAttrib4bv, Generic) X(glVertexAttrib4iv, Generic) X(glVertexAttrib4ubv, Generic)                         \
    X(glVertexAttrib4usv, Generic) X(glVertexAttrib4uiv, Generic) X(glVertexAttrib4Nbv, GenericNormalized)                       \
    X(glVertexAttrib4Niv, GenericNormalized) X(glVertexAttrib4Nsv, GenericNormalized) X(glVertexAttrib4Nub, GenericNormalized)                       \
    X(glVertexAttrib4Nubv, GenericNormalized) X(glVertexAttrib4Nuiv, GenericNormalized) X(glVertexAttrib4Nusv, GenericNormalized)
// clang-format on

// ---- Argument values: extremes, zeros and ordinary values of each type -----------

template <class T>
const std::vector<T> kValues;
// The position of a value matters as well as its presence: call k puts element (k + i) modulo the
// size into component i. Call 0 of glColor3b is therefore (-128, 127, 0), and call 6 wraps round
// to (-100, -128, 127). Adding a value adds a call to the forms whose longest table this is.
template <>
const std::vector<GLbyte> kValues<GLbyte> = {-128, 127, 0, 1, -1, 37, -100};
// GLboolean is the same C++ type as GLubyte, so this table also sets the number of glEdgeFlag
// calls, although their values are chosen elsewhere.
template <>
const std::vector<GLubyte> kValues<GLubyte> = {0, 255, 1, 128, 254, 17};
template <>
const std::vector<GLshort> kValues<GLshort> = {-32768, 32767, 0, 1, -1, 1234, -255};
template <>
const std::vector<GLushort> kValues<GLushort> = {0, 65535, 1, 32768, 257, 4000};
// 16777217 is 2^24 + 1, the first positive integer a float cannot hold, so the unnormalised forms
// must round it to 16777216.
template <>
const std::vector<GLint> kValues<GLint> = {INT_MIN, INT_MAX, 0, 1, -1, 16777217, 12345678, -99999};
// GLenum is the same type as GLuint, so the target or index parameter of a command also counts
// this table's six entries in CallsOf.
template <>
const std::vector<GLuint> kValues<GLuint> = {0, UINT_MAX, 1, 2147483648u, 16777217, 123456789};
// Minus zero and the subnormal FLT_MIN / 4 are told apart from plain zero only because the states
// are compared by bits.
template <>
const std::vector<GLfloat> kValues<GLfloat> = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 1e30f, FLT_MIN / 4, 0.5f, 255.0f};
// These values test the narrowing to float: 1e39 overflows to infinity, 1 + 2^-40 rounds to 1.0,
// 1e-50 underflows to zero, and 0.1 and 0.3 are inexact.
template <>
const std::vector<GLdouble> kValues<GLdouble> = {0.0, -0.0, 1.0, -1.0, 0.1, 1e39, 1 + std::ldexp(1.0, -40), 1e-50, 0.3};

// Component k of a call: the k-th value, or four of them behind a pointer.
template <class C>
C Arg(MUINT32 k) {
    // The test must be a compile-time one: for a pointer parameter there is no kValues entry for
    // the pointer type itself.
    if constexpr (std::is_pointer_v<C>) {
        using T = std::remove_cv_t<std::remove_pointer_t<C>>;
        // One array exists per pointer type and each call overwrites it, so the pointer is good
        // only until the next Arg of that type. That suffices here, as a form has at most one
        // pointer parameter and both sides are given the same k.
        static T s_a[4];
        // Four elements are filled even for forms that read fewer. Element j equals what the
        // scalar form passes as component j, so glColor3bv and glColor3b carry the same values for
        // the same k.
        for (MUINT32 j = 0; j < 4; ++j) s_a[j] = kValues<T>[(k + j) % kValues<T>.size()];
        return s_a;
    } else {
        // The modulo lets k run past the end of a shorter table, which happens when another
        // parameter type has more values.
        return kValues<C>[k % kValues<C>.size()];
    }
}
template <class... C, size_t... I>
void CallWith(void (*fn)(C...), MUINT32 k, std::index_sequence<I...>) {
    // Each argument depends only on its own position, so the unspecified order in which C++
    // evaluates arguments does not matter.
    fn(Arg<C>(k + static_cast<MUINT32>(I))...);
}
template <class P, class... C, size_t... I>
void CallPrefixed(void (*fn)(P, C...), P prefix, MUINT32 k, std::index_sequence<I...>) {
    // The index sequence counts the components without the prefix, so the first component still
    // gets value k, just as in an unprefixed form. ExactComponents relies on this.
    fn(prefix, Arg<C>(k + static_cast<MUINT32>(I))...);
}

// How many calls exercise a form: every value in every component position.
template <class... C>
MUINT32 CallsOf(void (*)(C...)) {
    // Starts at 1 and grows to the longest table among the parameter types, a leading target or
    // index included. glMultiTexCoord1s gives max(6, 7) = 7 calls, glMultiTexCoord1f gives 9.
    MUINT32 n = 1;
    ((n = std::max<MUINT32>(n, static_cast<MUINT32>(kValues<std::remove_cv_t<std::remove_pointer_t<C>>>.size()))), ...);
    return n;
}

// The element type of a form (what the components are).
template <class... C>
struct Element;
// Looks only at the first component type and strips pointer and const, so the scalar and the
// vector form of a command give the same element type.
template <class C, class... R>
struct Element<C, R...> {
    using type = std::remove_cv_t<std::remove_pointer_t<C>>;
};
// Declared without a body because it is used only inside decltype. It drops the first parameter,
// which is the target or index.
template <class P, class... C>
auto ElementAfterPrefix(void (*)(P, C...)) -> typename Element<C...>::type;
template <class... C>
auto ElementOf(void (*)(C...)) -> typename Element<C...>::type;

// Called only inside decltype, where just the return type counts. The kind has to decide about the
// prefix, since the signature cannot: glColor3ui also begins with a GLuint, but there it is a
// component.
template <Kind K, class Fn>
auto FormElement() {
    if constexpr (K == Kind::MultiTexCoord || K == Kind::Generic || K == Kind::GenericNormalized) {
        // Skipping the prefix matters for the tolerance: for glVertexAttrib4Nbv the type must be
        // GLbyte. Taking the GLuint index instead would switch the rounding rule off and demand
        // identical bits from Mesa.
        return decltype(ElementAfterPrefix(Fn{})){};
    } else {
        return decltype(ElementOf(Fn{})){};
    }
}

// ---- The state of both sides -------------------------------------------------------

struct AttributeState {
    // The struct has no initialisers, so both Mesa() and Ours() must fill each member; one left
    // out would be compared as an indeterminate value.
    GLfloat color[4], secondary[4], normal[3], fog, index;
    GLfloat tex[8][4];
    // Row i holds generic attribute i + 1. Attribute 0 is left out because in compatibility GL it
    // stands for the vertex position and has no current value to query.
    GLfloat generic[15][4];
    GLboolean edge;
};

// The cast is unchecked: Fn is taken from our own function of that name, so the two signatures
// must agree. A name Mesa does not know gives null, which the caller tests before the first call.
template <class Fn>
Fn MesaProc(const char* pszName) {
    return reinterpret_cast<Fn>(OSMesaGetProcAddress(pszName));
}

// The Mesa context is shared by the tests of the suite, while the pixel buffer belongs to each
// fixture object. That is why SetUp binds the buffer anew and resets Mesa's attributes: values
// left by an earlier test would otherwise remain in the context.
class OSMesaReferenceTest : public ImmediateTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(s_ctx.Create(OSMESA_RGBA, 24)); }
    static void TearDownTestSuite() { s_ctx.Reset(); }
    void SetUp() override {
        ImmediateTest::SetUp();
        ASSERT_TRUE(s_ctx.MakeCurrent(m_aucPixels, GL_UNSIGNED_BYTE, 16, 16));
        ResetMesa();
    }
    // Mesa's current attributes back to their defaults.
    static void ResetMesa() {
        // These values must equal the ones our block has when a test begins, because the first
        // comparison already covers the slots that no call has touched.
        glColor4f(1, 1, 1, 1);
        glSecondaryColor3f(0, 0, 0);
        glNormal3f(0, 0, 1);
        glFogCoordf(0);
        glIndexi(1);
        glEdgeFlag(1);
        for (GLenum u = 0; u < 8; ++u) glMultiTexCoord4f(GL_TEXTURE0 + u, 0, 0, 0, 1);
        // Starts at 1, since glVertexAttrib4f on index 0 would specify a vertex rather than set a
        // current value.
        for (GLuint i = 1; i < 16; ++i) glVertexAttrib4f(i, 0, 0, 0, 1);
        // An error raised by an earlier test stays recorded until it is read, and each glGetError
        // hands back one flag, hence the loop. Without it the closing error checks could report
        // another test's error.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    static AttributeState Mesa() {
        AttributeState s;
        glGetFloatv(GL_CURRENT_COLOR, s.color);
        glGetFloatv(GL_CURRENT_SECONDARY_COLOR, s.secondary);
        glGetFloatv(GL_CURRENT_NORMAL, s.normal);
        glGetFloatv(GL_CURRENT_FOG_COORD, &s.fog);
        glGetFloatv(GL_CURRENT_INDEX, &s.index);
        for (GLenum u = 0; u < 8; ++u) {
            // GL_CURRENT_TEXTURE_COORDS answers for the active unit only, so each unit has to be
            // made active before it is read.
            glActiveTexture(GL_TEXTURE0 + u);
            glGetFloatv(GL_CURRENT_TEXTURE_COORDS, s.tex[u]);
        }
        // Puts back GL's default unit, so that taking a snapshot does not change the context.
        glActiveTexture(GL_TEXTURE0);
        for (GLuint i = 1; i < 16; ++i) glGetVertexAttribfv(i, GL_CURRENT_VERTEX_ATTRIB, s.generic[i - 1]);
        glGetBooleanv(GL_EDGE_FLAG, &s.edge);
        return s;
    }
    AttributeState Ours() {
        const CurrentAttribRecord& c = Current();
        AttributeState s;
        memcpy(s.color, c.color, sizeof s.color);
        memcpy(s.secondary, c.secondaryColor, sizeof s.secondary);
        memcpy(s.normal, c.normal, sizeof s.normal);
        s.fog = c.fogCoord;
        // Mesa's index is read as a float, so ours is converted to compare like with like. An
        // index of 16777217 becomes 16777216.0 on the way; differences that small go unseen.
        s.index = static_cast<GLfloat>(c.colorIndex);
        // Copies eight units of four floats in one go, which requires the block to keep them
        // contiguous and in unit order. The generic attributes below depend on the same for 15
        // rows.
        memcpy(s.tex, c.texCoords, sizeof s.tex);
        memcpy(s.generic, c.generic, sizeof s.generic);
        s.edge = static_cast<GLboolean>(c.edgeFlag);
        return s;
    }

    // Issues the call k of a form on both sides.
    template <class Fn>
    static void Issue(Kind eKind, Fn pfnOurs, Fn pfnMesa, MUINT32 k) {
        // Both sides derive their arguments from the same k, so they agree without being passed
        // along. The order of the two calls does not matter.
        IssueOn(eKind, pfnOurs, k);
        IssueOn(eKind, pfnMesa, k);
    }
    template <class R, class... A>
    static void IssueOn(Kind eKind, R (*fn)(A...), MUINT32 k) {
        // The kind is a run-time value, but both prefixed branches must compile for each
        // signature. The type checks remove the calls that could not be instantiated, and the kind
        // then picks among those left: glColor3ui has a matching first parameter, yet falls
        // through to CallWith.
        if constexpr (sizeof...(A) >= 2) {
            using P = std::tuple_element_t<0, std::tuple<A...>>;
            if (eKind == Kind::MultiTexCoord) {
                // The target GL_TEXTURE0 + k % 8 stays within the eight units that are compared.
                // Call 8 of a float form comes back to unit 0.
                if constexpr (std::is_same_v<P, GLenum>)
                    return CallPrefixed(fn, static_cast<GLenum>(GL_TEXTURE0 + k % 8), k,
                                        std::make_index_sequence<sizeof...(A) - 1>{});
            }
            if (eKind == Kind::Generic || eKind == Kind::GenericNormalized) {
                // Yields the indices 1 to 15, never 0 and never out of range. CompareAll finds the
                // written row again as k % 15.
                if constexpr (std::is_same_v<P, GLuint>)
                    return CallPrefixed(fn, static_cast<GLuint>(1 + k % 15), k,
                                        std::make_index_sequence<sizeof...(A) - 1>{});
            }
        }
        // Edge flags take 0 and 1 in turn instead of the GLubyte table, whose values such as 255
        // or 128 are not plain booleans. The kind check is needed as well as the type check,
        // because glIndexub has the same signature as glEdgeFlag.
        if (eKind == Kind::Edge) {
            if constexpr (std::is_same_v<R (*)(A...), void (*)(GLboolean)>) return fn(static_cast<GLboolean>(k % 2));
            if constexpr (std::is_same_v<R (*)(A...), void (*)(const GLboolean*)>) {
                // Lives only until the call returns, so the command has to read the flag during
                // the call.
                const GLboolean uc = static_cast<GLboolean>(k % 2);
                return fn(&uc);
            }
        }
        CallWith(fn, k, std::index_sequence_for<A...>{});
    }

    // Both states after call k of a form whose components are of type T.
    template <class T>
    void CompareAll(Kind eKind, const std::string& oCall, MUINT32 k, MUINT32* puiRounding);

    static inline mesapeer::MesaContext s_ctx;
    // Sixteen by sixteen pixels of four bytes, which must match the size and type given to
    // MakeCurrent in SetUp.
    unsigned char m_aucPixels[16 * 16 * 4];
};

// The correctly rounded value of an integer component under the normalising rule.
template <class T>
GLfloat ExactNormalized(T c) {
    // The divisor is 2^bits - 1: 255 for bytes, 65535 for shorts and 4294967295 for ints.
    const long double ldMax = sizeof(T) == 4 ? 4294967295.0L : static_cast<long double>((1ull << (8 * sizeof(T))) - 1);
    // A signed c maps to (2c + 1) / (2^bits - 1), so GLbyte -128 gives -255/255 = -1, 127 gives 1
    // and 0 gives 1/255, not zero. The factor 2.0L moves the product to floating point before it
    // could overflow for INT_MIN.
    const long double ld = std::is_signed_v<T> ? (2.0L * c + 1.0L) / ldMax : c / ldMax;
    return static_cast<GLfloat>(ld);
}

MUINT32 UlpDistance(GLfloat a, GLfloat b) {
    // Read as integers, neighbouring floats of one sign differ by 1, so 0xBF7DFDFE and 0xBF7DFDFF
    // are one unit apart. The subtraction is done in 64 bits because values of opposite sign can
    // lie further apart than 32 signed bits allow. Across zero the distance is huge, so 0.0 and
    // -0.0 do not count as close.
    const MINT64 ia = static_cast<MINT32>(Bits(a)), ib = static_cast<MINT32>(Bits(b));
    return static_cast<MUINT32>(ia > ib ? ia - ib : ib - ia);
}

// Compares n components. With bRounding (normalised GLbyte/GLshort/GLushort/
// GLint), ours must equal the correctly rounded value (given in pfExact) and
// Mesa lie within one unit in the last place of it; otherwise bit for bit.
void Compare(const char* pszWhat, const std::string& oCall, const GLfloat* pfOurs, const GLfloat* pfMesa, MUINT32 n,
             const GLfloat* pfExact, MUINT32* puiRounding) {
    for (MUINT32 i = 0; i < n; ++i) {
        // The exact value is consulted only where the two sides disagree. Where the bits match,
        // the component passes without being held against the quotient.
        if (pfExact != nullptr && Bits(pfOurs[i]) != Bits(pfMesa[i])) {
            // Our result gets no tolerance here. Since it must equal the exact value, the next
            // check in effect measures Mesa's distance from that value.
            EXPECT_EQ(Bits(pfOurs[i]), Bits(pfExact[i])) << oCall << " " << pszWhat << "[" << i << "]";
            EXPECT_LE(UlpDistance(pfOurs[i], pfMesa[i]), 1u) << oCall << " " << pszWhat << "[" << i << "]";
            *puiRounding += 1;
            continue;
        }
        // Comparing bits rather than floats separates -0.0 from 0.0 and lets equal NaNs match.
        EXPECT_EQ(Bits(pfOurs[i]), Bits(pfMesa[i])) << oCall << " " << pszWhat << "[" << i << "]";
    }
}

// The exact normalised values a form's call k stores into its first n components.
template <class T>
void ExactComponents(MUINT32 k, MUINT32 n, GLfloat* pfOut) {
    // The index must follow the same rule as Arg, or the expected values would belong to other
    // arguments. For three-component colours the fourth entry is not what the call stores, but it
    // is never looked at, since alpha is 1.0 on both sides.
    for (MUINT32 i = 0; i < n; ++i) pfOut[i] = ExactNormalized(kValues<T>[(k + i) % kValues<T>.size()]);
}

template <class T>
void OSMesaReferenceTest::CompareAll(Kind eKind, const std::string& oCall, MUINT32 k, MUINT32* puiRounding) {
    // Both snapshots are taken before anything is reset below.
    const AttributeState o = Ours(), m = Mesa();
    // Where Mesa's single-precision products may round differently.
    constexpr bool bRounding = std::is_same_v<T, GLbyte> || std::is_same_v<T, GLshort> || std::is_same_v<T, GLushort> ||
                               std::is_same_v<T, GLint>;
    GLfloat afExact[4];
    const GLfloat* pfExact = nullptr;
    if constexpr (bRounding) {
        // The element type alone does not decide: glTexCoord2s and glVertexAttrib4sv take shorts
        // too, but store them unnormalised, so they must match Mesa exactly.
        if (eKind == Kind::Color || eKind == Kind::Secondary || eKind == Kind::Normal ||
            eKind == Kind::GenericNormalized) {
            ExactComponents<T>(k, 4, afExact);
            pfExact = afExact;
        }
    }
    // The tolerance goes only to the slot this kind of command writes; the other slots are
    // compared bit for bit.
    Compare("colour", oCall, o.color, m.color, 4, eKind == Kind::Color ? pfExact : nullptr, puiRounding);
    // Three components, because the fourth is one of the named differences.
    Compare("secondary colour", oCall, o.secondary, m.secondary, 3, eKind == Kind::Secondary ? pfExact : nullptr,
            puiRounding);
    Compare("normal", oCall, o.normal, m.normal, 3, eKind == Kind::Normal ? pfExact : nullptr, puiRounding);
    Compare("fog coordinate", oCall, &o.fog, &m.fog, 1, nullptr, puiRounding);
    Compare("colour index", oCall, &o.index, &m.index, 1, nullptr, puiRounding);
    for (MUINT32 u = 0; u < 8; ++u) Compare("texture coordinate", oCall, o.tex[u], m.tex[u], 4, nullptr, puiRounding);
    for (MUINT32 i = 0; i < 15; ++i)
        Compare("generic attribute", oCall, o.generic[i], m.generic[i], 4,
                eKind == Kind::GenericNormalized && i == k % 15 ? pfExact : nullptr, puiRounding);
    // Compared as stored, which works because the calls pass only 0 or 1.
    EXPECT_EQ(o.edge, m.edge) << oCall << " edge flag";
    // Values that may differ in their last bit are set back on both sides, so
    // that the next comparisons see equal state.
    if (pfExact != nullptr) {
        // Resets more than the call wrote, which does no harm as both sides get the same values.
        // Without it a tolerated last-bit difference would fail the next call, where the slot may
        // no longer have a tolerance.
        GLEntry::glColor4f(1, 1, 1, 1);
        glColor4f(1, 1, 1, 1);
        GLEntry::glSecondaryColor3f(0, 0, 0);
        glSecondaryColor3f(0, 0, 0);
        GLEntry::glNormal3f(0, 0, 1);
        glNormal3f(0, 0, 1);
        GLEntry::glVertexAttrib4f(1 + k % 15, 0, 0, 0, 1);
        glVertexAttrib4f(1 + k % 15, 0, 0, 0, 1);
    }
}

// The command name serves both as a member of GLEntry and as the string for Mesa's lookup, so the
// two cannot drift apart. Nothing is reset between commands except after normalised calls, so a
// genuine mismatch is reported again by later calls until the slot is overwritten; the first
// failure is the one to read.
TEST_F(OSMesaReferenceTest, EveryAttributeFormLeavesTheStateMesaLeaves) {
    MUINT32 uiCalls = 0, uiRounding = 0;
// clang-format off
#define R7V_COMPARE_COMMAND(name, kind)                                                                             \
    {                                                                                                               \
        using Fn = decltype(&GLEntry::name);                                                                        \
        Fn pfnMesa = MesaProc<Fn>(#name);                                                                           \
        ASSERT_NE(pfnMesa, nullptr) << #name;                                                                       \
        using T = decltype(FormElement<Kind::kind, Fn>());                                                          \
        const MUINT32 uiForms = std::max<MUINT32>(CallsOf(&GLEntry::name), Kind::kind == Kind::Edge ? 2 : 0);       \
        for (MUINT32 k = 0; k < uiForms; ++k) {                                                                     \
            Issue(Kind::kind, &GLEntry::name, pfnMesa, k);                                                          \
            CompareAll<T>(Kind::kind, std::string(#name) + " call " + std::to_string(k), k, &uiRounding);           \
            ++uiCalls;                                                                                              \
        }                                                                                                           \
    }
    // clang-format on
    R7V_ATTRIBUTE_COMMANDS(R7V_COMPARE_COMMAND)
#undef R7V_COMPARE_COMMAND
    EXPECT_GT(uiCalls, 1000u);
    // No call may raise an error on either side, which also confirms that the generated targets
    // and indices are valid.
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The count is recorded but not checked, since it depends on how Mesa rounds.
    RecordProperty("single-precision rounding differences of Mesa", static_cast<int>(uiRounding));
}

TEST_F(OSMesaReferenceTest, TheNamedDifferences) {
    GLfloat af[4];
    // glIndexf and glIndexd truncate.
    GLEntry::glIndexf(2.9f);
    glIndexf(2.9f);
    glGetFloatv(GL_CURRENT_INDEX, af);
    EXPECT_EQ(Current().colorIndex, 2);
    EXPECT_EQ(af[0], 2.9f);
    // Negative values tell truncation from flooring: -2.9 gives -2, where floor would give -3.
    GLEntry::glIndexd(-2.9);
    EXPECT_EQ(Current().colorIndex, -2);
    // A target outside both ranges: unit 0 here, target & 7 in Mesa.
    GLEntry::glMultiTexCoord2f(0x1234, 5, 6);
    // 0x1234 & 7 is 4, so Mesa's write lands in unit 4 while ours goes to unit 0.
    glMultiTexCoord2f(0x1234, 5, 6);
    const AttributeState o = Ours(), m = Mesa();
    EXPECT_EQ(Bits(o.tex[0], 4), Bits({5, 6, 0, 1}));
    EXPECT_EQ(Bits(m.tex[4], 4), Bits({5, 6, 0, 1}));
    // Holds because SetUp reset Mesa's units and nothing in this test has written its unit 0.
    EXPECT_EQ(Bits(m.tex[0], 4), Bits({0, 0, 0, 1}));
    // Generic attribute 16: silent here, GL_INVALID_VALUE in Mesa.
    GLEntry::glVertexAttrib4f(16, 1, 2, 3, 4);
    glVertexAttrib4f(16, 1, 2, 3, 4);
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
    // Reading the error also clears it in Mesa.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
    // The secondary colour's alpha: a zero component converted, 1.0 in Mesa.
    GLEntry::glSecondaryColor3b(0, 0, 0);
    glSecondaryColor3b(0, 0, 0);
    glGetFloatv(GL_CURRENT_SECONDARY_COLOR, af);
    // 0x3B808081 is 1/255, the signed byte rule applied to zero: (2 * 0 + 1) / 255. The float form
    // below has no such offset, so its alpha is plain 0.
    EXPECT_EQ(Bits(Current().secondaryColor[3]), 0x3B808081u);
    EXPECT_EQ(af[3], 1.0f);
    GLEntry::glSecondaryColor3f(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(Bits(Current().secondaryColor[3]), 0u);
    // glEdgeFlag(2) stores 2; Mesa answers GL_FALSE for it.
    GLEntry::glEdgeFlag(2);
    glEdgeFlag(2);
    // Starts as neither GL_TRUE nor GL_FALSE, so a query that wrote nothing would fail the check.
    GLboolean ucEdge = 9;
    glGetBooleanv(GL_EDGE_FLAG, &ucEdge);
    EXPECT_EQ(Current().edgeFlag, 2u);
    EXPECT_EQ(ucEdge, GL_FALSE);
    // The rounding: glColor3b(-127, ...) is the quotient -253/255 correctly rounded.
    GLEntry::glColor3b(-127, 0, 0);
    glColor3b(-127, 0, 0);
    glGetFloatv(GL_CURRENT_COLOR, af);
    // (2 * -127 + 1) / 255 is -253/255. Scaled by 2^24 that is about -16645629.99, which rounds to
    // -16645630, or 0xFDFDFE, the significand seen here. Mesa's product ends one unit further from
    // zero. The byte table does not contain -127, so the case is tested here.
    EXPECT_EQ(Bits(Current().color[0]), 0xBF7DFDFEu);
    EXPECT_EQ(Bits(af[0]), 0xBF7DFDFFu);
}

}  // namespace
}  // namespace gltest
