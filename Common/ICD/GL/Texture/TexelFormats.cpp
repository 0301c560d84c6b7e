/*
 * Picks the surface format for a texture level in three table lookups. ChooseTexelFormat finds the
 * requested GL format in kRequests and applies its rule to get a sized format,
 * MapInternalFormatToDestFormat turns that into a code through kCodes, and TexelFormatList::Find
 * returns the descriptor built from kList. The tables depend on each other: a sized format must
 * have a row in kCodes and its code a row in kList, or the choice fails. TexelFormatCaps carries
 * the display and adapter limits into the first two steps.
 */
#include "Common/ICD/GL/Texture/TexelFormats.h"

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"

namespace {

// Sized formats the driver keeps.
enum : GLenum {
    kAlpha8 = 0x803C,
    kLuminance8 = 0x8040,
    kLuminance16 = 0x8042,
    kLuminance8Alpha8 = 0x8045,
    kIntensity8 = 0x804B,
    kRgb5 = 0x8050,
    kRgb8 = 0x8051,
    kRgb10 = 0x8052,
    kRgba4 = 0x8056,
    kRgb5A1 = 0x8057,
    kRgba8 = 0x8058,
    kRgb10A2 = 0x8059,
    kDepth16 = 0x81A5,
    kDepth24 = 0x81A6,
    kDepth32 = 0x81A7,
    kDxt1Rgb = 0x83F0,
    kDxt1Rgba = 0x83F1,
    kDxt3 = 0x83F2,
    kDxt5 = 0x83F3,
};

// How a requested format is normalised.
enum class Rule : MUINT8 {
    Fixed,        // always `kept`
    GenericRgb,   // GL_RGB5 in a 16-bit context, else GL_RGB8
    GenericRgba,  // GL_RGBA4 in a 16-bit context, else GL_RGBA8
    TenBit,       // `kept` with 10-bit formats, else `fallback`
    Depth,        // depth check, then `kept`
    Compressed,   // `fallback` on 1D, 3D and rectangle targets; `kept` with DXT, else `fallback`
    Dxt,          // DXT check, then `kept`
    Float,        // `kept` with float textures, else refused
};

// The two Generic rules ignore kept and fallback, which are 0 in their rows. Fallback matters just
// to TenBit and Compressed.
struct RequestRow {
    GLenum requested;
    Rule rule;
    GLenum kept;
    GLenum fallback;
};

// A format without a row here is refused with GL_INVALID_VALUE. Precision may drop: GL_RGB12
// (0x8053) and GL_RGB16 (0x8054) are both kept as GL_RGB8, while GL_LUMINANCE16 keeps its 16 bits.
constexpr RequestRow kRequests[] = {
    {1, Rule::Fixed, kLuminance8, 0},
    {0x1909, Rule::Fixed, kLuminance8, 0},
    {0x803F, Rule::Fixed, kLuminance8, 0},
    {0x8040, Rule::Fixed, kLuminance8, 0},
    {0x8041, Rule::Fixed, kLuminance8, 0},
    {0x84EA, Rule::Fixed, kLuminance8, 0},
    {0x8042, Rule::Fixed, kLuminance16, 0},
    {2, Rule::Fixed, kLuminance8Alpha8, 0},
    {0x190A, Rule::Fixed, kLuminance8Alpha8, 0},
    {0x8043, Rule::Fixed, kLuminance8Alpha8, 0},
    {0x8044, Rule::Fixed, kLuminance8Alpha8, 0},
    {0x8045, Rule::Fixed, kLuminance8Alpha8, 0},
    {0x8046, Rule::Fixed, kLuminance8Alpha8, 0},
    {0x8047, Rule::Fixed, kLuminance8Alpha8, 0},
    {0x8048, Rule::Fixed, kLuminance8Alpha8, 0},
    {0x84EB, Rule::Fixed, kLuminance8Alpha8, 0},
    {0x84EC, Rule::Fixed, kIntensity8, 0},
    {0x8049, Rule::Fixed, kIntensity8, 0},
    {0x804A, Rule::Fixed, kIntensity8, 0},
    {0x804B, Rule::Fixed, kIntensity8, 0},
    {0x804C, Rule::Fixed, kIntensity8, 0},
    {0x804D, Rule::Fixed, kIntensity8, 0},
    {0x1906, Rule::Fixed, kAlpha8, 0},
    {0x803B, Rule::Fixed, kAlpha8, 0},
    {0x803C, Rule::Fixed, kAlpha8, 0},
    {0x803D, Rule::Fixed, kAlpha8, 0},
    {0x803E, Rule::Fixed, kAlpha8, 0},
    {0x84E9, Rule::Fixed, kAlpha8, 0},
    {3, Rule::GenericRgb, 0, 0},
    {0x1907, Rule::GenericRgb, 0, 0},
    {4, Rule::GenericRgba, 0, 0},
    {0x1908, Rule::GenericRgba, 0, 0},
    {0x2A10, Rule::Fixed, kRgb5, 0},
    {0x804F, Rule::Fixed, kRgb5, 0},
    {0x8050, Rule::Fixed, kRgb5, 0},
    {0x8051, Rule::Fixed, kRgb8, 0},
    {0x8053, Rule::Fixed, kRgb8, 0},
    {0x8054, Rule::Fixed, kRgb8, 0},
    {kRgb10, Rule::TenBit, kRgb10, kRgb8},
    {0x8055, Rule::Fixed, kRgba4, 0},
    {0x8056, Rule::Fixed, kRgba4, 0},
    {0x8057, Rule::Fixed, kRgb5A1, 0},
    {0x8058, Rule::Fixed, kRgba8, 0},
    {0x805A, Rule::Fixed, kRgba8, 0},
    {0x805B, Rule::Fixed, kRgba8, 0},
    {kRgb10A2, Rule::TenBit, kRgb10A2, kRgba8},
    {0x1902, Rule::Depth, kDepth24, 0},
    {kDepth16, Rule::Depth, kDepth16, 0},
    {kDepth24, Rule::Depth, kDepth24, 0},
    {kDepth32, Rule::Depth, kDepth32, 0},
    {0x88F0, Rule::Fixed, kDepth24, 0},
    // Uncompressed, GL_COMPRESSED_RGB keeps no alpha: its texels read alpha 1.
    {0x84ED, Rule::Compressed, kDxt1Rgb, kRgb8},
    {0x84EE, Rule::Compressed, kDxt5, kRgba8},
    {kDxt1Rgb, Rule::Dxt, kDxt1Rgb, 0},
    {0x83A0, Rule::Dxt, kDxt1Rgb, 0},
    {0x83A1, Rule::Dxt, kDxt1Rgb, 0},
    {kDxt1Rgba, Rule::Dxt, kDxt1Rgba, 0},
    {0x83A2, Rule::Dxt, kDxt1Rgba, 0},
    {kDxt3, Rule::Dxt, kDxt3, 0},
    {0x83A3, Rule::Dxt, kDxt3, 0},
    {kDxt5, Rule::Dxt, kDxt5, 0},
    {0x8814, Rule::Float, 0x8814, 0},
    {0x8815, Rule::Float, 0x8815, 0},
    {0x8816, Rule::Float, 0x8816, 0},
    {0x8817, Rule::Float, 0x8817, 0},
    {0x8818, Rule::Float, 0x8818, 0},
    {0x8819, Rule::Float, 0x8819, 0},
    {0x881A, Rule::Float, 0x881A, 0},
    {0x881B, Rule::Float, 0x881B, 0},
    {0x881C, Rule::Float, 0x881C, 0},
    {0x881D, Rule::Float, 0x881D, 0},
    {0x881E, Rule::Float, 0x881E, 0},
    {0x881F, Rule::Float, 0x881F, 0},
};

// Sized format to code: the R-low code, the code for BGR or BGRA client
// data, and the codes of packed-luminance volumes.
struct CodeRow {
    GLenum kept;
    MUINT32 code;
    MUINT32 bgrCode;     // 0: as `code`
    MUINT8 dxt;          // only with DXT
    MUINT32 packedCode;  // the code of packed-luminance volumes; 0: as `code`
};

// Every code named here, in whichever column, also has a row in kList; a new code has to be added
// to both tables.
constexpr CodeRow kCodes[] = {
    {kAlpha8, 28, 0, 0, 0},       {kLuminance8, 50, 0, 0, 54},
    {kLuminance16, 53, 0, 0, 55}, {kLuminance8Alpha8, 51, 0, 0, 0},
    {kIntensity8, 90, 0, 0, 0},   {kRgb5, 23, 0, 0, 0},
    {kRgb8, 32, 22, 0, 0},        {kRgb10, 43, 41, 0, 0},
    {kRgba4, 26, 0, 0, 0},        {kRgb5A1, 25, 0, 0, 0},
    {kRgba8, 31, 21, 0, 0},       {kRgb10A2, 42, 40, 0, 0},
    {kDepth16, 81, 0, 0, 0},      {kDepth24, 75, 0, 0, 0},
    {kDepth32, 73, 0, 0, 0},      {kDxt1Rgb, 68, 0, 1, 0},
    {kDxt1Rgba, 67, 0, 1, 0},     {kDxt3, 70, 0, 1, 0},
    {kDxt5, 72, 0, 1, 0},         {0x8814, 104, 0, 0, 0},
    {0x8815, 106, 0, 0, 0},       {0x8816, 108, 0, 0, 0},
    {0x8817, 110, 0, 0, 0},       {0x8818, 112, 0, 0, 0},
    {0x8819, 114, 0, 0, 0},       {0x881A, 103, 0, 0, 0},
    {0x881B, 105, 0, 0, 0},       {0x881C, 107, 0, 0, 0},
    {0x881D, 109, 0, 0, 0},       {0x881E, 111, 0, 0, 0},
    {0x881F, 113, 0, 0, 0},
};

// The list's entries: code and the GL format its descriptor is built with.
struct ListRow {
    MUINT32 code;
    // Build copies this into the descriptor without using it to find the layout, so it has no
    // effect on masks or sizes.
    GLenum glFormat;
    MUINT8 dxt;
};
constexpr ListRow kList[] = {
    {31, glenum::RGBA, 0},
    {32, glenum::RGB, 0},
    {42, 0x8059, 0},
    {43, 0x8052, 0},
    {28, glenum::ALPHA, 0},
    {90, glenum::INTENSITY, 0},
    {50, glenum::LUMINANCE, 0},
    {51, glenum::LUMINANCE_ALPHA, 0},
    {23, glenum::RGB, 0},
    {26, glenum::RGBA, 0},
    {25, glenum::RGBA, 0},
    {21, glenum::RGBA, 0},
    {22, glenum::RGB, 0},
    {40, 0x8059, 0},
    {41, 0x8052, 0},
    {67, glenum::RGBA, 1},
    {68, glenum::RGB, 1},
    {54, glenum::LUMINANCE, 0},
    {53, glenum::LUMINANCE, 0},
    {55, glenum::LUMINANCE, 0},
    {70, glenum::RGBA, 1},
    {72, glenum::RGBA, 1},
    {81, 0x81A5, 0},
    {75, 0x81A6, 0},
    {73, 0x81A7, 0},
    {104, glenum::RGBA, 0},
    {106, glenum::RGB, 0},
    {112, glenum::LUMINANCE, 0},
    {108, glenum::ALPHA, 0},
    {110, glenum::INTENSITY, 0},
    {114, glenum::LUMINANCE_ALPHA, 0},
    {103, glenum::RGBA, 0},
    {105, glenum::RGB, 0},
    {111, glenum::LUMINANCE, 0},
    {107, glenum::ALPHA, 0},
    {109, glenum::INTENSITY, 0},
    {113, glenum::LUMINANCE_ALPHA, 0},
};
// The constructor stores entries without a bounds check, so this equality is what keeps it inside
// the array. Adding a row to kList means raising kCapacity too.
static_assert(sizeof(kList) / sizeof(kList[0]) == TexelFormatList::kCapacity);

// Targets that can hold depth: 1D, 2D, rectangle and their proxies.
bool DepthCapable(GLenum eTarget) {
    // 3D and cube map targets fall outside this set, and a request under the Depth rule then ends
    // in GL_INVALID_OPERATION.
    return eTarget == glenum::TEXTURE_1D || eTarget == glenum::TEXTURE_2D || eTarget == glenum::TEXTURE_RECTANGLE_ARB ||
           eTarget == 0x8063 || eTarget == 0x8064 || eTarget == 0x84F7;
}

// Two rules consult this with different outcomes: a generic compressed request falls back to an
// uncompressed format, while a request for a specific DXT format is refused.
bool DxtRefusedOn(GLenum eTarget) {
    return eTarget == glenum::TEXTURE_3D || eTarget == glenum::TEXTURE_1D || eTarget == glenum::TEXTURE_RECTANGLE_ARB;
}

}  // namespace

