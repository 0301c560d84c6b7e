// The entry points and tables against outside references: the prototypes
// and enumerant values of the platform's GL headers, and the dispatch
// offsets of Mesa's glapi for the server table's positions 0-407.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>

#include <string>
#include <string_view>

#include "Common/ICD/GL/API/GLCommandColumns.h"
#include "Common/ICD/GL/API/GLExportTables.h"
#include "GLDispatchSupport.h"

// Every name of the command list, and each with the suffixes of the
// registry, also exists here; a header declaration found at global scope
// wins over these stand-ins, so ::name is the header's function when the
// headers declare it and an Absent stand-in otherwise.
namespace absent {
struct Absent {};
}  // namespace absent
// One namespace per suffix: a suffixed name can be another row's own name.
// clang-format off
#define R7V_TEST_ABSENT_NAMESPACE(Space, Suffix)                                                                     \
    namespace absent::Space {                                                                                      \
    R7V_GL_EACH_ENTRY                                                                                              \
    }                                                                                                              \
    using namespace absent::Space;
// clang-format on
#define R7V_GL_COLUMN(Entry, Name, Reg, Pos) inline constexpr Absent Name{};
// The rows expand with whatever R7V_GL_COLUMN means at this point, so each definition has to come
// right before its use and be undefined before the next. Qualified lookup follows the using
// directives only when the global namespace itself declares nothing, so later uses must spell
// ::name; an unqualified name would be ambiguous with the header's function. A name that two of
// these namespaces contain can be looked up only if the headers declare it.
R7V_TEST_ABSENT_NAMESPACE(plain, )
#undef R7V_GL_COLUMN
#define R7V_GL_COLUMN(Entry, Name, Reg, Pos) inline constexpr Absent Name##ARB{};
R7V_TEST_ABSENT_NAMESPACE(arb, ARB)
#undef R7V_GL_COLUMN
#define R7V_GL_COLUMN(Entry, Name, Reg, Pos) inline constexpr Absent Name##EXT{};
R7V_TEST_ABSENT_NAMESPACE(ext, EXT)
#undef R7V_GL_COLUMN
#define R7V_GL_COLUMN(Entry, Name, Reg, Pos) inline constexpr Absent Name##ATI{};
R7V_TEST_ABSENT_NAMESPACE(ati, ATI)
#undef R7V_GL_COLUMN
#define R7V_GL_COLUMN(Entry, Name, Reg, Pos) inline constexpr Absent Name##SUN{};
R7V_TEST_ABSENT_NAMESPACE(sun, SUN)
#undef R7V_GL_COLUMN
namespace absent::alias {
#define R7V_TEST_ABSENT_ALIAS(Group, Name, Entry) inline constexpr Absent Name{};
// One macro argument per kind of command row. Skipping the first nine leaves just the alias rows,
// which R7V_GL_EACH_ENTRY was not relied on to supply; kChecks below makes the same selection.
R7V_GL_COMMANDS(R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP,
                R7V_GL_SKIP, R7V_TEST_ABSENT_ALIAS)
}  // namespace absent::alias
using namespace absent::alias;

