/*
 * Builds the numbered list of pixel formats, each a descriptor plus a map from WGL attribute code
 * to a value object, and answers lookups on it by format number, counted from 1. SetBitsPerPixel
 * has to come first, since BuildPixelFormats takes the colour layout from its masks and
 * BuildGenericFormats picks its table by the depth. The value objects are filled from row tables
 * that name a descriptor field, a flag or a constant for each code, and the first value entered
 * for a code stays. The list owns its formats, and emptying it deletes them. A separate map,
 * untouched by rebuilding the list, records a format index per GL context.
 */
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "core/runtime/LogPrintf.h"

namespace {

// Where an attribute's value comes from.
enum class Source : MUINT8 {
    Const,       // the argument
    Flag,        // 1 when the descriptor has the flag bit(s) of the argument
    Byte,        // the descriptor byte at the argument's offset
    Accel,       // full, none or generic acceleration
    SwapMethod,  // exchange, copy or undefined
    PixelType,   // RGBA or colour index
    Count,       // the number of formats in the list
};

// What arg means depends on source: the value itself for Const, a flag mask for Flag, a byte
// offset for Byte. RowValue does not read it for the other sources.
struct AttribRow {
    MINT32 code;
    // Selects the value object's class in MakeAttrib.
    AttribRule rule;
    Source source;
    MUINT32 arg;
};

// Expands to two initialisers, source and arg, so rows using it show three items for four members.
// It suits one-byte fields only, because RowValue reads a single byte at the offset; cColorBits,
// for example, lies at 2 + 2 + 4 + 1 = 9.
#define PFD_BYTE(field) Source::Byte, static_cast<MUINT32>(offsetof(PIXELFORMATDESCRIPTOR, field))

// Every format's attributes, in the order they are entered: 0x2001 to 0x2024,
// 0x2037 to 0x203B, then the format count.
constexpr AttribRow kAttribRows[] = {
    {wgl::DRAW_TO_WINDOW_ARB, AttribRule::Exact, Source::Flag, PFD_DRAW_TO_WINDOW},
    {wgl::DRAW_TO_BITMAP_ARB, AttribRule::Exact, Source::Flag, PFD_DRAW_TO_BITMAP},
    {wgl::ACCELERATION_ARB, AttribRule::Exact, Source::Accel, 0},
    {wgl::NEED_PALETTE_ARB, AttribRule::Exact, Source::Flag, PFD_NEED_PALETTE},
    {wgl::NEED_SYSTEM_PALETTE_ARB, AttribRule::Exact, Source::Flag, PFD_NEED_SYSTEM_PALETTE},
    {wgl::SWAP_LAYER_BUFFERS_ARB, AttribRule::Exact, Source::Flag, PFD_SWAP_LAYER_BUFFERS},
    {wgl::SWAP_METHOD_ARB, AttribRule::Exact, Source::SwapMethod, 0},
    {wgl::NUMBER_OVERLAYS_ARB, AttribRule::Minimum, Source::Const, 0},
    {wgl::NUMBER_UNDERLAYS_ARB, AttribRule::Minimum, Source::Const, 0},
    {wgl::TRANSPARENT_ARB, AttribRule::IntMinimum, Source::Const, 0},
    {wgl::TRANSPARENT_VALUE_EXT, AttribRule::IntMinimum, Source::Const, 0},
    {wgl::SHARE_DEPTH_ARB, AttribRule::IntMinimum, Source::Const, 1},
    {wgl::SHARE_STENCIL_ARB, AttribRule::IntMinimum, Source::Const, 1},
    {wgl::SHARE_ACCUM_ARB, AttribRule::IntMinimum, Source::Const, 1},
    {wgl::SUPPORT_GDI_ARB, AttribRule::Exact, Source::Flag, PFD_SUPPORT_GDI},
    {wgl::SUPPORT_OPENGL_ARB, AttribRule::Exact, Source::Flag, PFD_SUPPORT_OPENGL},
    {wgl::DOUBLE_BUFFER_ARB, AttribRule::Exact, Source::Flag, PFD_DOUBLEBUFFER},
    {wgl::STEREO_ARB, AttribRule::Exact, Source::Flag, PFD_STEREO},
    {wgl::PIXEL_TYPE_ARB, AttribRule::Exact, Source::PixelType, 0},
    {wgl::COLOR_BITS_ARB, AttribRule::Minimum, PFD_BYTE(cColorBits)},
    {wgl::RED_BITS_ARB, AttribRule::Minimum, PFD_BYTE(cRedBits)},
    {wgl::RED_SHIFT_ARB, AttribRule::IntMinimum, PFD_BYTE(cRedShift)},
    {wgl::GREEN_BITS_ARB, AttribRule::Minimum, PFD_BYTE(cGreenBits)},
    {wgl::GREEN_SHIFT_ARB, AttribRule::IntMinimum, PFD_BYTE(cGreenShift)},
    {wgl::BLUE_BITS_ARB, AttribRule::Minimum, PFD_BYTE(cBlueBits)},
    {wgl::BLUE_SHIFT_ARB, AttribRule::IntMinimum, PFD_BYTE(cBlueShift)},
    {wgl::ALPHA_BITS_ARB, AttribRule::Minimum, PFD_BYTE(cAlphaBits)},
    {wgl::ALPHA_SHIFT_ARB, AttribRule::IntMinimum, PFD_BYTE(cAlphaShift)},
    {wgl::ACCUM_BITS_ARB, AttribRule::Minimum, PFD_BYTE(cAccumBits)},
    {wgl::ACCUM_RED_BITS_ARB, AttribRule::Minimum, PFD_BYTE(cAccumRedBits)},
    {wgl::ACCUM_GREEN_BITS_ARB, AttribRule::Minimum, PFD_BYTE(cAccumGreenBits)},
    {wgl::ACCUM_BLUE_BITS_ARB, AttribRule::Minimum, PFD_BYTE(cAccumBlueBits)},
    {wgl::ACCUM_ALPHA_BITS_ARB, AttribRule::Minimum, PFD_BYTE(cAccumAlphaBits)},
    {wgl::DEPTH_BITS_ARB, AttribRule::Minimum, PFD_BYTE(cDepthBits)},
    {wgl::STENCIL_BITS_ARB, AttribRule::Minimum, PFD_BYTE(cStencilBits)},
    {wgl::AUX_BUFFERS_ARB, AttribRule::Minimum, PFD_BYTE(cAuxBuffers)},
    {wgl::TRANSPARENT_RED_VALUE_ARB, AttribRule::IntMinimum, Source::Const, 0},
    {wgl::TRANSPARENT_GREEN_VALUE_ARB, AttribRule::IntMinimum, Source::Const, 0},
    {wgl::TRANSPARENT_BLUE_VALUE_ARB, AttribRule::IntMinimum, Source::Const, 0},
    {wgl::TRANSPARENT_ALPHA_VALUE_ARB, AttribRule::IntMinimum, Source::Const, 0},
    {wgl::TRANSPARENT_INDEX_VALUE_ARB, AttribRule::IntMinimum, Source::Const, 0},
    {wgl::NUMBER_PIXEL_FORMATS_ARB, AttribRule::IntMinimum, Source::Count, 0},
};
#undef PFD_BYTE
// 0x2001..0x2024 (36 codes), 0x2037..0x203B (5), the count.
static_assert(sizeof kAttribRows / sizeof kAttribRows[0] == 36 + 5 + 1);

// The pbuffer attributes every built format carries, entered first.
constexpr AttribRow kPbufferRows[] = {
    {wgl::DRAW_TO_PBUFFER_ARB, AttribRule::Exact, Source::Const, 1},
    {wgl::MAX_PBUFFER_WIDTH_ARB, AttribRule::IntMinimum, Source::Const, 2048},
    {wgl::MAX_PBUFFER_HEIGHT_ARB, AttribRule::IntMinimum, Source::Const, 2048},
    {wgl::MAX_PBUFFER_PIXELS_ARB, AttribRule::IntMinimum, Source::Const, 2048 * 2048},
};
// The check goes by position, so a row put in ahead of the pixel limit has to move the index too.
static_assert(kPbufferRows[3].arg == 4194304);

// Works out a row's value from the descriptor alone, except for Count rows, which are the only
// ones to use iCount.
MINT32 RowValue(const AttribRow& r, const PIXELFORMATDESCRIPTOR& d, MINT32 iCount) {
    switch (r.source) {
    case Source::Const: return static_cast<MINT32>(r.arg);
    // With a mask of several bits, one set bit is enough for 1.
    case Source::Flag: return (d.dwFlags & r.arg) != 0 ? 1 : 0;
    // The byte is read unsigned, so the result lies between 0 and 255.
    case Source::Byte: return reinterpret_cast<const MUINT8*>(&d)[r.arg];
    case Source::Accel:
        // Without the generic flag the answer is full acceleration, and the accelerated bit is not
        // looked at. Both flag sets of BuildPixelFormats end here.
        if ((d.dwFlags & PFD_GENERIC_FORMAT) == 0) return wgl::FULL_ACCELERATION_ARB;
        return (d.dwFlags & PFD_GENERIC_ACCELERATED) != 0 ? wgl::GENERIC_ACCELERATION_ARB : wgl::NO_ACCELERATION_ARB;
    case Source::SwapMethod:
        // Exchange is tested first and wins if both swap bits are set. The double-buffered formats
        // built here carry only the copy bit; the single-buffered ones have neither and come out
        // as undefined.
        if (d.dwFlags & PFD_SWAP_EXCHANGE) return wgl::SWAP_EXCHANGE_ARB;
        return (d.dwFlags & PFD_SWAP_COPY) != 0 ? wgl::SWAP_COPY_ARB : wgl::SWAP_UNDEFINED_ARB;
    case Source::PixelType: return d.iPixelType == 0 ? wgl::TYPE_RGBA_ARB : wgl::TYPE_COLORINDEX_ARB;
    case Source::Count: return iCount;
    }
    // Reached only by a source value outside the enumeration, since every case above returns.
    return 0;
}

// Creates the value object for a rule. With bByte the constructor is given an MUINT8, otherwise an
// MINT32, so the argument type can select a different constructor. EnterRow sets bByte only for
// values read from a descriptor byte, so the narrowing loses nothing there. The caller owns the
// result, which is null if allocation fails.
PixelFormatAttrib* MakeAttrib(AttribRule eRule, MINT32 iValue, bool bByte) {
    const MUINT8 ucByte = static_cast<MUINT8>(iValue);
    switch (eRule) {
    case AttribRule::Exact:
        return bByte ? static_cast<PixelFormatAttrib*>(MNew<ExactPixelFormatAttrib>(ucByte))
                     : MNew<ExactPixelFormatAttrib>(iValue);
    case AttribRule::Minimum:
        return bByte ? static_cast<PixelFormatAttrib*>(MNew<MinimumPixelFormatAttrib>(ucByte))
                     : MNew<MinimumPixelFormatAttrib>(iValue);
    case AttribRule::IntMinimum:
        return bByte ? static_cast<PixelFormatAttrib*>(MNew<IntMinimumPixelFormatAttrib>(ucByte))
                     : MNew<IntMinimumPixelFormatAttrib>(iValue);
    }
    // A rule outside the three cases; Enter treats this null like a failed allocation.
    return nullptr;
}

// Enters one attribute unless the format has the code already; a value object
// that cannot be allocated, or a node that cannot, leaves the code out.
void Enter(WGLPixelFormat* poFormat, MINT32 iCode, AttribRule eRule, MINT32 iValue, bool bByte) {
    // The first value wins, so entering rows again neither leaks nor overwrites. A format whose
    // count was entered as 4 still says 4 after a later pass with a count of 40.
    if (poFormat->attributes.Find(iCode) != nullptr) return;
    PixelFormatAttrib* poAttrib = MakeAttrib(eRule, iValue, bByte);
    if (poAttrib == nullptr) return;
    // Ownership passes to the map only when the insertion succeeds.
    if (!poFormat->attributes.Insert(iCode, poAttrib)) delete poAttrib;
}

// Reads the descriptor at this moment, so it must be complete before any row is entered; later
// changes to it do not reach the attributes.
void EnterRow(WGLPixelFormat* poFormat, const AttribRow& r, MINT32 iCount) {
    Enter(poFormat, r.code, r.rule, RowValue(r, poFormat->descriptor, iCount), r.source == Source::Byte);
}

// ---- The generic descriptor tables --------------------------------------------

struct Layout {
    // Width in bits and lowest bit of each channel: 5 bits at shift 11 fill bits 11 to 15. Alpha
    // is not held here; GenericRow adds it.
    MUINT8 red, redShift, green, greenShift, blue, blueShift;
};
// The parts of a generic descriptor that depend on the colour depth.
struct DepthRow {
    // Colour bits per pixel, not the size of the depth buffer, which GenericRow takes as a
    // separate argument.
    MUINT8 depth;
    Layout layout;
    MUINT8 accum[5];       // without alpha: bits, red, green, blue, alpha
    MUINT8 accumAlpha[5];  // with alpha
};

// Same layout and accumulation sizes as the 24-bit row; only the colour depth differs.
constexpr DepthRow kDepth32{32, {8, 16, 8, 8, 8, 0}, {64, 16, 16, 16, 0}, {64, 16, 16, 16, 16}};
constexpr DepthRow kDepth24{24, {8, 16, 8, 8, 8, 0}, {64, 16, 16, 16, 0}, {64, 16, 16, 16, 16}};
// 16 bits as the screen's own depth are laid out 5-6-5. The accumulation bits add up to 32 either
// way: 11 + 11 + 10 without alpha, four times 8 with it.
constexpr DepthRow kDepth16Native{16, {5, 11, 6, 5, 5, 0}, {32, 11, 11, 10, 0}, {32, 8, 8, 8, 8}};
// 16 bits as a further depth are laid out 5-5-5, so red starts at bit 10 instead of 11.
constexpr DepthRow kDepth16{16, {5, 10, 5, 5, 5, 0}, {32, 11, 11, 10, 0}, {32, 8, 8, 8, 8}};
// Here red is in the lowest bits: 3 at shift 0, 3 at shift 3 and 2 at shift 6 make up the 8. The
// 4-bit row below has the same order.
constexpr DepthRow kDepth8{8, {3, 0, 3, 3, 2, 6}, {32, 11, 11, 10, 0}, {32, 8, 8, 8, 8}};
constexpr DepthRow kDepth4{4, {1, 0, 1, 1, 1, 2}, {16, 5, 6, 5, 0}, {16, 4, 4, 4, 4}};

// The enumerator's value is also its place in the row order of MakeGenericTable.
enum class Content { Rgb, Rgba, Index };

// Starts from a zeroed descriptor, so whatever is not set here, such as the alpha shift and the
// auxiliary buffers, stays 0. Being constexpr, it lets the static assertions below check the
// finished tables.
constexpr PIXELFORMATDESCRIPTOR GenericRow(const DepthRow& d, Content eContent, MUINT32 uiFlags, MUINT8 ucDepthBits) {
    PIXELFORMATDESCRIPTOR p{};
    p.nSize = 40;
    p.nVersion = 1;
    p.dwFlags = uiFlags;
    p.iPixelType = eContent == Content::Index ? 1 : 0;
    p.cColorBits = d.depth;
    p.cRedBits = d.layout.red;
    p.cRedShift = d.layout.redShift;
    p.cGreenBits = d.layout.green;
    p.cGreenShift = d.layout.greenShift;
    p.cBlueBits = d.layout.blue;
    p.cBlueShift = d.layout.blueShift;
    // 8 alpha bits at every colour depth, even in the 4-bit rows, where they are not part of
    // cColorBits.
    if (eContent == Content::Rgba) p.cAlphaBits = 8;
    // Colour index rows keep all accumulation fields at 0, yet they do carry the channel layout
    // set above.
    if (eContent != Content::Index) {
        const MUINT8* a = eContent == Content::Rgba ? d.accumAlpha : d.accum;
        p.cAccumBits = a[0];
        p.cAccumRedBits = a[1];
        p.cAccumGreenBits = a[2];
        p.cAccumBlueBits = a[3];
        p.cAccumAlphaBits = a[4];
    }
    p.cDepthBits = ucDepthBits;
    p.cStencilBits = 8;
    return p;
}

// Wraps the array, because a function cannot return a plain array.
struct GenericTable {
    PIXELFORMATDESCRIPTOR rows[36];
};

// The native depth's twelve rows (three contents, each 0x7C twice and 0x465
// twice, depth 32 then 16), then six 0x78 rows for each further depth.
constexpr GenericTable MakeGenericTable(const DepthRow& native, const DepthRow (&further)[4]) {
    GenericTable t{};
    // Runs to exactly 36: 3 * 4 native rows and 4 * 3 * 2 further ones. As the tables are
    // constexpr, a write past the end would fail to compile.
    MUINT32 n = 0;
    constexpr Content kContents[3] = {Content::Rgb, Content::Rgba, Content::Index};
    for (Content c : kContents) {
        t.rows[n++] = GenericRow(native, c, 0x7C, 32);
        t.rows[n++] = GenericRow(native, c, 0x7C, 16);
        t.rows[n++] = GenericRow(native, c, 0x465, 32);
        t.rows[n++] = GenericRow(native, c, 0x465, 16);
    }
    // A row's place is 12 + 6 * depth index + 2 * content + (0 for depth 32, 1 for 16). The last
    // one is 12 + 18 + 4 + 1 = 35: the fourth further depth, colour index, 16-bit depth buffer.
    for (const DepthRow& d : further) {
        for (Content c : kContents) {
            t.rows[n++] = GenericRow(d, c, 0x78, 32);
            t.rows[n++] = GenericRow(d, c, 0x78, 16);
        }
    }
    return t;
}

// The further depths leave out the native one. The two lists differ only in the second entry,
// where each has the other table's screen depth.
constexpr DepthRow kFurther32[4] = {kDepth24, kDepth16, kDepth8, kDepth4};
constexpr DepthRow kFurther16[4] = {kDepth24, kDepth32, kDepth8, kDepth4};
constexpr GenericTable kGeneric32 = MakeGenericTable(kDepth32, kFurther32);
constexpr GenericTable kGeneric16 = MakeGenericTable(kDepth16Native, kFurther16);

// These assertions pin the row order at its ends and at the first row of the second further depth.
static_assert(kGeneric32.rows[0].dwFlags == 0x7C && kGeneric32.rows[0].cColorBits == 32 &&
              kGeneric32.rows[0].cDepthBits == 32);
static_assert(kGeneric32.rows[35].iPixelType == 1 && kGeneric32.rows[35].cColorBits == 4 &&
              kGeneric32.rows[35].cDepthBits == 16 && kGeneric32.rows[35].cAccumBits == 0);
static_assert(kGeneric16.rows[0].cRedShift == 11 && kGeneric16.rows[0].cGreenBits == 6);
// Row 18 is 12 + 6, the start of the second further depth. Red shift 10 shows that the 5-5-5
// layout was taken and not the native 5-6-5 one.
static_assert(kGeneric32.rows[18].cColorBits == 16 && kGeneric32.rows[18].cRedShift == 10);
static_assert(kGeneric16.rows[18].cColorBits == 32 && kGeneric16.rows[18].cAccumBits == 64);

}  // namespace