// Each capability starts false and is raised when its source reports it, so a null context or an
// adapter record not marked valid gives the most restrictive choice.
TexelFormatCaps TexelFormatCaps::Read(const GLContext* poContext) {
    TexelFormatCaps oCaps;
    const WGLPixelFormat* poFormat =
        poContext != nullptr ? WGLPixelFormatMgr::Instance().Format(poContext->m_oBinding.m_iPixelFormatIndex)
                             : nullptr;
    // Affects just the unsized requests (3, 4, GL_RGB, GL_RGBA); an explicit GL_RGB8 stays GL_RGB8
    // in a 16-bit context.
    oCaps.sixteenBit = poFormat != nullptr && poFormat->descriptor.cColorBits == 16;
    const AdapterCaps& oAdapter = WGLICDLink::Instance().PrimaryCaps();
    if (oAdapter.valid) {
        oCaps.dxt = (oAdapter.textureFormatBits & kTextureFormatDxt) != 0;
        oCaps.floatTextures = oAdapter.floatTextures != 0;
    }
    // The adapter record of this platform carries no 10-bit or packed-
    // luminance capability: both count as absent.
    return oCaps;
}

// Descriptors are built in place in the member array, and Find returns addresses inside it. The
// list must therefore outlive, and stay at the same address for, everything that holds such a
// pointer.
TexelFormatList::TexelFormatList(bool bDxt) {
    for (const ListRow& oRow : kList) {
        // Skipped rows leave no gap: without DXT the four block formats are missing and the count
        // is 33 instead of 37. An entry's index thus depends on bDxt, so look entries up by code.
        if (oRow.dxt && !bDxt) continue;
        TexelFormatDesc::Build(&m_aoEntries[m_uiCount++], oRow.code, oRow.glFormat);
    }
}

