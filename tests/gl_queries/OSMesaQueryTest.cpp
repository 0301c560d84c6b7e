// Every pname of the query table in the four forms, beside OSMesa: after
// creation, then after every step of the context-state call-step table, with
// push and pop of every attribute mask bit and the commands of these
// queries' own commands. Where the two differ by design a named row says why;
// any other difference is a fault.
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "Common/ICD/GL/Context/StateQueryTable.h"
#include "gl_context/CallSteps.h"

namespace ctxtest {
namespace {

// The answer of one pname in the four forms, with the error each left.
struct Answer {
    // Elements the query did not write still hold the fill pattern from Ask, so comparing all 16
    // also compares how many elements each side wrote.
    GLboolean b[16];
    GLint i[16];
    GLfloat f[16];
    GLdouble d[16];
    // Indexed in the order of the calls in Ask: Boolean, Integer, Float, Double. DifferingForms
    // pairs the same indexes with the bits kB to kD.
    GLenum errors[4];

    // Booleans, integers and error codes must match exactly, while floats and doubles get the
    // tolerance of the two helpers. The members are compared one by one, so padding bytes play no
    // part.
    bool operator==(const Answer& o) const {
        return std::memcmp(b, o.b, sizeof b) == 0 && std::memcmp(i, o.i, sizeof i) == 0 &&
               std::memcmp(errors, o.errors, sizeof errors) == 0 && SameFloats(f, o.f) && SameDoubles(d, o.d);
    }
    // Accepts equal values, a pair of NaNs, or a gap of at most 2 units in the last place, which
    // absorbs small differences in matrix arithmetic. The fill pattern is an ordinary finite
    // float, so an element left unwritten on both sides passes, and one written on a single side
    // normally fails.
    static bool SameFloats(const GLfloat* a, const GLfloat* b) {
        for (int k = 0; k < 16; ++k)
            if (!(a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k])) || Ulps(a[k], b[k]) <= 2)) return false;
        return true;
    }
    // The bound mixes absolute and relative error: near 0 it is about 0.000001, and at 1000 it is
    // about 0.001. Doubles get this wider margin because either side may hold the value as a
    // float.
    static bool SameDoubles(const GLdouble* a, const GLdouble* b) {
        for (int k = 0; k < 16; ++k)
            if (!(a[k] == b[k] || std::fabs(a[k] - b[k]) <= 1e-6 * (1.0 + std::fabs(a[k])))) return false;
        return true;
    }
};

using Snapshot = std::vector<Answer>;

// One pname in the four forms; room for long answers (Mesa's list of
// compressed formats), the first 16 elements kept.
Answer Ask(Resolver r, GLenum e) {
    // These buffers outlive the call and are reused for the next pname, which is why they are
    // refilled below on every call. Without the fill, the tail of an earlier long answer would
    // pass as part of this one.
    static thread_local GLboolean ab[512];
    static thread_local GLint ai[512];
    static thread_local GLfloat af[512];
    static thread_local GLdouble ad[512];
    std::memset(ab, 0x5A, sizeof ab);
    std::memset(ai, 0x5A, sizeof ai);
    std::memset(af, 0x5A, sizeof af);
    std::memset(ad, 0x5A, sizeof ad);
    Answer a;
    // GL() is given only the function's name and works through the resolver parameter, so the
    // parameter has to keep the name r here and in the other functions that use the macro.
    GL(glGetBooleanv)(e, ab);
    // The error is read after each form, so it is credited to that form and none is left for the
    // next query or the next pname.
    a.errors[0] = GL(glGetError)();
    GL(glGetIntegerv)(e, ai);
    a.errors[1] = GL(glGetError)();
    GL(glGetFloatv)(e, af);
    a.errors[2] = GL(glGetError)();
    GL(glGetDoublev)(e, ad);
    a.errors[3] = GL(glGetError)();
    // Only the first 16 elements leave the function; a difference further along in a long list is
    // not seen.
    std::memcpy(a.b, ab, sizeof a.b);
    std::memcpy(a.i, ai, sizeof a.i);
    std::memcpy(a.f, af, sizeof a.f);
    std::memcpy(a.d, ad, sizeof a.d);
    return a;
}

// Entry n of a snapshot belongs to row n of statequery::kTable. Unnamed and the push and pop test
// index both together, so a snapshot must cover the whole table in its order.
Snapshot TakeSnapshot(Resolver r) {
    Snapshot o(statequery::kTable.size());
    for (size_t n = 0; n < statequery::kTable.size(); ++n) o[n] = Ask(r, statequery::kTable[n].pname);
    return o;
}

// The text has to begin with the six characters of the number, as in 0x0BA6, because the tests cut
// out exactly those as the key that stops repeated reports. A pname without a row or a name gives
// the number alone.
std::string Name(GLenum e) {
    const statequery::Row* poRow = statequery::Find(e);
    char sz[64];
    std::snprintf(sz, sizeof sz, "0x%04X %s", e, poRow != nullptr && poRow->name != nullptr ? poRow->name : "");
    return sz;
}

// Shows the first four elements as integer and float, plus the four errors. Two answers that print
// alike can still differ in a later element, in a Boolean or in a double.
std::string Show(const Answer& a) {
    std::string s;
    char sz[64];
    for (int k = 0; k < 4; ++k) {
        std::snprintf(sz, sizeof sz, "%d/%g ", a.i[k], a.f[k]);
        s += sz;
    }
    std::snprintf(sz, sizeof sz, "err %x %x %x %x", a.errors[0], a.errors[1], a.errors[2], a.errors[3]);
    return s + sz;
}

// ---- The differences by design ---------------------------------------------------

// Forms of a named difference: Boolean, Integer, Float, Double.
enum : MUINT32 { kB = 1, kI = 2, kF = 4, kD = 8, kAll = 15 };

// Excuses a closed range of pnames, both ends included. A row limited to kI, such as the one for
// 0x0BA6 to 0x0BA8, excuses only the integer form, and the other three forms of those matrices
// must still match.
struct Named {
    GLenum first, last;
    const char* reason;
    MUINT32 forms = kAll;
};

