// Set-up of the GL dispatch tests: the GL side brought up on a capability
// row, contexts made as the OS layer makes them, and recording stand-ins for
// a command set, a draw table and an attribute sink that note every call
// with its arguments (pointed-to values copied at the time of the call).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDispatchBringUp.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/API/NullGlCommands.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Immediate/AttributeSinkTable.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/gl/HeadlessCoreLink.h"

namespace gltest {

// Capability rows of the primary adapter.
inline AdapterCaps FullCaps() { return tb::BoardGlCapabilities(); }
inline AdapterCaps Level5Caps() {
    AdapterCaps oCaps = FullCaps();
    oCaps.featureLevel = 5;
    return oCaps;
}
inline AdapterCaps InvalidCaps() {
    AdapterCaps oCaps = FullCaps();
    oCaps.valid = 0;
    return oCaps;
}

// Pixel formats: index 1 without, index 2 with an accumulation buffer.
inline void AddPixelFormats() { tb::AddStandardPixelFormats(); }
constexpr MINT32 kFormatWithoutAccum = tb::kFormatDoubleD24S8;
constexpr MINT32 kFormatWithAccum = tb::kFormatDoubleAccum;

// The headless link device every GL test brings up.
inline tb::HeadlessCoreLink& TestLink() {
    static tb::HeadlessCoreLink s_oLink;
    return s_oLink;
}

// The GL side brought up on this thread with the full capability row.
class GLDispatchTest : public ::testing::Test {
protected:
    // The allocator is live before any member of a derived fixture is built.
    GLDispatchTest() { GlobalAllocator::Acquire(); }
    ~GLDispatchTest() override { GlobalAllocator::Release(); }

    void SetUp() override {
        AddPixelFormats();
        BringUp(FullCaps());
    }
    void TearDown() override {
        BindCurrentContext(&DefaultCurrentRecord);
        ExtensionRegistry::DestroyInstance();
        DeleteContextKeys();
        WGLICDLink::Instance() = WGLICDLink();
        WGLPixelFormatMgr::Instance().Reset();  // its formats live in the allocator released after the test
    }
    void BringUp(const AdapterCaps& oCaps, MUINT8 ucNonPowerOfTwo = 1, MUINT8 ucPerDrawable = 1) {
        WGLICDLink::Instance().m_oPrimaryCaps = oCaps;
        WGLICDLink::Instance().SetDevice(&TestLink());
        WGLICDLink::Instance().allAdaptersNonPowerOfTwo = ucNonPowerOfTwo;
        ASSERT_TRUE(BringUpDispatch(oCaps, ucNonPowerOfTwo, ucPerDrawable));
        ClearNeighbourCalls();
    }

public:
    static void ClearNeighbourCalls() { ThreadNeighbourCalls().uiCount = 0; }
    static std::vector<NeighbourCall> NeighbourCalls() {
        const NeighbourCallLog& oLog = ThreadNeighbourCalls();
        return {oLog.aeCalls, oLog.aeCalls + std::min(oLog.uiCount, NeighbourCallLog::kCapacity)};
    }
};

// A context made, attached and initialised as the OS layer does it.
class TestContext {
public:
    explicit TestContext(MINT32 iPixelFormat = kFormatWithoutAccum) {
        m_poContext = tb::ICDCreateContext(iPixelFormat);
        EXPECT_NE(m_poContext, nullptr);
    }
    ~TestContext() { MDelete(m_poContext); }
    bool MakeCurrent() { return GLContext::MakeCurrent(&m_poContext->m_oBinding, true); }
    void Release() { GLContext::MakeCurrent(&m_poContext->m_oBinding, false); }

    GLContext* operator->() { return m_poContext; }
    GLContext* Get() { return m_poContext; }
    GLCurrentRecord* Record() { return m_poContext->m_poCurrentRecord; }
    GLApiExec& Exec() { return m_poContext->m_oExec; }
    GlDeviceAggregate* Device() { return m_poContext->m_poDevice; }

private:
    GLContext* m_poContext;
};

// The GL side brought up and one context current on this thread.
class GLContextTest : public GLDispatchTest {
protected:
    void SetUp() override {
        GLDispatchTest::SetUp();
        m_poContext = std::make_unique<TestContext>();
        ASSERT_TRUE(m_poContext->MakeCurrent());
        ClearNeighbourCalls();
    }
    void TearDown() override {
        m_poContext.reset();
        GLDispatchTest::TearDown();
    }
    TestContext& Context() { return *m_poContext; }
    GLCurrentRecord* Record() { return m_poContext->Record(); }
    GlDeviceAggregate* Device() { return m_poContext->Device(); }
    GLApiExec& Exec() { return m_poContext->Exec(); }