const TexelFormatDesc* TexelFormatList::Find(MUINT32 uiDestFormat) const {
    // Stops at m_uiCount because slots beyond it were not filled. Code 0 has no entry, so the
    // mapping's failure value ends in null here.
    for (MUINT32 i = 0; i < m_uiCount; ++i)
        if (m_aoEntries[i].destFormat == uiDestFormat) return &m_aoEntries[i];
    return nullptr;
}

MUINT32 MapInternalFormatToDestFormat(GLenum eInternalFormat, GLenum eClientFormat, const TexelFormatCaps& oCaps) {
    for (const CodeRow& oRow : kCodes) {
        if (oRow.kept != eInternalFormat) continue;
        // ChooseTexelFormat has settled DXT support before it calls; this test covers direct
        // callers.
        if (oRow.dxt && !oCaps.dxt) return 0;
        if (oRow.packedCode != 0 && oCaps.packedLuminance) return oRow.packedCode;
        // The client order counts when its alpha matches the format's. GL_RGBA8 with BGRA data
        // gives 21, but with BGR data it stays 31; GL_RGB8 with BGR data gives 22, but with BGRA
        // data it stays 32.
        const bool bBgr = (eClientFormat == glenum::BGR || eClientFormat == glenum::BGRA) && oRow.bgrCode != 0;
        // BGR data keeps the RGB layouts' order, BGRA data the RGBA layouts'.
        if (bBgr && (eClientFormat == glenum::BGRA) == (eInternalFormat == kRgba8 || eInternalFormat == kRgb10A2))
            return oRow.bgrCode;
        return oRow.code;
    }
    return 0;
}