// Every pname whose answer differs from Mesa's by design, with the reason.
const Named kNamed[] = {
    // Limits (implementation constants and adapter-dependent sizes).
    {0x0D33, 0x0D33, "largest texture side 16320 (8192 reduced), 17.130"},
    {0x0B31, 0x0B31, "lists nest 65 deep (Mesa 64)"},
    {0x8073, 0x8073, "largest texture side 16320, 17.130"},
    {0x84F8, 0x84F8, "largest texture side 16320, 17.130"},
    {0x851C, 0x851C, "largest texture side 16320, 17.130"},
    {0x84E2, 0x84E2, "4 texture units, 17.130"},
    {0x0D39, 0x0D39, "texture stack 32, 17.130"},
    {0x8824, 0x8824, "4 draw buffers, 17.130"},
    {0x8CDF, 0x8CDF, "4 colour attachments, 17.130"},
    {0x0D3A, 0x0D3A, "viewport 16320 x 16352, 17.114"},
    {0x84E8, 0x84E8, "renderbuffers to 16320, 17.130"},
    {0x846D, 0x846D, "point sizes to 2048, 17.130"},
    {0x8127, 0x8127, "point size maximum 2048, 17.112"},
    {0x0B12, 0x0B13, "smooth point sizes 0.25 to 32 by 0.25, 17.130"},
    {0x0B22, 0x0B23, "line widths to 16 by 1, 17.130"},
    {0x846E, 0x846E, "line widths to 16, 17.130"},
    {0x0D50, 0x0D50, "4 subpixel bits, 17.130"},
    {0x86A2, 0x86A3, "the four DXT formats, 17.130"},
    {0x0D30, 0x0D30, "evaluator order 8, 17.130"},
    {0x0D32, 0x0D32, "6 clip planes, 17.130"},
    {0x80E8, 0x80E9, "100000 elements, 17.130"},
    {0x84FD, 0x84FD, "LOD bias to 2, 17.130"},
    {0x84FF, 0x84FF, "anisotropy to 2, 17.130"},
    {0x862E, 0x862E, "program matrix stacks 32, 17.130"},
    {0x8872, 0x8872, "16 texture image units, 17.130"},
    {0x8B49, 0x8B4D, "uniform, varying and image-unit limits, 17.130"},
    // Conversions: integer forms truncate floats.
    {0x0B70, 0x0B70, "integer form truncates the depth range, 17.130", kI},
    {0x0B73, 0x0B73, "integer form truncates the depth clear value, 17.130", kI},
    {0x0BA6, 0x0BA8, "integer form truncates matrices, 17.130", kI},
    {0x84E3, 0x84E5, "integer form truncates matrices, 17.130", kI},
    {0x8641, 0x8641, "integer form truncates matrices, 17.130", kI},
    {0x88B7, 0x88B7, "integer form truncates matrices, 17.130", kI},
    {0x0B07, 0x0B07, "integer form truncates the raster position, 17.130", kI},
    {0x0B09, 0x0B09, "integer form truncates the raster distance, 17.130", kI},
    {0x0C21, 0x0C21, "the index mask is unsigned (kind e), 17.130", kF | kD},
    // Defaults.
    {0x0B93, 0x0B93, "stencil masks all ones, 17.113"},
    {0x0B98, 0x0B98, "stencil masks all ones, 17.113"},
    {0x8CA4, 0x8CA5, "stencil masks all ones, 17.113"},
    {0x0BD0, 0x0BD0, "dither from the adapter, 17.151"},
    {0x0C01, 0x0C02, "window buffer names GL_FRONT_LEFT / GL_BACK_LEFT, 17.151"},
    {0x8825, 0x8825, "window buffer names GL_FRONT_LEFT / GL_BACK_LEFT, 17.151"},
    {0x8459, 0x8459, "current secondary colour 0, 0, 0, 0, 18.102"},
    // Ranges and rows answered without writing.
    {0x882D, 0x8834, "draw buffers 8-15 answer GL_NONE, 17.130"},
    {0x3008, 0x300B, "clip planes 6-11 answer GL_FALSE, 17.130"},
    {0x4008, 0x401F, "lights 8-31 record GL_INVALID_ENUM and write GL_FALSE, 17.130"},
    {0x0DF1, 0x0DF2, "answered without writing, 17.130"},
    {0x0DF4, 0x0DF4, "answered without writing, 17.130"},
    {0x8010, 0x8012, "imaging values answered without writing, 17.130"},
    {0x801C, 0x8024, "imaging values answered without writing, 17.130"},
    {0x802E, 0x802E, "imaging values answered without writing, 17.130"},
    {0x80B1, 0x80BB, "imaging values answered without writing, 17.130"},
    {0x80D0, 0x80D2, "imaging values answered without writing, 17.130"},
    {0x84E6, 0x84E6, "imaging values answered without writing, 17.130"},
    {0x8077, 0x8077, "colour-index arrays answered without writing, 17.130"},
    {0x8085, 0x8086, "colour-index arrays answered without writing, 17.130"},
    // Values Mesa does not know.
    {0x80F0, 0x80F0, "clip-volume hint, 17.115"},
    {0x8769, 0x8769, "element-array type, 17.130"},
    {0x8A81, 0x8A8D, "vendor fragment-shader values, 17.154"},
};

// The forms in which two answers differ.
MUINT32 DifferingForms(const Answer& a, const Answer& b) {
    // A form counts as differing when either its values or its error code differ, so an answer
    // with the right numbers and the wrong error is still caught.
    MUINT32 ui = 0;
    if (std::memcmp(a.b, b.b, sizeof a.b) != 0 || a.errors[0] != b.errors[0]) ui |= kB;
    if (std::memcmp(a.i, b.i, sizeof a.i) != 0 || a.errors[1] != b.errors[1]) ui |= kI;
    if (!Answer::SameFloats(a.f, b.f) || a.errors[2] != b.errors[2]) ui |= kF;
    if (!Answer::SameDoubles(a.d, b.d) || a.errors[3] != b.errors[3]) ui |= kD;
    return ui;
}

// The forms a row names for a pname.
MUINT32 NamedForms(GLenum e) {
    // Ranges may overlap, and the result is the union of the forms of the rows that cover the
    // pname. 0 means that no row names it and that its four forms must match.
    MUINT32 ui = 0;
    for (const Named& n : kNamed)
        if (e >= n.first && e <= n.last) ui |= n.forms;
    return ui;
}