namespace gltest {
namespace {

template <class Header>
constexpr bool kDeclared = !std::is_same_v<std::remove_cv_t<Header>, absent::Absent>;

// Compares whole function types, so a difference in the result or in any parameter makes it false,
// even one that the calling convention would not notice.
template <class Header, class Ours>
constexpr bool SameType() {
    // An undeclared name also gives false, so a false result means a mismatch only together with
    // kDeclared. Readers of HeaderCheck::sameType have to look at declared first.
    if constexpr (kDeclared<Header>)
        return std::is_same_v<Header, Ours>;
    else
        return false;
}

// One name: the headers' prototype against the entry point it leads to.
struct HeaderCheck {
    // Joined from two adjacent literals: "glShaderSource" "ARB" becomes "glShaderSourceARB", and
    // an empty suffix adds nothing.
    const char* name;
    // False for suffixed names and for aliases, which borrow another name's entry point.
    bool plain;       // the entry point's own name
    // Taken from the row's variant bits; alias rows pass 1 and so always count as registered.
    bool registered;  // a GetProcAddress name
    bool declared;    // the headers declare it
    // Meaningful only when declared is true; it is false for every undeclared name.
    bool sameType;
};

// Separate bits, so that one row can register several spellings. With variants Plain | ARB, which
// is 3, masking with ARB gives 2 and marks the ARB name as registered, while masking with EXT
// gives 0.
enum : MUINT32 { Plain = 1, ARB = 2, EXT = 4, ATI = 8, SUN = 16 };
// Reduces a row's registration column to its variant bits and drops the group. The parentheses are
// taken off again by R7V_GL_UNPAREN where the check masks the bits.
#define REG(Group, Variants) (Variants)
// A row without registration has no bits set, so all five of its checks come out unregistered.
#define NOREG (0)
// clang-format off
#define R7V_TEST_CHECK(Name, Suffix, Entry, Plain, Registered)                                                 \
    HeaderCheck{#Name #Suffix, Plain, (Registered) != 0, kDeclared<decltype(::Name##Suffix)>,                    \
                SameType<decltype(::Name##Suffix), decltype(GLEntry::Entry)>()},
// clang-format on
// clang-format off
#define R7V_TEST_CHECKS(Entry, Name, Reg, Pos)                            \
    R7V_TEST_CHECK(Name, , Name, true, (R7V_GL_UNPAREN Reg) & Plain)      \
    R7V_TEST_CHECK(Name, ARB, Name, false, (R7V_GL_UNPAREN Reg) & ARB)    \
    R7V_TEST_CHECK(Name, EXT, Name, false, (R7V_GL_UNPAREN Reg) & EXT)    \
    R7V_TEST_CHECK(Name, ATI, Name, false, (R7V_GL_UNPAREN Reg) & ATI)    \
    R7V_TEST_CHECK(Name, SUN, Name, false, (R7V_GL_UNPAREN Reg) & SUN)
// clang-format on
#define R7V_TEST_ALIAS_CHECK(Group, Name, Entry) R7V_TEST_CHECK(Name, , Entry, false, 1)

// Each entry gives five checks, the plain name and four suffixes, whether or not the spelling is
// registered, and each alias gives one more. A row named glTexImage3D is thus also tried as
// glTexImage3DARB, EXT, ATI and SUN, all against the same entry point. The table is computed while
// compiling; REG and NOREG must still be defined here because the rows expand at this point.
constexpr HeaderCheck kChecks[] = {
#define R7V_GL_COLUMN R7V_TEST_CHECKS
    R7V_GL_EACH_ENTRY
#undef R7V_GL_COLUMN
        R7V_GL_COMMANDS(R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP,
                        R7V_GL_SKIP, R7V_GL_SKIP, R7V_TEST_ALIAS_CHECK)};
#undef REG
#undef NOREG

// Two GetProcAddress names share an entry point whose prototype differs from
// theirs only where the ABI does not: an internal format given as GLenum
// instead of GLint, and source strings without the inner const.
constexpr std::string_view kSameAbiOtherType[] = {"glTexImage3DEXT", "glShaderSourceARB"};

// Matches the full name, so the exception for glTexImage3DEXT does not excuse glTexImage3D.
bool IsNamedDifference(std::string_view name) {
    for (std::string_view other : kSameAbiOtherType)
        if (name == other) return true;
    return false;
}

// Walks kChecks at run time, so that one run reports every mismatching name instead of stopping
// the build at the first.
TEST(HeaderReferenceTest, EveryEntryPointTheHeadersDeclareHasTheirPrototype) {
    MUINT32 uiRegisteredAndDeclared = 0, uiRegistered = 0;
    for (const HeaderCheck& oCheck : kChecks) {
        // A bool adds 0 or 1. Both counts are taken before the loop skips anything, so undeclared
        // names and the named differences are included.
        uiRegistered += oCheck.registered;
        uiRegisteredAndDeclared += oCheck.registered && oCheck.declared;
        // Without a header prototype there is nothing to compare, and sameType is false here for
        // that reason alone.
        if (!oCheck.declared) continue;
        // The exceptions are tested in the opposite direction: once the types agree, the test
        // fails and the name has to leave kSameAbiOtherType.
        if (IsNamedDifference(oCheck.name)) {
            EXPECT_FALSE(oCheck.sameType) << oCheck.name;
            continue;
        }
        // Unregistered suffixed names the headers happen to declare are other commands.
        if (oCheck.plain || oCheck.registered) {
            // A plain name is compared even when GetProcAddress does not offer it, since the entry
            // point still carries that name.
            EXPECT_TRUE(oCheck.sameType) << oCheck.name;
        }
    }
    // Pins the number of offered names, so that a row which loses or gains a registration bit is
    // noticed.
    EXPECT_EQ(uiRegistered, 534u);
    // The remaining 534 - 474 = 60 registered names have no prototype in the headers, and their
    // types are not compared here. This figure depends on the installed headers: a set that
    // declares more or fewer of the names changes it.
    EXPECT_EQ(uiRegisteredAndDeclared, 474u);
}

// Decided by the preprocessor: with none of the four macros defined the run-time body is empty and
// passes. A header that starts to define one turns its line into a failure, which tells that the
// list in this test needs changing.
TEST(HeaderReferenceTest, TheFourOfferedExtensionsTheHeadersDoNotNameAreTheKnownOnes) {
    // GL_EXT_texture_edge_clamp, GL_EXT_texture_rectangle, WGL_EXT_swap_control
    // and GL_WIN_swap_hint are named by no macro of the GL headers.
#ifdef GL_EXT_texture_edge_clamp
    ADD_FAILURE() << "GL_EXT_texture_edge_clamp";
#endif
#ifdef GL_EXT_texture_rectangle
    ADD_FAILURE() << "GL_EXT_texture_rectangle";
#endif
#ifdef WGL_EXT_swap_control
    ADD_FAILURE() << "WGL_EXT_swap_control";
#endif
#ifdef GL_WIN_swap_hint
    ADD_FAILURE() << "GL_WIN_swap_hint";
#endif
    // The counterpart for extensions that the headers do name. A macro that is not defined would
    // be an unknown identifier here and stop the build.
    static_assert(GL_ARB_texture_rectangle && GL_EXT_texture_cube_map && GL_ARB_fragment_program_shadow && GL_S3_s3tc &&
                  GL_SGIS_generate_mipmap && GL_IBM_texture_mirrored_repeat);
}

// These comparisons happen while compiling, so a wrong glenum value stops the build before any
// test can run with it.
static_assert(glenum::INVALID_ENUM == GL_INVALID_ENUM && glenum::INVALID_VALUE == GL_INVALID_VALUE &&
              glenum::INVALID_OPERATION == GL_INVALID_OPERATION && glenum::STACK_OVERFLOW == GL_STACK_OVERFLOW &&
              glenum::OUT_OF_MEMORY == GL_OUT_OF_MEMORY &&
              glenum::INVALID_FRAMEBUFFER_OPERATION == GL_INVALID_FRAMEBUFFER_OPERATION_EXT);
static_assert(glenum::VENDOR == GL_VENDOR && glenum::RENDERER == GL_RENDERER && glenum::VERSION == GL_VERSION &&
              glenum::EXTENSIONS == GL_EXTENSIONS && glenum::PROGRAM_ERROR_STRING_ARB == GL_PROGRAM_ERROR_STRING_ARB &&
              glenum::SHADING_LANGUAGE_VERSION == GL_SHADING_LANGUAGE_VERSION);
static_assert(glenum::FRONT_LEFT == GL_FRONT_LEFT && glenum::FRONT_RIGHT == GL_FRONT_RIGHT &&
              glenum::BACK_LEFT == GL_BACK_LEFT && glenum::BACK_RIGHT == GL_BACK_RIGHT && glenum::FRONT == GL_FRONT &&
              glenum::BACK == GL_BACK && glenum::LEFT == GL_LEFT && glenum::RIGHT == GL_RIGHT &&
              glenum::FRONT_AND_BACK == GL_FRONT_AND_BACK);
static_assert(glenum::ACCUM == GL_ACCUM && glenum::LOAD == GL_LOAD && glenum::RETURN == GL_RETURN &&
              glenum::MULT == GL_MULT && glenum::ADD == GL_ADD);
static_assert(glenum::RENDER == GL_RENDER && glenum::FEEDBACK == GL_FEEDBACK && glenum::SELECT == GL_SELECT);
static_assert(glenum::DIFFUSE == GL_DIFFUSE && glenum::AMBIENT == GL_AMBIENT && glenum::LIGHTING == GL_LIGHTING);
// The glenum names drop the GL_ prefix, and 2_BYTES could not be an identifier, hence TWO_BYTES,
// THREE_BYTES and FOUR_BYTES.
static_assert(glenum::BYTE == GL_BYTE && glenum::UNSIGNED_BYTE == GL_UNSIGNED_BYTE && glenum::SHORT == GL_SHORT &&
              glenum::UNSIGNED_SHORT == GL_UNSIGNED_SHORT && glenum::INT == GL_INT &&
              glenum::UNSIGNED_INT == GL_UNSIGNED_INT && glenum::FLOAT == GL_FLOAT && glenum::TWO_BYTES == GL_2_BYTES &&
              glenum::THREE_BYTES == GL_3_BYTES && glenum::FOUR_BYTES == GL_4_BYTES && glenum::DOUBLE == GL_DOUBLE);
static_assert(glenum::POINT_SIZE_MIN == GL_POINT_SIZE_MIN &&
              glenum::POINT_DISTANCE_ATTENUATION == GL_POINT_DISTANCE_ATTENUATION && glenum::TEXTURE0 == GL_TEXTURE0 &&
              glenum::VERTEX_PROGRAM_ARB == GL_VERTEX_PROGRAM_ARB &&
              glenum::FRAGMENT_PROGRAM_ARB == GL_FRAGMENT_PROGRAM_ARB &&
              glenum::FRAMEBUFFER_EXT == GL_FRAMEBUFFER_EXT &&
              glenum::FRAMEBUFFER_COMPLETE_EXT == GL_FRAMEBUFFER_COMPLETE_EXT);

// Mesa's glapi, for the dispatch offsets of the server table's layout.
class GlapiOffsets {
public:
    // Failure is not reported here: if the library or the symbol is missing, m_pfnOffset stays
    // null and Available() says so. RTLD_LOCAL keeps glapi's symbols from resolving references of
    // libraries loaded later.
    GlapiOffsets() {
        m_pvLibrary = dlopen("libglapi.so.0", RTLD_NOW | RTLD_LOCAL);
        if (m_pvLibrary != nullptr)
            m_pfnOffset = reinterpret_cast<int (*)(const char*)>(dlsym(m_pvLibrary, "_glapi_get_proc_offset"));
    }
    // Unloading ends the life of m_pfnOffset as well, so the object must outlive each use of
    // Offset().
    ~GlapiOffsets() {
        if (m_pvLibrary != nullptr) dlclose(m_pvLibrary);
    }
    // Also false when the library loads but does not export the lookup function.
    bool Available() const { return m_pfnOffset != nullptr; }
    // Calls through the pointer without a check; Available() must have returned true.
    int Offset(const char* pszName) const { return m_pfnOffset(pszName); }

private:
    // Owned handle, null if loading failed.
    void* m_pvLibrary = nullptr;
    int (*m_pfnOffset)(const char*) = nullptr;
};

// Indexed like GLEntryProcs, by the entry number that ServerPositionEntry returns. Reordering one
// without the other would pair names with the wrong functions.
const char* const kEntryNames[] = {
#define R7V_GL_COLUMN(Entry, Name, Reg, Pos) #Name,
    R7V_GL_EACH_ENTRY
#undef R7V_GL_COLUMN
};

TEST(HeaderReferenceTest, ServerPositionsUpTo407AreGlapisOffsets) {
    GlapiOffsets oGlapi;
    // Has to be an ASSERT: going on would call Offset() through a null pointer.
    ASSERT_TRUE(oGlapi.Available()) << dlerror();
    MUINT32 uiCommands = 0;
    for (MUINT32 uiPosition = 0; uiPosition < 408; ++uiPosition) {
        const MINT32 iEntry = ServerPositionEntry(uiPosition);
        // A negative entry marks a position with the filler, which has no name to look up and
        // would index before the start of kEntryNames.
        if (iEntry < 0) continue;
        const std::string_view name(kEntryNames[iEntry]);
        if (name.starts_with("glIgnored")) continue;  // the do-nothing entry points
        EXPECT_EQ(oGlapi.Offset(kEntryNames[iEntry]), static_cast<int>(uiPosition)) << name;
        // The offset check proves the position belongs to the name; this one proves the table
        // really holds that entry point there.
        EXPECT_EQ(ServerDispatchTable()[uiPosition], GLEntryProcs[iEntry]);
        uiCommands += 1;
    }
    // Guards against positions being skipped unnoticed. Of the 408 positions, 6 do nothing and 2 +
    // 24 = 26 hold the filler, which leaves 408 - 32 = 376 compared.
    EXPECT_EQ(uiCommands, 376u) << "339 and 342-346 do nothing; 340-341 and 347-370 hold the filler";
}

TEST(HeaderReferenceTest, GlProcTable11IsTheServerTablesFirst336Positions) {
    EXPECT_EQ(GlProcTable11.count, 336u);
    // Compares addresses, not contents: the GL 1.1 table has to be the start of the server table
    // itself and not a copy with equal entries.
    EXPECT_EQ(&GlProcTable11.procs[0], ServerDispatchTable());
    // The 336 positions 0 to 335 must all have a real entry point; the first filler comes later,
    // at 340.
    for (MUINT32 uiPosition = 0; uiPosition < 336; ++uiPosition) EXPECT_GE(ServerPositionEntry(uiPosition), 0);
}

TEST(HeaderReferenceTest, PositionsTheDriverDoesNotCarryOutHoldTheFiller) {
    // Samples from both filler runs below 408 and from the positions above, which the comparison
    // with glapi does not reach.
    for (MUINT32 uiPosition : {340u, 341u, 347u, 370u, 424u, 561u, 606u, 772u}) {
        EXPECT_EQ(ServerPositionEntry(uiPosition), -1) << uiPosition;
        // The filler is called with no arguments and must answer 0, so a caller that expects a
        // result gets zero.
        EXPECT_EQ(reinterpret_cast<MUINT32 (*)()>(ServerDispatchTable()[uiPosition])(), 0u) << uiPosition;
    }
    MUINT32 uiIgnored = 0;
    // Covers the whole table and counts positions, not names. Entries are tested for being
    // non-negative before they index kEntryNames. The total is 1 + 5 + 6 + 2 = 14.
    for (MUINT32 uiPosition = 0; uiPosition < kServerDispatchPositions; ++uiPosition)
        if (ServerPositionEntry(uiPosition) >= 0)
            uiIgnored += std::string_view(kEntryNames[ServerPositionEntry(uiPosition)]).starts_with("glIgnored");
    EXPECT_EQ(uiIgnored, 14u) << "339, 342-346, 570-575 and 580-581";
}

// The GL 1.2 to 2.0 commands of glext.h.
// clang-format off
#define R7V_TEST_GL12_TO_20(X) \
    X(glDrawRangeElements) X(glTexImage3D) X(glTexSubImage3D) X(glCopyTexSubImage3D) X(glActiveTexture) \
    X(glSampleCoverage) X(glCompressedTexImage3D) X(glCompressedTexImage2D) X(glCompressedTexImage1D) \
    X(glCompressedTexSubImage3D) X(glCompressedTexSubImage2D) X(glCompressedTexSubImage1D) \
    X(glGetCompressedTexImage) X(glClientActiveTexture) X(glMultiTexCoord1d) X(glMultiTexCoord1dv) \
    X(glMultiTexCoord1f) X(glMultiTexCoord1fv) X(glMultiTexCoord1i) X(glMultiTexCoord1iv) X(glMultiTexCoord1s) \
    X(glMultiTexCoord1sv) X(glMultiTexCoord2d) X(glMultiTexCoord2dv) X(glMultiTexCoord2f) X(glMultiTexCoord2fv) \
    X(glMultiTexCoord2i) X(glMultiTexCoord2iv) X(glMultiTexCoord2s) X(glMultiTexCoord2sv) X(glMultiTexCoord3d) \
    X(glMultiTexCoord3dv) X(glMultiTexCoord3f) X(glMultiTexCoord3fv) X(glMultiTexCoord3i) X(glMultiTexCoord3iv) \
    X(glMultiTexCoord3s) X(glMultiTexCoord3sv) X(glMultiTexCoord4d) X(glMultiTexCoord4dv) X(glMultiTexCoord4f) \
    X(glMultiTexCoord4fv) X(glMultiTexCoord4i) X(glMultiTexCoord4iv) X(glMultiTexCoord4s) X(glMultiTexCoord4sv) \
    X(glLoadTransposeMatrixf) X(glLoadTransposeMatrixd) X(glMultTransposeMatrixf) X(glMultTransposeMatrixd) \
    X(glBlendFuncSeparate) X(glMultiDrawArrays) X(glMultiDrawElements) X(glPointParameterf) \
    X(glPointParameterfv) X(glPointParameteri) X(glPointParameteriv) X(glFogCoordf) X(glFogCoordfv) \
    X(glFogCoordd) X(glFogCoorddv) X(glFogCoordPointer) X(glSecondaryColor3b) X(glSecondaryColor3bv) \
    X(glSecondaryColor3d) X(glSecondaryColor3dv) X(glSecondaryColor3f) X(glSecondaryColor3fv) \
    X(glSecondaryColor3i) X(glSecondaryColor3iv) X(glSecondaryColor3s) X(glSecondaryColor3sv) \
    X(glSecondaryColor3ub) X(glSecondaryColor3ubv) X(glSecondaryColor3ui) X(glSecondaryColor3uiv) \
    X(glSecondaryColor3us) X(glSecondaryColor3usv) X(glSecondaryColorPointer) X(glWindowPos2d) X(glWindowPos2dv) \
    X(glWindowPos2f) X(glWindowPos2fv) X(glWindowPos2i) X(glWindowPos2iv) X(glWindowPos2s) X(glWindowPos2sv) \
    X(glWindowPos3d) X(glWindowPos3dv) X(glWindowPos3f) X(glWindowPos3fv) X(glWindowPos3i) X(glWindowPos3iv) \
    X(glWindowPos3s) X(glWindowPos3sv) X(glBlendColor) X(glBlendEquation) X(glGenQueries) X(glDeleteQueries) \
    X(glIsQuery) X(glBeginQuery) X(glEndQuery) X(glGetQueryiv) X(glGetQueryObjectiv) X(glGetQueryObjectuiv) \
    X(glBindBuffer) X(glDeleteBuffers) X(glGenBuffers) X(glIsBuffer) X(glBufferData) X(glBufferSubData) \
    X(glGetBufferSubData) X(glMapBuffer) X(glUnmapBuffer) X(glGetBufferParameteriv) X(glGetBufferPointerv) \
    X(glBlendEquationSeparate) X(glDrawBuffers) X(glStencilOpSeparate) X(glStencilFuncSeparate) \
    X(glStencilMaskSeparate) X(glAttachShader) X(glBindAttribLocation) X(glCompileShader) X(glCreateProgram) \
    X(glCreateShader) X(glDeleteProgram) X(glDeleteShader) X(glDetachShader) X(glDisableVertexAttribArray) \
    X(glEnableVertexAttribArray) X(glGetActiveAttrib) X(glGetActiveUniform) X(glGetAttachedShaders) \
    X(glGetAttribLocation) X(glGetProgramiv) X(glGetProgramInfoLog) X(glGetShaderiv) X(glGetShaderInfoLog) \
    X(glGetShaderSource) X(glGetUniformLocation) X(glGetUniformfv) X(glGetUniformiv) X(glGetVertexAttribdv) \
    X(glGetVertexAttribfv) X(glGetVertexAttribiv) X(glGetVertexAttribPointerv) X(glIsProgram) X(glIsShader) \
    X(glLinkProgram) X(glShaderSource) X(glUseProgram) X(glUniform1f) X(glUniform2f) X(glUniform3f) \
    X(glUniform4f) X(glUniform1i) X(glUniform2i) X(glUniform3i) X(glUniform4i) X(glUniform1fv) X(glUniform2fv) \
    X(glUniform3fv) X(glUniform4fv) X(glUniform1iv) X(glUniform2iv) X(glUniform3iv) X(glUniform4iv) \
    X(glUniformMatrix2fv) X(glUniformMatrix3fv) X(glUniformMatrix4fv) X(glValidateProgram) X(glVertexAttrib1d) \
    X(glVertexAttrib1dv) X(glVertexAttrib1f) X(glVertexAttrib1fv) X(glVertexAttrib1s) X(glVertexAttrib1sv) \
    X(glVertexAttrib2d) X(glVertexAttrib2dv) X(glVertexAttrib2f) X(glVertexAttrib2fv) X(glVertexAttrib2s) \
    X(glVertexAttrib2sv) X(glVertexAttrib3d) X(glVertexAttrib3dv) X(glVertexAttrib3f) X(glVertexAttrib3fv) \
    X(glVertexAttrib3s) X(glVertexAttrib3sv) X(glVertexAttrib4Nbv) X(glVertexAttrib4Niv) X(glVertexAttrib4Nsv) \
    X(glVertexAttrib4Nub) X(glVertexAttrib4Nubv) X(glVertexAttrib4Nuiv) X(glVertexAttrib4Nusv) \
    X(glVertexAttrib4bv) X(glVertexAttrib4d) X(glVertexAttrib4dv) X(glVertexAttrib4f) X(glVertexAttrib4fv) \
    X(glVertexAttrib4iv) X(glVertexAttrib4s) X(glVertexAttrib4sv) X(glVertexAttrib4ubv) X(glVertexAttrib4uiv) \
    X(glVertexAttrib4usv) X(glVertexAttribPointer)
// clang-format on

#define R7V_TEST_DECLARED(Name) static_assert(kDeclared<decltype(::Name)>, #Name);
// Confirms while compiling that the headers declare each listed name, so a misspelt one cannot
// stay in the list. The types themselves are compared through kChecks.
R7V_TEST_GL12_TO_20(R7V_TEST_DECLARED)
#undef R7V_TEST_DECLARED

class RegistryReferenceTest : public GLDispatchTest {};

// Sets no level itself and depends on the fixture for the registry's state. The address returned
// must be that of the entry point of the same name, so a lookup that succeeds with another
// function fails too.
TEST_F(RegistryReferenceTest, AtLevel6EveryGL12To20CommandResolves) {
    ExtensionRegistry* poRegistry = ExtensionRegistry::Instance();
    // Goes up once per listed name; the final comparison with 209 makes a name dropped from the
    // list show up.
    MUINT32 uiCount = 0;
// clang-format off
#define R7V_TEST_RESOLVES(Name)                                                                             \
    uiCount += 1;                                                                                           \
    EXPECT_EQ(reinterpret_cast<void*>(poRegistry->GetProcAddress(#Name)), reinterpret_cast<void*>(&GLEntry::Name)) \
        << #Name;
    // clang-format on
    R7V_TEST_GL12_TO_20(R7V_TEST_RESOLVES)
#undef R7V_TEST_RESOLVES
    EXPECT_EQ(uiCount, 209u);
}

TEST_F(RegistryReferenceTest, AtLevel6TheStringOffersWhatGL15And20Promoted) {
    // Each name is searched with a space after it, because GL_ARB_draw_buffers alone would also be
    // found inside GL_ARB_draw_buffers_blend. The string therefore has to put a space after its
    // last name too.
    const std::string extensions = ExtensionRegistry::Instance()->GetExtensionString();
    for (const char* pszName : {"GL_ARB_vertex_buffer_object", "GL_ARB_occlusion_query", "GL_EXT_shadow_funcs",
                                "GL_ARB_shader_objects", "GL_ARB_vertex_shader", "GL_ARB_fragment_shader",
                                "GL_ARB_shading_language_100", "GL_ARB_draw_buffers", "GL_ARB_texture_non_power_of_two",
                                "GL_ARB_point_sprite", "GL_ATI_separate_stencil", "GL_EXT_blend_equation_separate"})
        EXPECT_NE(extensions.find(std::string(pszName) + " "), std::string::npos) << pszName;
}

}  // namespace
}  // namespace gltest
