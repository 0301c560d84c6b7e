// The command interface and its command sets: the slot order, the null set
// of threads without a context, the refusing set and the wrapped set that is
// live between glBegin and glEnd.
#include <cstring>
#include <limits>

#include "GLDispatchSupport.h"
#include "testbed/xserver/XServerLog.h"

namespace gltest {
namespace {

// The byte offset of a virtual operation in the table, from the native
// member-function pointer (its function word is the offset plus one).
template <class M>
MUINT64 VirtualSlotOffset(M pmf) {
    // The platform's C++ ABI represents a pointer to a member function as two words, the function
    // word and an adjustment to the object pointer. With 8-byte slots, slot 3 is stored as 25 and
    // comes back as 24. For a member that is not virtual the word is a code address and the result
    // means nothing.
    struct {
        MUINT64 ptr, adj;
    } rep;
    // A member pointer cannot be cast to an integer, so its bytes are copied. A different size
    // would mean a different layout, and the build stops here instead of reading wrong words.
    static_assert(sizeof(rep) == sizeof(pmf));
    std::memcpy(&rep, &pmf, sizeof(rep));
    return rep.ptr - 1;
}

TEST(CommandInterfaceTest, EveryCommandSitsAtItsSlot) {
// Ties the slot number in the command list to the order of the virtual functions in GLApi. For
// example, slot 172 must lie at byte 172 x 8 = 1376. Adding or moving a virtual function shifts
// those behind it and makes their expectations fail by name.
#define R7V_TEST_SLOT(Slot, Name, ...) \
    EXPECT_EQ(VirtualSlotOffset(&GLApi::Name), static_cast<MUINT64>(Slot) * sizeof(void*)) << #Name;
    R7V_GL_COMMANDS(R7V_TEST_SLOT, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP,
                    R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP)
#undef R7V_TEST_SLOT
}

// Declared here only so that its address can be compared with the table entries.
extern "C" void __cxa_pure_virtual();
// The symbol is the mangled name of the table, with 5 as the length of the class name. Renaming
// GLApi or moving it into a namespace changes the symbol, and this declaration must follow.
extern "C" void* _ZTV5GLApi[];  // GLApi's table: offset to top, type information, then the slots

TEST(CommandInterfaceTest, EverySlotOfTheBareInterfaceLogsAndReturns) {
    // Skips the two header words, so that index 0 is the first command slot.
    void** ppvSlots = _ZTV5GLApi + 2;
    for (MUINT32 uiSlot = 0; uiSlot < glslot::kCommandSlots; ++uiSlot)
        ASSERT_EQ(ppvSlots[uiSlot], reinterpret_cast<void*>(&__cxa_pure_virtual)) << uiSlot;
    // Emptied first, so that the single message expected below comes from the call made here.
    tb::XLogClear();
    // The entry is called directly, with no object, because an abstract class has none to offer
    // and the handler uses no argument. The call has to return for the checks after it to run,
    // whereas the usual runtime handler ends the program.
    reinterpret_cast<void (*)(void*)>(ppvSlots[glslot::glLoadIdentity])(nullptr);
    ASSERT_EQ(tb::XLogMessages().size(), 1u);
    EXPECT_EQ(tb::XLogMessages()[0].text, "ERROR: Pure virtual method called\n");
}

// 32 of the 390 commands have a result.
#define R7V_TEST_HAS_RESULT(Slot, Name, Result, ...) +(std::is_void_v<Result> ? 0 : 1)
// The list expands to a run of +1 and +0 terms, one per command, behind the leading 0. A command
// whose result type changes to or from void therefore breaks the build until the count is brought
// into line.
static_assert(0 R7V_GL_COMMANDS(R7V_TEST_HAS_RESULT, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP,
                                R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP, R7V_GL_SKIP) == 32);
#undef R7V_TEST_HAS_RESULT

// Each command with a result, called on a command set: the slot and the answer.
struct ResultRow {
    // Printed when a row fails; the call itself goes through the member name, not through this
    // number.
    MUINT32 slot;
    // A plain function pointer is enough, since the lambdas in the table capture nothing. Any
    // result is widened to 64 bits so that all rows can be compared alike.
    MUINT64 (*call)(GLApi*);
};
// The cast by way of uintptr_t takes pointers as well as integers, so glMapBuffer fits the same
// row type. A location of -1 would widen to a value with all bits set and could not pass for 0.
// Commas between the command's arguments are protected by its own parentheses.
#define R7V_TEST_RESULT(slot, expr)                                  \
    {                                                                \
        slot, [](GLApi* c) { return (MUINT64)(uintptr_t)(c->expr); } \
    }
const ResultRow kResultRows[] = {
    R7V_TEST_RESULT(79, glIsTexture(1)),
    R7V_TEST_RESULT(108, glNewObjectBufferATI(4, nullptr, 0)),
    R7V_TEST_RESULT(110, glIsObjectBufferATI(1)),
    R7V_TEST_RESULT(120, glIsBuffer(1)),
    R7V_TEST_RESULT(123, glMapBuffer(0x8892, 0x88B8)),
    R7V_TEST_RESULT(124, glUnmapBuffer(0x8892)),
    R7V_TEST_RESULT(164, glRenderMode(glenum::SELECT)),
    R7V_TEST_RESULT(172, glIsEnabled(glenum::LIGHTING)),
    R7V_TEST_RESULT(191, glGetError()),
    R7V_TEST_RESULT(200, glNewBufferRegion(0)),
    R7V_TEST_RESULT(204, glBufferRegionEnabled()),
    R7V_TEST_RESULT(250, glGenLists(1)),
    R7V_TEST_RESULT(251, glIsList(1)),
    R7V_TEST_RESULT(255, glGenFragShadersQEL(1)),
    R7V_TEST_RESULT(258, glIsFragShaderQEL(1)),
    R7V_TEST_RESULT(262, glGenFragProcInvariantbvQEL(1)),
    R7V_TEST_RESULT(263, glGenFragProcInvariantdvQEL(1)),
    R7V_TEST_RESULT(264, glGenFragProcInvariantfvQEL(1)),
    R7V_TEST_RESULT(265, glGenFragProcInvariantivQEL(1)),
    R7V_TEST_RESULT(266, glGenFragProcInvariantsvQEL(1)),
    R7V_TEST_RESULT(295, glIsQuery(1)),
    R7V_TEST_RESULT(308, glGetHandleARB(0x8B40)),
    R7V_TEST_RESULT(310, glCreateShader(0x8B31)),
    R7V_TEST_RESULT(313, glCreateProgram()),
    R7V_TEST_RESULT(335, glGetUniformLocation(1, "u")),
    R7V_TEST_RESULT(346, glIsProgram(1)),
    R7V_TEST_RESULT(347, glIsShader(1)),
    R7V_TEST_RESULT(352, glGetAttribLocation(1, "a")),
    R7V_TEST_RESULT(372, glIsProgramARB(1)),
    R7V_TEST_RESULT(373, glIsRenderbufferEXT(1)),
    R7V_TEST_RESULT(379, glIsFramebufferEXT(1)),
    R7V_TEST_RESULT(383, glCheckFramebufferStatusEXT(0x8D40)),
};
#undef R7V_TEST_RESULT
// Matches the count taken from the command list above, so a new command with a result cannot be
// added there and forgotten in this table.
static_assert(std::size(kResultRows) == 32);

class NullCommandsTest : public GLDispatchTest {};

TEST_F(NullCommandsTest, EveryCommandWithAResultAnswersZero) {
    // Called on the null set itself, not through the entry points, so the answers do not depend on
    // which set the thread has current.
    for (const ResultRow& oRow : kResultRows) EXPECT_EQ(oRow.call(NullGlCommands::Instance()), 0u) << oRow.slot;
}

TEST_F(NullCommandsTest, WithoutAContextNothingIsRecordedOrWritten) {
    GLEntry::glEnable(0x1234);  // names no capability
    GLEntry::glBindTexture(0x1234, 1);
    // With a context the invalid names above would have left an error. Here there is no record to
    // hold one.
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
    GLint aiViewport[4] = {1, 2, 3, 4};
    GLuint auiNames[3] = {9, 9, 9};
    GLEntry::glGetIntegerv(0x0BA2, aiViewport);
    GLEntry::glGenTextures(3, auiNames);
    // The sums of the preset values, 1 + 2 + 3 + 4 = 10 and 3 x 9 = 27, show that the output
    // arrays were left alone, not even filled with zeros.
    EXPECT_EQ(aiViewport[0] + aiViewport[1] + aiViewport[2] + aiViewport[3], 10);
    EXPECT_EQ(auiNames[0] + auiNames[1] + auiNames[2], 27u);
    EXPECT_EQ(GLEntry::glGetUniformLocation(1, "u"), 0) << "0, not -1";
    EXPECT_EQ(GLEntry::glCheckFramebufferStatusEXT(glenum::FRAMEBUFFER_EXT), 0u);
    EXPECT_EQ(GLEntry::glMapBuffer(0x8892, 0x88B8), nullptr);
    EXPECT_EQ(GLEntry::glIsTexture(1), 0);
}

TEST_F(NullCommandsTest, AReleasedContextIsNotTouchedByLaterCommands) {
    TestContext oContext;
    ASSERT_TRUE(oContext.MakeCurrent());
    oContext.Release();
    // Read after Release(), so that anything the release itself marks is not blamed on the two
    // commands that follow.
    const MUINT32 uiDirty = oContext.Exec().m_uiDirtyA;
    GLEntry::glClear(0x4000);
    GLEntry::glBegin(glenum::TRIANGLES);
    EXPECT_EQ(oContext.Exec().m_uiDirtyA, uiDirty);
    EXPECT_FALSE(oContext.Device()->GetVertexPath()->InBeginEnd());
    EXPECT_EQ(oContext.Exec().m_oErrorRecord.pending, 0);
}

// ---- Inside glBegin/glEnd ------------------------------------------------------

class InsidePrimitiveTest : public GLContextTest {};

// The error is recorded while the primitive is open but can only be read after glEnd. The
// glGetError in between is refused like the others: its 0 says nothing about the pending error and
// does not clear it.
TEST_F(InsidePrimitiveTest, RefusedCommandsLeaveOneInvalidOperationForAfterGlEnd) {
    GLEntry::glBegin(glenum::TRIANGLES);
    GLEntry::glEnable(glenum::LIGHTING);
    GLEntry::glLoadIdentity();
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR) << "refused too, returning 0";
    GLEntry::glEnd();
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_OPERATION);
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
}