// A difference that a DIFF step of the call-step tables leaves behind: from
// that step until another one, the values it touched may differ.
struct Divergence {
    // Matched with strcmp against the text of a step, so the two strings must stay identical:
    // rewording a step without changing it here would leave the divergence closed, and its
    // differences would be reported as faults.
    const char* from;
    // The named step closes the divergence before its own snapshot is compared, so that step
    // already has to match again.
    const char* until;  // null: to the end
    // A closed range as in Named, but while it is open it excuses the pnames in all four forms.
    GLenum first, last;
};
// One cause takes several rows when the pnames it touches do not adjoin. The raster distance row,
// for example, opens at glRasterPos2i(3, 4), also covers the glRasterPos4s step after it in
// kQuerySteps, and is closed again for the snapshot after glWindowPos2s(10, 20).
const Divergence kDivergences[] = {
    {"glMatrixMode(0x9999): the driver's own stack", "glMatrixMode(GL_MODELVIEW)", 0x0BA0, 0x0BA0},
    {"glMatrixMode(0x9999): the driver's own stack", "glMatrixMode(GL_MODELVIEW)", 0x8640, 0x8641},
    {"glMatrixMode(0x9999): the driver's own stack", "glMatrixMode(GL_MODELVIEW)", 0x88B7, 0x88B7},
    {"glFrustum n = f is not refused", "glLoadIdentity", 0x0BA6, 0x0BA6},
    {"glFrustum n = f is not refused", "glLoadIdentity", 0x84E3, 0x84E3},
    {"glFrustum n = f is not refused", "glLoadIdentity", 0x8641, 0x8641},
    {"glFrustum n = f is not refused", "glLoadIdentity", 0x88B7, 0x88B7},
    {"glOrtho n = f is not refused either", "glPopMatrix on the bottom", 0x0BA6, 0x0BA6},
    {"glOrtho n = f is not refused either", "glPopMatrix on the bottom", 0x84E3, 0x84E3},
    {"glOrtho n = f is not refused either", "glPopMatrix on the bottom", 0x8641, 0x8641},
    {"glOrtho n = f is not refused either", "glPopMatrix on the bottom", 0x88B7, 0x88B7},
    {"glHint takes any mode", nullptr, 0x0C54, 0x0C54},
    {"glBlendFunc(ONE, SRC_ALPHA_SATURATE): a source factor only", nullptr, 0x0BE0, 0x0BE0},
    {"glBlendFunc(ONE, SRC_ALPHA_SATURATE): a source factor only", nullptr, 0x80C8, 0x80C8},
    {"glBlendFunc(ONE, SRC_ALPHA_SATURATE): a source factor only", nullptr, 0x80CA, 0x80CA},
    // The raster distance is that of the last position given, valid or not; Mesa keeps the
    // last valid one's until a window position sets it.
    {"glRasterPos2i(3, 4)", "glWindowPos2s(10, 20)", 0x0B09, 0x0B09},
    // With a framebuffer object bound the alpha, depth and stencil bits stay the pixel format's.
    {"glBindFramebufferEXT(1)", "glBindFramebufferEXT(0)", 0x0D55, 0x0D57},
};

// The integer form of a float truncates here where Mesa rounds: the
// same floats, integers at most 1 apart.
bool TruncationOnly(const statequery::Row& oRow, const Answer& a, const Answer& b) {
    using statequery::Kind;
    // Only rows of kinds f, k and d may use this allowance; for any other kind the integers must
    // match exactly.
    if (oRow.kind != Kind::f && oRow.kind != Kind::k && oRow.kind != Kind::d) return false;
    // The float forms have to agree first, otherwise the integers could differ because the state
    // itself does.
    if (!Answer::SameFloats(a.f, b.f)) return false;
    // A value of 0.7 gives 0 when truncated and 1 when rounded, a gap of 1 that passes; a gap of 2
    // does not. The subtraction is done in 64 bits because 2147483647 minus a negative number
    // would overflow a GLint.
    for (int k = 0; k < 16; ++k)
        if (a.i[k] - static_cast<MINT64>(b.i[k]) > 1 || b.i[k] - static_cast<MINT64>(a.i[k]) > 1) return false;
    return true;
}

// The pnames with a difference no row names.
std::vector<std::string> Unnamed(const Snapshot& oOurs, const Snapshot& oTheirs,
                                 const std::vector<const Divergence*>& aoOpen = {}) {
    // Collects one line for each pname whose difference survives three filters: the named forms,
    // the truncation allowance and the divergences open at this step. An empty result means the
    // two snapshots agree as far as they are meant to.
    std::vector<std::string> a;
    for (size_t n = 0; n < oOurs.size(); ++n) {
        const GLenum e = statequery::kTable[n].pname;
        // Named forms are masked out one by one, so a pname excused in its integer form is still
        // reported if its float form differs.
        MUINT32 uiForms = DifferingForms(oOurs[n], oTheirs[n]) & ~NamedForms(e);
        // Applies only when the integer form is the sole one left. If a Boolean or an error in
        // another form differs as well, the pname is reported.
        if (uiForms == kI && TruncationOnly(statequery::kTable[n], oOurs[n], oTheirs[n])) uiForms = 0;
        for (const Divergence* po : aoOpen)
            if (e >= po->first && e <= po->last) uiForms = 0;
        if (uiForms == 0) continue;
        a.push_back(Name(e) + ": ours " + Show(oOurs[n]) + ", Mesa " + Show(oTheirs[n]));
    }
    return a;
}

// Fixture for running the same code on both implementations. OnBothSingleBuffered passes each
// side's resolver to the function it is given, and the pair of results is unpacked here as ours
// first and Mesa's second.
class OSMesaQueryTest : public HeadlessTest {};

TEST_F(OSMesaQueryTest, AfterCreationEveryPnameInTheFourFormsIsMesasOrNamed) {
    const auto [oOurs, oTheirs] = OnBothSingleBuffered<Snapshot>([](Resolver r) { return TakeSnapshot(r); });
    // No divergence can be open yet, so the third argument keeps its empty default. Each pname
    // becomes a failure of its own and the loop goes on, so one run lists them all.
    for (const std::string& s : Unnamed(oOurs, oTheirs)) ADD_FAILURE() << s;
}

TEST_F(OSMesaQueryTest, ValuesOutsideTheTableAreRefused) {
    // GL_POINT_SPRITE_COORD_ORIGIN and the buffer bindings: Mesa answers, these queries refuse.
    const GLenum kRefused[] = {0x8CA0, 0x8894, 0x8895, 0x8896, 0x8897, 0x8898, 0x889A, 0x889B, 0x889C, 0x889D};
    const auto [aOurs, aTheirs] = OnBothSingleBuffered<std::vector<Answer>>([&](Resolver r) {
        std::vector<Answer> a;
        // Answers are gathered in the order of kRefused, so index k means the same pname on both
        // sides.
        for (GLenum e : kRefused) a.push_back(Ask(r, e));
        return a;
    });
    for (size_t k = 0; k < std::size(kRefused); ++k) {
        EXPECT_EQ(aOurs[k].errors[0], 0x500u) << std::hex << kRefused[k];
        EXPECT_EQ(aOurs[k].errors[3], 0x500u) << std::hex << kRefused[k];
        EXPECT_EQ(aTheirs[k].errors[1], 0u) << std::hex << kRefused[k] << " (Mesa)";
        // The pattern must survive in the integer form: a refused query leaves the caller's memory
        // alone.
        EXPECT_EQ(aOurs[k].i[0], 0x5A5A5A5A) << std::hex << kRefused[k];
    }
}