// Test the returned pointer, not the error: *peError is set to GL_INVALID_VALUE on entry and is
// not reset on success. For example, GL_RGBA with BGRA data in a 32-bit context becomes GL_RGBA8,
// then code 21, and the descriptor of 21 is returned.
const TexelFormatDesc* ChooseTexelFormat(const TexelFormatList& oList, const TexelFormatCaps& oCaps,
                                         GLenum* peInternalFormat, GLenum eTarget, GLenum* peError,
                                         GLenum eClientFormat) {
    *peError = glenum::INVALID_VALUE;
    const RequestRow* poRow = nullptr;
    // The scan runs to the end, so if a format were listed twice the later row would win. Each is
    // listed once.
    for (const RequestRow& oRow : kRequests)
        if (oRow.requested == *peInternalFormat) poRow = &oRow;
    if (poRow == nullptr) return nullptr;

    GLenum eKept = poRow->kept;
    switch (poRow->rule) {
    case Rule::Fixed: break;
    case Rule::GenericRgb: eKept = oCaps.sixteenBit ? kRgb5 : kRgb8; break;
    case Rule::GenericRgba: eKept = oCaps.sixteenBit ? kRgba4 : kRgba8; break;
    // Read leaves tenBit false, so with its result GL_RGB10 is kept as GL_RGB8 and GL_RGB10_A2 as
    // GL_RGBA8.
    case Rule::TenBit: eKept = oCaps.tenBit ? poRow->kept : poRow->fallback; break;
    case Rule::Depth:
        if (!DepthCapable(eTarget)) {
            *peError = glenum::INVALID_OPERATION;
            return nullptr;
        }
        break;
    case Rule::Compressed:
        // GL_COMPRESSED_RGB on a 3D texture becomes GL_RGB8 here and succeeds, since a generic
        // request does not insist on compression.
        if (DxtRefusedOn(eTarget) || !oCaps.dxt) eKept = poRow->fallback;
        break;
    case Rule::Dxt:
        // The error stays GL_INVALID_VALUE, unlike the depth case, which replaces it.
        if (DxtRefusedOn(eTarget) || !oCaps.dxt) return nullptr;
        break;
    case Rule::Float:
        if (!oCaps.floatTextures) return nullptr;
        break;
    }
    // Can still give null when the list was built without DXT but oCaps reports it.
    const TexelFormatDesc* poDesc = oList.Find(MapInternalFormatToDestFormat(eKept, eClientFormat, oCaps));
    // The last failure exit; the caller's format is written after it, so a refused request leaves
    // it untouched.
    if (poDesc == nullptr) return nullptr;
    *peInternalFormat = eKept;
    return poDesc;
}
