// A vertex buffer's device that hands every operation on to the board's
// device and counts the draws that bypass the vertex buffer: stream-mode
// range and indexed draws, queued indexed draw records and the draws of
// display lists' stored geometry. The run steps' checking devices build on it.
#pragma once

#include "Common/ICD/GL/Vertex/VertexBuffer.h"

namespace tb {

struct BypassCounts {
    MUINT32 streamRanges = 0;   // range draws of bound vertex streams
    MUINT32 streamIndexed = 0;  // indexed draws of bound vertex streams
    MUINT32 records = 0;        // indexed draw records of the range method
    MUINT32 listDraws = 0;      // list buffers drawn
};

class ForwardingDevice : public VertexBufferDevice {
public:
    explicit ForwardingDevice(VertexBufferDevice* poInner) : m_oInner(*poInner) {}
    void SubmitPrimitiveList(MUINT32 uiOffset, MUINT32 uiMirror, const MUINT32* puiList) override {
        m_oInner.SubmitPrimitiveList(uiOffset, uiMirror, puiList);
    }
    RsDrawObject* FindResource(MUINT32 uiHandle) override { return m_oInner.FindResource(uiHandle); }
    bool SubmissionFailed() override { return m_oInner.SubmissionFailed(); }
    GLfloat LineWidth() override { return m_oInner.LineWidth(); }
    GLenum DrawBuffer0() override { return m_oInner.DrawBuffer0(); }
    void NoteFrontBufferRendered() override { m_oInner.NoteFrontBufferRendered(); }
    void SetVertexStride(MUINT32 uiStride) override { m_oInner.SetVertexStride(uiStride); }
    void PrepareDraw() override { m_oInner.PrepareDraw(); }
    void SetPrimitiveCode(MUINT32 uiCode) override { m_oInner.SetPrimitiveCode(uiCode); }
    void DrawVertexRange(MUINT32 uiFirst, MUINT32 uiEnd, MUINT32 uiBase) override {
        bypass.streamRanges += 1;
        m_oInner.DrawVertexRange(uiFirst, uiEnd, uiBase);
    }
    void FlushPendingUpload() override { m_oInner.FlushPendingUpload(); }
    void SetVertexDeclaration(const MUINT32* puiWords) override { m_oInner.SetVertexDeclaration(puiWords); }
    void SetStream(const StreamDescriptor& roStream) override { m_oInner.SetStream(roStream); }
    void UploadBufferData(MUINT32 uiHandle, MUINT32 uiBytes, const void* pvData) override {
        m_oInner.UploadBufferData(uiHandle, uiBytes, pvData);
    }
    void SubmitDraw(MUINT32 uiCount, MUINT32 uiCode, MUINT32 uiHandle, MUINT32 uiSize, MUINT32 uiOffset,
                    MUINT32 bFromBufferObject) override {
        bypass.streamIndexed += 1;
        m_oInner.SubmitDraw(uiCount, uiCode, uiHandle, uiSize, uiOffset, bFromBufferObject);
    }
    void QueueDrawRecord(MUINT32 uiCode, MUINT32 uiVertexOffset, MUINT32 uiCount, MUINT32 uiIndexOffset,
                         MUINT32 uiIndexHandle, MUINT32 uiSize) override {
        bypass.records += 1;
        m_oInner.QueueDrawRecord(uiCode, uiVertexOffset, uiCount, uiIndexOffset, uiIndexHandle, uiSize);
    }
    void DrawListGeometry(MUINT32 uiBuffer, MUINT32 uiOffset, MUINT32 uiHandle) override {
        bypass.listDraws += 1;
        m_oInner.DrawListGeometry(uiBuffer, uiOffset, uiHandle);
    }

    BypassCounts bypass;

protected:
    VertexBufferDevice& m_oInner;
};

}  // namespace tb