// ---- The call-step tables with the snapshot ---------------------------------------------

GLubyte g_aucPixels[64 * 4];
// Eight rows of one byte, which is enough for the 8 by 8 glBitmap step only because the
// glDrawPixels step before it sets the unpack alignment to 1. At the default of 4 the rows would
// lie 4 bytes apart and the last would be read at offset 28. The glCallLists steps pass this array
// too, but with a bad count or a bad type.
const GLubyte kBitmap[8] = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};

// The queries' own commands, with the error each leaves.
const CallStep kQuerySteps[] = {
    DIFF("glClear with a stray bit is silent", 0, 0x501, GL(glClear)(0x4001)),
    SAME("glClear(GL_COLOR_BUFFER_BIT)", GL(glClear)(0x4000)),
    SAME("glClearDepth(2.5)", GL(glClearDepth)(2.5)),
    SAME("glDepthRange(0.2, 5)", GL(glDepthRange)(0.2, 5.0)),
    SAME("glDepthMask(GL_FALSE)", GL(glDepthMask)(0)),
    SAME("glListBase(7)", GL(glListBase)(7)),
    SAME("glRasterPos2i(3, 4)", GL(glRasterPos2i)(3, 4)),
    SAME("glRasterPos4s w 0", GL(glRasterPos4s)(1, 2, 3, 0)),
    SAME("glWindowPos2s(10, 20)", GL(glWindowPos2s)(10, 20)),
    SAME("glWindowPos3f(1, 2, 0.5)", GL(glWindowPos3f)(1, 2, 0.5f)),
    SAME("glColor4f, then glRasterPos3f", GL(glColor4f)(0.25f, 0.5f, 0.75f, 1); GL(glRasterPos3f)(0.5f, 0.5f, 0)),
    SAME("glDrawPixels width -1", GL(glDrawPixels)(-1, 1, 0x1908, 0x1401, g_aucPixels)),
    SAME("glDrawPixels RGB at alignment 1", GL(glPixelStorei)(0x0CF5, 1);
         GL(glDrawPixels)(2, 2, 0x1907, 0x1401, g_aucPixels)),
    SAME("glBitmap", GL(glBitmap)(8, 8, 0, 0, 1, 2, kBitmap)),
    SAME("glCopyPixels(0x1234 type)", GL(glCopyPixels)(0, 0, 1, 1, 0x1234)),
    SAME("glActiveTexture(GL_TEXTURE1)", GL(glActiveTexture)(0x84C1)),
    SAME("glBindTexture(GL_TEXTURE_2D, 5)", GL(glBindTexture)(0x0DE1, 5)),
    SAME("glTexEnvi mode GL_REPLACE", GL(glTexEnvi)(0x2300, 0x2200, 0x1E01)),
    SAME("glTexEnvi mode 0x1234", GL(glTexEnvi)(0x2300, 0x2200, 0x1234)),
    SAME("glTexEnvi combine GL_INTERPOLATE", GL(glTexEnvi)(0x2300, 0x8571, 0x8575)),
    DIFF("glTexEnvi RGB scale 3: an enum error here", 0x500, 0x501, GL(glTexEnvi)(0x2300, 0x8573, 3)),
    SAME("glTexEnvf alpha scale 4", GL(glTexEnvf)(0x2300, 0x0D1C, 4.0f)),
    DIFF("glTexEnvi source 0 GL_TEXTURE1: four sources here (17.152)", 0x500, 0, GL(glTexEnvi)(0x2300, 0x8580, 0x84C1)),
    SAME("glTexEnvi(0x1234 target)", GL(glTexEnvi)(0x1234, 0x2200, 0x2100)),
    SAME("glTexEnvf LOD bias 1.5", GL(glTexEnvf)(0x8500, 0x8501, 1.5f)),
    SAME("glTexEnvfv colour", GL(glTexEnvfv)(0x2300, 0x2201, kColor)),
    SAME("glTexGeni(GL_Q, sphere map)", GL(glTexGeni)(0x2003, 0x2500, 0x2402)),
    SAME("glTexGeni(GL_R, reflection map)", GL(glTexGeni)(0x2002, 0x2500, 0x8512)),
    SAME("glTexGenfv eye plane", GL(glTranslatef)(0, 0, 5); GL(glTexGenfv)(0x2000, 0x2502, kColor)),
    SAME("glTexGeni(0x2004)", GL(glTexGeni)(0x2004, 0x2500, 0x2400)),
    SAME("glTexParameteri min filter", GL(glTexParameteri)(0x0DE1, 0x2801, 0x2701)),
    SAME("glTexParameteri wrap 0x1234", GL(glTexParameteri)(0x0DE1, 0x2802, 0x1234)),
    SAME("glTexParameterf priority 0.5", GL(glTexParameterf)(0x0DE1, 0x8066, 0.5f)),
    SAME("glTexParameteri(0x1234 target)", GL(glTexParameteri)(0x1234, 0x2801, 0x2600)),
    SAME("glViewport(1, 2, 30, 40)", GL(glViewport)(1, 2, 30, 40)),
    SAME("glDepthFunc(GL_LEQUAL)", GL(glDepthFunc)(0x203)),
    SAME("glEndList outside a list", GL(glEndList)()),
    SAME("glGenLists(-1)", GL(glGenLists)(-1)),
    SAME("glGenLists(3), glDeleteLists of them", GLuint ui = GL(glGenLists)(3); GL(glDeleteLists)(ui, 3)),
    SAME("glDeleteLists range -1", GL(glDeleteLists)(1, -1)),
    SAME("glNewList(0)", GL(glNewList)(0, 0x1300)),
    SAME("glNewList(1, 0x1234)", GL(glNewList)(1, 0x1234)),
    SAME("glCallLists(-1)", GL(glCallLists)(-1, 0x1400, kBitmap)),
    SAME("glCallLists(1, 0x1234)", GL(glCallLists)(1, 0x1234, kBitmap)),
    SAME("glCallList(99)", GL(glCallList)(99)),
    SAME("glVertexPointer size 5", GL(glVertexPointer)(5, 0x1406, 0, nullptr)),
    SAME("glVertexPointer", GL(glVertexPointer)(3, 0x1402, 8, nullptr)),
    SAME("glClientActiveTexture(GL_TEXTURE2)", GL(glClientActiveTexture)(0x84C2)),
    SAME("glTexCoordPointer", GL(glTexCoordPointer)(2, 0x1406, 16, nullptr)),
    SAME("glEnableClientState(GL_TEXTURE_COORD_ARRAY)", GL(glEnableClientState)(0x8078)),
    SAME("glLockArraysEXT(1, 3)", GL(glLockArraysEXT)(1, 3)),
    SAME("glActiveTexture(GL_TEXTURE0)", GL(glActiveTexture)(0x84C0)),
};

