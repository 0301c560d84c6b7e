// Buffer regions (glNewBufferRegion and its kin): an application saves a
// rectangle of one buffer of its drawable (front or back colour, depth or
// stencil) and puts it back later, possibly elsewhere. A region keeps its
// pixels in a hidden surface of the drawable's size (hardware mode, copied
// with the surface-copy escape) or in client memory (software mode, copied
// with glReadPixels and glDrawPixels through the context's own commands).
// The regions of a share group live in one list, so contexts that share
// lists share region ids.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/OS/Vista/linux.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class GLContext;
class WGLMonitor;

struct BufferRegion {
    // contentState values besides a monitor group.
    static constexpr MUINT32 kNothingSaved = 0xFFFF;
    static constexpr MUINT32 kSavedInClientMemory = 0xEEEE;

    MUINT32 bufferType = 0;                                     // 0 front colour, 1 back colour, 2 depth, 3 stencil
    GLSurface* hiddenSurface = nullptr;                         // one reference held
    MINT32 savedX0 = 0, savedY1 = 0, savedX1 = 0, savedY0 = 0;  // GL window coordinates, x1, y1 exclusive
    MUINT32 contentState = kNothingSaved;
    BufferRegion* next = nullptr;
    GLContext* context = nullptr;
    WGLMonitor* monitor = nullptr;  // the monitor of the last save
    GLSurfaceDesc storage{};        // the hidden surface's descriptor
    void* clientCopy = nullptr;
    MUINT8 hwMode = 0;
    MUINT32 regionId = 0;
    MUINT8 refreshPending = 0;
};

class BufferRegionList : public MObject {
public:
    BufferRegionList();
    // Frees every region (client memory and hidden-surface reference).
    ~BufferRegionList();
    BufferRegionList(const BufferRegionList&) = delete;
    BufferRegionList& operator=(const BufferRegionList&) = delete;

    // A new region of a buffer type for the context; 0 on any failure.
    GLuint NewRegion(GLenum eType, GLContext* poContext);
    // Unlinks and frees the region; an id without a region is ignored.
    void DeleteRegion(GLuint uiId);
    // Saves the rectangle (clipped to the drawable).
    void ReadRegion(GLuint uiId, GLint x, GLint y, GLsizei width, GLsizei height);
    // Restores the saved pixels of the rectangle at (xDest, yDest).
    void DrawRegion(GLuint uiId, GLint x, GLint y, GLsizei width, GLsizei height, GLint xDest, GLint yDest);

    BufferRegion* Find(GLuint uiId) const;
    BufferRegion* Head() const { return m_poHead; }

private:
    // The drawable's buffer surface of the region's type, or null.
    static GLSurface* BufferSurface(GLContext* poContext, MUINT32 uiType);
    // Width and height of the region's drawable, doubled on a doubled screen.
    static void RegionSize(GLContext* poContext, MINT32* piWidth, MINT32* piHeight);
    bool AllocateStorage(BufferRegion* poRegion, bool bEvictionAllowed);
    bool DemoteOtherRegions(GLContext* poContext);
    // The saved rectangle by pixel blit on a monitor's adapter: direction 0
    // hidden surface to client memory, 1 back; the link's status.
    static MUINT32 BlitSaved(const BufferRegion& roRegion, MUINT32 uiDirection, WGLMonitor* poMonitor);
    // Client memory into the hidden surface on every monitor group but the
    // excluded one; true when every call succeeded and at least one was made.
    static bool BlitToOtherGroups(const BufferRegion& roRegion, MUINT32 uiExcludedGroup);
    // A region in client memory back into a new hidden surface, written on
    // every monitor group; the surface is dropped when a write fails.
    static void MoveToHiddenSurface(BufferRegion* poRegion);
    // With several monitors, the hidden copy brought to the other monitor
    // groups before the region is used again.
    static void Refresh(BufferRegion* poRegion);
    static MUINT32 PixelBytes(const BufferRegion& roRegion);
    static void ClientFormat(const BufferRegion& roRegion, GLenum* peFormat, GLenum* peType);
    static bool EnsureClientCopy(BufferRegion* poRegion);
    static void FreeClientCopy(BufferRegion* poRegion);
    static void DropHiddenSurface(BufferRegion* poRegion);
    void ReadPixelsToClient(BufferRegion* poRegion);
    void DrawPixelsFromClient(BufferRegion* poRegion, const MINT32 aiDest[4], GLint dx, GLint dy);
    void Free(BufferRegion* poRegion);

    BufferRegion* m_poHead = nullptr;
    CRITICAL_SECTION m_oLock;
};