// The first error stays until it is read. The refused glMatrixMode would record INVALID_OPERATION,
// but INVALID_ENUM is already pending and is not replaced, and reading it once leaves nothing
// behind.
TEST_F(InsidePrimitiveTest, AnErrorPendingBeforeThePrimitiveStays) {
    Exec().m_oErrorRecord.Record(glenum::INVALID_ENUM);
    GLEntry::glBegin(glenum::TRIANGLES);
    GLEntry::glMatrixMode(0x1700);
    GLEntry::glEnd();
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_ENUM);
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
}

TEST_F(InsidePrimitiveTest, CommandsWithAResultAnswerZeroAndWriteNothing) {
    GLEntry::glBegin(glenum::POINTS);
    // Fetched after glBegin, which is what puts the wrapped set in place; before it the thread's
    // record names another set.
    GLApi* poWrapper = ThreadCurrentRecord()->commands;
    ASSERT_EQ(poWrapper, &m_poContext->Get()->m_oWrapper);
    for (const ResultRow& oRow : kResultRows) EXPECT_EQ(oRow.call(poWrapper), 0u) << oRow.slot;
    GLint aiValues[4] = {5, 6, 7, 8};
    GLEntry::glGetIntegerv(0x0BA2, aiValues);
    // Packs the four values into one number, so 5678 proves that each element kept both its value
    // and its place.
    EXPECT_EQ(aiValues[0] * 1000 + aiValues[1] * 100 + aiValues[2] * 10 + aiValues[3], 5678);
    GLEntry::glEnd();
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_OPERATION);
    EXPECT_EQ(ThreadCurrentRecord()->commands, &Exec()) << "the command implementation is live again";
}

