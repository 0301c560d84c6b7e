// GLCallForwarder: a draw table whose entries hand the context over to its
// vertex path (flush, emit the changed state through an emitter of its own,
// validate the path, clean the state and make the path the live table) and
// then call the same entry of the path. It checks neither the framebuffer
// nor the render mode. Every entry forwards, glAccum's and
// glDrawRangeElements' too, so that no drawing command is lost through it.
#pragma once

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"

class GlDeviceAggregate;

class GLCallForwarder final : public GLDrawTable {
public:
    GLCallForwarder(GLApiExec* poExec, GlDeviceAggregate* poDevice);
    ~GLCallForwarder() override;

    // Once, during context initialisation, after the paths and fronts.
    void Bind(GLCurrentRecord* poRecord);

    void ExecuteListNode(const MUINT32* puiNode) override;
    void Flush() override;
    void Validate() override { HandOver(); }
    void FlushAll() override { record->directDrawTable->FlushAll(); }
    bool InBeginEnd() override { return record->directDrawTable->InBeginEnd(); }
    void Activate() override {}
    void Configure(MUINT32, MUINT32) override {}
    void ReselectEmitters() override { record->directDrawTable->ReselectEmitters(); }
    void EmitRenderTargets() override { emitter.EmitRenderTargets(); }

    template <auto Member, class... A>
    void Handle(A... args) {
        HandOver();
        CallDrawEntry<Member>(record->drawTable, args...);
    }

    GLApiExec* apiExec;
    GLHwStateEmitter emitter;
    GlDeviceAggregate* device;
    GLCurrentRecord* record = nullptr;

private:
    void HandOver();
};
