// The client arrays of a context as display-list compilation reads them: one
// record per array (enabled, component count, GL type, effective stride, and
// where the data lies: client memory, or a buffer object and an offset into
// its data), and the buffer objects of the share group by name.
#pragma once

#include <pthread.h>

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

struct ClientArray {
    MUINT8      enabled = 0;
    MINT32      size = 4;
    GLenum      type = 0x1406;  // GL_FLOAT
    MUINT32     stride = 16;    // bytes from one element to the next, never 0
    const void* pointer = nullptr;  // null when the array lies in a buffer object
    GLuint      buffer = 0;
    MUINT32     offset = 0;
};

class BufferObjectTable;

struct ClientArraySet {
    ClientArray vertex, color, normal, edgeFlag;
    ClientArray texCoord[8];
    ClientArray index, element, secondaryColor, fogCoord;
    BufferObjectTable* buffers = nullptr;
};

// The data of the share group's buffer objects (the copy in system memory
// that glBufferData fills), by name, under the table's lock.
class BufferObjectTable {
public:
    static constexpr MUINT32 kCapacity = 64;

    BufferObjectTable() { pthread_mutex_init(&m_oLock, nullptr); }
    ~BufferObjectTable() { pthread_mutex_destroy(&m_oLock); }
    BufferObjectTable(const BufferObjectTable&) = delete;
    BufferObjectTable& operator=(const BufferObjectTable&) = delete;

    // Names (or, with null data, forgets) the data of buffer object uiName;
    // false when the table is full.
    bool SetData(GLuint uiName, const void* pvData, MUINT32 uiSize);
    // The data of buffer object uiName and its size, or null (no such object,
    // or it holds no data).
    const MUINT8* Find(GLuint uiName, MUINT32* puiSize);

private:
    struct Entry {
        GLuint         name;
        const MUINT8*  data;
        MUINT32        size;
    };
    pthread_mutex_t m_oLock;
    Entry           m_aoEntries[kCapacity] = {};
    MUINT32         m_uiCount = 0;
};

// The data of the buffer object a client array names, with its size; null
// when there is none.
const MUINT8* ResolveArrayPointer(const ClientArraySet* poArrays, GLuint uiName, MUINT32* puiSize);
