// Set-up of the GL context tests: the GL side brought up headless on the
// test's thread with the link device installed, a context current on it,
// and small helpers to read what a command changed.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/gl/HeadlessCoreLink.h"

namespace ctxtest {

// The GL side up on this thread; no context yet.
class HeadlessTest : public ::testing::Test {
protected:
    HeadlessTest() : m_oGL(tb::BoardGlCapabilities()) {}
    void SetUp() override { ASSERT_TRUE(m_oGL.Up()); }
    tb::HeadlessCoreLink& Link() { return m_oGL.link; }

    tb::HeadlessGL m_oGL;
};

// A context of a pixel format, current on this thread while the test runs,
// sized 64 x 48.
class ContextTest : public HeadlessTest {
protected:
    explicit ContextTest(MINT32 iFormat = tb::kFormatDoubleD24S8) : m_iFormat(iFormat) {}
    void SetUp() override {
        HeadlessTest::SetUp();
        m_poContext = tb::ICDCreateContext(m_iFormat);
        ASSERT_NE(m_poContext, nullptr);
        ASSERT_TRUE(tb::ICDMakeCurrent(m_poContext, 64, 48));
    }
    void TearDown() override {
        tb::ICDMakeCurrent(nullptr, 0, 0);
        tb::ICDDeleteContext(m_poContext);
    }

    GLContext& Context() { return *m_poContext; }
    GLApiExec& Exec() { return m_poContext->m_oExec; }
    GLCurrentRecord* Record() { return m_poContext->m_poCurrentRecord; }
    GlDeviceAggregate* Device() { return m_poContext->m_poDevice; }
    GLenum Error() { return Exec().glGetError(); }
    // The draw state clean, as after a validated draw.
    void Validated() {
        Exec().ClearDirtyState();
        Exec().ResetCapabilityJournal();
        Record()->drawTable = Record()->directDrawTable;
    }
    bool Checking() { return Record()->drawTable == Record()->checkingDrawTable; }

    MINT32 m_iFormat;
    GLContext* m_poContext = nullptr;
};

inline void OnNewThread(const std::function<void()>& fn) { std::thread(fn).join(); }

// The bits of a float.
inline MUINT32 Bits(GLfloat f) {
    MUINT32 ui;
    std::memcpy(&ui, &f, sizeof ui);
    return ui;
}

// Distance of two floats in units in the last place (same-signed values).
inline MINT64 Ulps(GLfloat a, GLfloat b) {
    auto key = [](GLfloat f) {
        const MINT32 i = static_cast<MINT32>(Bits(f));
        return i < 0 ? static_cast<MINT64>(MINT32(0x80000000u)) - i : static_cast<MINT64>(i);
    };
    const MINT64 d = key(a) - key(b);
    return d < 0 ? -d : d;
}

template <class T>
std::vector<T> Values(const T* p, size_t n) {
    return std::vector<T>(p, p + n);
}

}  // namespace ctxtest
