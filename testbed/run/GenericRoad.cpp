/*
 * Draws one eight-vertex fan through a GL program three times and checks the vertices that reach
 * the device, then draws a plain triangle under feedback, selection and normal rendering.
 * CheckingDevice stands between the VertexBuffer and the caller's device: for each submitted list
 * it reads the vertices from DMA memory and compares them with FanValues, which also supplied the
 * input. Its offsets and arrays fields select the layout a vertex is checked against, so each
 * phase ends with glFinish before they change. Results go into the caller's GenericRoadCounts.
 */
#include "testbed/run/GenericRoad.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDispatchBringUp.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GL/Vertex/GenericVertexPath.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/run/GlRoadSession.h"
#include "testbed/run/ForwardingDevice.h"
#include "testbed/gl/GlslProgramLink.h"

namespace tb {
namespace {

namespace E = GLEntry;

// All three inputs enter the sum, so the program uses each of them and the checker has an offset
// to look up for each.
constexpr char kVertexText[] =
    "attribute vec2 a;\n"
    "void main() { gl_Position = gl_Vertex + gl_Color + vec4(a, 0.0, 0.0); }";
constexpr char kFragmentText[] = "void main() { gl_FragColor = vec4(1.0); }";
constexpr MUINT32 kFanVertices = 8;

// The values vertex i of the fan is given.
void FanValues(MUINT32 i, GLfloat* pfPosition, GLfloat* pfColour, GLfloat* pfPair) {
    // Vertex 2 gets position (2, 1, 0.25, 1), colour (0.25, 0.75, 0.5, 1) and pair (2.5, -2). Such
    // halves and eighths are exact in a float, so the readback can be compared byte for byte.
    // Vertex 0 has -0 in its pair, which memcmp tells from +0.
    const GLfloat f = static_cast<GLfloat>(i);
    const GLfloat p[4] = {f, f * 0.5f, 0.25f, 1.0f}, c[4] = {f / 8, 1 - f / 8, 0.5f, 1.0f}, a[2] = {f + 0.5f, -f};
    std::memcpy(pfPosition, p, sizeof p);
    std::memcpy(pfColour, c, sizeof c);
    std::memcpy(pfPair, a, sizeof a);
}

// Passes every call on to the board's device; reads each listed vertex
// back from the DMA memory at the program's input offsets.
class CheckingDevice final : public ForwardingDevice {
public:
    CheckingDevice(VertexBufferDevice* poInner, const GLDmaBuffer* poDma, GenericRoadCounts* poCounts)
        : ForwardingDevice(poInner), m_poDma(poDma), m_oCounts(*poCounts) {}
    // A list is a run of groups: a first word, a range count, then a start and an exclusive end
    // per range. A group with ranges 0-3 and 5-8 has count 2, checks vertices 0, 1, 2, 5, 6, 7 and
    // moves r on by 6 words. The check comes before the call is forwarded.
    void SubmitPrimitiveList(MUINT32 uiOffset, MUINT32 uiMirror, const MUINT32* puiList) override {
        for (const MUINT32* r = puiList; r[0] != kListTerminator; r += 2 + 2 * r[1]) {
            m_oCounts.ranges += r[1];
            for (MUINT32 i = 0; i < r[1]; ++i)
                for (MUINT32 k = r[2 + 2 * i]; k < r[3 + 2 * i]; ++k)
                    Check(m_poDma->Start() + uiOffset + k * m_uiStride);
        }
        m_oCounts.lists += 1;
        m_oInner.SubmitPrimitiveList(uiOffset, uiMirror, puiList);
    }
    // The stride has to arrive before the first list, because Check's addresses are computed from
    // it.
    void SetVertexStride(MUINT32 uiStride) override {
        m_uiStride = uiStride;
        m_oInner.SetVertexStride(uiStride);
    }
    // DrawProgramThroughGL writes these between draws. Check looks for the mark in entry 0 only.
    MUINT32 offsets[3] = {};  // position, colour, generic pair; 0xFFFFFFFF: a vertex of another path
    // Set while array draws run: the path whose array layout the vertices have.
    const GenericVertexPath* arrays = nullptr;

private:
    // The hardware mark is tested first, then arrays; what remains is an immediate-mode fan
    // vertex.
    void Check(const MUINT8* pucVertex) {
        if (offsets[0] == 0xFFFFFFFFu) {
            m_oCounts.hardwareVertices += 1;
            return;
        }
        if (arrays != nullptr) return CheckArrayVertex(pucVertex);
        GLfloat p[4], c[4], a[2], got[10];
        // The running count is also the expected fan index, so vertices must arrive once each and
        // in fan order. A repeated or lost vertex would make the later ones mismatch too.
        FanValues(m_oCounts.vertices++, p, c, a);
        std::memcpy(got, pucVertex + offsets[0], 16);
        std::memcpy(got + 4, pucVertex + offsets[1], 16);
        std::memcpy(got + 8, pucVertex + offsets[2], 8);
        if (std::memcmp(got, p, 16) == 0 && std::memcmp(got + 4, c, 16) == 0 && std::memcmp(got + 8, a, 8) == 0)
            m_oCounts.matching += 1;
    }