// ---- The wrapped set over a command implementation that counts -----------------

class CountingExec : public GLApiExec {
public:
    using GLApiExec::GLApiExec;
    // The overrides only note the slot and arguments and do not call the base class. A change in
    // the lighting state therefore comes from the wrapper, not from here. The vector forms note
    // just the first component, so callers must pass at least one.
    void glMaterialf(GLenum face, GLenum pname, GLfloat param) override { Note(30, face, pname, param); }
    void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) override { Note(31, face, pname, params[0]); }
    void glMateriali(GLenum face, GLenum pname, GLint param) override { Note(32, face, pname, param); }
    void glMaterialiv(GLenum face, GLenum pname, const GLint* params) override { Note(33, face, pname, params[0]); }
    void glCallList(GLuint list) override { Note(248, list); }
    // Notes the count and type only; the list names behind the pointer are not read.
    void glCallLists(GLsizei n, GLenum type, const GLvoid*) override { Note(249, n, type); }

    template <class... A>
    void Note(MUINT32 uiSlot, A... args) {
        calls.push_back(MakeCall(uiSlot, 0, args...));
    }
    // Calls in order of arrival. An empty vector means that the wrapper dealt with the material
    // itself.
    std::vector<RecordedCall> calls;
};

// A context's command implementation, sink, device and record wired as
// context initialisation wires them, with the counting implementation.
class WrapperTest : public GLDispatchTest {
protected:
    // The implementation and the sink refer to each other, so whichever is built first receives
    // the address of one not yet built. Members are built in the order they are declared below,
    // not in the order of this list. The selection is declared before the device, which takes its
    // address.
    WrapperTest()
        : m_oExec(&m_oSink),
          m_oSink(&m_oExec),
          m_oWrapper(&m_oExec),
          m_oEmitter(&m_oExec),
          m_oDevice(&m_oExec, &m_oSink, &m_oEmitter, &m_oSelection) {}
    // Order matters: the record is initialised before anything is attached to it, the selection is
    // filled before a path is chosen from it, and the record is bound before the first entry point
    // is used. Each test then starts inside an open primitive.
    void SetUp() override {
        GLDispatchTest::SetUp();
        m_oRecord.Init(nullptr, nullptr, nullptr);
        m_oRecord.AttachContext(nullptr, &m_oExec, &m_oSink, m_oDevice.GetVertexPath(), &m_oWrapper);
        m_oExec.AttachContext(nullptr, nullptr, &m_oRecord, nullptr, &m_oDevice);
        m_oDevice.Attach(nullptr, &m_oRecord);
        VertexPath::InitSelection(&m_oSelection, &m_oExec, &m_oSink);
        VertexPath::SelectForContext(&m_oSelection, nullptr, &m_oRecord, &m_oDevice);
        BindCurrentContext(&m_oRecord);
        GLEntry::glBegin(glenum::TRIANGLES);
        ASSERT_EQ(m_oRecord.commands, &m_oWrapper);
        // Drops the calls made while wiring and by glBegin, so that a test sees only those it
        // causes.
        ClearNeighbourCalls();
    }

