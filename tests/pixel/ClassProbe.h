// What the builder tests read of a built pipeline: the class of an object by
// its vtable word (the driver builds without RTTI), and zeroed spans.
#pragma once

#include <cstring>
#include <new>
#include <type_traits>

#include "Common/ICD/GL/Pixel/ColorPipelines.h"

namespace pixeltest {

// The vtable word of a class: an object is of class T when its first word
// equals that of a T made here (the driver builds without RTTI).
template <class T, class... A>
const void* Vptr(A... args) {
    alignas(T) unsigned char buf[sizeof(T)];
    T* t = ::new (buf) T(args...);
    const void* v;
    std::memcpy(&v, buf, sizeof v);
    t->~T();
    return v;
}
inline const void* VptrOf(const void* p) {
    const void* w = nullptr;
    if (p != nullptr) std::memcpy(&w, p, sizeof w);
    return w;
}
template <class T>
bool IsStage(const void* p) {
    static const void* const v = [] {
        if constexpr (std::is_constructible_v<T, MINT32, void*>)
            return Vptr<T>(MINT32{0}, static_cast<void*>(nullptr));
        else
            return Vptr<T>(MINT32{0});
    }();
    return p != nullptr && VptrOf(p) == v;
}
template <class T>
const void* IsPipelineVptr() {
    static const void* const v = [] {
        if constexpr (std::is_constructible_v<T, const PixelStoreHalf*, const PixelModeState*, MINT32>)
            return Vptr<T>(static_cast<const PixelStoreHalf*>(nullptr), static_cast<const PixelModeState*>(nullptr),
                           MINT32{0});
        else
            return Vptr<T>(static_cast<const PixelStoreHalf*>(nullptr), static_cast<const PixelModeState*>(nullptr),
                           MINT32{0}, static_cast<const GLfloat*>(nullptr),
                           static_cast<const PixelDrawTarget*>(nullptr));
    }();
    return v;
}
template <class T>
bool IsPipeline(const PixelPipeline* p) {
    return p != nullptr && VptrOf(p) == IsPipelineVptr<T>();
}

inline bool Zero(const void* pv, size_t uiBytes) {
    const uint8_t* p = static_cast<const uint8_t*>(pv);
    for (size_t i = 0; i < uiBytes; ++i)
        if (p[i] != 0) return false;
    return true;
}
inline MINT32 Count(const void* stage) { return static_cast<const PixelConverter*>(stage)->count; }

}  // namespace pixeltest
