// GL surfaces: reference-counted records of the driver surfaces that
// renderbuffers, texture images and scratch buffers live in. A surface is
// made from an eight-word descriptor with a fresh surface id; the holder
// that keeps it adds a reference, and the last release destroys it, which
// gives the id back.
#pragma once

#include <atomic>

#include "Common/ICD/OS/Vista/linux.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

// Kinds in the low byte of the flags word.
enum : MUINT32 {
    kSurfaceKindColour = 8,
    kSurfaceKindDepth = 16,
};

struct GLSurfaceDesc {
    MUINT32 flags;  // low byte the kind; third byte 1
    MUINT32 word1;
    MUINT32 word2;
    MUINT32 destFormat;  // DestFormatCode
    MUINT32 width;
    MUINT32 height;
    MUINT32 word6;
    MUINT32 word7;
};
static_assert(sizeof(GLSurfaceDesc) == 32, "eight words");

// A caller's lock of a surface: level, face and rectangle asked for, the write
// flag, then what the lock answers.
struct SurfaceLockRecord {
    MUINT32 level = 0;
    MUINT32 face = 0;
    MINT32 rect[4] = {};
    MUINT32 write = 0;  // 0: read only
    MUINT32 rowPitch = 0;
    MUINT32 slicePitch = 0;
    MUINT32 result = 0;
    void* mapped = nullptr;
};

// The flags word of a descriptor of a kind (third byte 1).
constexpr MUINT32 SurfaceFlags(MUINT32 uiKind) { return uiKind | 0x10000u; }

class GLSurface : public MObject {
public:
    GLSurface(MUINT32 uiId, const GLSurfaceDesc& oDesc) : m_uiId(uiId), m_oDesc(oDesc) {
        InitializeCriticalSection(&m_oLock);
    }
    virtual ~GLSurface();

    // Maps the surface for the CPU: on success (1) the surface lock stays
    // held and the record holds pitch and address; on failure (0) it is free.
    MBOOL Lock(SurfaceLockRecord* poRecord, MBOOL bNoFlush = 0);
    // The same, answering the device's status (0 success): a caller that
    // reports a failure can tell a lock the device refused from a link
    // without a device.
    MUINT32 LockStatus(SurfaceLockRecord* poRecord, MBOOL bNoFlush = 0);
    // Unmaps level and face ({level, face}; null: 0 and 0) and leaves the
    // surface lock whatever the device answers; always false.
    bool Unlock(MBOOL bNoFlush = 0, const MUINT32* puiLevelFace = nullptr);
    // Copies the source's box into this surface's box (left, top, front,
    // right, bottom, back); the device's status (0 success).
    MUINT32 Copy(const GLSurface* poSource, const MINT32 aiSourceBox[6], const MINT32 aiDestinationBox[6]);
    // Fills a box (left, top, front, right, bottom, back) of the surface
    // with a value in its format; the device's status (0 success).
    MUINT32 FillBox(MUINT32 uiValue, const MINT32 aiBox[6], MUINT32 uiC = 0xFFFFFFFFu);
    // The texture-image operation; true when the device carried it out.
    bool SendTexImageOp(const MUINT32 auiPair[2]);
    // The owner handle follows a change of owner only from the old one.
    void SetOwnerHandle(MHANDLE hOld, MHANDLE hNew) {
        if (m_hOwner == hOld) m_hOwner = hNew;
    }
    MHANDLE OwnerHandle() const { return m_hOwner; }

    void AddRef() { m_iReferences.fetch_add(1, std::memory_order_relaxed); }
    // At zero or below the surface destroys itself.
    void Release();
    MINT32 References() const { return m_iReferences.load(std::memory_order_relaxed); }

    MUINT32 Id() const { return m_uiId; }
    const GLSurfaceDesc& Desc() const { return m_oDesc; }
    MUINT32 Width() const { return m_oDesc.width; }
    MUINT32 Height() const { return m_oDesc.height; }
    MUINT32 Format() const { return m_oDesc.destFormat; }
    // Whether the device made the surface from its descriptor as a planar
    // surface, the one kind the pixel-blit read serves: a caller that
    // knows it is not skips the escape the device would refuse.
    bool Planar() const;
    // 1 when the surface took its id itself (its destruction gives it back).
    MUINT8 m_ucOwnsId = 1;

private:
    CRITICAL_SECTION m_oLock;
    MHANDLE m_hOwner = nullptr;
    std::atomic<MINT32> m_iReferences{0};
    MUINT32 m_uiId;
    GLSurfaceDesc m_oDesc;
};

// A new surface (reference count 0) with a fresh id, or null when no id is
// free or the device refuses the surface (the id is then given back).
GLSurface* CreateGLSurface(const GLSurfaceDesc& oDesc);
// The same over an id of the caller's (0: a fresh one); a failed creation
// leaves the caller's id allocated, and the surface never gives it back.
GLSurface* CreateGLSurface(const GLSurfaceDesc& oDesc, MHANDLE hOwner, MUINT32 uiExistingId);

// A screen's front surface: the descriptor's size and format over the
// screen's allocation at the address, with a fresh id; null on failure.
GLSurface* CreateGLScreenSurface(const GLSurfaceDesc& oDesc, MUINT32 uiAddress);

// A holder of one reference to a surface.
class GLSurfaceRef {
public:
    GLSurfaceRef() = default;
    ~GLSurfaceRef() { Release(); }
    GLSurfaceRef(const GLSurfaceRef&) = delete;
    GLSurfaceRef& operator=(const GLSurfaceRef&) = delete;

    // Holds the surface (one more reference) in place of the old one; nothing
    // when it is the same surface.
    void Assign(GLSurface* poSurface);
    // Drops the held reference (the surface may destroy itself).
    void Release();
    GLSurface* Get() const { return m_poSurface; }

private:
    GLSurface* m_poSurface = nullptr;
};