    CountingExec m_oExec;
    GLAttribSink m_oSink;
    GLApiWrapper m_oWrapper;
    GLHwStateEmitter m_oEmitter;
    VertexPathSelector m_oSelection;
    GlDeviceAggregate m_oDevice;
    GLCurrentRecord m_oRecord{};
};

TEST_F(WrapperTest, AVectorMaterialFeedsTheActiveTrackingWithoutLeavingThePrimitive) {
    LightingState& oLighting = m_oExec.Lighting();
    GLfloat afTracked[4] = {};
    // Tracking is set up by hand for front diffuse. The target is a local array instead of the
    // material, which shows that the wrapper writes through routedTarget.
    oLighting.routed = 1;
    oLighting.routedFace = glenum::FRONT;
    oLighting.routedMode = glenum::DIFFUSE;
    oLighting.routedTarget = afTracked;
    const GLfloat afColour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    GLEntry::glMaterialfv(glenum::FRONT, glenum::DIFFUSE, afColour);
    EXPECT_EQ(std::vector<GLfloat>(afTracked, afTracked + 4), std::vector<GLfloat>(afColour, afColour + 4));
    EXPECT_TRUE(m_oExec.calls.empty());
    EXPECT_EQ(m_oRecord.commands, &m_oWrapper);

    // The fast path converts integer colours as (2c + 1) / (2^32 - 1).
    const GLint aiColour[4] = {std::numeric_limits<GLint>::max(), std::numeric_limits<GLint>::min(), 0, 1};
    GLEntry::glMaterialiv(glenum::FRONT, glenum::DIFFUSE, aiColour);
    EXPECT_EQ(afTracked[0], 1.0f);
    EXPECT_EQ(afTracked[1], -1.0f);
    EXPECT_FLOAT_EQ(afTracked[2], static_cast<GLfloat>(1.0 / 4294967295.0));
    EXPECT_GT(afTracked[2], 2.3e-10f);
    EXPECT_FLOAT_EQ(afTracked[3], static_cast<GLfloat>(3.0 / 4294967295.0));
    EXPECT_TRUE(m_oExec.calls.empty());
    EXPECT_EQ(m_oExec.m_oErrorRecord.pending, 0) << "nothing validated, nothing recorded";
}

