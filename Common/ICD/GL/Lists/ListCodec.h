// The payload of a display-list node as a byte stream packed in the order
// of the command's parameters: a GLboolean takes one byte, a GLshort or
// GLushort two, an integer, enum or float four, a double eight, all without
// alignment; a pointer parameter is replaced by the values it points at.
// The compile forms pack a call with Pack; the executors unpack a node with
// Unpack and call the command's entry point. Both come from the parameter
// types of the command, so one layout serves both directions.
#pragma once

#include <string.h>

#include <type_traits>
#include <utility>

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/GlobalAllocator.h"

namespace listcodec {

template <class T>
constexpr bool kIsPointer = std::is_pointer_v<T>;

// The bytes a scalar parameter takes in the stream; a pointer takes none
// there (its values follow at its place).
template <class T>
constexpr MUINT32 ScalarBytes() {
    if constexpr (kIsPointer<T>) {
        return 0;
    } else {
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
        return sizeof(T);
    }
}

// The element type of a pointer parameter (bytes for void).
template <class T>
using Pointee = std::conditional_t<std::is_void_v<std::remove_cv_t<std::remove_pointer_t<T>>>, MUINT8,
                                   std::remove_cv_t<std::remove_pointer_t<T>>>;

// Byte offsets of the parameters in the stream and the bytes of the scalars.
template <class... A>
struct Layout {
    static constexpr MUINT32 kCount = sizeof...(A);
    static constexpr MUINT32 kSizes[kCount + 1] = {ScalarBytes<A>()..., 0};
    static constexpr auto Offsets() {
        struct {
            MUINT32 at[kCount + 1];
        } o{};
        MUINT32 uiAt = 0;
        for (MUINT32 i = 0; i < kCount; ++i) {
            o.at[i] = uiAt;
            uiAt += kSizes[i];
        }
        o.at[kCount] = uiAt;
        return o;
    }
    static constexpr auto kOffsets = Offsets();
    // Where the values of the (single, last) pointer parameter start.
    static constexpr MUINT32 kScalarBytes = kOffsets.at[kCount];
};

// ---- Packing -----------------------------------------------------------------------

// Writes the scalars of a call at their offsets and the uiPointedBytes bytes
// of its pointer parameter (zeros for a null pointer) after them.
template <class... A>
void Pack(MUINT8* pucOut, MUINT64 ulPointedBytes, A... args) {
    using L = Layout<A...>;
    MUINT32 i = 0;
    [[maybe_unused]] auto one = [&](auto value) {
        using T = decltype(value);
        const MUINT32 uiAt = L::kOffsets.at[i++];
        if constexpr (kIsPointer<T>) {
            if (ulPointedBytes == 0) return;
            if (value != nullptr)
                memcpy(pucOut + uiAt, value, ulPointedBytes);
            else
                memset(pucOut + uiAt, 0, ulPointedBytes);
        } else {
            memcpy(pucOut + uiAt, &value, sizeof value);
        }
    };
    (one(args), ...);
}

// ---- Unpacking ---------------------------------------------------------------------

// The values a pointer parameter addresses inside a node, aligned for their
// type: in place when the node holds them aligned, else copied (a double is
// only 4-aligned in a node, the floats of a matrix uniform follow a byte).
class AlignedValues {
public:
    AlignedValues() = default;
    ~AlignedValues() {
        if (m_pvHeap != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_pvHeap);
    }
    AlignedValues(const AlignedValues&) = delete;
    AlignedValues& operator=(const AlignedValues&) = delete;

    template <class T>
    const T* Take(const MUINT8* puc, MUINT32 uiBytes) {
        if (reinterpret_cast<uintptr_t>(puc) % alignof(T) == 0) return reinterpret_cast<const T*>(puc);
        void* pv = m_aulLocal;
        if (uiBytes > sizeof m_aulLocal) {
            pv = m_pvHeap = g_poAllocator != nullptr ? g_poAllocator->Alloc(uiBytes) : nullptr;
            // Without room the command sees no values rather than unaligned ones.
            if (pv == nullptr) return nullptr;
        }
        memcpy(pv, puc, uiBytes);
        return static_cast<const T*>(pv);
    }

private:
    MUINT64 m_aulLocal[32];  // sixteen doubles twice over
    void* m_pvHeap = nullptr;
};

template <class T>
T ReadScalar(const MUINT8* puc) {
    T value;
    memcpy(&value, puc, sizeof value);
    return value;
}

// Whether the values of a pointer parameter at its offset are aligned in
// every node: a node's payload starts on a 4-byte boundary, so values of
// at most 4-byte alignment at a multiple of it are read in place; the
// others (doubles, the floats of a matrix uniform) may need a copy.
template <class T>
constexpr bool AlignedInPlace(MUINT32 uiAt) {
    if constexpr (kIsPointer<T>) {
        return alignof(Pointee<T>) <= 4 && uiAt % alignof(Pointee<T>) == 0;
    } else {
        return true;
    }
}

// Parameter T at byte At of the stream; a pointer addresses the values that
// run from there to pucEnd, copied into poValues when they may be unaligned.
template <class T, MUINT32 At>
T ReadParameter(const MUINT8* pucPayload, [[maybe_unused]] const MUINT8* pucEnd,
                [[maybe_unused]] AlignedValues* poValues) {
    if constexpr (!kIsPointer<T>) {
        return ReadScalar<T>(pucPayload + At);
    } else if constexpr (AlignedInPlace<T>(At)) {
        return reinterpret_cast<T>(pucPayload + At);
    } else {
        const MUINT8* puc = pucPayload + At;
        return static_cast<T>(poValues->template Take<Pointee<T>>(puc, static_cast<MUINT32>(pucEnd - puc)));
    }
}

// Calls Fn with the parameters read from the stream at pucPayload. Fn is a
// template argument, so the entry point is called directly; the copy area
// exists only for a command whose values may be unaligned.
template <auto Fn, class R, class... A, size_t... I>
R UnpackCall(R (*)(A...), const MUINT8* pucPayload, const MUINT8* pucEnd, std::index_sequence<I...>) {
    using L = Layout<A...>;
    if constexpr ((AlignedInPlace<A>(L::kOffsets.at[I]) && ...)) {
        return Fn(ReadParameter<A, L::kOffsets.at[I]>(pucPayload, pucEnd, nullptr)...);
    } else {
        AlignedValues oValues;
        return Fn(ReadParameter<A, L::kOffsets.at[I]>(pucPayload, pucEnd, &oValues)...);
    }
}

template <auto Fn, class R, class... A>
R UnpackAs(R (*fn)(A...), const MUINT8* pucPayload, const MUINT8* pucEnd) {
    return UnpackCall<Fn>(fn, pucPayload, pucEnd, std::index_sequence_for<A...>{});
}

template <auto Fn>
auto Unpack(const MUINT8* pucPayload, const MUINT8* pucEnd) {
    return UnpackAs<Fn>(Fn, pucPayload, pucEnd);
}

}  // namespace listcodec