// One side: the error and a snapshot after every step of both tables.
struct StepRun {
    // Runs parallel to snapshots, with one entry for each step of kSteps and then of kQuerySteps.
    std::vector<GLenum> errors;
    std::vector<Snapshot> snapshots;
};

StepRun RunWithSnapshots(Resolver r) {
    StepRun o;
    // The step's error has to be read before the snapshot is taken. Ask calls glGetError after its
    // first query, so an error left pending would be recorded there as the answer to an unrelated
    // pname.
    auto step = [&](const CallStep& s) {
        s.run(r);
        o.errors.push_back(GL(glGetError)());
        o.snapshots.push_back(TakeSnapshot(r));
    };
    // Both tables run in one context without a reset, so a later step sees what the earlier ones
    // left. The comparing test depends on kSteps coming first.
    for (const CallStep& s : kSteps) step(s);
    for (const CallStep& s : kQuerySteps) step(s);
    return o;
}

TEST_F(OSMesaQueryTest, AfterEveryStepTheSnapshotIsMesasOrNamed) {
    const auto [oOurs, oTheirs] = OnBothSingleBuffered<StepRun>([](Resolver r) { return RunWithSnapshots(r); });
    const size_t uiBase = std::size(kSteps);
    // Checked with ASSERT because the loops below index errors and kQuerySteps by position.
    ASSERT_EQ(oOurs.errors.size(), uiBase + std::size(kQuerySteps));
    for (size_t k = 0; k < std::size(kQuerySteps); ++k) {
        const CallStep& s = kQuerySteps[k];
        // 0xFFFF marks a step where it is enough that both sides record the same error. Otherwise
        // each side has its own expected code: RGB scale 3, for instance, must give 0x500 here and
        // 0x501 in Mesa.
        if (s.ours == 0xFFFF) {
            EXPECT_EQ(oOurs.errors[uiBase + k], oTheirs.errors[uiBase + k]) << s.text;
        } else {
            EXPECT_EQ(oOurs.errors[uiBase + k], s.ours) << s.text;
            EXPECT_EQ(oTheirs.errors[uiBase + k], s.theirs) << s.text << " (Mesa)";
        }
    }
    // A wrong value usually stays wrong in the snapshots that follow. Keeping the pnames already
    // reported gives one failure for each, at the first step that shows it.
    std::set<std::string> oSeen;
    std::vector<const Divergence*> aoOpen;
    for (size_t n = 0; n < oOurs.snapshots.size(); ++n) {
        const char* pszStep = n < uiBase ? kSteps[n].text : kQuerySteps[n - uiBase].text;
        // Closing comes before opening, and both come before the comparison. The step named in
        // until is therefore compared strictly, while the step named in from is already excused.
        std::erase_if(
            aoOpen, [&](const Divergence* po) { return po->until != nullptr && std::strcmp(po->until, pszStep) == 0; });
        for (const Divergence& o : kDivergences)
            if (std::strcmp(o.from, pszStep) == 0) aoOpen.push_back(&o);
        // The snapshots are compared at every step and not only at the end, so a fault is tied to
        // the command that caused it.
        for (const std::string& s : Unnamed(oOurs.snapshots[n], oTheirs.snapshots[n], aoOpen)) {
            const std::string oKey = s.substr(0, 6);
            if (oSeen.insert(oKey).second) ADD_FAILURE() << "after \"" << pszStep << "\": " << s;
        }
    }
}

// ---- glInterleavedArrays ----------------------------------------------------------

// After glInterleavedArrays, each array's enable, size, type, stride and the
// offset of its pointer from the base, as the queries answer them.
struct ArrayLayout {
    // Each of the first four rows holds enable, size, type and stride. The last row holds the
    // enables of the edge flag, secondary colour and fog coordinate arrays, and then the active
    // client unit.
    GLint values[5][4];  // vertex, normal, colour, texture coordinates, the others' enables
    // Counted in bytes from the start of s_aucBase, while the call passes the base plus 16, so an
    // array that comes first in its layout reads 16 and not 0.
    ptrdiff_t offsets[4];
    GLenum error;

    bool operator==(const ArrayLayout&) const = default;
};

ArrayLayout Interleave(Resolver r, GLenum eFormat, GLsizei iStride) {
    // Static, so the address stays the same for every call and on both sides. Nothing is drawn
    // from it; only the pointers are compared.
    static const GLubyte s_aucBase[256] = {};
    // Unit 1 and not the default unit 0, so the texture coordinate array must be set up on the
    // unit that is active. The last query below checks that the unit stays selected.
    GL(glClientActiveTexture)(0x84C1);
    // Arrays the layouts never carry start enabled, so that their disabling shows.
    GL(glEnableClientState)(0x8079);
    GL(glEnableClientState)(0x845E);
    GL(glEnableClientState)(0x8457);
    // Normals do belong to some of the layouts. Enabling them first shows whether a layout without
    // normals switches them off.
    GL(glEnableClientState)(0x8075);
    GL(glInterleavedArrays)(eFormat, iStride, s_aucBase + 16);
    ArrayLayout o{};
    // Read before the queries, so that the recorded code is that of glInterleavedArrays.
    o.error = GL(glGetError)();
    // Enable, size, type, stride of vertex, normal, colour, texture coordinates.
    const GLenum kPnames[4][4] = {{0x8074, 0x807A, 0x807B, 0x807C},
                                  {0x8075, 0, 0x807E, 0x807F},
                                  {0x8076, 0x8081, 0x8082, 0x8083},
                                  {0x8078, 0x8088, 0x8089, 0x808A}};
    const GLenum kPointers[4] = {0x808E, 0x808F, 0x8090, 0x8092};
    for (int a = 0; a < 4; ++a) {
        // A 0 in the table means there is nothing to ask: a normal has no size, since it is fixed
        // at 3. The value then stays 0 from the initialisation of o, the same on both sides.
        for (int k = 0; k < 4; ++k)
            if (kPnames[a][k] != 0) GL(glGetIntegerv)(kPnames[a][k], &o.values[a][k]);
        void* pv = nullptr;
        GL(glGetPointerv)(kPointers[a], &pv);
        o.offsets[a] = static_cast<const GLubyte*>(pv) - s_aucBase;
    }
    GL(glGetIntegerv)(0x8079, &o.values[4][0]);  // edge flags
    GL(glGetIntegerv)(0x845E, &o.values[4][1]);  // secondary colour
    GL(glGetIntegerv)(0x8457, &o.values[4][2]);  // fog coordinates
    GL(glGetIntegerv)(0x84E1, &o.values[4][3]);  // the client active unit stays
    // Clears whatever the queries themselves may have left, so that it cannot appear as the error
    // of the next case.
    GL(glGetError)();
    return o;
}