    // A fan vertex drawn from the arrays: its inputs at the array layout's
    // offsets, as four floats, four floats and two floats.
    void CheckArrayVertex(const MUINT8* pucVertex) {
        GLfloat p[4], c[4], a[2], got[10] = {};
        // The fan is drawn from arrays twice, so the count wraps: the ninth vertex received is
        // compared with vertex 0.
        FanValues(m_oCounts.arrayVertices++ % kFanVertices, p, c, a);
        MUINT32 uiFound = 0;
        for (MUINT32 i = 0; i < arrays->m_uiSourceCount; ++i) {
            const VertexInputElement& e = arrays->m_poElements[i];
            // k is the input's slot in got: position at 0, colour at 4, the pair at 8.
            const MUINT32 k = e.usage == 0 ? 0 : e.usage == 10 ? 1 : 2;
            const MUINT32 uiBytes = k == 2 ? 8 : 16;
            if (e.type != (k == 2 ? 1 : 3)) continue;  // two or four floats
            std::memcpy(got + 4 * k, pucVertex + e.offset, uiBytes);
            uiFound += 1;
        }
        // An input that is absent or in another format leaves uiFound below 3, so the zeros in got
        // are not mistaken for data.
        if (uiFound == 3 && std::memcmp(got, p, 16) == 0 && std::memcmp(got + 4, c, 16) == 0 &&
            std::memcmp(got + 8, a, 8) == 0)
            m_oCounts.arrayMatching += 1;
    }

