// A double-buffered context current on the pixel engine's simulated board,
// on a drawable of the size given, for the length of one benchmark; the
// thread is left without a context when it ends.
#pragma once

#include "Common/ICD/GL/Context/GLContext.h"
#include "bench/GLBenchContext.h"
#include "testbed/glboard/BoardGL.h"

class PixelBoardContext {
public:
    PixelBoardContext(MINT32 iWidth, MINT32 iHeight) {
        BenchHeadlessGL();
        if (!m_oBoard.Start()) return;
        m_poContext = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
        if (m_poContext != nullptr && !tb::ICDMakeCurrent(m_poContext, iWidth, iHeight)) {
            tb::ICDDeleteContext(m_poContext);
            m_poContext = nullptr;
        }
    }
    ~PixelBoardContext() {
        if (m_poContext == nullptr) return;
        tb::ICDMakeCurrent(nullptr, 0, 0);
        tb::ICDDeleteContext(m_poContext);
    }
    PixelBoardContext(const PixelBoardContext&) = delete;
    PixelBoardContext& operator=(const PixelBoardContext&) = delete;
    // Null when the board or the context could not be brought up.
    GLContext* Context() const { return m_poContext; }

private:
    BoardGL m_oBoard;
    GLContext* m_poContext = nullptr;
};