// The first index is 0 for a 32-bit screen and 1 otherwise, as BuildGenericFormats selects it. The
// rows are listed singly because an array cannot be initialised from another array. Their order
// decides the numbers the formats get, and the assertions above do not cover this copy.
const PIXELFORMATDESCRIPTOR kGenericFormats[2][36] = {
    {kGeneric32.rows[0],  kGeneric32.rows[1],  kGeneric32.rows[2],  kGeneric32.rows[3],  kGeneric32.rows[4],
     kGeneric32.rows[5],  kGeneric32.rows[6],  kGeneric32.rows[7],  kGeneric32.rows[8],  kGeneric32.rows[9],
     kGeneric32.rows[10], kGeneric32.rows[11], kGeneric32.rows[12], kGeneric32.rows[13], kGeneric32.rows[14],
     kGeneric32.rows[15], kGeneric32.rows[16], kGeneric32.rows[17], kGeneric32.rows[18], kGeneric32.rows[19],
     kGeneric32.rows[20], kGeneric32.rows[21], kGeneric32.rows[22], kGeneric32.rows[23], kGeneric32.rows[24],
     kGeneric32.rows[25], kGeneric32.rows[26], kGeneric32.rows[27], kGeneric32.rows[28], kGeneric32.rows[29],
     kGeneric32.rows[30], kGeneric32.rows[31], kGeneric32.rows[32], kGeneric32.rows[33], kGeneric32.rows[34],
     kGeneric32.rows[35]},
    {kGeneric16.rows[0],  kGeneric16.rows[1],  kGeneric16.rows[2],  kGeneric16.rows[3],  kGeneric16.rows[4],
     kGeneric16.rows[5],  kGeneric16.rows[6],  kGeneric16.rows[7],  kGeneric16.rows[8],  kGeneric16.rows[9],
     kGeneric16.rows[10], kGeneric16.rows[11], kGeneric16.rows[12], kGeneric16.rows[13], kGeneric16.rows[14],
     kGeneric16.rows[15], kGeneric16.rows[16], kGeneric16.rows[17], kGeneric16.rows[18], kGeneric16.rows[19],
     kGeneric16.rows[20], kGeneric16.rows[21], kGeneric16.rows[22], kGeneric16.rows[23], kGeneric16.rows[24],
     kGeneric16.rows[25], kGeneric16.rows[26], kGeneric16.rows[27], kGeneric16.rows[28], kGeneric16.rows[29],
     kGeneric16.rows[30], kGeneric16.rows[31], kGeneric16.rows[32], kGeneric16.rows[33], kGeneric16.rows[34],
     kGeneric16.rows[35]},
};

