/*
 * Runs one GL sequence on the board's context and hands what it did to the caller's hooks: a quad
 * drawn directly, then a display list compiled once and called three times.
 * CallTexturedQuadListThroughGL gives Body and Bound to RunOnBoardGL with the hooks as an untyped
 * pointer, which both cast back. After each call Inspect walks the list's nodes for what they hold
 * by then, and Body adds the differences of running counters. The bytes in g_aucImage are shared:
 * CompileList fills them and TexelsAsGiven compares against them, so compiling has to come first.
 */
#include "testbed/run/ListRoad.h"

#include <cstring>

#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Lists/DisplayList.h"
#include "Common/ICD/GL/Lists/GeometryBatch.h"
#include "Common/ICD/GL/Lists/ListPixelCache.h"
#include "Common/ICD/GL/Lists/ListReplay.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"
#include "testbed/run/BoardGLRig.h"

namespace tb {
namespace {

namespace E = GLEntry;
constexpr GLuint kList = 1;
constexpr GLenum kCompile = 0x1300, k2D = 0x0DE1, kRgba = 0x1908, kUbyte = 0x1401;
constexpr GLsizei kImageWidth = 3, kImageHeight = 2;
static_assert(kImageWidth * kImageHeight == kListImageTexels);

GLubyte g_aucImage[kListImageTexels * 4];

// The image drawn untextured (a texture would keep it off the pixel
// engine's hardware path), then the quad with the texture enabled again:
// the quad's draw is the last the main render context validates.
void CompileList() {
    // The 24 bytes run from 3 to 23 x 9 + 3 = 210, so no two are equal and a swapped channel, row
    // or texel lowers the count in TexelsAsGiven.
    for (size_t i = 0; i < sizeof g_aucImage; ++i) g_aucImage[i] = GLubyte(i * 9 + 3);
    E::glNewList(kList, kCompile);
    E::glDisable(k2D);
    E::glWindowPos2i(10, 12);
    E::glDrawPixels(kImageWidth, kImageHeight, kRgba, kUbyte, g_aucImage);
    E::glEnable(k2D);
    QuadCommands();
    E::glEndList();
}

// The image's texels as a surface holds them (rows bottom-up from its
// first row, in RGBA or BGRA order), counted where they are as given.
MUINT32 TexelsAsGiven(GLSurface* poSurface) {
    SurfaceLockRecord oLock;
    if (poSurface == nullptr || !poSurface->Lock(&oLock)) return 0;
    const bool bArgb = poSurface->Format() == 21;
    MUINT32 n = 0;
    for (MINT32 r = 0; r < kImageHeight; ++r)
        for (MINT32 i = 0; i < kImageWidth; ++i) {
            // Image row 0 is compared with the surface's row 1, since glDrawPixels takes the
            // bottom row first. The step between rows is the lock's pitch, which may exceed the 12
            // bytes of a row.
            const MUINT8* p =
                static_cast<const MUINT8*>(oLock.mapped) + MUINT64(kImageHeight - 1 - r) * oLock.rowPitch + 4 * i;
            const GLubyte* q = &g_aucImage[(r * kImageWidth + i) * 4];
            n += (bArgb ? p[2] : p[0]) == q[0] && p[1] == q[1] && (bArgb ? p[0] : p[2]) == q[2] && p[3] == q[3] ? 1 : 0;
        }
    poSurface->Unlock();
    return n;
}

// The list's nodes, its first batch and its DrawPixels node's cache record.
void Inspect(GLContext* poContext, ListRoadState* poState) {
    GLNameTable* poNames = &poContext->m_oListCompiler.ListTable()->names;
    const DisplayListEntry* poEntry = GLNameTable::Find(poNames, kList);
    const DisplayList* poList = poEntry != nullptr ? static_cast<const DisplayList*>(poEntry->poList) : nullptr;
    const GeometryBatch* poBatch = nullptr;
    for (MUINT32* p = poList != nullptr ? poList->FirstNode() : nullptr; p != nullptr; p = DisplayList::NextNode(p)) {
        if (p[0] == listnode::kNextBlock) continue;
        poState->nodes += 1;
        const MUINT32 uiOpcode = listnode::Opcode(p[0]);
        if (uiOpcode == DlOpDrawPixels) {
            // Copied bytewise because nodes are made of 32-bit words, so a pointer inside one need
            // not be aligned. While it is null, the surface fields below stay null or zero.
            std::memcpy(&poState->pixelRecord, CacheRecordWordOf<DlOpDrawPixels>(p + 2), sizeof(void*));
        } else if (uiOpcode == DlOpGeometryBatch) {
            poState->batches += 1;
            if (poBatch == nullptr) poBatch = GeometryBatch::AtNode(reinterpret_cast<MUINT8*>(p));
        }
    }
    if (poBatch != nullptr) {
        poState->batchVertices = poBatch->VertexCount();
        poState->videoMemory = poBatch->m_bVideoMemory;
        poState->bufferHandle = poBatch->GetBufferHandle();
    }
    auto* r = static_cast<DrawingCacheRecord*>(poState->pixelRecord);
    GLSurface* s = r != nullptr ? r->Cache()->surface.Get() : nullptr;
    poState->pixelSurface = s;
    poState->pixelSurfaceHandle = s != nullptr ? s->Id() : 0;
    poState->pixelTexels = TexelsAsGiven(s);
}

bool Body(void* pvHooks, BoardGLRig& rig) {
    const ListRoadHooks& h = *static_cast<const ListRoadHooks*>(pvHooks);
    BoardGLRig::Mark m = rig.Now();
    DrawQuad(rig);
    bool bOk = h.immediate(h.user, rig.record, rig.Describe(m));
    // Lists tracked, their batches kept in video memory.
    const DisplayListOptions oSavedOptions = g_oDisplayListOptions;
    g_oDisplayListOptions.optionByte = 0;
    if (bOk) CompileList();
    const GLPixelEngine& e = rig.context->m_oPixelEngine;
    for (MUINT32 n = 1; bOk && n <= 3; ++n) {
        m = rig.Now();
        // Both counters keep running across calls, so they are read before the call and subtracted
        // after it.
        const MUINT32 uiDraws = rig.checking->bypass.listDraws, uiTiles = e.SmallCacheSize();
        E::glCallList(kList);
        rig.context->m_poCurrentRecord->drawTable->Flush();
        ListRoadState oState;
        Inspect(rig.context, &oState);
        oState.quad = rig.Describe(m);
        oState.listDraws = rig.checking->bypass.listDraws - uiDraws;
        oState.scratchConversions = e.SmallCacheSize() - uiTiles;
        // glGetError is asked only when the hook agreed. GL keeps an error until it is asked for,
        // so one raised while compiling ends the road at call 1.
        bOk = h.called(h.user, n, rig.record, oState) && E::glGetError() == 0;
    }
    // Reached after a failure too: glDeleteLists ignores a name that holds no list, and the
    // options are global, so later code would otherwise inherit the changed byte.
    E::glDeleteLists(kList, 1);
    g_oDisplayListOptions = oSavedOptions;
    return bOk;
}

bool Bound(void* pvHooks, GlDeviceRecord* poRecord) {
    const ListRoadHooks& h = *static_cast<const ListRoadHooks*>(pvHooks);
    return h.bound(h.user, poRecord);
}

}  // namespace

bool CallTexturedQuadListThroughGL(GLCoreLink* poLink, IGLCoreLink* poDevice, GLDmaBuffer* poVertices,
                                   GLDmaBuffer* poMirror, GLDmaBuffer* poList, const ListRoadHooks& roHooks) {
    return RunOnBoardGL(poLink, poDevice, poVertices, poMirror, poList, const_cast<ListRoadHooks*>(&roHooks), Bound,
                        Body);
}

}  // namespace tb
