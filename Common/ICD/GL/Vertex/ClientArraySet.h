// The client arrays of a context as display-list compilation reads them: one
// record per array (enabled, component count, GL type, effective stride, and
// where the data lies: client memory, or a buffer object and an offset into
// its data), with the share group's buffer objects.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/Vertex/BufferObjects.h"
#include "core/runtime/MTypes.h"

struct ClientArray {
    MUINT8 enabled = 0;
    MINT32 size = 4;
    GLenum type = 0x1406;           // GL_FLOAT
    MUINT32 stride = 16;            // bytes from one element to the next, never 0
    const void* pointer = nullptr;  // null when the array lies in a buffer object
    GLuint buffer = 0;
    MUINT32 offset = 0;
};

struct ClientArraySet {
    ClientArray vertex, color, normal, edgeFlag;
    ClientArray texCoord[8];
    ClientArray index, element, secondaryColor, fogCoord;
    // The buffer object bound to GL_ELEMENT_ARRAY_BUFFER (0: indices are
    // client addresses); the element array's type is element.type.
    GLuint elementBuffer = 0;
    BufferObjectTable* buffers = nullptr;
};

// The data of the buffer object a client array names, with its size; null
// when there is none.
const MUINT8* ResolveArrayPointer(const ClientArraySet* poArrays, GLuint uiName, MUINT32* puiSize);
