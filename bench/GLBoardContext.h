// A GL context on the simulated board of a GLBoardRig, for the GL
// benchmarks whose draws reach the render core: its buffer set and device
// record on the board, the record drawing into the rig's target, a 1 x 1
// viewport; deleted with the object, the thread left without a context.
#pragma once

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "bench/GLBenchContext.h"
#include "bench/GLBoardRig.h"

struct BoardContext {
    GLContext* context = nullptr;
    GlDeviceRecord* record = nullptr;
    bool Start(GLBoardRig& rig) {
        BenchHeadlessGL();
        if (!rig.Ready()) return false;
        tb::ICDMakeCurrent(nullptr, 0, 0);
        context = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
        if (context == nullptr || !tb::ICDMakeCurrent(context, 64, 48)) return false;
        // A set made before the board (and given back since) has no memory on it.
        if (GLBufferSet* poSet = context->m_poBufferSet; poSet != nullptr && poSet->m_oVertices.Start() == nullptr) {
            poSet->ReleaseBuffers();
            poSet->AllocateBuffers();
            context->m_poDevice->AttachBufferSet(poSet);
        }
        record = context->m_poDevice->CoreRecord();
        if (!rig.BindTarget(record)) return false;
        GLEntry::glViewport(0, 0, 1, 1);
        return context->m_poDevice->GetVertexPath()->AttachedVertexBuffer() != nullptr;
    }
    ~BoardContext() {
        tb::ICDMakeCurrent(nullptr, 0, 0);
        if (context != nullptr) tb::ICDDeleteContext(context);
    }
};
