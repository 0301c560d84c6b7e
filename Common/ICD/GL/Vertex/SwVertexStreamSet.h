// The streams of one batch of the software vertex pipeline: every vertex of
// the batch as a structure of arrays, one stream per attribute, per stage
// result and per index list. A buffer set owns one; the software vertex path
// of the context holding the set stores into it.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/swtnl/SwVertexStream.h"

// Stream indices.
enum SwStream : MUINT32 {
    kSwPosition = 0,
    kSwFrontColor = 1,
    kSwNormal = 2,
    kSwEdgeFlag = 3,
    kSwTexCoord0 = 4,
    kSwPointSize = 8,
    kSwWindowPosition = 9,
    kSwBackColor = 10,
    kSwBackSecondaryColor = 11,
    kSwStageIndices = 12,
    kSwWorkA = 13,
    kSwWorkB = 14,
    kSwWorkC = 15,
    kSwTexCoordOut0 = 16,
    kSwWorkIndices = 20,
    kSwFrontSecondaryColor = 21,
    kSwPrimitiveIndices = 22,
    kSwStageIndicesB = 23,
    kSwStageIndicesC = 24,
    kSwFrontMaterial = 25,
    kSwBackMaterial = 26,
    kSwFogCoord = 27,
    kSwStreams = 28
};

// The format and storage of a stream: components, GL type, stride, bytes
// (0: the storage of stream sharedWith).
struct SwStreamLayout {
    MUINT32 components;
    GLenum type;
    MUINT32 stride;
    MUINT32 bytes;
    MUINT32 sharedWith;
};

class SwVertexStreamSet {
public:
    // Every stream initialised, given its storage and its format; stream 14
    // shares stream 13's storage. False when some storage could not be had:
    // the set is then unusable and the software path draws nothing with it.
    bool Build();
    // Owned storage freed, then every stream released (in reverse).
    void Destroy();
    // Every cursor back to its mark, after a batch.
    void Rewind();
    // Every stream has storage.
    bool Usable() const { return m_bUsable; }

    SwVertexStream& operator[](MUINT32 i) { return m_aoStreams[i]; }
    const SwVertexStream& operator[](MUINT32 i) const { return m_aoStreams[i]; }

    // The format and storage of stream i.
    static const SwStreamLayout& Layout(MUINT32 i);

private:
    SwVertexStream m_aoStreams[kSwStreams];
    bool m_bUsable = false;
};
