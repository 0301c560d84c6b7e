// The GL link on the simulated board as the vertex buffer's lists reach it:
// a device record with a 64 x 64 render target, the vertex and list DMA
// buffers, and the command buffer read back from board memory. Kept apart
// from the GL side's headers, whose state records share names with the
// render core's.
#pragma once

#include <memory>
#include <vector>

#include "Common/ICD/OS/WDDM/GLDmaBuffer.h"
#include "testbed/render/RenderRoad.h"

class GLCoreLink;
class GlDeviceRecord;
class LinuxServices;
class RsContext;
class VertexBufferDevice;

class BoardVertexLink {
public:
    BoardVertexLink(LinuxServices* poServices, tb::render::RenderRoad::Memory oMemory);
    ~BoardVertexLink();
    // The drawing buffer, the link and its device, the target and the DMA
    // buffers; false (with the failure reported) when a step fails.
    bool Start();
    // Points another device record of the link (a GL context's) at the
    // board's render target; false when the record refuses it.
    bool DrawToTarget(GlDeviceRecord* poRecord);
    // The link's device of the vertex buffer, drawing from the vertex DMA buffer.
    VertexBufferDevice* Device();
    // Submits the command buffer of a render context of the link (null: the
    // one the link's device draws into) and returns the range draws {first,
    // end, ...} decoded from board memory, as SubmitAndReadDraws reads them.
    std::vector<std::vector<MUINT32>> SubmitAndReadRanges(RsContext* poContext = nullptr);
    // The draw packets {header, data...} of the buffers submitted since the
    // last read, this submission's last: ranges, index draws (16- and
    // 32-bit) and vertex lists, each draw of the application's vertices
    // once (a draw of linked programs repeats them in every vertex
    // program's pass).
    std::vector<std::vector<MUINT32>> SubmitAndReadDraws(RsContext* poContext = nullptr);
    bool DeviceError() const;
    // The bytes of the DMA-buffer resource a device holds under a handle (0: none).
    static MUINT32 DmaResourceBytes(GLCoreLink* poDevice, MUINT32 uiHandle);
    // Whether the DMA-buffer resource a device holds under a handle keeps its
    // mapping over unlocks (a lock asked it to).
    static bool KeepsMapping(GLCoreLink* poDevice, MUINT32 uiHandle);
    // The board memory the engine reads for bytes of the DMA-buffer resource
    // the link holds under a handle, from an offset; null when there is none.
    const MUINT8* DmaBytesOnBoard(MUINT32 uiHandle, MUINT32 uiOffset, MUINT32 uiBytes);
    // Whether two devices hold the same resource under a handle.
    static bool SameDmaResource(GLCoreLink* poA, GLCoreLink* poB, MUINT32 uiHandle);
    // The bytes of a buffer object's device copy by its device id, read
    // through a lock of its resource; empty when there is none.
    std::vector<MUINT8> ReadBuffer(MUINT32 uiHandle);
    // What a draw of a list buffer reads: its vertices, stride and merged
    // list {code, n, n (first, end)}... {0x7FFFFFF, 0}, and the elements of
    // the vertex shader current in a render context (8 bytes each).
    struct ListDraw {
        std::vector<MUINT8> vertices;
        MUINT32 stride = 0;
        std::vector<MUINT32> list;
        std::vector<MUINT64> elements;
    };
    bool ReadListDraw(MUINT32 uiListBuffer, RsContext* poShaderContext, ListDraw* poOut);
    // The elements of the vertex shader current in a render context (empty without one).
    static std::vector<MUINT64> ShaderElements(RsContext* poContext);
    // Board memory at a board address (null when it holds none of it).
    const MUINT8* BoardMemory(MUINT32 uiAddress, MUINT32 uiBytes);

    GLDmaBuffer vertices, mirror, list, indices;

private:
    struct State;
    std::unique_ptr<State> m;
};
