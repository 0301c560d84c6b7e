// The process's numbered pixel formats. Every GL context is created for one
// of them, chosen by matching a list of pixel-format attribute requests
// (code, value) against each format. A format carries its Win32-style
// descriptor, a map from attribute code to a value object that knows how to
// match a requested value, and a multisample word. The manager also keeps the
// format each context was created with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class GLContext;

// The Win32 pixel-format descriptor, in its published layout.
struct PIXELFORMATDESCRIPTOR {
    MUINT16 nSize;
    MUINT16 nVersion;
    MUINT32 dwFlags;
    MUINT8 iPixelType;
    MUINT8 cColorBits;
    MUINT8 cRedBits, cRedShift;
    MUINT8 cGreenBits, cGreenShift;
    MUINT8 cBlueBits, cBlueShift;
    MUINT8 cAlphaBits, cAlphaShift;
    MUINT8 cAccumBits;
    MUINT8 cAccumRedBits, cAccumGreenBits, cAccumBlueBits, cAccumAlphaBits;
    MUINT8 cDepthBits;
    MUINT8 cStencilBits;
    MUINT8 cAuxBuffers;
    MUINT8 iLayerType;
    MUINT8 bReserved;
    MUINT32 dwLayerMask, dwVisibleMask, dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, dwFlags) == 4);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, cColorBits) == 9);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, cAccumBits) == 18);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, cDepthBits) == 23);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, bReserved) == 27);
static_assert(offsetof(PIXELFORMATDESCRIPTOR, dwLayerMask) == 28);

// Descriptor flag bits (the published values).
enum : MUINT32 {
    PFD_DOUBLEBUFFER = 0x1,
    PFD_STEREO = 0x2,
    PFD_DRAW_TO_WINDOW = 0x4,
    PFD_DRAW_TO_BITMAP = 0x8,
    PFD_SUPPORT_GDI = 0x10,
    PFD_SUPPORT_OPENGL = 0x20,
    PFD_GENERIC_FORMAT = 0x40,
    PFD_NEED_PALETTE = 0x80,
    PFD_NEED_SYSTEM_PALETTE = 0x100,
    PFD_SWAP_EXCHANGE = 0x200,
    PFD_SWAP_COPY = 0x400,
    PFD_SWAP_LAYER_BUFFERS = 0x800,
    PFD_GENERIC_ACCELERATED = 0x1000,
};
static_assert((PFD_DRAW_TO_WINDOW | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL) == 0x34);
static_assert((PFD_DOUBLEBUFFER | PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_SWAP_COPY) == 0x425);