// ---- Records --------------------------------------------------------------------

WGLPixelFormat::~WGLPixelFormat() {
    // The map holds plain pointers, so the objects must be deleted before Clear drops the only
    // references to them.
    for (MUINT32 i = 0; i < attributes.Count(); ++i) delete attributes.At(i).value;
    attributes.Clear();
}

// The one manager is created on the first call and destroyed at exit, when its destructor runs
// Reset.
WGLPixelFormatMgr& WGLPixelFormatMgr::Instance() {
    static WGLPixelFormatMgr s_oManager;
    return s_oManager;
}

WGLPixelFormatMgr::~WGLPixelFormatMgr() { Reset(); }

// Returns to the state before SetBitsPerPixel, so the depth must be set again before formats are
// built. The formats go first, since deleting them walks the list array that is freed next.
void WGLPixelFormatMgr::Reset() {
    ClearPixelFormats();
    // The allocator is tested as well, because Free is called through it.
    if (m_ppoList != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_ppoList);
    m_ppoList = nullptr;
    // Has to fall to 0 along with the pointer; otherwise Append would take the list to have room
    // and write through null.
    m_uiCapacity = 0;
    m_oContexts.Clear();
    m_uiBpp = m_uiRedMask = m_uiGreenMask = m_uiBlueMask = m_uiAlphaMask = 0;
}

