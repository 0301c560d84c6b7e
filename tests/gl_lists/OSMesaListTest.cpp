// Display lists beside OSMesa: one call-step table run on both sides, with
// glGetError and a snapshot of every queried value after each step. The
// state after glCallList of every recorded family, compile against
// compile-and-execute, errors raised at execution, glCallLists in its ten
// name types, redefinition while executing, and the capture of client
// memory under the unpack settings of the compile. Where the two differ by
// design a named row says why; any other difference is a fault.
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "Common/ICD/GL/Context/StateQueryTable.h"
#include "Common/ICD/GL/Lists/DisplayList.h"
#include "gl_context/CallSteps.h"

namespace ctxtest {
namespace {

constexpr GLenum kCompile = 0x1300, kCompileAndExecute = 0x1301;

// ---- The snapshot ------------------------------------------------------------------

// One value: the float form of a pname (or of a command's read-back), with
// the error its query left.
struct Value {
    GLfloat f[16];
    GLenum error;
};

bool SameFloat(GLfloat a, GLfloat b) {
    return a == b || (std::isnan(a) && std::isnan(b)) || Ulps(a, b) <= 2 ||
           std::fabs(a - b) <= 1e-6f * (1.0f + std::fabs(a));
}
bool operator==(const Value& a, const Value& b) {
    if (a.error != b.error) return false;
    for (int k = 0; k < 16; ++k)
        if (!SameFloat(a.f[k], b.f[k])) return false;
    return true;
}

// What the snapshot reads besides the query table.
enum Extra : MUINT32 { kStipple0, kStipple1, kStipple2, kStipple3, kTexImage, kMap1, kPixelMap, kExtras };

using Snapshot = std::vector<Value>;

Snapshot TakeSnapshot(Resolver r) {
    static thread_local GLfloat af[512];
    Snapshot o(statequery::kTable.size() + kExtras);
    for (size_t n = 0; n < statequery::kTable.size(); ++n) {
        std::memset(af, 0x5A, sizeof af);
        GL(glGetFloatv)(statequery::kTable[n].pname, af);
        o[n].error = GL(glGetError)();
        std::memcpy(o[n].f, af, sizeof o[n].f);
    }
    Value* po = &o[statequery::kTable.size()];
    // The polygon stipple, 32 bytes a value.
    GLubyte auc[128];
    std::memset(auc, 0x5A, sizeof auc);
    GL(glGetPolygonStipple)(auc);
    for (int k = 0; k < 4; ++k) {
        for (int b = 0; b < 16; ++b)
            po[kStipple0 + k].f[b] = static_cast<GLfloat>(auc[32 * k + 2 * b] << 8 | auc[32 * k + 2 * b + 1]);
        po[kStipple0 + k].error = GL(glGetError)();
    }
    // Level 0 of the bound 2D texture: 2 x 2 RGBA.
    GLubyte aucTexels[16 * 4];
    std::memset(aucTexels, 0x5A, sizeof aucTexels);
    GL(glPixelStorei)(0x0D05, 1);  // GL_PACK_ALIGNMENT
    GL(glGetTexImage)(0x0DE1, 0, 0x1908, 0x1401, aucTexels);
    for (int k = 0; k < 16; ++k) po[kTexImage].f[k] = aucTexels[k];
    po[kTexImage].error = GL(glGetError)();
    GL(glPixelStorei)(0x0D05, 4);
    // The coefficients of GL_MAP1_VERTEX_3 and the red-to-red pixel map.
    std::memset(af, 0, sizeof af);
    GL(glGetMapfv)(0x0D97, 0x0A00, af);
    std::memcpy(po[kMap1].f, af, sizeof po[kMap1].f);
    po[kMap1].error = GL(glGetError)();
    std::memset(af, 0, sizeof af);
    GL(glGetPixelMapfv)(0x0C76, af);
    std::memcpy(po[kPixelMap].f, af, sizeof po[kPixelMap].f);
    po[kPixelMap].error = GL(glGetError)();
    return o;
}

std::string Name(size_t n) {
    if (n >= statequery::kTable.size()) {
        static const char* const kNames[] = {"stipple rows 0-7",   "stipple rows 8-15", "stipple rows 16-23",
                                             "stipple rows 24-31", "texture image",     "map1 vertex3",
                                             "pixel map R to R"};
        return kNames[n - statequery::kTable.size()];
    }
    const statequery::Row& oRow = statequery::kTable[n];
    char sz[64];
    std::snprintf(sz, sizeof sz, "0x%04X %s", oRow.pname, oRow.name != nullptr ? oRow.name : "");
    return sz;
}

std::string Show(const Value& v) {
    std::string s;
    char sz[32];
    for (int k = 0; k < 16; ++k) {
        std::snprintf(sz, sizeof sz, "%g ", v.f[k]);
        s += sz;
    }
    std::snprintf(sz, sizeof sz, "err %x", v.error);
    return s + sz;
}

// Values that differ by design whatever the lists do.
struct NamedValue {
    GLenum pname;
    const char* reason;
};
const NamedValue kNamedValues[] = {
    {0x0B09, "the raster distance is measured at the query, with the matrices of the query"},
    {0x0B05, "the raster index takes the current index; Mesa keeps 1 in an RGBA context"},
    {0x0C20, "Mesa answers the float form of the clear index with the bits of the float"},
    {0x0B32, "the list base is unsigned; Mesa answers 0xFFFFFFFF as -1"},
    {0x84E5, "Mesa's transposed texture matrix is not its GL_TEXTURE_MATRIX of the active unit"},
};
bool IsNamed(size_t n) {
    if (n >= statequery::kTable.size()) return false;
    for (const NamedValue& o : kNamedValues)
        if (o.pname == statequery::kTable[n].pname) return true;
    return false;
}

// The differences between the two sides after a step. A value that differs
// at creation (a limit, a default the query comparisons name) and is not
// equal now is compared by whether it changed since; every other value by
// its answer.
std::vector<std::string> Differences(const Snapshot& oOurs0, const Snapshot& oTheirs0, const Snapshot& oOurs,
                                     const Snapshot& oTheirs) {
    std::vector<std::string> a;
    for (size_t n = 0; n < oOurs.size(); ++n) {
        if (IsNamed(n) || oOurs[n] == oTheirs[n]) continue;
        const bool bSame = !(oOurs0[n] == oTheirs0[n]) && !(oOurs[n] == oOurs0[n]) == !(oTheirs[n] == oTheirs0[n]);
        if (!bSame) a.push_back(Name(n) + ": ours " + Show(oOurs[n]) + ", Mesa " + Show(oTheirs[n]));
    }
    return a;
}

// ---- The call-step table -----------------------------------------------------------

const GLfloat kMatrix[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 4, 5, 6, 1};
const GLfloat kLight[4] = {0.25f, 0.5f, 0.75f, 1.0f};
const GLfloat kPosition[4] = {1, 2, 3, 0};
const GLdouble kPlane[4] = {1, 0, 0, 0.5};
const GLfloat kControl[6] = {0, 0, 0, 1, 2, 3};
const GLfloat kPixelMapValues[2] = {0.25f, 0.75f};
// Client memory that a list copies at compile; the table rewrites it before the call.
GLubyte g_aucImage[8 * 4 * 4];
GLubyte g_aucStipple[4 * 40];
const GLubyte kNames8[] = {1, 0xFF, 3};

// A family of recorded commands: compiled into list n (nothing changes, no
// error), then called.
#define FAMILY(n, text, ...)                                                         \
    SAME("compile " text, GL(glNewList)(n, kCompile); __VA_ARGS__; GL(glEndList)()), \
        SAME("call " text, GL(glCallList)(n))

// Lists 1-12, each adding its name to the modelview's x translation and its
// square to y, and leaving name / 16 as the current red.
void DefineCountingLists(Resolver r) {
    for (int k = 1; k <= 12; ++k) {
        GL(glNewList)(k, kCompile);
        GL(glTranslatef)(static_cast<GLfloat>(k), static_cast<GLfloat>(k * k), 0);
        GL(glColor3f)(k / 16.0f, 0, 0);
        GL(glEndList)();
    }
}
// A step whose error the list commands define, the same on both sides.
#define STEP_ERROR(text, error, ...)                        \
    {                                                       \
        text, [](Resolver r) { __VA_ARGS__; }, error, error \
    }

#define CALL_LISTS(text, base, n, type, ...)                                                            \
    SAME("glCallLists " text, static const unsigned char kData[] = {__VA_ARGS__}; GL(glLoadIdentity)(); \
         GL(glListBase)(base); GL(glCallLists)(n, type, kData))

const CallStep kListSteps[] = {
    // Every recorded family: state only after the call.
    FAMILY(1, "current values", GL(glColor4f)(0.1f, 0.2f, 0.3f, 0.4f); GL(glNormal3f)(0, 0.6f, 0.8f);
           GL(glTexCoord4f)(1, 2, 3, 4); GL(glSecondaryColor3f)(0.5f, 0.25f, 0.125f); GL(glFogCoordf)(2);
           GL(glMultiTexCoord4f)(0x84C1, 5, 6, 7, 8); GL(glEdgeFlag)(0); GL(glIndexf)(3)),
    FAMILY(2, "matrices", GL(glMatrixMode)(0x1701); GL(glLoadMatrixf)(kMatrix); GL(glMultMatrixf)(kMatrix);
           GL(glMatrixMode)(0x1700); GL(glTranslated)(1, 2, 3); GL(glRotatef)(30, 0, 0, 1); GL(glScalef)(2, 2, 2);
           GL(glPushMatrix)(); GL(glOrtho)(-1, 1, -1, 1, -1, 1); GL(glMatrixMode)(0x1702);
           GL(glFrustum)(-1, 1, -1, 1, 1, 3); GL(glMatrixMode)(0x1700)),
    FAMILY(3, "lighting", GL(glLightfv)(0x4000, 0x1201, kLight); GL(glLightfv)(0x4001, 0x1203, kPosition);
           GL(glLightf)(0x4000, 0x1206, 45); GL(glMaterialfv)(0x408, 0x1600, kLight);
           GL(glMaterialf)(0x404, 0x1601, 20); GL(glLightModelf)(0x0B52, 1); GL(glColorMaterial)(0x404, 0x1201);
           GL(glShadeModel)(0x1D00); GL(glEnable)(0x0B50); GL(glEnable)(0x4001)),
    FAMILY(4, "rasterization", GL(glPolygonMode)(0x408, 0x1B01); GL(glCullFace)(0x404); GL(glFrontFace)(0x900);
           GL(glLineWidth)(3); GL(glPointSize)(4); GL(glLineStipple)(2, 0x0F0F); GL(glPolygonOffset)(1, 2);
           GL(glEnable)(0x0B44); GL(glEnable)(0x0B24)),
    FAMILY(5, "fragment operations", GL(glBlendFunc)(0x302, 0x303); GL(glBlendColor)(0.1f, 0.2f, 0.3f, 0.4f);
           GL(glBlendEquation)(0x800A); GL(glAlphaFunc)(0x204, 0.5f); GL(glDepthFunc)(0x203);
           GL(glStencilFunc)(0x202, 3, 0xF); GL(glStencilOp)(0x1E00, 0x1E01, 0x1E02); GL(glLogicOp)(0x1506);
           GL(glEnable)(0x0BE2); GL(glEnable)(0x0B71); GL(glEnable)(0x0BF2); GL(glScissor)(1, 1, 10, 10)),
    FAMILY(6, "buffers and masks", GL(glClearColor)(0.5f, 0.25f, 0.75f, 1); GL(glClearDepth)(0.5);
           GL(glClearStencil)(2); GL(glClearAccum)(0.1f, 0.2f, 0.3f, 0.4f); GL(glClearIndex)(5);
           GL(glColorMask)(1, 0, 1, 0); GL(glDepthMask)(0); GL(glStencilMask)(0xF0); GL(glIndexMask)(3);
           GL(glDrawBuffer)(0x404); GL(glReadBuffer)(0x404)),
    FAMILY(7, "viewport, fog, hints", GL(glViewport)(1, 2, 30, 40); GL(glDepthRange)(0.25, 0.75);
           GL(glFogf)(0x0B62, 0.5f); GL(glFogfv)(0x0B66, kLight); GL(glFogi)(0x0B65, 0x2601);
           GL(glHint)(0x0C50, 0x1102); GL(glEnable)(0x0B60)),
    FAMILY(8, "textures", GL(glActiveTexture)(0x84C1); GL(glBindTexture)(0x0DE1, 5);
           GL(glTexParameteri)(0x0DE1, 0x2801, 0x2600); GL(glTexEnvi)(0x2300, 0x2200, 0x2101);
           GL(glTexGeni)(0x2000, 0x2500, 0x2401); GL(glEnable)(0x0DE1); GL(glActiveTexture)(0x84C0)),
    FAMILY(9, "pixels and raster position", GL(glPixelTransferf)(0x0D14, 2); GL(glPixelZoom)(2, 3);
           GL(glPixelMapfv)(0x0C76, 2, kPixelMapValues); GL(glRasterPos3f)(0.5f, 0.5f, 0); GL(glWindowPos2i)(3, 4)),
    FAMILY(10, "evaluators, clip planes, attribute stack", GL(glMap1f)(0x0D97, 0, 1, 3, 2, kControl);
           GL(glMapGrid1f)(4, 0, 2); GL(glClipPlane)(0x3000, kPlane); GL(glEnable)(0x3000); GL(glPushAttrib)(0x40);
           GL(glDisable)(0x0B50); GL(glPopAttrib)(); GL(glListBase)(7); GL(glLoadName)(3)),
    FAMILY(11, "separate and later state", GL(glStencilFuncSeparate)(0x405, 0x201, 7, 0x3F);
           GL(glStencilOpSeparate)(0x404, 0x1E01, 0x150A, 0x8507); GL(glBlendFuncSeparate)(0x300, 0x301, 0x302, 0x304);
           GL(glBlendEquationSeparate)(0x800B, 0x8008); GL(glPointParameterf)(0x8128, 2); GL(glSampleCoverage)(0.5f, 1);
           GL(glLoadTransposeMatrixf)(kMatrix); GL(glMultTransposeMatrixf)(kMatrix); GL(glLightModelfv)(0x0B53, kLight);
           GL(glTexParameterfv)(0x0DE1, 0x1004, kLight); GL(glWindowPos3f)(5, 6, 0.25f);
           GL(glMapGrid2f)(3, 0, 1, 5, 1, 2); GL(glMap2f)(0x0DB7, 0, 1, 3, 2, 0, 1, 6, 1, kControl);
           GL(glActiveTexture)(0x84C2)),
    // Compile and execute: the state changes at once, and again when called.
    SAME("compile and execute a colour", GL(glNewList)(11, kCompileAndExecute); GL(glColor3f)(0.75f, 0.5f, 0.25f);
         GL(glTranslatef)(1, 0, 0); GL(glEndList)()),
    SAME("call it", GL(glCallList)(11)),
    // The commands that run at once record nothing.
    SAME("compile commands that run at once", GL(glNewList)(12, kCompile); GL(glPixelStorei)(0x0CF5, 2);
         GL(glEnableClientState)(0x8074); GL(glVertexPointer)(2, 0x1406, 8, nullptr); GL(glEndList)()),
    SAME("undo them, call the list", GL(glPixelStorei)(0x0CF5, 4); GL(glDisableClientState)(0x8074);
         GL(glCallList)(12)),
    // Errors arise at execution, not at compile.
    STEP_ERROR("compile glEnable(0x1234)", 0, GL(glNewList)(13, kCompile); GL(glEnable)(0x1234); GL(glEndList)()),
    STEP_ERROR("call glEnable(0x1234)", 0x500, GL(glCallList)(13)),
    STEP_ERROR("compile glLineWidth(-1)", 0, GL(glNewList)(14, kCompile); GL(glLineWidth)(-1); GL(glEndList)()),
    STEP_ERROR("call glLineWidth(-1)", 0x501, GL(glCallList)(14)),
    STEP_ERROR("compile glPopMatrix on the bottom", 0, GL(glNewList)(15, kCompile); GL(glMatrixMode)(0x1701);
               GL(glPopMatrix)(); GL(glEndList)()),
    STEP_ERROR("call glPopMatrix on the bottom", 0x504, GL(glCallList)(15)),
    STEP_ERROR("compile and execute glEnable(0x1234)", 0x500, GL(glNewList)(16, kCompileAndExecute);
               GL(glEnable)(0x1234); GL(glEndList)()),
    STEP_ERROR("glNewList inside a list", 0x502, GL(glNewList)(17, kCompile); GL(glNewList)(18, kCompile)),
    SAME("glEndList of the outer list", GL(glEndList)()),
    SAME("glMatrixMode(GL_MODELVIEW), glLoadIdentity", GL(glMatrixMode)(0x1700); GL(glLoadIdentity)()),
    // glCallLists in every name type, with the base added and wrapping.
    SAME("define lists 1-12", DefineCountingLists(r)),
    CALL_LISTS("GL_BYTE, negative names", 2, 3, 0x1400, 1, 0xFF, 3),
    CALL_LISTS("GL_UNSIGNED_BYTE, an undefined name", 0, 3, 0x1401, 1, 2, 200),
    CALL_LISTS("GL_SHORT", 3, 2, 0x1402, 0xFF, 0xFF, 4, 0),
    CALL_LISTS("GL_UNSIGNED_SHORT", 0, 2, 0x1403, 5, 0, 0xFF, 0xFF),
    CALL_LISTS("GL_INT", 0, 2, 0x1404, 6, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF),
    CALL_LISTS("GL_UNSIGNED_INT, base wraps", 2, 2, 0x1405, 7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF),
    SAME("glCallLists GL_FLOAT names", static const GLfloat kF[] = {2.0f, 3.7f, 12.0f, -1.0f, 1e10f};
         GL(glLoadIdentity)(); GL(glListBase)(0); GL(glCallLists)(5, 0x1406, kF)),
    CALL_LISTS("GL_2_BYTES", 0, 2, 0x1407, 0, 1, 0, 2),
    CALL_LISTS("GL_3_BYTES", 0, 2, 0x1408, 0, 0, 3, 0, 0, 4),
    CALL_LISTS("GL_4_BYTES", 0, 2, 0x1409, 0, 0, 0, 5, 0, 0, 0, 6),
    CALL_LISTS("GL_UNSIGNED_BYTE, base 0xFFFFFFFF", 0xFFFFFFFFu, 2, 0x1401, 2, 4),
    CALL_LISTS("count 0", 0, 0, 0x1401, 1),
    STEP_ERROR("glCallLists count -1", 0x501, static const GLubyte kOne = 1; GL(glCallLists)(-1, 0x1401, &kOne)),
    STEP_ERROR("glCallLists type 0x1234", 0x500, static const GLubyte kOne = 1; GL(glCallLists)(1, 0x1234, &kOne)),
    SAME("glListBase(0)", GL(glListBase)(0); GL(glLoadIdentity)()),
    // Redefinition while executing: the old definition runs until glEndList.
    SAME("define list 20 red", GL(glNewList)(20, kCompile); GL(glColor3f)(1, 0, 0); GL(glTranslatef)(1, 0, 0);
         GL(glEndList)()),
    SAME("redefine list 20 under compile and execute, calling the old one", GL(glNewList)(20, kCompileAndExecute);
         GL(glCallList)(20); GL(glColor3f)(0, 1, 0); GL(glEndList)()),
    SAME("call the new list 20", GL(glColor3f)(0, 0, 1); GL(glLoadIdentity)(); GL(glCallList)(20)),
    // Client memory is copied at compile under the unpack settings of the compile.
    SAME("fill the client memory", (void)r;
         for (unsigned k = 0; k < sizeof g_aucImage; ++k) g_aucImage[k] = static_cast<GLubyte>(k * 7 + 1);
         for (unsigned k = 0; k < sizeof g_aucStipple; ++k) g_aucStipple[k] = static_cast<GLubyte>(k * 13 + 5)),
    SAME("compile images under skips and row length", GL(glBindTexture)(0x0DE1, 9); GL(glPixelStorei)(0x0CF5, 1);
         GL(glPixelStorei)(0x0CF2, 6); GL(glPixelStorei)(0x0CF4, 1); GL(glPixelStorei)(0x0CF3, 1);
         GL(glNewList)(21, kCompile); GL(glTexImage2D)(0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, g_aucImage);
         GL(glPolygonStipple)(g_aucStipple); GL(glEndList)()),
    SAME("change the memory and the unpack settings", std::memset(g_aucImage, 0, sizeof g_aucImage);
         std::memset(g_aucStipple, 0, sizeof g_aucStipple); GL(glPixelStorei)(0x0CF5, 4); GL(glPixelStorei)(0x0CF2, 0);
         GL(glPixelStorei)(0x0CF4, 0); GL(glPixelStorei)(0x0CF3, 0)),
    SAME("call the image list", GL(glCallList)(21)),
    SAME("compile glTexSubImage2D and glBitmap, LSB first", GL(glPixelStorei)(0x0CF1, 1);
         std::memset(g_aucImage, 0xC3, sizeof g_aucImage); GL(glNewList)(22, kCompile);
         GL(glTexSubImage2D)(0x0DE1, 0, 1, 0, 1, 2, 0x1908, 0x1401, g_aucImage);
         GL(glBitmap)(8, 2, 0, 0, 3, 4, g_aucStipple); GL(glEndList)(); GL(glPixelStorei)(0x0CF1, 0);
         std::memset(g_aucImage, 0, sizeof g_aucImage)),
    SAME("call it", GL(glCallList)(22)),
    // Deleted lists call nothing.
    SAME("glDeleteLists(1, 22), call 20", GL(glDeleteLists)(1, 22); GL(glColor3f)(0, 0, 0); GL(glCallList)(20)),
};

// One side: the snapshot at creation, then the error and a snapshot after every step.
struct StepRun {
    Snapshot initial;
    std::vector<GLenum> errors;
    std::vector<Snapshot> snapshots;
};

StepRun RunWithSnapshots(Resolver r) {
    StepRun o;
    o.initial = TakeSnapshot(r);
    for (const CallStep& s : kListSteps) {
        s.run(r);
        o.errors.push_back(GL(glGetError)());
        o.snapshots.push_back(TakeSnapshot(r));
    }
    return o;
}

class OSMesaListTest : public HeadlessTest {};

TEST_F(OSMesaListTest, AfterEveryStepTheErrorAndTheStateAreMesas) {
    const auto [oOurs, oTheirs] = OnBothSingleBuffered<StepRun>([](Resolver r) { return RunWithSnapshots(r); });
    ASSERT_EQ(oOurs.errors.size(), std::size(kListSteps));
    std::set<std::string> oSeen;
    for (size_t k = 0; k < std::size(kListSteps); ++k) {
        const CallStep& s = kListSteps[k];
        if (s.ours == 0xFFFF) {
            EXPECT_EQ(oOurs.errors[k], oTheirs.errors[k]) << s.text;
        } else {
            EXPECT_EQ(oOurs.errors[k], s.ours) << s.text;
            EXPECT_EQ(oTheirs.errors[k], s.theirs) << s.text << " (Mesa)";
        }
        // Each difference reported once, at the step that made it.
        for (const std::string& d :
             Differences(oOurs.initial, oTheirs.initial, oOurs.snapshots[k], oTheirs.snapshots[k]))
            if (oSeen.insert(d.substr(0, 24)).second) ADD_FAILURE() << "after \"" << s.text << "\": " << d;
    }
}

// ---- Conversions of the recorded current values ---------------------------------------

// The current colour and normal after a list holding one command is called.
struct Current {
    GLfloat color[4], normal[3];
};

TEST_F(OSMesaListTest, RecordedIntegerColoursAndNormalsConvertAsMesaWithinOneUlp) {
    using Fill = void (*)(Resolver);
    const std::pair<const char*, Fill> kCases[] = {
        {"glColor3b(0, 127, -128)", [](Resolver r) { GL(glColor3b)
                                                     (0, 127, -128); }},
        {"glColor4b(-1, 1, 64, -64)", [](Resolver r) { GL(glColor4b)
                                                       (-1, 1, 64, -64); }},
        {"glColor3s(-32768, 32767, 1)", [](Resolver r) { GL(glColor3s)
                                                         (-32768, 32767, 1); }},
        {"glColor3i(INT_MIN, INT_MAX, 1)",
         [](Resolver r) { GL(glColor3i)
                          (std::numeric_limits<GLint>::min(), std::numeric_limits<GLint>::max(), 1); }},
        {"glColor4ub(255, 128, 1, 0)", [](Resolver r) { GL(glColor4ub)
                                                        (255, 128, 1, 0); }},
        {"glColor3us(65535, 32768, 1)", [](Resolver r) { GL(glColor3us)
                                                         (65535, 32768, 1); }},
        {"glColor3ui(UINT_MAX, 1, 0x80000000)", [](Resolver r) { GL(glColor3ui)
                                                                 (0xFFFFFFFFu, 1, 0x80000000u); }},
        {"glNormal3i(0, 0, 0)", [](Resolver r) { GL(glNormal3i)
                                                 (0, 0, 0); }},
        {"glNormal3b(-128, 127, 1)", [](Resolver r) { GL(glNormal3b)
                                                      (-128, 127, 1); }},
        {"glNormal3s(-32768, 32767, -1)", [](Resolver r) { GL(glNormal3s)
                                                           (-32768, 32767, -1); }},
        {"glNormal3i(INT_MIN, INT_MAX, -1)",
         [](Resolver r) { GL(glNormal3i)
                          (std::numeric_limits<GLint>::min(), std::numeric_limits<GLint>::max(), -1); }},
    };
    const auto [aOurs, aTheirs] = OnBothSingleBuffered<std::vector<Current>>([&](Resolver r) {
        std::vector<Current> a;
        for (const auto& c : kCases) {
            GL(glColor4f)(9, 9, 9, 9);
            GL(glNormal3f)(9, 9, 9);
            GL(glNewList)(1, kCompile);
            c.second(r);
            GL(glEndList)();
            GL(glCallList)(1);
            Current o{};
            GL(glGetFloatv)(0x0B00, o.color);
            GL(glGetFloatv)(0x0B02, o.normal);
            a.push_back(o);
        }
        return a;
    });
    for (size_t k = 0; k < std::size(kCases); ++k) {
        for (int c = 0; c < 4; ++c)
            EXPECT_LE(Ulps(aOurs[k].color[c], aTheirs[k].color[c]), 1)
                << kCases[k].first << " colour " << c << ": ours " << aOurs[k].color[c] << ", Mesa "
                << aTheirs[k].color[c];
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(Ulps(aOurs[k].normal[c], aTheirs[k].normal[c]), 1)
                << kCases[k].first << " normal " << c << ": ours " << aOurs[k].normal[c] << ", Mesa "
                << aTheirs[k].normal[c];
    }
}

// ---- Feedback of executed lists ---------------------------------------------------

struct Feedback {
    GLint count;
    GLfloat values[128];
};

// The commands of the feedback list. The projection maps object to window
// coordinates one to one (x, y in pixels, z in [0, 1] as depth), so that the
// feedback compares the vertices, colours and tokens the list replays.
GLfloat g_afLine[6];
void FeedbackCommands(Resolver r) {
    GL(glPassThrough)(7);
    GL(glDrawArrays)(0x0001, 0, 2);  // GL_LINES from the vertex array
    GL(glBegin)(0x0000);
    GL(glArrayElement)(1);
    GL(glEnd)();
    GL(glBegin)(0x0004);  // GL_TRIANGLES
    GL(glColor3f)(1, 0, 0);
    GL(glVertex3f)(16, 12, 0.5f);
    GL(glColor3f)(0, 1, 0);
    GL(glVertex3f)(48, 12, 0.5f);
    GL(glColor3f)(0, 0, 1);
    GL(glVertex3f)(32, 36, 0.625f);
    GL(glEnd)();
    GL(glBegin)(0x0000);  // GL_POINTS
    GL(glVertex3f)(40, 30, 0.5f);
    GL(glEnd)();
}

Feedback FeedbackOf(Resolver r, bool bList) {
    static thread_local GLfloat s_af[128];
    GL(glMatrixMode)(0x1701);
    GL(glOrtho)(0, 64, 0, 48, 0, -1);
    GL(glMatrixMode)(0x1700);
    const GLfloat kLine[6] = {8, 8, 0.25f, 56, 40, 0.75f};
    std::memcpy(g_afLine, kLine, sizeof kLine);
    GL(glVertexPointer)(3, 0x1406, 0, g_afLine);
    GL(glEnableClientState)(0x8074);
    if (bList) {
        GL(glNewList)(1, kCompile);
        FeedbackCommands(r);
        GL(glEndList)();
        // The list holds the array's vertices as they were at compile.
        std::memset(g_afLine, 0, sizeof g_afLine);
    }
    std::memset(s_af, 0, sizeof s_af);
    GL(glFeedbackBuffer)(128, 0x0602, s_af);  // GL_3D_COLOR
    GL(glRenderMode)(0x1C01);
    if (bList)
        GL(glCallList)(1);
    else
        FeedbackCommands(r);
    Feedback o{};
    o.count = GL(glRenderMode)(0x1C00);
    std::memcpy(o.values, s_af, sizeof o.values);
    return o;
}

// A called list feeds back what the same commands feed back in immediate
// mode, the array vertices as they were at compile. Mesa's reference is its
// immediate-mode feedback: its replay of this list feeds back other
// primitives (a degenerate triangle, the point lost).
TEST_F(OSMesaListTest, FeedbackOfACalledListIsThatOfTheSameCommands) {
    const auto [oOurs, oTheirs] = OnBothSingleBuffered<Feedback>([](Resolver r) { return FeedbackOf(r, true); });
    const auto [oOursImmediate, oTheirsImmediate] =
        OnBothSingleBuffered<Feedback>([](Resolver r) { return FeedbackOf(r, false); });
    // Pass-through 2, the line 1 + 2 x 7, the array point 1 + 7, the triangle 2 + 3 x 7, the point 1 + 7.
    ASSERT_EQ(oTheirsImmediate.count, 56);
    ASSERT_EQ(oOurs.count, oTheirsImmediate.count);
    ASSERT_EQ(oOursImmediate.count, oTheirsImmediate.count);
    for (GLint k = 0; k < oTheirsImmediate.count; ++k) {
        EXPECT_EQ(Bits(oOurs.values[k]), Bits(oOursImmediate.values[k])) << "word " << k;
        // Named: the segment of GL_LINES is a GL_LINE_RESET_TOKEN here, as
        // the stipple restarts with every segment; Mesa sends GL_LINE_TOKEN.
        const GLfloat fTheirs = k == 2 && oTheirsImmediate.values[k] == 0x0702 ? 0x0707 : oTheirsImmediate.values[k];
        EXPECT_TRUE(SameFloat(oOurs.values[k], fTheirs))
            << "word " << k << ": ours " << oOurs.values[k] << ", Mesa " << oTheirsImmediate.values[k];
    }
    EXPECT_NE(oTheirs.count, 56) << "Mesa's list replay now feeds back what its immediate mode does";
}

// ---- Array draws executed between glBegin and glEnd ---------------------------------

// What a step fed back and the error it left.
struct FedBack {
    Feedback feedback;
    GLenum error;
};

// The array commands a list records, given again as the same commands
// between the caller's glBegin and glEnd (or in immediate mode).
GLfloat g_afArray[9];
void ArrayDraws(Resolver r) {
    static const GLubyte kIndices[2] = {2, 0};
    static const GLint kFirsts[2] = {0, 1};
    static const GLsizei kCounts[2] = {2, 2};
    GL(glDrawArrays)(0x0004, 0, 3);  // GL_TRIANGLES
    GL(glDrawElements)(0x0000, 2, 0x1401, kIndices);
    GL(glMultiDrawArrays)(0x0001, kFirsts, kCounts, 2);
    GL(glDrawRangeElements)(0x0000, 0, 2, 2, 0x1401, kIndices);
}
void OpenPoint(Resolver r) {
    GL(glBegin)(0x0000);
    GL(glVertex3f)(4, 4, 0.5f);
}
void ClosePoint(Resolver r) {
    GL(glVertex3f)(60, 44, 0.5f);
    GL(glEnd)();
}

// The cases: each runs its commands once through a list and once as given.
struct ListCase {
    const char* text;
    void (*before)(Resolver);  // run before the list is called (or the body given)
    void (*body)(Resolver);    // compiled into the list
    void (*after)(Resolver);
};
const ListCase kArrayDrawCases[] = {
    {"array draws between the caller's glBegin and glEnd", OpenPoint, ArrayDraws, ClosePoint},
    {"array draws outside glBegin and glEnd", [](Resolver) {}, ArrayDraws, [](Resolver) {}},
    {"array draws inside the list's own glBegin and glEnd", [](Resolver) {},
     [](Resolver r) {
         OpenPoint(r);
         ArrayDraws(r);
         ClosePoint(r);
     },
     [](Resolver) {}},
    // Mesa takes the adjacency modes and GL_PATCHES after GL_POLYGON: 0x0F
    // is no mode of either side.
    {"glBegin of a mode past GL_POLYGON", [](Resolver) {},
     [](Resolver r) {
         GL(glBegin)(0x000F);
         GL(glVertex3f)(8, 8, 0.5f);
         GL(glEnd)();
     },
     [](Resolver) {}},
};

FedBack RunArrayDrawCase(Resolver r, const ListCase& c, bool bList) {
    static thread_local GLfloat s_af[128];
    GL(glMatrixMode)(0x1701);
    GL(glLoadIdentity)();
    GL(glOrtho)(0, 64, 0, 48, 0, -1);
    GL(glMatrixMode)(0x1700);
    const GLfloat kArray[9] = {8, 8, 0.25f, 56, 8, 0.5f, 32, 40, 0.75f};
    std::memcpy(g_afArray, kArray, sizeof kArray);
    GL(glVertexPointer)(3, 0x1406, 0, g_afArray);
    GL(glEnableClientState)(0x8074);
    if (bList) {
        GL(glNewList)(1, kCompile);
        c.body(r);
        GL(glEndList)();
    }
    FedBack o{};
    GL(glGetError)();
    std::memset(s_af, 0, sizeof s_af);
    GL(glFeedbackBuffer)(128, 0x0602, s_af);  // GL_3D_COLOR
    GL(glRenderMode)(0x1C01);
    c.before(r);
    if (bList)
        GL(glCallList)(1);
    else
        c.body(r);
    c.after(r);
    o.error = GL(glGetError)();
    o.feedback.count = GL(glRenderMode)(0x1C00);
    std::memcpy(o.feedback.values, s_af, sizeof o.feedback.values);
    GL(glDeleteLists)(1, 1);
    return o;
}

// A called list runs each recorded array draw as one command, the same
// command given immediately: between glBegin and glEnd it is refused with
// GL_INVALID_OPERATION and adds no vertex and ends nothing; outside, it
// draws. A glBegin of no primitive mode records its GL_INVALID_ENUM when
// the list runs. Mesa's immediate mode is the reference (its own replay of
// such lists can fail in feedback mode).
TEST_F(OSMesaListTest, ACalledArrayDrawRunsAsTheSameCommandGivenThen) {
    auto expectMesas = [](const FedBack& oOurs, const FedBack& oMesa, const std::string& sText) {
        EXPECT_EQ(oOurs.error, oMesa.error) << sText;
        ASSERT_EQ(oOurs.feedback.count, oMesa.feedback.count) << sText;
        for (GLint k = 0; k < oMesa.feedback.count; ++k) {
            // The segments of GL_LINES are GL_LINE_RESET_TOKENs here (the
            // stipple restarts with each), GL_LINE_TOKENs in Mesa.
            const GLfloat fOurs = oOurs.feedback.values[k], fTheirs = oMesa.feedback.values[k];
            const bool bLineToken = fTheirs == 0x0702 && fOurs == 0x0707;
            EXPECT_TRUE(bLineToken || SameFloat(fOurs, fTheirs))
                << sText << ", word " << k << ": ours " << fOurs << ", Mesa " << fTheirs;
        }
    };
    const DisplayListOptions oSaved = g_oDisplayListOptions;
    for (const ListCase& c : kArrayDrawCases) {
        // Our side calls the list, untracked and then tracked (rebuilt by the
        // geometry optimizer as it first runs); Mesa's gives the commands.
        for (const MUINT8 ucOptions : {1, 0}) {
            g_oDisplayListOptions.optionByte = ucOptions;
            const auto [oOurs, oMesa] =
                OnBothSingleBuffered<FedBack>([&](Resolver r) { return RunArrayDrawCase(r, c, r != PeerProc); });
            expectMesas(oOurs, oMesa, std::string(c.text) + (ucOptions ? ", called list" : ", tracked list"));
        }
        const auto [oOursImmediate, oMesa] =
            OnBothSingleBuffered<FedBack>([&](Resolver r) { return RunArrayDrawCase(r, c, false); });
        expectMesas(oOursImmediate, oMesa, std::string(c.text) + ", immediate");
    }
    g_oDisplayListOptions = oSaved;
}

// ---- Differences by design ----------------------------------------------------------

struct NamedAnswers {
    GLfloat nestedTranslation;
    GLboolean generatedIsList;
    GLenum negativeCountBadType;
};

TEST_F(OSMesaListTest, NamedDifferences) {
    const auto [oOurs, oTheirs] = OnBothSingleBuffered<NamedAnswers>([](Resolver r) {
        NamedAnswers o{};
        // A list that calls itself: each level translates by one.
        GL(glNewList)(1, kCompile);
        GL(glTranslatef)(1, 0, 0);
        GL(glCallList)(1);
        GL(glEndList)();
        GL(glCallList)(1);
        GLfloat af[16];
        GL(glGetFloatv)(0x0BA6, af);
        o.nestedTranslation = af[12];
        const GLuint ui = GL(glGenLists)(1);
        o.generatedIsList = GL(glIsList)(ui);
        GL(glGetError)();
        static const GLubyte kOne = 1;
        GL(glCallLists)(-1, 0x1234, &kOne);
        o.negativeCountBadType = GL(glGetError)();
        return o;
    });
    // Lists nest 65 deep here, 64 in Mesa.
    EXPECT_EQ(oOurs.nestedTranslation, 65.0f);
    EXPECT_EQ(oTheirs.nestedTranslation, 64.0f) << "Mesa";
    // A name glGenLists reserved is no list until glNewList defines it; Mesa
    // keeps an empty list under it.
    EXPECT_EQ(oOurs.generatedIsList, 0);
    EXPECT_EQ(oTheirs.generatedIsList, 1) << "Mesa";
    // A negative count is checked first here; Mesa checks the type first.
    EXPECT_EQ(oOurs.negativeCountBadType, 0x501u);
    EXPECT_EQ(oTheirs.negativeCountBadType, 0x500u) << "Mesa";
}

}  // namespace
}  // namespace ctxtest