// Pixel-format attribute codes and values answered by the formats.
namespace wgl {
enum : MINT32 {
    NUMBER_PIXEL_FORMATS_ARB = 0x2000,
    DRAW_TO_WINDOW_ARB = 0x2001,
    DRAW_TO_BITMAP_ARB = 0x2002,
    ACCELERATION_ARB = 0x2003,
    NEED_PALETTE_ARB = 0x2004,
    NEED_SYSTEM_PALETTE_ARB = 0x2005,
    SWAP_LAYER_BUFFERS_ARB = 0x2006,
    SWAP_METHOD_ARB = 0x2007,
    NUMBER_OVERLAYS_ARB = 0x2008,
    NUMBER_UNDERLAYS_ARB = 0x2009,
    TRANSPARENT_ARB = 0x200A,
    TRANSPARENT_VALUE_EXT = 0x200B,
    SHARE_DEPTH_ARB = 0x200C,
    SHARE_STENCIL_ARB = 0x200D,
    SHARE_ACCUM_ARB = 0x200E,
    SUPPORT_GDI_ARB = 0x200F,
    SUPPORT_OPENGL_ARB = 0x2010,
    DOUBLE_BUFFER_ARB = 0x2011,
    STEREO_ARB = 0x2012,
    PIXEL_TYPE_ARB = 0x2013,
    COLOR_BITS_ARB = 0x2014,
    RED_BITS_ARB = 0x2015,
    RED_SHIFT_ARB = 0x2016,
    GREEN_BITS_ARB = 0x2017,
    GREEN_SHIFT_ARB = 0x2018,
    BLUE_BITS_ARB = 0x2019,
    BLUE_SHIFT_ARB = 0x201A,
    ALPHA_BITS_ARB = 0x201B,
    ALPHA_SHIFT_ARB = 0x201C,
    ACCUM_BITS_ARB = 0x201D,
    ACCUM_RED_BITS_ARB = 0x201E,
    ACCUM_GREEN_BITS_ARB = 0x201F,
    ACCUM_BLUE_BITS_ARB = 0x2020,
    ACCUM_ALPHA_BITS_ARB = 0x2021,
    DEPTH_BITS_ARB = 0x2022,
    STENCIL_BITS_ARB = 0x2023,
    AUX_BUFFERS_ARB = 0x2024,
    NO_ACCELERATION_ARB = 0x2025,
    GENERIC_ACCELERATION_ARB = 0x2026,
    FULL_ACCELERATION_ARB = 0x2027,
    SWAP_EXCHANGE_ARB = 0x2028,
    SWAP_COPY_ARB = 0x2029,
    SWAP_UNDEFINED_ARB = 0x202A,
    TYPE_RGBA_ARB = 0x202B,
    TYPE_COLORINDEX_ARB = 0x202C,
    DRAW_TO_PBUFFER_ARB = 0x202D,
    MAX_PBUFFER_PIXELS_ARB = 0x202E,
    MAX_PBUFFER_WIDTH_ARB = 0x202F,
    MAX_PBUFFER_HEIGHT_ARB = 0x2030,
    TRANSPARENT_RED_VALUE_ARB = 0x2037,
    TRANSPARENT_GREEN_VALUE_ARB = 0x2038,
    TRANSPARENT_BLUE_VALUE_ARB = 0x2039,
    TRANSPARENT_ALPHA_VALUE_ARB = 0x203A,
    TRANSPARENT_INDEX_VALUE_ARB = 0x203B,
    SAMPLE_BUFFERS_ARB = 0x2041,
    SAMPLES_ARB = 0x2042,
};
}  // namespace wgl

// An ordered map keyed by one word, over a sorted array from the global
// allocator: at most one element per key; a node that cannot be allocated is
// not inserted. The values are the owner's to free.
template <class K, class V>
class OrderedMap {
public:
    struct Element {
        K key;
        V value;
    };
    OrderedMap() = default;
    ~OrderedMap() { Clear(); }
    OrderedMap(const OrderedMap&) = delete;
    OrderedMap& operator=(const OrderedMap&) = delete;