// The address is only a key and is not dereferenced. Without this, a later context at the same
// address would find the old entry.
void WGLPixelFormatMgr::ForgetContext(const GLContext* poContext) {
    m_oContexts.Erase(reinterpret_cast<std::uintptr_t>(poContext));
}

// Takes 32 (8 bits per channel, alpha on top) or 16 (5-6-5, no alpha). Any other depth returns 0
// and leaves the previous depth and masks in place. Formats already in the list are not rebuilt.
MBOOL WGLPixelFormatMgr::SetBitsPerPixel(MUINT32 uiBpp) {
    if (uiBpp == 32) {
        m_uiRedMask = 0x00FF0000;
        m_uiGreenMask = 0x0000FF00;
        m_uiBlueMask = 0x000000FF;
        m_uiAlphaMask = 0xFF000000;
    } else if (uiBpp == 16) {
        m_uiRedMask = 0xF800;
        m_uiGreenMask = 0x07E0;
        m_uiBlueMask = 0x001F;
        m_uiAlphaMask = 0;
    } else {
        LogPrintf(3, "Assertion failed: 0 (%s:%d) in void WGLPixelFormatMgr::SetBitsPerPixel(MUINT32)\n",
                  "Common/ICD/OS/Vista/WGLPixelFormatMgrLinux", __LINE__);
        return 0;
    }
    m_uiBpp = uiBpp;
    return 1;
}

