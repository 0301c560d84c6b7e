// The back end's tests: a context current on a headless GL, its device's
// state setters reaching a render context of the render core, and a trace
// of every setter call.
#pragma once

#include <bit>
#include <vector>

#include "BoardContext.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"
#include "gl_context/ContextTestSupport.h"

namespace hwtest {

struct Call {
    HwStateTarget::Family family;
    MUINT32 index;
    MUINT32 hwContext;  // of the shadow current at the call
};

class BackEndTest : public ctxtest::ContextTest {
protected:
    void SetUp() override {
        ctxtest::ContextTest::SetUp();
        ASSERT_TRUE(board.Make());
        Target().Bind(board.Context(), nullptr);
        Target().SetTrace(&BackEndTest::Note, this);
        // The context's shadows sent their defaults before the board was
        // bound: send them again so that the board holds what they mirror.
        Shadow().EmitDefaults();
        calls.clear();
    }
    void TearDown() override {
        Target().SetTrace(nullptr, nullptr);
        Target().Bind(nullptr, nullptr);
        ctxtest::ContextTest::TearDown();
    }
    static void Note(void* pv, HwStateTarget::Family eFamily, MUINT32 uiIndex) {
        auto* self = static_cast<BackEndTest*>(pv);
        const HwStateShadow* po = self->Record()->hwShadow;
        self->calls.push_back({eFamily, uiIndex, po != nullptr ? po->m_uiHardwareContextId : ~0u});
    }

    HwStateTarget& Target() { return Device()->HwState(); }
    HwStateShadow& Shadow() { return *Record()->hwShadow; }
    GLHwStateEmitter& Emitter() { return Context().m_oEmitter; }
    // Validation with only the given dirty bits of the first word set; the
    // state is clean afterwards and the trace holds what was sent.
    void ValidateOnly(MUINT32 uiDirty) {
        Exec().ClearDirtyState();
        Exec().m_uiDirtyA = uiDirty;
        calls.clear();
        Emitter().ValidateAndEmitState();
        Validated();
    }
    // The numbers of one family in the trace, in call order.
    std::vector<MUINT32> Sent(HwStateTarget::Family eFamily) const {
        std::vector<MUINT32> v;
        for (const Call& c : calls)
            if (c.family == eFamily) v.push_back(c.index);
        return v;
    }

    BoardContext board;
    std::vector<Call> calls;
};

inline MUINT32 F(float f) { return std::bit_cast<MUINT32>(f); }

}  // namespace hwtest
