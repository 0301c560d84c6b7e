// The indexed copy draws of glDrawElements on the hardware path: the vertices
// the indices name are copied into the vertex buffer in index order through
// the layout's indexed routine (a fast twin for 32-bit indices where the
// layout has one, else the generic routine reading indices of their own
// width), as one primitive that splits like a glDrawArrays. Without a vertex
// buffer the draw is replayed through glBegin, glArrayElement and glEnd.
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Vertex/ArrayCopy.h"
#include "Common/ICD/GL/Vertex/VertexArrayState.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"

template <class Index>
void VertexPath::ReplayIndexed(GLenum eMode, GLsizei iCount, const Index* pIndices) {
    CallDrawEntry<&GLDrawEntries::Begin>(this, eMode);
    for (GLsizei k = 0; k < iCount; ++k)
        CallDrawEntry<&GLDrawEntries::ArrayElement>(this, static_cast<GLint>(static_cast<MUINT32>(pIndices[k])));
    CallDrawEntry<&GLDrawEntries::End>(this);
}

template <class Index>
void VertexPath::DrawIndexed(GLsizei iCount, const Index* pIndices, GLenum eMode) {
    if (m_poVertexBuffer == nullptr || !m_poVertexBuffer->IsUsable()) return ReplayIndexed(eMode, iCount, pIndices);
    PrepareArrayDraw();
    ArrayDrawState& s = m_oArrays;
    if (s.vertexEnabled && ResolveArraySources()) {
        // Every index names an element inside each array's storage, or nothing is drawn.
        MUINT32 uiLargest = 0;
        for (GLsizei k = 0; k < iCount; ++k) uiLargest = pIndices[k] > uiLargest ? pIndices[k] : uiLargest;
        if (uiLargest < ReadableElements(s)) {
            const ArrayCopyRoutine pfnSaved = s.routine;
            s.routine = sizeof(Index) == 4 && s.indexed != nullptr ? s.indexed : GenericIndexedRoutine(sizeof(Index));
            s.copy.indices = pIndices;
            CopyArrayRange(eMode, 0, static_cast<MUINT32>(iCount));
            s.copy.indices = nullptr;
            s.routine = pfnSaved;
        }
    }
    EndArrayDraw();
}

template void VertexPath::DrawIndexed<MUINT8>(GLsizei, const MUINT8*, GLenum);
template void VertexPath::DrawIndexed<MUINT16>(GLsizei, const MUINT16*, GLenum);
template void VertexPath::DrawIndexed<MUINT32>(GLsizei, const MUINT32*, GLenum);