// Adds a format at the end and takes ownership of it. On false the list is unchanged and the
// caller must still delete the format.
bool WGLPixelFormatMgr::Append(WGLPixelFormat* poFormat) {
    if (m_uiSize == m_uiCapacity) {
        // Doubles from 1: four formats fill a capacity of 4, and 36 more take it through 8, 16 and
        // 32 to 64.
        const MUINT32 uiNew = m_uiCapacity == 0 ? 1 : m_uiCapacity * 2;
        if (g_poAllocator == nullptr) return false;
        auto** ppoNew = static_cast<WGLPixelFormat**>(g_poAllocator->Alloc(uiNew * sizeof(WGLPixelFormat*)));
        if (ppoNew == nullptr) return false;
        // The old array is freed only after the new one is allocated and filled, so a failed
        // allocation leaves the list usable.
        for (MUINT32 i = 0; i < m_uiSize; ++i) ppoNew[i] = m_ppoList[i];
        if (m_ppoList != nullptr) g_poAllocator->Free(m_ppoList);
        m_ppoList = ppoNew;
        m_uiCapacity = uiNew;
    }
    m_ppoList[m_uiSize++] = poFormat;
    return true;
}

// Pointers obtained from Format are dangling after this. The array and its capacity are kept for
// the next build, and the indices recorded for contexts stay as they are.
void WGLPixelFormatMgr::ClearPixelFormats() {
    for (MUINT32 i = 0; i < m_uiSize; ++i) delete m_ppoList[i];
    m_uiSize = 0;
    m_uiCount = 0;
}