TEST_F(OSMesaQueryTest, InterleavedArraysLayOutTheArraysAsMesaDoes) {
    struct Case {
        GLenum format;
        GLsizei stride;
    };
    std::vector<Case> aoCases;
    // 0x2A20 to 0x2A2D makes 14 cases and fills indexes 0 to 13. The four cases below take 14 to
    // 17, and the checks at the end of the test use 16 and 17 by number.
    for (GLenum e = 0x2A20; e <= 0x2A2D; ++e) aoCases.push_back({e, 0});  // the fourteen layouts, packed
    aoCases.push_back({0x2A2D, 64});                                      // a wider stride
    aoCases.push_back({0x2A22, 3});                                       // a stride below the element
    aoCases.push_back({0x2A21, -1});                                      // refused: GL_INVALID_VALUE
    aoCases.push_back({0x2A2E, 0});                                       // refused: GL_INVALID_ENUM
    const auto [aOurs, aTheirs] = OnBothSingleBuffered<std::vector<ArrayLayout>>([&](Resolver r) {
        std::vector<ArrayLayout> a;
        // The cases share one context. After a refused call the answers are those left by the case
        // before it, plus the four arrays that Interleave enables first.
        for (const Case& c : aoCases) a.push_back(Interleave(r, c.format, c.stride));
        return a;
    });
    auto show = [](const ArrayLayout& o) {
        std::string s;
        for (const auto& a : o.values)
            for (GLint v : a) s += std::to_string(v) + " ";
        for (ptrdiff_t d : o.offsets) s += "@" + std::to_string(d) + " ";
        return s + "error " + std::to_string(o.error);
    };
    for (size_t k = 0; k < aoCases.size(); ++k) {
        // Named difference: GL 1.4 and later define glInterleavedArrays to
        // disable the secondary-colour and fog-coordinate arrays too; Mesa
        // disables only the edge-flag and index arrays.
        ArrayLayout oTheirs = aTheirs[k];
        // Only an accepted call disables arrays. After a refused one, the secondary colour and fog
        // coordinate arrays stay enabled on both sides and are compared directly.
        if (aOurs[k].error == 0) {
            EXPECT_EQ(aOurs[k].values[4][1], 0) << "secondary colour";
            EXPECT_EQ(aOurs[k].values[4][2], 0) << "fog coordinates";
            // Adjusts only the local copy, so the failure message still prints what Mesa really
            // answered.
            oTheirs.values[4][1] = oTheirs.values[4][2] = 0;
        }
        EXPECT_TRUE(aOurs[k] == oTheirs) << std::hex << aoCases[k].format << std::dec << " stride " << aoCases[k].stride
                                         << ":\n ours " << show(aOurs[k]) << "\n Mesa " << show(aTheirs[k]);
    }
    // Agreement with Mesa alone would also pass if both sides gave the same wrong code, so the two
    // refusals are checked against fixed values as well.
    EXPECT_EQ(aOurs[16].error, 0x501u);
    EXPECT_EQ(aOurs[17].error, 0x500u);
}

// ---- Push and pop of every mask bit -------------------------------------------------

// Changes state of every attribute group.
void Perturb(Resolver r) {
    GL(glColor4f)(0.1f, 0.2f, 0.3f, 0.4f);
    GL(glPointSize)(3.0f);
    GL(glLineWidth)(2.0f);
    GL(glLineStipple)(2, 0x0F0F);
    GL(glPolygonMode)(0x404, 0x1B01);
    GL(glCullFace)(0x404);
    // Only the first byte is 0x55 and the other 127 are 0, which already differs from the initial
    // stipple of all ones.
    const GLubyte aucStipple[128] = {0x55};
    GL(glPolygonStipple)(aucStipple);
    GL(glPixelTransferf)(0x0D14, 2.0f);
    GL(glPixelZoom)(2.0f, 3.0f);
    GL(glLightf)(0x4000, 0x1206, 45.0f);
    GL(glShadeModel)(0x1D00);
    GL(glFogf)(0x0B62, 0.5f);
    GL(glDepthFunc)(0x203);
    GL(glClearDepth)(0.5);
    GL(glDepthMask)(0);
    GL(glClearAccum)(0.5f, 0.5f, 0.5f, 0.5f);
    GL(glStencilFunc)(0x202, 3, 0xF);
    GL(glClearStencil)(2);
    GL(glViewport)(1, 2, 30, 40);
    GL(glDepthRange)(0.25, 0.75);
    // Leaves the projection matrix selected unless the pushed bit restores the mode. Nothing
    // further down loads or multiplies a matrix, so the order here does no harm.
    GL(glMatrixMode)(0x1701);
    GL(glEnable)(0x0BA1);  // GL_NORMALIZE
    GL(glEnable)(0x0B44);  // GL_CULL_FACE
    GL(glEnable)(0x0BE2);  // GL_BLEND
    GL(glEnable)(0x0C11);  // GL_SCISSOR_TEST
    GL(glBlendFunc)(0x302, 0x303);
    GL(glClearColor)(0.5f, 0.25f, 0.75f, 1.0f);
    GL(glColorMask)(1, 0, 1, 0);
    GL(glHint)(0x0C50, 0x1102);
    GL(glMapGrid1f)(4, 0.0f, 2.0f);
    GL(glListBase)(9);
    GL(glTexEnvi)(0x2300, 0x2200, 0x1E01);
    GL(glTexGeni)(0x2000, 0x2500, 0x2401);
    GL(glScissor)(1, 1, 10, 10);
    GL(glSampleCoverage)(0.5f, 1);
    // From here on the calls change client state, which glPushAttrib does not save. They give the
    // two glPushClientAttrib rounds something to restore, while in the server rounds they simply
    // stay changed.
    GL(glPixelStorei)(0x0CF5, 2);
    GL(glPixelStorei)(0x0D02, 7);
    GL(glVertexPointer)(2, 0x1406, 8, nullptr);
    GL(glEnableClientState)(0x8074);
}

