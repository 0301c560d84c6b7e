// A growable typed array in storage aligned to 64 bytes, its own or shared
// with another stream: one attribute stream of a software vertex batch, one
// stream of a buffer set, or the store of a matrix stack (elements of 16
// floats, stride 64).
//
// The users set the format (inUse, componentCount, glType, stride) after
// Allocate and move the cursor as they write; element i is read at
// first + i * stride. Storage is not cleared.
#pragma once

#include <cstdint>

#include "core/runtime/MTypes.h"

class SwVertexStream {
public:
    SwVertexStream() { Init(); }
    // Storage of its own holding a copy of the source's whole capacity, and
    // the source's format; without storage when it cannot be had.
    SwVertexStream(const SwVertexStream& s);
    SwVertexStream& operator=(const SwVertexStream& s) { return Assign(s); }
    // Frees owned storage.
    ~SwVertexStream() { Release(); }

    // Empty and owning, without storage; forgets (does not free) any storage.
    void Init();
    // Capacity n bytes (n + 64 requested from the global allocator, base
    // rounded up to 64); cursor = first = base, limit = end = base + n.
    // False, and nothing else changed, when the stream has an allocation
    // (its own or shared), while a window is set, or when memory is out.
    bool Allocate(MUINT32 n);
    // Owned storage freed, storage fields cleared; the stream not ready.
    void Release();
    // Owned storage freed, storage fields cleared, the window dropped.
    void Reset();
    // The source's format and whole capacity copied in; grows (reallocates)
    // when this stream's capacity is smaller. Cursor and range stay unless it
    // grew. A stream sharing storage large enough is written in place.
    SwVertexStream& Assign(const SwVertexStream& s);
    // Shares the source's storage without owning it (owned storage of this
    // stream is freed first). The source keeps freeing it.
    void AttachExternal(const SwVertexStream& s);

    // Owned storage of at least n bytes, the contents and the places of
    // cursor and range within the storage kept. False, and nothing changed,
    // when the stream shares its storage, has a window or none, or when
    // memory is out.
    bool Grow(MUINT32 n);

    void Rewind() { cursor = first; }
    MUINT8* First() const { return first; }
    // first <= p < end.
    bool Contains(const void* p) const {
        const std::uintptr_t u = reinterpret_cast<std::uintptr_t>(p);
        return reinterpret_cast<std::uintptr_t>(first) <= u && u < reinterpret_cast<std::uintptr_t>(end);
    }
    // The readable range opens at p, without end; Allocate is refused until ClearWindow.
    bool SetWindow(MUINT8* p);
    // A set window dropped: the range is the storage again.
    void ClearWindow();

    MUINT32 Capacity() const { return static_cast<MUINT32>(limit - base); }

    MUINT8 inUse;            // set by the vertex users; not read here
    MUINT32 componentCount;  // components per element
    MUINT32 glType;          // GL type of a component
    MUINT32 stride;          // bytes from one element to the next
    MUINT8* cursor;          // where the next element goes
    MUINT8* base;            // start of the storage, a multiple of 64
    MUINT8* limit;           // base + capacity
    void* allocation;        // the block from the allocator (null without storage)
    MUINT8* first;           // start of the readable range
    MUINT8* end;             // its end (exclusive); all ones when open-ended
    MUINT8 window;           // the range points at memory given from outside
    MUINT8 ready;            // the last operation completed
    MUINT8 owned;            // the stream frees its storage itself

private:
    void FreeStorage();
    void CopyFormat(const SwVertexStream& s);
};
