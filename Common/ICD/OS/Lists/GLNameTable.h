// The display-list names of a context share group: 1024 buckets of entries
// by name, the free ranges of the name space below the high-water mark
// (the highest name ever handed out or defined; names above it are free and
// in no range), and a recursive critical section that serialises every
// operation, since the contexts of a group use the table from their own
// threads.
#pragma once

#include "Common/ICD/OS/Vista/linux.h"
#include "core/runtime/StateMapTree.h"
#include "core/runtime/GlobalAllocator.h"

// The display-list object an entry holds (its contents belong to the
// display-list compiler).
class DisplayListObject : public MObject {
public:
    virtual ~DisplayListObject() = default;
    // Gives back what the list holds, before the entry is destroyed.
    virtual void ReleaseContents() {}
};

// A name's entry: the list pointer, 0 while the name has no list.
struct DisplayListEntry : MObject {
    DisplayListObject* poList = nullptr;
    static void Destroy(DisplayListEntry* poEntry);
};

class GLNameTable {
public:
    static constexpr MUINT32 kBuckets = 1024;
    struct Range {
        MUINT32 uiFirst, uiLast;  // inclusive
    };

    static void Init(GLNameTable* t);
    static void Destroy(GLNameTable* t);
    static void DestroyAllEntries(GLNameTable* t);
    // The first of n consecutive new names; 0 for n = 0 or when the name space would overflow.
    static MUINT32 GenRange(GLNameTable* t, MUINT32 n);
    static void DeleteRange(GLNameTable* t, MUINT32 uiFirst, MUINT32 uiCount);
    // A list with this name has just been defined.
    static void MarkDefined(GLNameTable* t, MUINT32 uiName);
    static bool IsName(GLNameTable* t, MUINT32 uiName);
    // The name's entry; an unknown name gets an empty one (null only when out of memory).
    static DisplayListEntry* Find(GLNameTable* t, MUINT32 uiName);
    static DisplayListEntry* FindOrCreate(GLNameTable* t, MUINT32 uiName, bool bCreateList);
    static void DeleteName(GLNameTable* t, MUINT32 uiName);
    static bool AliasName(GLNameTable* t, MUINT32 uiFirst, MUINT32 uiSecond);

    MUINT32 Mark() const { return m_uiMark; }
    MUINT32 RangeCount() const { return m_uiRanges; }
    const Range& RangeAt(MUINT32 i) const { return m_poRanges[i]; }

private:
    using Bucket = RbMap<DisplayListEntry*>;
    // Called with the lock held.
    static bool AddFreeRange(GLNameTable* t, MUINT32 uiFirst, MUINT32 uiLast);
    // The index of the first range whose first is at or above a name.
    MUINT32 LowerRange(MUINT32 uiName) const;
    bool InsertRange(MUINT32 uiAt, Range oRange);
    void EraseRange(MUINT32 uiAt);

    CRITICAL_SECTION m_oLock;
    Bucket* m_poBuckets = nullptr;
    // The free ranges in ascending order of their first names.
    Range* m_poRanges = nullptr;
    MUINT32 m_uiRanges = 0;
    MUINT32 m_uiRangeCapacity = 0;
    MUINT32 m_uiMark = 0;
};

// How many values a vector-form command passes for a parameter enumerant: 1, 2, 3, 4 or 16.
MUINT32 ParamValueCount(const MUINT32& ruiEnum);

// The unpack pixel-store record of the GL state: flags, image height, skip
// images, row length, skip rows, skip pixels, alignment.
struct PixelStoreUnpack {
    MUINT32 uiFlags;
    MINT32 iImageHeight;
    MINT32 iSkipImages;
    MINT32 iRowLength;
    MINT32 iSkipRows;
    MINT32 iSkipPixels;
    MINT32 iAlignment;
};

// An image of a command as its client memory is read: pointers to the
// command's width, format, type, pixel store, height and depth.
struct ImageDesc {
    const MINT32* piWidth = nullptr;
    const MUINT32* puiFormat = nullptr;
    const MUINT32* puiType = nullptr;
    const PixelStoreUnpack* const* ppoStore = nullptr;
    const MINT32* piHeight = nullptr;
    const MINT32* piDepth = nullptr;
    MUINT32 uiOwnFormat = 0, uiOwnType = 0;

    void Set(const MINT32* w, const MUINT32* f, const MUINT32* t, const PixelStoreUnpack* const* s);
    void Init(const MINT32* w, const MINT32* h, const MUINT32* f, const MUINT32* t, const PixelStoreUnpack* const* s);
    void InitWithDepthWord(const MINT32* w, const MINT32* h, const MINT32* d, const MUINT32* f, const MUINT32* t,
                           const PixelStoreUnpack* const* s);
    // Format and type point at the descriptor's own GL_COLOR_INDEX and GL_BITMAP.
    void InitBitmap(const MINT32* w, const MINT32* h, const PixelStoreUnpack* const* s);

    MUINT32 GetComponentCount() const;
    MUINT32 GetElementSize() const;
    // Bytes the image occupies in client memory; 0 for negative sizes or
    // settings, or a size beyond 32 bits.
    MUINT32 GetUnpackSize() const;
    MUINT32 GetUnpackSize3D() const;
    MUINT32 GetRowByteSize() const;
};

MUINT32 GLTypeElementSize(MUINT32 uiType);