    std::unique_ptr<TestContext> m_poContext;
};

// Binds a new framebuffer object without attachments: incomplete.
inline void BindIncompleteFramebuffer(GLApiExec& oExec) { oExec.glBindFramebufferEXT(glenum::FRAMEBUFFER_EXT, 7); }

// Runs a function on a new thread and waits for it.
inline void OnNewThread(const std::function<void()>& fn) { std::thread(fn).join(); }

// ---- Recording stand-ins -----------------------------------------------------

// One call: the slot or entry index and the arguments as doubles; the values
// a pointer argument points at are copied (Count of them).
struct RecordedCall {
    MUINT32 index;
    std::vector<double> args;
    bool operator==(const RecordedCall&) const = default;
};

inline void PrintTo(const RecordedCall& oCall, std::ostream* os) {
    *os << oCall.index << "(";
    for (size_t i = 0; i < oCall.args.size(); ++i) *os << (i ? ", " : "") << oCall.args[i];
    *os << ")";
}

template <class T>
void AppendArgument(std::vector<double>& args, T value, MUINT32 uiPointed) {
    if constexpr (std::is_pointer_v<T>) {
        using E = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_arithmetic_v<E>) {
            for (MUINT32 i = 0; i < uiPointed && value != nullptr; ++i) args.push_back(static_cast<double>(value[i]));
        } else {
            args.push_back(static_cast<double>(reinterpret_cast<uintptr_t>(value)));
        }
    } else {
        args.push_back(static_cast<double>(value));
    }
}

template <class... A>
RecordedCall MakeCall(MUINT32 uiIndex, [[maybe_unused]] MUINT32 uiPointed, A... args) {
    RecordedCall oCall{uiIndex, {}};
    (AppendArgument(oCall.args, args, uiPointed), ...);
    return oCall;
}

// How many values an entry's pointer arguments point at.
constexpr MUINT32 DrawPointed(MUINT32 uiEntry) {
    if (uiEntry >= 17 && uiEntry <= 40) return (uiEntry - 17) / 8 + 2;  // glVertex2/3/4 forms
    return 2;                                                           // glRect corners
}

class RecordingDrawTable final : public GLDrawTable {
public:
    RecordingDrawTable() { FillDrawEntries<RecordingDrawTable>(entries); }

    void ExecuteListNode(const MUINT32*) override { ops.push_back("ExecuteListNode"); }
    void Flush() override { ops.push_back("Flush"); }
    void Validate() override { ops.push_back("Validate"); }
    void FlushAll() override { ops.push_back("FlushAll"); }
    bool InBeginEnd() override { return open; }
    void Activate() override { ops.push_back("Activate"); }
    void Configure(MUINT32, MUINT32) override {}
    void ReselectEmitters() override { ops.push_back("ReselectEmitters"); }
    void EmitRenderTargets() override { ops.push_back("EmitRenderTargets"); }

    template <auto Member, class... A>
    void Handle(A... args) {
        constexpr MUINT32 uiEntry = kDrawEntryIndex<Member>;
        calls.push_back(MakeCall(uiEntry, DrawPointed(uiEntry), args...));
        if (uiEntry == 0) open = true;
        if (uiEntry == 1) open = false;
    }

    std::vector<RecordedCall> calls;
    std::vector<std::string> ops;
    bool open = false;
};

// How many values a sink entry's pointer argument points at.
constexpr MUINT32 SinkPointed(MUINT32 uiEntry) {
    if (uiEntry < 48) return (uiEntry % 16) < 8 ? 0 : (uiEntry < 16 ? 3 : (uiEntry < 32 ? 4 : 3));
    if (uiEntry == 49) return 1;
    if (uiEntry >= 57 && uiEntry <= 61) return 3;
    if (uiEntry >= 62 && uiEntry <= 72) return 4;
    if (uiEntry >= kSinkFirstTexCoord) {
        const MUINT32 uiForm =
            uiEntry < kSinkFirstMultiTexCoord ? uiEntry - kSinkFirstTexCoord : (uiEntry - kSinkFirstMultiTexCoord) % 32;
        return uiForm / 8 + 1;
    }
    return 0;
}

class RecordingSink final : public AttributeSinkTable {
public:
    RecordingSink() {
        Clear();
#define R7V_TEST_FILL(Index, Entry, Params) Entry = HandlerFor<Index>(Entry);
        R7V_GL_SINK_ENTRIES(R7V_TEST_FILL)
#undef R7V_TEST_FILL
        FillForms<kSinkFirstTexCoord>(texCoord);
        FillUnits(std::make_integer_sequence<MUINT32, kSinkTextureUnitCount>{});
    }