// Replaces the whole list with two or four formats in the screen's colour layout. The masks must
// have been set by SetBitsPerPixel, as the channel widths and shifts are derived from them.
void WGLPixelFormatMgr::BuildPixelFormats() {
    ClearPixelFormats();
    PIXELFORMATDESCRIPTOR oCommon{};
    oCommon.nSize = 40;
    oCommon.nVersion = 1;
    oCommon.cColorBits = static_cast<MUINT8>(m_uiBpp);
    oCommon.cRedBits = MaskBits(m_uiRedMask);
    oCommon.cRedShift = MaskShift(m_uiRedMask);
    oCommon.cGreenBits = MaskBits(m_uiGreenMask);
    oCommon.cGreenShift = MaskShift(m_uiGreenMask);
    oCommon.cBlueBits = MaskBits(m_uiBlueMask);
    oCommon.cBlueShift = MaskShift(m_uiBlueMask);
    oCommon.cAlphaBits = MaskBits(m_uiAlphaMask);
    oCommon.cAlphaShift = MaskShift(m_uiAlphaMask);
    oCommon.cDepthBits = 24;
    oCommon.cStencilBits = 8;

    // A monitor that has not reported its capabilities takes the accumulation
    // variant away.
    const MUINT32 uiAccumVariants = WGLICDLink::Instance().IncompleteMonitors() != 0 ? 1 : 2;
    // Single-buffered with GDI support, then double-buffered without it.
    constexpr MUINT32 kFlags[2] = {PFD_DRAW_TO_WINDOW | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL,
                                   PFD_DOUBLEBUFFER | PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_SWAP_COPY};
    for (MUINT32 uiFlags : kFlags) {
        // The loop order fixes the numbers. With two variants they are 1 single, 2 single with
        // accumulation, 3 double, 4 double with accumulation; with one variant, 1 single and 2
        // double.
        for (MUINT32 a = 0; a < uiAccumVariants; ++a) {
            WGLPixelFormat* poFormat = MNew<WGLPixelFormat>();
            // A format that cannot be allocated is left out, and those after it move down by one
            // number.
            if (poFormat == nullptr) continue;
            poFormat->descriptor = oCommon;
            poFormat->descriptor.dwFlags = uiFlags;
            if (a == 1) {
                // 64 is the sum of four 16-bit channels.
                poFormat->descriptor.cAccumBits = 64;
                poFormat->descriptor.cAccumRedBits = poFormat->descriptor.cAccumGreenBits = 16;
                poFormat->descriptor.cAccumBlueBits = poFormat->descriptor.cAccumAlphaBits = 16;
            }
            if (!Append(poFormat)) {
                delete poFormat;
                continue;
            }
            // The count of 0 goes unused, because all pbuffer rows are constants.
            for (const AttribRow& r : kPbufferRows) EnterRow(poFormat, r, 0);
        }
    }
    m_uiCount = m_uiSize;
    // Waits until the loops are done, because every format reports the final length of the list.
    BuildAttributes();
}

