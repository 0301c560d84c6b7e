// A test whose GL context lives on the simulated board: the board starts
// first, so that the context's device reaches the board's render core, and
// the context is current on the test's thread until the test ends.
#pragma once

#include <gtest/gtest.h>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "gl_context/ContextTestSupport.h"
#include "gl_pixelengine/BoardGL.h"

namespace ctxtest {

class BoardContextTest : public HeadlessTest {
protected:
    // Starts the board and makes a context of iFormat current, iWidth x
    // iHeight; a caller's SetUp checks HasFatalFailure() after it.
    void StartContext(MINT32 iFormat, MINT32 iWidth, MINT32 iHeight) {
        HeadlessTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_oBoard.Start());
        m_poContext = tb::ICDCreateContext(iFormat);
        ASSERT_NE(m_poContext, nullptr);
        ASSERT_TRUE(tb::ICDMakeCurrent(m_poContext, iWidth, iHeight));
    }
    void TearDown() override {
        tb::ICDMakeCurrent(nullptr, 0, 0);
        if (m_poContext != nullptr) tb::ICDDeleteContext(m_poContext);
    }
    GlDeviceAggregate* Device() { return m_poContext->m_poDevice; }

    BoardGL m_oBoard;
    GLContext* m_poContext = nullptr;
};

}  // namespace ctxtest
