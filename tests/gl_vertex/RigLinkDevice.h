// The base of the vertex road rigs' devices in front of the link's device:
// every call goes on to the board's device, while the questions about the
// drawing context are answered as for a back-buffered context with one-pixel
// lines, whatever the link's own context says. It counts the buffer uploads,
// keeps the primitive code of the stream draws and hands each range draw's
// vertex indices to the rig, which overrides the other calls it records and
// hands them on through the inner device.
#pragma once

#include <vector>

#include "testbed/run/ForwardingDevice.h"

namespace vertexrig {

class RigLinkDevice : public tb::ForwardingDevice {
public:
    using ForwardingDevice::ForwardingDevice;
    GLfloat LineWidth() override { return 1.0f; }
    GLenum DrawBuffer0() override { return 0x405; }  // GL_BACK
    void NoteFrontBufferRendered() override {}
    void UploadBufferData(MUINT32 uiHandle, MUINT32 uiBytes, const void* pvData) override {
        uploads += 1;
        m_oInner.UploadBufferData(uiHandle, uiBytes, pvData);
    }
    void SetPrimitiveCode(MUINT32 uiCode) override {
        code = uiCode;
        m_oInner.SetPrimitiveCode(uiCode);
    }
    void DrawVertexRange(MUINT32 uiFirst, MUINT32 uiEnd, MUINT32 uiBase) override {
        std::vector<MUINT32> idx;
        for (MUINT32 k = uiFirst; k < uiEnd; ++k) idx.push_back(k + uiBase);
        RangeDrawn(idx);
        m_oInner.DrawVertexRange(uiFirst, uiEnd, uiBase);
    }
    // The vertices a range draw of the current code reads from the streams.
    virtual void RangeDrawn(const std::vector<MUINT32>& idx) = 0;

    MUINT32 code = 0, uploads = 0;
};

}  // namespace vertexrig