    // The element of the key, or null.
    V* Find(K key) {
        const MUINT32 i = LowerBound(key);
        return i < m_uiCount && m_poElements[i].key == key ? &m_poElements[i].value : nullptr;
    }
    // Adds the element when its key is absent; true when added.
    // Removes the key's element; the map's storage goes with its last element.
    void Erase(K key) {
        const MUINT32 i = LowerBound(key);
        if (i >= m_uiCount || !(m_poElements[i].key == key)) return;
        for (MUINT32 j = i + 1; j < m_uiCount; ++j) m_poElements[j - 1] = m_poElements[j];
        m_uiCount -= 1;
        if (m_uiCount == 0) Clear();
    }
    bool Insert(K key, V value) {
        const MUINT32 i = LowerBound(key);
        if (i < m_uiCount && m_poElements[i].key == key) return false;
        return InsertAt(i, key, value);
    }
    // Adds the element or replaces the value of its key; false when it could
    // not be added.
    bool InsertOrAssign(K key, V value) {
        if (V* poValue = Find(key)) {
            *poValue = value;
            return true;
        }
        return Insert(key, value);
    }
    MUINT32 Count() const { return m_uiCount; }
    const Element& At(MUINT32 i) const { return m_poElements[i]; }
    // Frees every node.
    void Clear() {
        if (m_poElements != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_poElements);
        m_poElements = nullptr;
        m_uiCount = m_uiCapacity = 0;
    }

private:
    MUINT32 LowerBound(K key) const {
        MUINT32 lo = 0, hi = m_uiCount;
        while (lo < hi) {
            const MUINT32 mid = (lo + hi) / 2;
            if (m_poElements[mid].key < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    bool InsertAt(MUINT32 i, K key, V value) {
        if (m_uiCount == m_uiCapacity) {
            const MUINT32 uiNew = m_uiCapacity == 0 ? 8 : m_uiCapacity * 2;
            if (g_poAllocator == nullptr) return false;
            auto* poNew = static_cast<Element*>(g_poAllocator->Alloc(uiNew * sizeof(Element)));
            if (poNew == nullptr) return false;
            for (MUINT32 j = 0; j < m_uiCount; ++j) poNew[j] = m_poElements[j];
            if (m_poElements != nullptr) g_poAllocator->Free(m_poElements);
            m_poElements = poNew;
            m_uiCapacity = uiNew;
        }
        for (MUINT32 j = m_uiCount; j > i; --j) m_poElements[j] = m_poElements[j - 1];
        m_poElements[i] = Element{key, value};
        m_uiCount += 1;
        return true;
    }

    Element* m_poElements = nullptr;
    MUINT32 m_uiCount = 0;
    MUINT32 m_uiCapacity = 0;
};

// The value of one attribute of one format with its matching rule.
class PixelFormatAttrib : public MObject {
public:
    explicit PixelFormatAttrib(MINT32 iValue) : m_iValue(iValue), m_fValue(static_cast<float>(iValue)) {}
    explicit PixelFormatAttrib(MUINT8 ucValue)
        : m_iValue(ucValue), m_ucByte(ucValue), m_fValue(static_cast<float>(ucValue)) {}
    virtual ~PixelFormatAttrib() = default;
    virtual bool MatchInt(MINT32 iRequested) const = 0;
    virtual bool MatchFloat(float fRequested) const = 0;

    MINT32 m_iValue;
    MUINT8 m_ucByte = 0;
    float m_fValue;
};

// The three matching rules: exact, at least (int and float), at least for
// ints with every float request matching.
enum class AttribRule : MUINT8 { Exact, Minimum, IntMinimum };

template <AttribRule R>
class PixelFormatAttribOf final : public PixelFormatAttrib {
public:
    using PixelFormatAttrib::PixelFormatAttrib;
    bool MatchInt(MINT32 iRequested) const override {
        return R == AttribRule::Exact ? m_iValue == iRequested : m_iValue >= iRequested;
    }
    bool MatchFloat(float fRequested) const override {
        if constexpr (R == AttribRule::IntMinimum) {
            (void)fRequested;
            return true;
        } else if constexpr (R == AttribRule::Exact) {
            return m_fValue == fRequested;  // false for a NaN on either side
        } else {
            return m_fValue >= fRequested;
        }
    }
};
using ExactPixelFormatAttrib = PixelFormatAttribOf<AttribRule::Exact>;
using MinimumPixelFormatAttrib = PixelFormatAttribOf<AttribRule::Minimum>;
using IntMinimumPixelFormatAttrib = PixelFormatAttribOf<AttribRule::IntMinimum>;

// One numbered format.
class WGLPixelFormat : public MObject {
public:
    WGLPixelFormat() = default;
    ~WGLPixelFormat();
    WGLPixelFormat(const WGLPixelFormat&) = delete;
    WGLPixelFormat& operator=(const WGLPixelFormat&) = delete;

    PIXELFORMATDESCRIPTOR descriptor{};
    OrderedMap<MINT32, PixelFormatAttrib*> attributes;
    MUINT32 multisample = 0;  // nonzero: a multisampled format
};

class WGLPixelFormatMgr {
public:
    static WGLPixelFormatMgr& Instance();

    WGLPixelFormatMgr() = default;
    ~WGLPixelFormatMgr();
    WGLPixelFormatMgr(const WGLPixelFormatMgr&) = delete;
    WGLPixelFormatMgr& operator=(const WGLPixelFormatMgr&) = delete;

    // 16 or 32 set the depth and its channel masks; any other depth is an
    // internal error (0, nothing changes).
    MBOOL SetBitsPerPixel(MUINT32 uiBpp);
    // The list for the stored depth: single- and double-buffered formats,
    // each without and (when every monitor reported its capabilities) with an
    // accumulation buffer, and their attributes.
    void BuildPixelFormats();
    void BuildAttributes();
    // Appends the 36 generic descriptors of the stored depth (no attributes).
    void BuildGenericFormats();
    void AddSampleAttributes();
    void ClearPixelFormats();
    // Back to the empty manager of a freshly loaded module: the list, its
    // storage and the context map freed, the depth and masks cleared.
    void Reset();
    // Drops a context's entry (the context is gone).
    void ForgetContext(const GLContext* poContext);
    // Appends one format with its attributes (a further format of a test
    // set-up or a window system that offers more); its number, or 0.
    MINT32 AppendFormat(const PIXELFORMATDESCRIPTOR& roDescriptor, MUINT32 uiMultisample);

    // Queries by format number (1-based); a number outside the list answers 0.
    MBOOL GetAttribInt(MINT32 iFormat, MINT32 iAttrib, MINT32* piValue) const;
    MBOOL GetAttribFloat(MINT32 iFormat, MINT32 iAttrib, float* pfValue) const;
    // 1 with *pucMatch set when the format has the attribute, else 0.
    MBOOL MatchAttribInt(MINT32 iFormat, const MINT32* piPair, MUINT8* pucMatch) const;
    MBOOL MatchAttribFloat(MINT32 iFormat, const float* pfPair, MUINT8* pucMatch) const;

    // The zero-based index of the format a context was created with; -1 when
    // it is not recorded.
    void SetContextFormat(const GLContext* poContext, MINT32 iIndex);
    MINT32 GetContextFormat(const GLContext* poContext) const;

    // The format of a number (1-based), or null outside the list.
    const WGLPixelFormat* Format(MINT32 iFormat) const;
    // The list's length, and the count of the last build.
    MUINT32 Size() const { return m_uiSize; }
    MUINT32 Count() const { return m_uiCount; }
    MUINT32 FrameBufferBpp() const { return m_uiBpp; }
    MUINT32 RedMask() const { return m_uiRedMask; }
    MUINT32 GreenMask() const { return m_uiGreenMask; }
    MUINT32 BlueMask() const { return m_uiBlueMask; }
    MUINT32 AlphaMask() const { return m_uiAlphaMask; }

private:
    bool Append(WGLPixelFormat* poFormat);
    void EnterAttributes(WGLPixelFormat* poFormat, MINT32 iCount);
    WGLPixelFormat* At(MINT32 iFormat) const;

    mutable OrderedMap<std::uintptr_t, MINT32> m_oContexts;
    WGLPixelFormat** m_ppoList = nullptr;
    MUINT32 m_uiSize = 0;
    MUINT32 m_uiCapacity = 0;
    MUINT32 m_uiCount = 0;
    MUINT32 m_uiBpp = 0;
    MUINT32 m_uiRedMask = 0, m_uiGreenMask = 0, m_uiBlueMask = 0, m_uiAlphaMask = 0;
};

// Bit count and lowest set bit of a channel mask (0 for an empty mask).
constexpr MUINT8 MaskBits(MUINT32 uiMask) {
    MUINT8 n = 0;
    for (; uiMask != 0; uiMask &= uiMask - 1) ++n;
    return n;
}
constexpr MUINT8 MaskShift(MUINT32 uiMask) {
    if (uiMask == 0) return 0;
    MUINT8 n = 0;
    while ((uiMask & 1u) == 0) {
        uiMask >>= 1;
        ++n;
    }
    return n;
}
static_assert(MaskBits(0xF800) == 5 && MaskShift(0xF800) == 11);
static_assert(MaskBits(0xFF000000u) == 8 && MaskShift(0xFF000000u) == 24);

// The 36 generic descriptors of a 32-bit (first) and a 16-bit frame buffer.
extern const PIXELFORMATDESCRIPTOR kGenericFormats[2][36];