void WGLPixelFormatMgr::EnterAttributes(WGLPixelFormat* poFormat, MINT32 iCount) {
    for (const AttribRow& r : kAttribRows) EnterRow(poFormat, r, iCount);
}

// Covers the whole list, but formats that already have their attributes keep them, including the
// count they were given first.
void WGLPixelFormatMgr::BuildAttributes() {
    const MINT32 iCount = static_cast<MINT32>(m_uiSize);
    for (MUINT32 i = 0; i < m_uiSize; ++i) EnterAttributes(m_ppoList[i], iCount);
}

// Appends the generic rows behind the formats already there. Only descriptors are filled in:
// attribute lookups on these formats find nothing until BuildAttributes has run, and m_uiCount
// keeps its earlier value while m_uiSize grows. Any depth other than 32 takes the 16-bit table.
void WGLPixelFormatMgr::BuildGenericFormats() {
    const PIXELFORMATDESCRIPTOR* poTable = kGenericFormats[m_uiBpp == 32 ? 0 : 1];
    MUINT32 uiRow = 0;
    // Counts attempts, not rows, so a failure costs rows at the end of the table and leaves no
    // gap. With one failure, rows 0 to 34 are entered. uiRow never passes uiAttempt and so stays
    // within the table.
    for (MUINT32 uiAttempt = 0; uiAttempt < 36; ++uiAttempt) {
        WGLPixelFormat* poFormat = MNew<WGLPixelFormat>();
        if (poFormat == nullptr) continue;  // the attempt is used up, the row is not
        poFormat->descriptor = poTable[uiRow];
        if (!Append(poFormat)) {
            delete poFormat;
            continue;
        }
        uiRow += 1;
    }
}

// Reads multisample once per format; changing it after this call does not alter the attributes,
// since Enter keeps the first value.
void WGLPixelFormatMgr::AddSampleAttributes() {
    for (MUINT32 i = 0; i < m_uiSize; ++i) {
        WGLPixelFormat* poFormat = m_ppoList[i];
        const bool bMulti = poFormat->multisample != 0;
        Enter(poFormat, wgl::SAMPLE_BUFFERS_ARB, AttribRule::Minimum, bMulti ? 1 : 0, false);
        // 8 samples for any nonzero multisample value; the value itself is not used as the sample
        // count.
        Enter(poFormat, wgl::SAMPLES_ARB, AttribRule::IntMinimum, bMulti ? 8 : 0, false);
    }
}

