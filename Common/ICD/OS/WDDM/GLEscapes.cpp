/*
 * Carries out the escape objects against the link. Apart from link initialisation and the vertex
 * paths, each Execute hands its packet's fields to a GLCoreLink operation and returns that
 * operation's status, with results left in the object for the caller to read. The Execute bodies
 * take no lock themselves; RunEscape holds both locks around them.
 */
#include "Common/ICD/OS/WDDM/GLEscapes.h"

#include <string.h>

#include "Common/ICD/OS/Vista/Win32Calls.h"

namespace {

// The call lock: one escape's Execute at a time.
CRITICAL_SECTION* CallLock() {
    // One lock serves all links, built at the first call, so escapes on different links also wait
    // for each other.
    static StaticCriticalSection s_oLock;
    return &s_oLock.section;
}

}  // namespace

// As the class's only virtual that is neither pure nor inline, the destructor decides where the
// vtable is emitted under the Itanium C++ ABI.
CQelOglEscBase::~CQelOglEscBase() = default;

MUINT32 RunEscape(GLCoreLink& roLink, CQelOglEscBase& roEscape, MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 d) {
    // Locals are destroyed in reverse order, so the call lock is released before the device lock,
    // both after Execute has returned.
    DeviceLockScope oDevice;
    CriticalSectionGuard oCall(CallLock());
    return roEscape.Execute(roLink, a, b, c, d);
}

MUINT32 CQelOglEscLinkInit::Execute(GLCoreLink&, MUINT32, MUINT32, MUINT32, MUINT32) {
    uiWord5 = 1;
    uiWord6 = 0;
    return kGlStatusOk;
}

MUINT32 CQelOglEscCopySurface::Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) {
    // Bit 2 is tested before bit 1, and a copy is what remains: flags 6 accumulate, flags 2 fill,
    // and flags 0 copy as well, since bit 0 is not read here.
    if (uiFlags & 4) {
        // ACCUM, LOAD, RETURN, MULT and ADD as 0 to 4; RETURN reads the
        // accumulation surface named apart and writes the destination.
        GlAccumRequest q{uiAccumOp - 0x100u, 0.0f, uiAccumOp == 0x102u ? uiAccumSource : uiSource,
                         uiDestination,      {},   uiWriteMask};
        // The value word carries the bits of a float, so they are copied; a cast would turn
        // 0x3F800000 into 1065353216.0 instead of 1.0.
        memcpy(&q.fValue, &uiAccumValue, sizeof q.fValue);
        memcpy(q.aiBox, aiDestinationBox, sizeof q.aiBox);
        return roLink.AccumulateSurface(q);
    }
    if (uiFlags & 2) return roLink.FillSurfaceBox(uiDestination, aiDestinationBox, uiValue);
    GlCopyRequest q{uiSource, uiDestination, {}, {}};
    for (MUINT32 i = 0; i < 6; ++i) {
        q.aiSourceBox[i] = aiSourceBox[i];
        q.aiDestinationBox[i] = aiDestinationBox[i];
    }
    return roLink.CopySurface(q);
}

MUINT32 CQelOglEscDmaBufferAlloc::Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) {
    return roLink.AllocDmaBuffer(uiSize, uiUsage, uiHandle, &uiAddress, &uiResultSize, &pvCpuAddress);
}

template <MUINT32 kCode>
MUINT32 CQelOglEscRelease<kCode>::Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) {
    // The code is a compile-time constant, so each instantiation keeps a single release call, and
    // the failure below is not reached for the four codes instantiated.
    if constexpr (kCode == 8) return roLink.ReleaseDmaBuffer(uiHandle);
    if constexpr (kCode == 12) return roLink.ReleaseListBuffer(uiHandle);
    if constexpr (kCode == 14) return roLink.ReleaseBuffer(uiHandle);
    if constexpr (kCode == 17) return roLink.ReleaseSurfaceResource(uiHandle);
    return kGlStatusFailed;
}
// The body of Execute is visible only in this source, so a release code used elsewhere needs its
// instantiation here to link.
template class CQelOglEscRelease<8>;
template class CQelOglEscRelease<12>;
template class CQelOglEscRelease<14>;
template class CQelOglEscRelease<17>;

MUINT32 CQelOglEscListBufferAlloc::Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) {
    return roLink.AllocListBuffer(oRequest, uiIndex);
}

MUINT32 CQelOglEscBufferAlloc::Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) {
    return roLink.AllocBuffer(uiSize, pvData, uiUsage, uiHandle);
}

MUINT32 CQelOglEscBufferData::Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) {
    // The argument order differs from the packet's field order, and size and offset share a type,
    // so exchanging them would still compile.
    return roLink.WriteResource(uiHandle, uiSize, pvData, bDiscard, uiOffset);
}

MUINT32 CQelOglEscCreateSurfaceResource::Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) {
    return roLink.CreateSurfaceResource(auiCreate, uiHandle);
}

MUINT32 CQelOglEscLockSurface::Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) {
    GlLockResult r{};
    const MUINT32 status = roLink.LockSurface(uiHandle, uiLevel, uiFace, piRect, bWrite, &r);
    // Results are taken only from a successful lock; after a failure the pitches and pvData keep
    // their earlier values, zero and null in a new object.
    if (status == kGlStatusOk) {
        uiRowPitch = r.uiRowPitch;
        uiSlicePitch = r.uiSlicePitch;
        uiZero = 0;
        pvData = r.pvData;
    }
    return status;
}

MUINT32 CQelOglEscUnlockSurface::Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) {
    return roLink.UnlockSurface(uiHandle, uiLevel, uiFace);
}

MUINT32 CQelOglEscPixelBlit::Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) {
    return roLink.ReadSurfacePixels(oRequest);
}

MUINT32 CQelOglEscGenerateMipmaps::Execute(GLCoreLink& roLink, MUINT32, MUINT32, MUINT32, MUINT32) {
    return roLink.GenerateMipmaps(uiHandle);
}

template <MUINT32 kCode>
MUINT32 VertexPathEscape<kCode>::Execute(GLCoreLink&, MUINT32, MUINT32 b, MUINT32 c, MUINT32 d) {
    // The packet's three zero words take c, d and b in that order; the first argument word is
    // ignored.
    auiZero[0] = c;
    auiZero[1] = d;
    auiZero[2] = b;
    // The call's result is dropped, so the status is failure whatever it returns.
    ExtEscape(nullptr, static_cast<int>(kCode), 0, nullptr, 0, nullptr);
    return kGlStatusFailed;
}
template class VertexPathEscape<42>;
template class VertexPathEscape<43>;