TEST_F(WrapperTest, FrontDiffuseWithoutTrackingIsTakenOnByTheHardwarePath) {
    // Needed for the exact comparisons of the dirty words below, which would otherwise include
    // marks left from the set-up.
    m_oExec.ClearDirtyState();
    const GLfloat afColour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    GLEntry::glMaterialfv(glenum::FRONT, glenum::DIFFUSE, afColour);
    LightingState& oLighting = m_oExec.Lighting();
    EXPECT_EQ(oLighting.routed, 1);
    // The wrapper has switched tracking on by itself, with the front diffuse material as target,
    // so the colour lands there without a call to the implementation.
    EXPECT_EQ(oLighting.routedTarget, oLighting.front.diffuse);
    EXPECT_EQ(std::vector<GLfloat>(oLighting.front.diffuse, oLighting.front.diffuse + 4),
              std::vector<GLfloat>(afColour, afColour + 4));
    EXPECT_EQ(oLighting.m_uiDirty, 0x12u);
    EXPECT_EQ(m_oExec.m_uiDirtyA, kDirtyLighting);
    EXPECT_TRUE(m_oExec.calls.empty());
}

// A back ambient colour is not taken on by the wrapper and goes through unchanged. The list
// commands go through too, as they are allowed between glBegin and glEnd, and none of them closes
// the primitive.
TEST_F(WrapperTest, OtherMaterialsAndTheListCommandsReachTheCommandImplementation) {
    const GLfloat afColour[4] = {0.5f, 0, 0, 1};
    GLEntry::glMaterialfv(0x405, glenum::AMBIENT, afColour);  // GL_BACK
    GLEntry::glCallList(7);
    GLEntry::glCallLists(2, glenum::UNSIGNED_BYTE, "\1\2");
    const std::vector<RecordedCall> expected = {
        {31, {0x405, glenum::AMBIENT, 0.5}}, {248, {7}}, {249, {2, glenum::UNSIGNED_BYTE}}};
    EXPECT_EQ(m_oExec.calls, expected);
    EXPECT_EQ(m_oRecord.commands, &m_oWrapper) << "still inside the primitive";
}

// A vertex given before a material change must be drawn with the old material. The held vertices
// are therefore finished exactly once and the record moves from the direct to the checking draw
// table.
TEST_F(WrapperTest, AScalarMaterialSendsTheHeldVerticesFirst) {
    GLEntry::glVertex2f(1, 2);  // fits the path's XY position: the path stays live
    // Without this the vertex might already have left the direct path, and the switch checked
    // below would prove nothing.
    ASSERT_EQ(m_oRecord.drawTable, m_oRecord.directDrawTable);
    GLEntry::glMaterialf(glenum::FRONT, 0x1601, 10.0f);  // GL_SHININESS
    EXPECT_EQ(m_oRecord.drawTable, m_oRecord.checkingDrawTable);
    EXPECT_EQ(NeighbourCalls(), std::vector<NeighbourCall>{NeighbourCall::FinishPendingVertices});
    EXPECT_EQ(m_oExec.calls, (std::vector<RecordedCall>{{30, {glenum::FRONT, 0x1601, 10.0}}}));
}

TEST_F(WrapperTest, OnTheSoftwarePathAMaterialMarksItForTheSoftwarePipeline) {
    // Making the software path the base table is the only difference in set-up from the hardware
    // case. The same front diffuse call now reaches the implementation instead of starting
    // tracking.
    m_oRecord.baseDrawTable = m_oDevice.GetSoftwareVertexPath();
    m_oExec.m_uiDirtyA = 0;
    const GLint aiColour[4] = {1, 2, 3, 4};
    GLEntry::glMaterialiv(glenum::FRONT, glenum::DIFFUSE, aiColour);
    EXPECT_EQ(m_oExec.m_ucMaterialPending, 1);
    EXPECT_EQ(m_oExec.m_uiDirtyA, kDirtyLighting);
    // The first component arrives as the integer 1, so the wrapper forwards the caller's values
    // without converting them to float.
    EXPECT_EQ(m_oExec.calls, (std::vector<RecordedCall>{{33, {glenum::FRONT, glenum::DIFFUSE, 1}}}));
    EXPECT_EQ(m_oExec.Lighting().routed, 0);
}

}  // namespace
}  // namespace gltest
