// The buffer objects of a share group: the ARB vertex and index buffers and
// the object buffers of GL_ATI_vertex_array_object, one class for both. Each
// object keeps a system-memory copy of its data and, through escapes to the
// GL link, a device copy the hardware fetches from. The share group's
// BufferObjectTable finds them by ARB name, by object-buffer name and by the
// internal id that client-array records use.
//
// Objects are reference counted: the table holds one reference while a name
// maps to the object, every binding holds one, and a command working on a
// bound object holds one for its duration; the storage goes with the last.
#pragma once

#include <stddef.h>

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/OS/Vista/linux.h"
#include "core/runtime/GlobalAllocator.h"

class WGLICDLink;

namespace glbuffer {
constexpr GLenum ARRAY_BUFFER = 0x8892;
constexpr GLenum ELEMENT_ARRAY_BUFFER = 0x8893;
constexpr GLenum STATIC_DRAW = 0x88E4;
constexpr GLenum READ_WRITE = 0x88BA;
constexpr GLenum STATIC_ATI = 0x8760;
constexpr GLenum DYNAMIC_ATI = 0x8761;
constexpr GLenum PRESERVE_ATI = 0x8762;
constexpr GLenum DISCARD_ATI = 0x8763;
constexpr GLenum BUFFER_SIZE = 0x8764;
constexpr GLenum BUFFER_USAGE = 0x8765;
constexpr GLenum BUFFER_ACCESS = 0x88BB;
constexpr GLenum BUFFER_MAPPED = 0x88BC;
constexpr GLenum BUFFER_MAP_POINTER = 0x88BD;
// Placement of a device copy, sent with its allocation.
constexpr MUINT32 kPlacementDynamicVertices = 2;
constexpr MUINT32 kPlacementStaticVertices = 3;
constexpr MUINT32 kPlacementIndices = 4;
// The allocation status of an object whose allocation escape failed.
constexpr MUINT32 kAllocationFailed = 4;
// The id pool of buffer objects in the GL link.
constexpr MUINT32 kBufferIdPool = 2;
}  // namespace glbuffer

struct GLObjectBuffer {
    MUINT32 m_uiId;        // internal id; 0 for the default objects
    GLuint m_uiName;       // ARB or object-buffer name; 0 for the default objects
    MUINT32 m_uiKind;      // 1 ARB buffer; 0 object buffer or default object
    MUINT32 m_uiDeviceId;  // id of the device copy; 0 without storage
    MUINT32 m_uiSize;      // bytes of storage
    MUINT8* m_pucSystem;   // the system copy
    GLenum m_eUsage;
    MUINT8 m_ucDeviceLost;  // the device copy could not be allocated
    MUINT32 m_uiAllocStatus;
    MUINT8 m_ucDynamic;
    GLenum m_eTarget;  // the target last bound to
    GLenum m_eAccess;  // of the last glMapBuffer
    MUINT8 m_ucMapped;
    // The device copy was placed as an index buffer (32-bit words the
    // hardware reads as indices only): no vertex stream reads from it.
    MUINT8 m_ucIndexPlacement;
    volatile MINT32 m_iRefs;  // see the file comment

    // Every field 0 except usage GL_STATIC_DRAW, access GL_READ_WRITE; one reference.
    void InitObjectBuffer();
    // Replaces both copies: uiSize bytes (of pvData when not null), a device
    // id from the link's pool and the device copy's allocation escape. The
    // device id, 0 when the system copy cannot be had (no storage then).
    MUINT32 CreateStorage(MUINT32 uiSize, const void* pvData, GLenum eUsage);
    // Frees both copies.
    void ReleaseStorage();
    // Copies uiCount bytes of pvData (when not null) to system copy +
    // uiOffset and sends the range to the device copy; false without storage
    // or when the device refuses the range.
    bool Upload(const void* pvData, MUINT32 uiCount, MUINT32 uiOffset, bool bDiscard);
    // Sets the dynamic flag from the usage and answers the placement.
    MUINT32 PlacementOf(GLenum eUsage);

    void AddRef();
    // Drops a reference; the last releases the storage and frees the object.
    void Release();
};

