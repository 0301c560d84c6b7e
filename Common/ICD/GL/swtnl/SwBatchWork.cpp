// The unlit forms: eye positions through the modelview matrix, texture
// coordinates through the texture matrices of units 0-3, the point size of
// the point state, the fetched colours kept and, under flat shading, copied
// from the vertex each colour source names.
#include "Common/ICD/GL/swtnl/SwBatchWork.h"

#include <cstring>
#include <initializer_list>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/State/RasterState.h"
#include "Common/ICD/GL/State/TransformState.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"

namespace {

template <class T>
T* At(SwVertexStreamSet& s, MUINT32 uiStream, MUINT32 i) {
    // No bounds check here: the caller's count must already fit the stream's storage.
    return reinterpret_cast<T*>(s[uiStream].first + static_cast<size_t>(i) * s[uiStream].stride);
}

void Transform(SwVertexStreamSet& s, MUINT32 uiFrom, MUINT32 uiTo, MUINT32 n, const GLMatrix4& m) {
    for (MUINT32 i = 0; i < n; ++i)
        *At<GLVec4>(s, uiTo, i) = GLMatrix4::TransformPoint(*At<GLVec4>(s, uiFrom, i), m);
    // The cursor ends one element past the last result. SwTransformToClip later measures the eye
    // stream by its cursor, so a cursor left behind would shorten the clip stream too.
    s[uiTo].cursor = s[uiTo].first + static_cast<size_t>(n) * s[uiTo].stride;
}

}  // namespace

void SwRunEyeSpace(SoftwareVertexPath& p) {
    Transform(*p.Streams(), kSwPosition, kSwWorkA, p.storedVertices, *p.Exec()->Transform().m_oModelView.Top());
}

void SwRunTexGen(SoftwareVertexPath& p) {
    TransformState& t = p.Exec()->Transform();
    // All four units run whether or not a texture is present, so each input and output stream
    // needs storage for the stored vertices.
    for (MUINT32 u = 0; u < 4; ++u)
        Transform(*p.Streams(), kSwTexCoord0 + u, kSwTexCoordOut0 + u, p.storedVertices, *t.m_aoTexture[u].Top());
}

void SwAttenuatePointSizes(SoftwareVertexPath& p) {
    if (!p.pointSizeFlag) return;
    SwVertexStreamSet& s = *p.Streams();
    const GLfloat fSize = p.Exec()->Point().size;
    for (MUINT32 i = 0; i < p.storedVertices; ++i) *At<GLfloat>(s, kSwPointSize, i) = fSize;
}

void SwLightRange(SoftwareVertexPath&, MUINT32, MUINT32) {}

void SwLightFlatRange(SoftwareVertexPath& p, MUINT32 uiFirst, MUINT32 uiCount) {
    SwVertexStreamSet& s = *p.Streams();
    const SwVertexStream& l = s[kSwStageIndicesC];
    // The cursor bounds the written indices, so a range reaching past them is cut short rather
    // than reading stale entries. The stride must not be zero.
    const MUINT32 uiEntries = static_cast<MUINT32>((l.cursor - l.first) / l.stride);
    for (MUINT32 i = uiFirst; i < uiFirst + uiCount && i < uiEntries; ++i) {
        const MUINT32 v = *At<MUINT16>(s, kSwStageIndicesC, i);
        // A vertex naming itself already has its colours, and a source past the stored vertices is
        // ignored. With indices 2, 2, 2, vertices 0 and 1 take the colours of 2, which stays as it
        // is.
        if (v == i || v >= p.storedVertices) continue;
        for (MUINT32 k : {kSwFrontColor, kSwBackColor, kSwFrontSecondaryColor, kSwBackSecondaryColor})
            *At<GLVec4>(s, k, i) = *At<GLVec4>(s, k, v);
    }
}
