// Set-up of the immediate-mode tests: the GL side brought up with one
// context current (the dispatch tests' fixture), the context's sink and
// hardware path at hand, bit patterns of floats, and a recorder of the
// vertex batches the hardware path submits.
#pragma once

#include <string.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Immediate/InvalidOperationAttribSink.h"
#include "gl_dispatch/GLDispatchSupport.h"

namespace gltest {

inline MUINT32 Bits(GLfloat f) {
    MUINT32 ui;
    memcpy(&ui, &f, sizeof ui);
    return ui;
}
inline GLfloat FromBits(MUINT32 ui) {
    GLfloat f;
    memcpy(&f, &ui, sizeof f);
    return f;
}
inline std::vector<MUINT32> Bits(const GLfloat* pf, MUINT32 n) {
    std::vector<MUINT32> v;
    for (MUINT32 i = 0; i < n; ++i) v.push_back(Bits(pf[i]));
    return v;
}
inline std::vector<MUINT32> Bits(std::initializer_list<GLfloat> values) {
    std::vector<MUINT32> v;
    for (GLfloat f : values) v.push_back(Bits(f));
    return v;
}

constexpr MUINT32 kOneBits = 0x3F800000;
const GLfloat kNaN = std::numeric_limits<GLfloat>::quiet_NaN();

// Format fields of the sink's words.
inline MUINT32 ColorCode(const GLAttribSink& s) { return (s.m_uiFormatWord0 >> 10) & 0x1F; }
inline MUINT32 ColorCount(const GLAttribSink& s) { return (s.m_uiCountWord >> 4) & 7; }
inline MUINT32 TexCode(const GLAttribSink& s, MUINT32 u) { return (s.m_uiFormatWord1 >> (6 * u)) & 0x3F; }
inline MUINT32 TexCount(const GLAttribSink& s, MUINT32 u) { return (s.m_uiCountWord >> (16 + 3 * u)) & 7; }

// The batches a hardware path submits, copied.
struct SubmittedBatch {
    GLenum mode;
    VertexLayout layout;
    MUINT32 stride;
    std::vector<MUINT8> bytes;
    MUINT32 Count() const { return static_cast<MUINT32>(bytes.size() / stride); }
    // Attribute slot s of vertex i, read back with its defaults.
    std::vector<GLfloat> Slot(MUINT32 i, MUINT32 s) const {
        GLfloat aaf[kWriterCount][4];
        DecodeVertex(layout, bytes.data() + i * stride, aaf);
        return {aaf[s], aaf[s] + 4};
    }
};
struct BatchRecorder {
    static void Observe(void* pv, const VertexBatch& b) {
        static_cast<BatchRecorder*>(pv)->batches.push_back(
            {b.mode, b.layout, b.stride, std::vector<MUINT8>(b.data, b.data + b.count * b.stride)});
    }
    void Attach(VertexPath* poPath) { poPath->SetSubmitObserver(&Observe, this); }
    std::vector<SubmittedBatch> batches;
};

// One context current, its sink and hardware path. A handler that re-issues
// its command after a switch that did not install a storing handler would
// call itself for ever (as a loop once the call is a tail call): the alarm
// ends such a test program within a minute instead of leaving it hanging.
class ImmediateTest : public GLContextTest {
protected:
    static constexpr unsigned kLoopGuardSeconds = 60;
    void SetUp() override {
        alarm(kLoopGuardSeconds);
        GLContextTest::SetUp();
    }
    void TearDown() override {
        GLContextTest::TearDown();
        alarm(0);
    }
    GLAttribSink& Sink() { return m_poContext->Get()->m_oAttribSink; }
    CurrentAttribRecord& Current() { return *Sink().CurrentAttributes(); }
    VertexPath* Hardware() { return Device()->GetVertexPath(); }
    std::vector<MUINT32> ColorBits() { return Bits(Current().color, 4); }
    std::vector<MUINT32> TexBits(MUINT32 u) { return Bits(Current().texCoords[u], 4); }
};

}  // namespace gltest
