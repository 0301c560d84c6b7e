// GL surfaces: reference-counted records of the driver surfaces that
// renderbuffers, texture images and scratch buffers live in. A surface is
// made from an eight-word descriptor with a fresh surface id; the holder
// that keeps it adds a reference, and the last release destroys it, which
// gives the id back.
#pragma once

#include <atomic>

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

// Kinds in the low byte of the flags word.
enum : MUINT32 {
    kSurfaceKindColour = 8,
    kSurfaceKindDepth  = 16,
};

struct GLSurfaceDesc {
    MUINT32 flags;       // low byte the kind; third byte 1
    MUINT32 word1;
    MUINT32 word2;
    MUINT32 destFormat;  // DestFormatCode
    MUINT32 width;
    MUINT32 height;
    MUINT32 word6;
    MUINT32 word7;
};
static_assert(sizeof(GLSurfaceDesc) == 32, "eight words");

// The flags word of a descriptor of a kind (third byte 1).
constexpr MUINT32 SurfaceFlags(MUINT32 uiKind) { return uiKind | 0x10000u; }

class GLSurface : public MObject {
public:
    GLSurface(MUINT32 uiId, const GLSurfaceDesc& oDesc) : m_uiId(uiId), m_oDesc(oDesc) {}
    virtual ~GLSurface();

    void AddRef() { m_iReferences.fetch_add(1, std::memory_order_relaxed); }
    // At zero or below the surface destroys itself.
    void Release();
    MINT32 References() const { return m_iReferences.load(std::memory_order_relaxed); }

    MUINT32 Id() const { return m_uiId; }
    const GLSurfaceDesc& Desc() const { return m_oDesc; }
    MUINT32 Width() const { return m_oDesc.width; }
    MUINT32 Height() const { return m_oDesc.height; }
    MUINT32 Format() const { return m_oDesc.destFormat; }
    // 1 when the surface took its id itself (its destruction gives it back).
    MUINT8 m_ucOwnsId = 1;

private:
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