// A name map: name -> object (null: reserved), with identity hash, chained
// buckets that start at 11 and grow at load factor 1.0, and the
// next-free-name hint. With bReuse names freed by Erase are given again
// lowest first; without, the hint only grows (internal ids).
class ObjectBufferNameMap {
public:
    explicit ObjectBufferNameMap(bool bReuse) : m_bReuse(bReuse) {}
    ~ObjectBufferNameMap();
    ObjectBufferNameMap(const ObjectBufferNameMap&) = delete;
    ObjectBufferNameMap& operator=(const ObjectBufferNameMap&) = delete;

    // The object of a name; null when absent or only reserved.
    GLObjectBuffer* Lookup(GLuint uiName) const;
    bool Contains(GLuint uiName) const { return Find(uiName) != nullptr; }
    // Adds the name (or fills a reservation); false when it has an object or
    // no memory can be had.
    bool Insert(GLuint uiName, GLObjectBuffer* poObject);
    // The first free name from the hint, added for the object; 0 when the
    // names are used up or no memory can be had.
    GLuint InsertNew(GLObjectBuffer* poObject);
    // n names reserved into puiNames; how many (fewer when the names ran out).
    MUINT32 Reserve(MUINT32 n, GLuint* puiNames);
    void Erase(GLuint uiName);
    MUINT32 Count() const { return m_uiCount; }
    // Calls f(object) for every entry with an object.
    template <class F>
    void ForEach(F f) const {
        for (MUINT32 b = 0; b < m_uiBuckets; ++b)
            for (Node* po = m_ppoBuckets[b]; po != nullptr; po = po->next)
                if (po->object != nullptr) f(po->object);
    }

private:
    struct Node {
        Node* next;
        GLuint name;
        GLObjectBuffer* object;
    };
    Node* Find(GLuint uiName) const;
    bool Grow();
    GLuint NextFree();

    bool m_bReuse;
    Node** m_ppoBuckets = nullptr;
    MUINT32 m_uiBuckets = 0;
    MUINT32 m_uiCount = 0;
    GLuint m_uiHint = 1;
    bool m_bExhausted = false;  // the hint passed the last name
};

class BufferObjectTable : public MObject {
public:
    BufferObjectTable();
    ~BufferObjectTable();
    BufferObjectTable(const BufferObjectTable&) = delete;
    BufferObjectTable& operator=(const BufferObjectTable&) = delete;

    // The ARB buffer of a name (free or reserved) made; null when it cannot be.
    GLObjectBuffer* CreateArbBuffer(GLuint uiName);
    // An object buffer with storage; its name, 0 on failure.
    GLuint CreateObjectBuffer(MUINT32 uiSize, const void* pvData, GLenum eUsage);
    bool DeleteArbBuffer(GLuint uiName);
    bool FreeObjectBuffer(GLuint uiName);
    // n fresh ARB names reserved; how many.
    MUINT32 GenArbNames(MUINT32 n, GLuint* puiNames);
    bool IsArbBuffer(GLuint uiName);
    bool IsObjectBuffer(GLuint uiName);
    // The object of an ARB name, an object-buffer name or an internal id,
    // with a reference the caller releases; null when none.
    GLObjectBuffer* RetainArb(GLuint uiName);
    GLObjectBuffer* RetainObjectBuffer(GLuint uiName);
    GLObjectBuffer* RetainId(MUINT32 uiId);
    // The system copy of the object of an internal id (and its size); null when none.
    const MUINT8* StorageOf(MUINT32 uiId, MUINT32* puiSize = nullptr);
    // The same by ARB name.
    const MUINT8* ArbStorage(GLuint uiName, MUINT32* puiSize = nullptr);
    // The object buffer's range rewritten; false (nothing written) for a
    // missing buffer or a range past its size.
    bool UpdateObjectBuffer(GLuint uiName, MUINT32 uiOffset, MUINT32 uiCount, const void* pvData, GLenum ePreserve);

    MUINT32 ObjectCount() const { return m_oIds.Count(); }

private:
    CRITICAL_SECTION m_oInner;
    CRITICAL_SECTION m_oOuter;
    ObjectBufferNameMap m_oIds{false};
    ObjectBufferNameMap m_oAti{true};
    ObjectBufferNameMap m_oArb{true};
};