    template <MUINT32 Index, class... A>
    void Handle(A... args) {
        calls.push_back(MakeCall(Index, SinkPointed(Index), args...));
    }

    std::vector<RecordedCall> calls;

private:
    template <MUINT32 Index, class... A>
    static auto HandlerFor(void (AttributeSinkTable::*)(A...)) -> void (AttributeSinkTable::*)(A...) {
        return static_cast<void (AttributeSinkTable::*)(A...)>(&RecordingSink::Handle<Index, A...>);
    }
    template <MUINT32 First>
    static void FillForms(TexCoordForms& forms) {
#define R7V_TEST_FILL_FORM(Form, Entry, Params) forms.Entry = HandlerFor<First + Form>(forms.Entry);
        R7V_GL_TEXCOORD_FORMS(R7V_TEST_FILL_FORM)
#undef R7V_TEST_FILL_FORM
    }
    template <MUINT32... U>
    void FillUnits(std::integer_sequence<MUINT32, U...>) {
        (FillForms<kSinkFirstMultiTexCoord + 32 * U>(multiTexCoord[U]), ...);
    }
};

// A command set that records the slots the entry-point tests reach.
class RecordingCommands final : public GLApiUnimplemented {
public:
    template <class... A>
    void Note(MUINT32 uiSlot, MUINT32 uiPointed, A... args) {
        calls.push_back(MakeCall(uiSlot, uiPointed, args...));
    }

    GLboolean glIsEnabled(GLenum cap) override {
        Note(172, 0, cap);
        return cap == glenum::PIXEL_SCALE_OVERRIDE_QEL && scaleOverride ? 1 : 0;
    }
    void glMatrixMode(GLenum mode) override { Note(0, 0, mode); }
    void glScissor(GLint x, GLint y, GLsizei w, GLsizei h) override { Note(48, 0, x, y, w, h); }
    void glActiveTexture(GLenum texture) override { Note(49, 0, texture); }
    void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) override { Note(157, 0, x, y, w, h); }
    void glWindowPos2i(GLint x, GLint y) override { Note(233, 0, x, y); }
    void glWindowPos2sv(const GLshort* v) override { Note(236, 2, v); }
    void glWindowPos3f(GLfloat x, GLfloat y, GLfloat z) override { Note(239, 0, x, y, z); }
    void glWindowPos3dv(const GLdouble* v) override { Note(238, 3, v); }
    void glFragProcAlphaOp3QEL(GLuint a, GLuint b, GLuint c, GLuint d, GLuint e) override {
        Note(259, 0, a, b, c, d, e);
    }
    void glFragProcRGBAOp3QEL(GLuint a, GLuint b, GLuint c, GLuint d, GLuint e) override {
        Note(261, 0, a, b, c, d, e);
    }
    void glTexAddressOp4QEL(GLuint a, GLuint b, GLuint c, GLuint d, GLuint e) override { Note(280, 0, a, b, c, d, e); }
    void glPointParameterf(GLenum pname, GLfloat param) override { Note(290, 0, pname, param); }
    void glPointParameterfv(GLenum pname, const GLfloat* params) override {
        Note(291, pname == glenum::POINT_DISTANCE_ATTENUATION ? 3 : 1, pname, params);
    }
    void glGetQueryObjectiv(GLuint id, GLenum pname, GLint* params) override {
        Note(299, 0, id, pname);
        *params = 77;
    }
    void glUniform1fv(GLint location, GLsizei count, const GLfloat* value) override {
        Note(318, 1, location, count, value);
    }
    void glUniform3iv(GLint location, GLsizei count, const GLint* value) override {
        Note(324, 3, location, count, value);
    }
    void glUniform4fv(GLint location, GLsizei count, const GLfloat* value) override {
        Note(321, 4, location, count, value);
    }

    std::vector<RecordedCall> calls;
    bool scaleOverride = false;
};

// A record of the thread that reaches the three recording stand-ins.
class RecordingThread {
public:
    RecordingThread() {
        record.Init(&draw, &commands, &sink);
        BindCurrentContext(&record);
    }
    ~RecordingThread() { BindCurrentContext(&DefaultCurrentRecord); }

    RecordingCommands commands;
    RecordingDrawTable draw;
    RecordingSink sink;
    GLCurrentRecord record{};
};

}  // namespace gltest
