#include "Common/ICD/GL/swtnl/SwVertexStream.h"

#include <cstring>

#include "core/runtime/GlobalAllocator.h"

namespace {
MUINT8* AlignedBase(void* pv) {
    return reinterpret_cast<MUINT8*>((reinterpret_cast<std::uintptr_t>(pv) + 63) & ~std::uintptr_t(63));
}
}  // namespace

void SwVertexStream::Init() {
    inUse = 0;
    componentCount = glType = stride = 0;
    cursor = base = limit = first = end = nullptr;
    allocation = nullptr;
    window = 0;
    ready = 1;
    owned = 1;
}

SwVertexStream::SwVertexStream(const SwVertexStream& s) {
    Init();
    ready = 0;
    if (Allocate(s.Capacity()) && s.base != nullptr) std::memcpy(base, s.base, s.Capacity());
    CopyFormat(s);
}

void SwVertexStream::CopyFormat(const SwVertexStream& s) {
    inUse = s.inUse;
    componentCount = s.componentCount;
    glType = s.glType;
    stride = s.stride;
    window = s.window;
    ready = 1;
}

bool SwVertexStream::Allocate(MUINT32 n) {
    ready = 0;
    if (allocation != nullptr || window != 0) return false;
    // The request carries the 64 bytes of alignment slack; a size that
    // would wrap it is refused.
    if (n > 0xFFFFFFFFu - 64 || g_poAllocator == nullptr) return false;
    void* pv = g_poAllocator->Alloc(n + 64);
    if (pv == nullptr) return false;
    allocation = pv;
    base = AlignedBase(pv);
    cursor = first = base;
    limit = end = base + n;
    owned = 1;
    ready = 1;
    return true;
}

bool SwVertexStream::Grow(MUINT32 n) {
    if (n <= Capacity()) return allocation != nullptr;
    if (!owned || window != 0 || allocation == nullptr) return false;
    SwVertexStream oLarger;
    if (!oLarger.Allocate(n)) return false;
    std::memcpy(oLarger.base, base, Capacity());
    const std::ptrdiff_t iCursor = cursor - base, iFirst = first - base, iEnd = end - base;
    const bool bWhole = end == limit;
    FreeStorage();
    allocation = oLarger.allocation;
    base = oLarger.base;
    limit = oLarger.limit;
    cursor = base + iCursor;
    first = base + iFirst;
    end = bWhole ? limit : base + iEnd;
    oLarger.Init();  // the storage is this stream's now
    ready = 1;
    return true;
}

void SwVertexStream::FreeStorage() {
    if (owned && allocation != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(allocation);
    end = first = cursor = limit = base = nullptr;
    allocation = nullptr;
}

void SwVertexStream::Release() {
    FreeStorage();
    ready = 0;
}

void SwVertexStream::Reset() {
    FreeStorage();
    window = 0;
}

SwVertexStream& SwVertexStream::Assign(const SwVertexStream& s) {
    if (&s == this) return *this;
    ready = 0;
    const MUINT32 uiBytes = s.Capacity();
    if (static_cast<MINT32>(Capacity()) < static_cast<MINT32>(uiBytes)) {
        Reset();
        Allocate(uiBytes);
    }
    if (allocation != nullptr && s.base != nullptr) std::memcpy(base, s.base, uiBytes);
    CopyFormat(s);
    return *this;
}

void SwVertexStream::AttachExternal(const SwVertexStream& s) {
    if (&s == this) return;
    ready = 0;
    if (owned && allocation != nullptr) FreeStorage();
    allocation = s.allocation;
    base = s.allocation != nullptr ? AlignedBase(s.allocation) : nullptr;
    cursor = first = base;
    limit = end = base + s.Capacity();
    CopyFormat(s);
    owned = 0;
}

bool SwVertexStream::SetWindow(MUINT8* p) {
    cursor = first = p;
    end = reinterpret_cast<MUINT8*>(~std::uintptr_t(0));
    window = 1;
    return true;
}

void SwVertexStream::ClearWindow() {
    if (window != 1) return;
    window = 0;
    first = cursor = base;
    end = limit;
}