// glPushAttrib's bits (GL_CURRENT_BIT .. GL_SCISSOR_BIT, GL_MULTISAMPLE_BIT) and glPushClientAttrib's.
constexpr GLbitfield kServerBits[] = {0x1,    0x2,    0x4,     0x8,     0x10,    0x20,    0x40,
                                      0x80,   0x100,  0x200,   0x400,   0x800,   0x1000,  0x2000,
                                      0x4000, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000, 0x20000000};
// 0x1 covers the pixel-store modes and 0x2 the vertex arrays.
constexpr GLbitfield kClientBits[] = {0x1, 0x2};

struct PushPopRun {
    // One entry for each round, 21 server bits followed by 2 client bits, so 23 in all.
    std::vector<Snapshot> before, after;
};

PushPopRun PushPopEveryBit(Resolver r) {
    PushPopRun o;
    auto round = [&](bool bClient, GLbitfield uiBit) {
        // Taken anew for every round because state carries over. After the round for bit 0x1, for
        // example, the line width is still the 2 that Perturb set, since that bit saves only
        // current values.
        o.before.push_back(TakeSnapshot(r));
        if (bClient)
            GL(glPushClientAttrib)(uiBit);
        else
            GL(glPushAttrib)(uiBit);
        // Runs between a push and its matching pop, so the attribute stacks are back at the same
        // depth when the round ends.
        Perturb(r);
        if (bClient)
            GL(glPopClientAttrib)();
        else
            GL(glPopAttrib)();
        o.after.push_back(TakeSnapshot(r));
    };
    for (GLbitfield ui : kServerBits) round(false, ui);
    for (GLbitfield ui : kClientBits) round(true, ui);
    return o;
}

TEST_F(OSMesaQueryTest, PushAndPopOfEveryMaskBitRestoreWhatMesaRestores) {
    const auto [oOurs, oTheirs] = OnBothSingleBuffered<PushPopRun>([](Resolver r) { return PushPopEveryBit(r); });
    ASSERT_EQ(oOurs.after.size(), std::size(kServerBits) + std::size(kClientBits));
    std::set<std::string> oSeen;
    for (size_t k = 0; k < oOurs.after.size(); ++k) {
        // Turns the position back into a bit: indexes 0 to 20 are server bits, and 21 and 22 are
        // the client ones.
        const bool bClient = k >= std::size(kServerBits);
        const GLbitfield uiBit = bClient ? kClientBits[k - std::size(kServerBits)] : kServerBits[k];
        // What Mesa restored (equal before the push and after the pop) ours restored too.
        for (size_t n = 0; n < statequery::kTable.size(); ++n) {
            // Mesa decides what a bit should restore: a pname that Mesa itself did not bring back
            // is not demanded here. A pname with a named difference in any form is left out of
            // this check entirely.
            if (!(oTheirs.before[k][n] == oTheirs.after[k][n]) || NamedForms(statequery::kTable[n].pname) != 0)
                continue;
            EXPECT_TRUE(oOurs.before[k][n] == oOurs.after[k][n])
                << (bClient ? "client " : "") << "bit 0x" << std::hex << uiBit << ": "
                << Name(statequery::kTable[n].pname) << " before " << Show(oOurs.before[k][n]) << ", after "
                << Show(oOurs.after[k][n]);
        }
        // And the state after the pop is Mesa's.
        for (const std::string& s : Unnamed(oOurs.after[k], oTheirs.after[k]))
            if (oSeen.insert(s.substr(0, 6)).second)
                ADD_FAILURE() << "after the pop of bit 0x" << std::hex << uiBit << ": " << s;
    }
}

// ---- Texture units past the coordinate sets -----------------------------------------

// glActiveTexture reaches the combined image units (20 here), but only the
// first eight units have coordinate sets and fixed-function texturing: on
// units 8 and up the state of a coordinate set (coordinate generation and
// its enables, the texture matrix, the current coordinates, coordinate
// replacement) is refused with GL_INVALID_OPERATION, and the rest of the
// unit's state answers. Each probe leaves its error and the first four
// words it wrote (a word it did not write stays 0x5A5A5A5A).
struct UnitProbe {
    // More than a label: the test searches it for words such as GEN or MATRIX to decide which
    // error to expect past unit 7, so rewording a probe can change its expected result.
    const char* text;
    // piOut points at 16 pattern-filled words, of which the first four are compared. Being a plain
    // function pointer, it takes a lambda without captures.
    void (*run)(Resolver r, GLint* piOut);
    bool bValues = true;  // false: Mesa writes nothing here (see the row)
};
// The statements come last as variable arguments, because a probe may hold several of them and a
// declaration with commas. A probe that only sets state never touches piOut, hence the
// maybe_unused.
#define PROBE_VALUES(text, values, ...)                                              \
    {                                                                                \
        text, [](Resolver r, [[maybe_unused]] GLint* piOut) { __VA_ARGS__; }, values \
    }