    const GLDmaBuffer* m_poDma;
    // Refers to the caller's record, which must outlive this device.
    GenericRoadCounts& m_oCounts;
    MUINT32 m_uiStride = 0;
};

// Returns 0 when linking fails. Attribute a goes with index 4, which the glVertexAttrib calls
// below use.
GLuint LinkProgram() {
    bool bLinked = false;
    const GLuint p = tb::gl::LinkedProgram({{0x8B31, kVertexText}, {0x8B30, kFragmentText}}, {{4, "a"}}, &bLinked);
    return bLinked ? p : 0;
}

// The fan again from arrays: glDrawArrays from client memory, then the
// arrays in a buffer object drawn in stream mode through 16-bit indices in
// an element buffer (the hardware reads both in place).
void DrawFanFromArrays(const GenericVertexPath* poPath, CheckingDevice* poDevice) {
    // Interleaved: position at byte 0, colour at 16, pair at 32, 40 bytes in all.
    struct FanVertex {
        GLfloat position[4], colour[4], pair[2];
    };
    FanVertex aoFan[kFanVertices];
    GLushort ausIndices[kFanVertices];
    for (MUINT32 i = 0; i < kFanVertices; ++i) {
        FanValues(i, aoFan[i].position, aoFan[i].colour, aoFan[i].pair);
        ausIndices[i] = static_cast<GLushort>(i);
    }
    constexpr GLenum kFloat = 0x1406, kArrayBuffer = 0x8892, kElementBuffer = 0x8893, kStaticDraw = 0x88E4;
    // With a real base these are client addresses; with null they become byte offsets into the
    // buffer bound to GL_ARRAY_BUFFER when the pointer calls are made.
    const auto Point = [](const MUINT8* base) {
        E::glVertexPointer(4, kFloat, sizeof(FanVertex), base + offsetof(FanVertex, position));
        E::glColorPointer(4, kFloat, sizeof(FanVertex), base + offsetof(FanVertex, colour));
        E::glVertexAttribPointer(4, 2, kFloat, 0, sizeof(FanVertex), base + offsetof(FanVertex, pair));
    };
    poDevice->arrays = poPath;
    Point(reinterpret_cast<const MUINT8*>(aoFan));
    E::glEnableClientState(0x8074);  // GL_VERTEX_ARRAY
    E::glEnableClientState(0x8076);  // GL_COLOR_ARRAY
    E::glEnableVertexAttribArray(4);
    E::glDrawArrays(0x0006, 0, kFanVertices);
    // CheckArrayVertex reads the path's layout when a list is submitted, so this draw must be
    // finished before Point changes the arrays.
    E::glFinish();
    GLuint auiBuffers[2] = {};
    E::glGenBuffers(2, auiBuffers);
    E::glBindBuffer(kArrayBuffer, auiBuffers[0]);
    E::glBufferData(kArrayBuffer, sizeof aoFan, aoFan, kStaticDraw);
    E::glBindBuffer(kElementBuffer, auiBuffers[1]);
    E::glBufferData(kElementBuffer, sizeof ausIndices, ausIndices, kStaticDraw);
    // Must follow the array buffer's binding, or the offsets would be taken as client addresses.
    Point(nullptr);
    // The null pointer means offset 0 in the bound element buffer; 0x1403 is GL_UNSIGNED_SHORT,
    // matching ausIndices.
    E::glDrawElements(0x0006, kFanVertices, 0x1403, nullptr);
    E::glFinish();
    // Cleared only after the finish, otherwise late array vertices would be checked as
    // immediate-mode ones.
    poDevice->arrays = nullptr;
    E::glDisableClientState(0x8074);
    E::glDisableClientState(0x8076);
    E::glDisableVertexAttribArray(4);
    E::glBindBuffer(kArrayBuffer, 0);
    E::glBindBuffer(kElementBuffer, 0);
    E::glDeleteBuffers(2, auiBuffers);
}

// Its corners lie within the default clip volume, so the triangle gives feedback values and a
// selection hit.
void Triangle() {
    E::glBegin(0x0004);
    E::glVertex3f(0, 0, 0);
    E::glVertex3f(1, 0, 0);
    E::glVertex3f(0, 1, 0);
    E::glEnd();
}

}  // namespace

// Returns true once the context, program and vertex buffer are usable. Vertex mismatches do not
// change the result; they show only in poCounts, as matching below vertices.
bool DrawProgramThroughGL(VertexBufferDevice* poDevice, GLDmaBuffer* poVertices, GLDmaBuffer* poMirror,
                          GLDmaBuffer* poList, GLDmaBuffer* poIndices, GenericRoadCounts* poCounts) {
    // Declared first so that it is destroyed last: the context outlives the buffer and device
    // built below.
    GlRoadSession oSession({.shaderTables = true});
    GLContext* poContext = oSession.Context();
    bool bOk = poContext != nullptr;
    const GLuint uiProgram = bOk ? LinkProgram() : 0;
    bOk = bOk && uiProgram != 0;
    if (bOk) {
        CheckingDevice oDevice(poDevice, poVertices, poCounts);
        VertexBuffer oBuffer(&oDevice, poVertices, poMirror, poList);
        GlDeviceAggregate* poAggregate = poContext->m_poDevice;
        bOk = oBuffer.IsUsable();
        if (bOk) {
            oBuffer.AttachContext(poContext);
            poAggregate->GetGenericVertexPath()->AttachVertexBuffer(&oBuffer);
            poAggregate->GetGenericVertexPath()->AttachIndexBuffer(poIndices);
            poAggregate->GetVertexPath()->AttachVertexBuffer(&oBuffer);
            poAggregate->GetVertexPath()->AttachIndexBuffer(poIndices);
            E::glUseProgram(uiProgram);
            const GLSLProgramObject* poProgram = poContext->m_oExec.GlslProgram().CurrentProgram();
            poCounts->vertexSize = poProgram->m_uiVertexStride;
            // Uses the same usage mapping as CheckArrayVertex, and must be filled before the first
            // list is submitted.
            for (const VertexInputElement& e : poProgram->Declaration())
                oDevice.offsets[e.usage == 0 ? 0 : e.usage == 10 ? 1 : 2] = e.offset;
            // The choice of the path selection while a program supplies the vertex stage.
            poContext->m_oSelection.m_uiModeBits = kModeBitGeneric;
            VertexPath::ApplyRenderModeBits(&poContext->m_oSelection);
            E::glBegin(0x0006);  // GL_TRIANGLE_FAN
            for (MUINT32 i = 0; i < kFanVertices; ++i) {
                GLfloat p[4], c[4], a[2];
                FanValues(i, p, c, a);
                E::glColor4fv(c);
                E::glVertexAttrib2fv(4, a);
                // The position goes last because glVertex emits the vertex with the colour and
                // attribute current at that moment.
                E::glVertex4fv(p);
            }
            E::glEnd();
            E::glFinish();
            DrawFanFromArrays(poAggregate->GetGenericVertexPath(), &oDevice);
            // Copied here so that it covers the fan draws and not the triangles below.
            poCounts->bypass = oDevice.bypass;

            // GL_FEEDBACK and GL_SELECT take the software path, whatever program is current.
            E::glUseProgram(0);
            poContext->m_oSelection.m_uiModeBits = 0;
            std::vector<GLfloat> afFeedback(256);
            E::glFeedbackBuffer(static_cast<GLsizei>(afFeedback.size()), 0x0600, afFeedback.data());  // GL_2D
            E::glRenderMode(0x1C01);
            Triangle();
            // glRenderMode returns the count for the mode being left, negative if the buffer
            // overflowed, which is recorded as 0. One unclipped GL_2D triangle gives 8 values:
            // token, vertex count and three x, y pairs.
            const GLint iValues = E::glRenderMode(0x1C00);  // back to GL_RENDER
            poCounts->feedbackValues = iValues > 0 ? static_cast<MUINT32>(iValues) : 0;
            std::vector<GLuint> auiSelect(64);
            E::glSelectBuffer(static_cast<GLsizei>(auiSelect.size()), auiSelect.data());
            E::glRenderMode(0x1C02);
            // GL ignores name stack calls outside GL_SELECT, so they come after the mode switch.
            E::glInitNames();
            E::glPushName(7);
            Triangle();
            const GLint iHits = E::glRenderMode(0x1C00);
            poCounts->hits = iHits > 0 ? static_cast<MUINT32>(iHits) : 0;

            // Back in GL_RENDER the hardware path draws.
            oDevice.offsets[0] = 0xFFFFFFFFu;
            Triangle();
            E::glFinish();
            // oBuffer is a local while the paths belong to the context, which lives on until the
            // session ends, so they must let go of it here.
            poAggregate->GetGenericVertexPath()->AttachVertexBuffer(nullptr);
            poAggregate->GetGenericVertexPath()->AttachIndexBuffer(nullptr);
            poAggregate->GetVertexPath()->AttachVertexBuffer(nullptr);
            poAggregate->GetVertexPath()->AttachIndexBuffer(nullptr);
        }
    }
    return bOk;
}

}  // namespace tb