// Adds one format with its pbuffer and descriptor attributes and returns its number, or 0 on
// failure. The sample attributes are not entered here; AddSampleAttributes does that.
MINT32 WGLPixelFormatMgr::AppendFormat(const PIXELFORMATDESCRIPTOR& roDescriptor, MUINT32 uiMultisample) {
    WGLPixelFormat* poFormat = MNew<WGLPixelFormat>();
    if (poFormat == nullptr) return 0;
    poFormat->descriptor = roDescriptor;
    poFormat->multisample = uiMultisample;
    if (!Append(poFormat)) {
        delete poFormat;
        return 0;
    }
    for (const AttribRow& r : kPbufferRows) EnterRow(poFormat, r, 0);
    // The size already includes the new format: appended to four, it reports 5 and gets number 5.
    // The earlier formats keep the count they had.
    EnterAttributes(poFormat, static_cast<MINT32>(m_uiSize));
    m_uiCount = m_uiSize;
    return static_cast<MINT32>(m_uiSize);
}

// Turns a format number into a list entry, so number 4 is index 3. Zero, negative and too large
// numbers give null; testing for less than 1 first keeps a negative number from becoming a large
// unsigned one.
WGLPixelFormat* WGLPixelFormatMgr::At(MINT32 iFormat) const {
    if (iFormat < 1 || static_cast<MUINT32>(iFormat) > m_uiSize) return nullptr;
    return m_ppoList[iFormat - 1];
}

const WGLPixelFormat* WGLPixelFormatMgr::Format(MINT32 iFormat) const { return At(iFormat); }

// Returns 0 both for an unknown format and for a code the format lacks, and *piValue is then left
// untouched.
MBOOL WGLPixelFormatMgr::GetAttribInt(MINT32 iFormat, MINT32 iAttrib, MINT32* piValue) const {
    WGLPixelFormat* poFormat = At(iFormat);
    PixelFormatAttrib** ppo = poFormat != nullptr ? poFormat->attributes.Find(iAttrib) : nullptr;
    if (ppo == nullptr) return 0;
    *piValue = (*ppo)->m_iValue;
    return 1;
}

MBOOL WGLPixelFormatMgr::GetAttribFloat(MINT32 iFormat, MINT32 iAttrib, float* pfValue) const {
    WGLPixelFormat* poFormat = At(iFormat);
    PixelFormatAttrib** ppo = poFormat != nullptr ? poFormat->attributes.Find(iAttrib) : nullptr;
    if (ppo == nullptr) return 0;
    *pfValue = (*ppo)->m_fValue;
    return 1;
}

// The pair is an attribute code and the wanted value. The return value says only whether the
// attribute exists; whether it satisfies the request is in *pucMatch, which is written only when 1
// is returned.
MBOOL WGLPixelFormatMgr::MatchAttribInt(MINT32 iFormat, const MINT32* piPair, MUINT8* pucMatch) const {
    WGLPixelFormat* poFormat = At(iFormat);
    PixelFormatAttrib** ppo = poFormat != nullptr ? poFormat->attributes.Find(piPair[0]) : nullptr;
    if (ppo == nullptr) return 0;
    *pucMatch = (*ppo)->MatchInt(piPair[1]) ? 1 : 0;
    return 1;
}

MBOOL WGLPixelFormatMgr::MatchAttribFloat(MINT32 iFormat, const float* pfPair, MUINT8* pucMatch) const {
    WGLPixelFormat* poFormat = At(iFormat);
    // The code truncated toward zero; a code outside the 32-bit range names no attribute.
    const float fCode = pfPair[0];
    // Converting a float outside the integer range is undefined in C++, so the range is tested
    // first. Written this way round, the test also turns away NaN, for which both comparisons are
    // false.
    if (!(fCode > -2147483648.0f && fCode < 2147483648.0f)) return 0;
    // A code of 8193.0 becomes 0x2001. The range test has to stay ahead of this cast.
    PixelFormatAttrib** ppo = poFormat != nullptr ? poFormat->attributes.Find(static_cast<MINT32>(fCode)) : nullptr;
    if (ppo == nullptr) return 0;
    *pucMatch = (*ppo)->MatchFloat(pfPair[1]) ? 1 : 0;
    return 1;
}

// Replaces any earlier entry for the context. The index is stored as given, without a check
// against the list.
void WGLPixelFormatMgr::SetContextFormat(const GLContext* poContext, MINT32 iIndex) {
    m_oContexts.InsertOrAssign(reinterpret_cast<std::uintptr_t>(poContext), iIndex);
}

// -1 means that nothing was recorded for the context.
MINT32 WGLPixelFormatMgr::GetContextFormat(const GLContext* poContext) const {
    const MINT32* pi = m_oContexts.Find(reinterpret_cast<std::uintptr_t>(poContext));
    return pi != nullptr ? *pi : -1;
}