#define PROBE(text, ...) PROBE_VALUES(text, true, __VA_ARGS__)
// The order counts, since the probes run one after another on the same unit: the reads come before
// the calls that enable generation or set a mode, so they see the unit as it was. The eye plane
// probe starts its doubles at -7, so an unwritten answer converts to a defined integer.
const UnitProbe kUnitProbes[] = {
    PROBE("glIsEnabled(GL_TEXTURE_2D)", piOut[0] = GL(glIsEnabled)(0x0DE1)),
    PROBE("glIsEnabled(GL_TEXTURE_CUBE_MAP)", piOut[0] = GL(glIsEnabled)(0x8513)),
    PROBE("glIsEnabled(GL_TEXTURE_GEN_S)", piOut[0] = GL(glIsEnabled)(0x0C60)),
    PROBE("glIsEnabled(GL_TEXTURE_GEN_Q)", piOut[0] = GL(glIsEnabled)(0x0C63)),
    PROBE("glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE)", GL(glGetTexGeniv)(0x2000, 0x2500, piOut)),
    PROBE("glGetTexGenfv(GL_T, GL_OBJECT_PLANE)", GL(glGetTexGenfv)(0x2001, 0x2501, reinterpret_cast<GLfloat*>(piOut))),
    PROBE("glGetTexGendv(GL_R, GL_EYE_PLANE)", GLdouble ad[4] = {-7, -7, -7, -7}; GL(glGetTexGendv)(0x2002, 0x2502, ad);
          for (int k = 0; k < 4; ++k) piOut[k] = static_cast<GLint>(ad[k])),
    PROBE("glGetTexGeniv(GL_S, 0x1234)", GL(glGetTexGeniv)(0x2000, 0x1234, piOut)),
    PROBE("glGetTexEnviv(GL_POINT_SPRITE, GL_COORD_REPLACE)", GL(glGetTexEnviv)(0x8861, 0x8862, piOut)),
    PROBE("glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS)",
          GL(glGetTexEnvfv)(0x8500, 0x8501, reinterpret_cast<GLfloat*>(piOut))),
    PROBE_VALUES("glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE): Mesa leaves the answer unwritten", false,
                 GL(glGetTexEnviv)(0x2300, 0x2200, piOut)),
    PROBE("glGetIntegerv(GL_TEXTURE_BINDING_2D)", GL(glGetIntegerv)(0x8069, piOut)),
    PROBE("glGetFloatv(GL_TEXTURE_MATRIX)", GL(glGetFloatv)(0x0BA8, reinterpret_cast<GLfloat*>(piOut))),
    PROBE("glGetIntegerv(GL_TEXTURE_STACK_DEPTH)", GL(glGetIntegerv)(0x0BA5, piOut)),
    PROBE("glGetFloatv(GL_CURRENT_TEXTURE_COORDS)", GL(glGetFloatv)(0x0B03, reinterpret_cast<GLfloat*>(piOut))),
    PROBE("glGetFloatv(GL_CURRENT_RASTER_TEXTURE_COORDS)", GL(glGetFloatv)(0x0B06, reinterpret_cast<GLfloat*>(piOut))),
    PROBE("glEnable(GL_TEXTURE_GEN_S)", GL(glEnable)(0x0C60)),
    PROBE("glTexGeni(GL_S, GL_OBJECT_LINEAR)", GL(glTexGeni)(0x2000, 0x2500, 0x2401)),
    PROBE_VALUES("glEnable(GL_TEXTURE_2D), then glIsEnabled: the enable is kept on every unit here, Mesa drops it "
                 "past unit 7",
                 false, GL(glEnable)(0x0DE1);
                 piOut[0] = GL(glIsEnabled)(0x0DE1); GL(glDisable)(0x0DE1)),
    PROBE("glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE)", GL(glTexEnvi)(0x2300, 0x2200, 0x1E01)),
};
#undef PROBE
#undef PROBE_VALUES

struct UnitAnswer {
    GLenum error;
    GLint words[4];
};

std::vector<UnitAnswer> ProbeUnits(Resolver r) {
    std::vector<UnitAnswer> o;
    // 7 is the last unit with coordinate sets, 8 the first without, and 19 the last of the 20. The
    // test repeats this list as kUnits, and the two have to stay in step.
    for (GLuint u : {0u, 7u, 8u, 11u, 19u}) {
        GL(glActiveTexture)(0x84C0 + u);
        for (const UnitProbe& p : kUnitProbes) {
            // Sixteen words because the texture matrix query writes 16 floats, although only the
            // first four are kept.
            GLint aiOut[16];
            std::memset(aiOut, 0x5A, sizeof aiOut);
            p.run(r, aiOut);
            // If a side refused the glActiveTexture call itself, that error would still be pending
            // and show up in the unit's first probe.
            UnitAnswer a{GL(glGetError)(), {}};
            std::memcpy(a.words, aiOut, sizeof a.words);
            o.push_back(a);
        }
    }
    GL(glActiveTexture)(0x84C0);
    return o;
}

TEST_F(OSMesaQueryTest, UnitsPastTheCoordinateSetsRefuseTheirCoordinateStateAsMesaDoes) {
    const auto [aOurs, aTheirs] = OnBothSingleBuffered<std::vector<UnitAnswer>>(ProbeUnits);
    ASSERT_EQ(aOurs.size(), aTheirs.size());
    // Five units with 20 probes each give 100 answers. The divisions below depend on that: answer
    // 47 is unit 47 / 20 = 2, the third in kUnits and so unit 8, and probe 47 % 20 = 7.
    ASSERT_EQ(aOurs.size(), 5 * std::size(kUnitProbes));
    const GLuint kUnits[] = {0, 7, 8, 11, 19};
    for (size_t k = 0; k < aOurs.size(); ++k) {
        const UnitProbe& p = kUnitProbes[k % std::size(kUnitProbes)];
        SCOPED_TRACE(testing::Message() << "unit " << kUnits[k / std::size(kUnitProbes)] << ": " << p.text);
        EXPECT_EQ(aOurs[k].error, aTheirs[k].error);
        // The errors above are compared in any case; bValues only drops the comparison of the
        // words.
        if (!p.bValues) continue;
        for (int w = 0; w < 4; ++w) EXPECT_EQ(aOurs[k].words[w], aTheirs[k].words[w]) << "word " << w;
    }
    // The refusals themselves, past unit 7: as GL 2.0 names them.
    for (size_t k = 2 * std::size(kUnitProbes); k < aOurs.size(); ++k) {
        // Starts at index 40, past the answers of units 0 and 7. Those two units are held only to
        // what Mesa does, while from unit 8 on the error code itself is fixed.
        const std::string text = kUnitProbes[k % std::size(kUnitProbes)].text;
        // The search is case-sensitive, so both GEN and TexGen are needed, one for enum names and
        // one for function names. The probe with the bad pname 0x1234 matches too: past unit 7 it
        // must give 0x502, so the unit is refused before the pname is judged.
        const bool bCoordinateSet = text.find("GEN") != std::string::npos || text.find("TexGen") != std::string::npos ||
                                    text.find("COORD") != std::string::npos ||
                                    text.find("MATRIX") != std::string::npos ||
                                    text.find("STACK_DEPTH") != std::string::npos;
        EXPECT_EQ(aOurs[k].error, bCoordinateSet ? 0x502u : 0u) << text;
    }
}

}  // namespace
}  // namespace ctxtest
