/*
 * Turns a destination format code into a full texel descriptor. The table stores masks, typed
 * channels and texel widths; Build looks up the row and derives shifts and sizes from the masks,
 * so a new format needs a row, plus a case in FloatBits if it holds 32-bit floats. The two
 * accessors at the end build their descriptors on first use and hand out references to the same
 * static objects afterwards.
 */
#include "Common/ICD/GL/Texture/TexelFormatDesc.h"

#include <bit>
#include <cstring>

namespace {

// One row of the format table: the codes it serves (up to two), masks by
// channel, the component types of the typed channels and the bits per texel.
struct TexelRow {
    // A row that serves one code repeats it in both slots. A 0 in the spare slot would make
    // FindRow match code 0, which MapInternalFormatToDestFormat returns for "no format".
    MUINT32 codes[2];
    MUINT32 mask[kTexelChannelCount];
    // Bits 0 to 6 stand for red to depth, so one byte is enough. Stencil and the bump channels
    // have masks and sizes but no slot in the type array.
    MUINT8 typed;  // bit c: channel c has a component type
    MUINT8 isFloat;
    // Stored separately because the masks need not fill the texel: code 22 masks 24 bits of a
    // 32-bit texel, and code 90 masks 8 of 16.
    MUINT32 bits;
};

constexpr MUINT8 R = 1 << kTexelRed, G = 1 << kTexelGreen, B = 1 << kTexelBlue, A = 1 << kTexelAlpha,
                 L = 1 << kTexelLuminance, I = 1 << kTexelIntensity, D = 1 << kTexelDepth;
constexpr MUINT8 RGB = R | G | B, RGBA = RGB | A;

//                 codes     R           G          B           A           L       I     D           S           du dv
//                 bl
constexpr TexelRow kRows[] = {
    {{20, 20}, {0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, RGB, 0, 24},
    {{21, 21}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0, 0, 0, 0, 0}, RGBA, 0, 32},
    {{22, 22}, {0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, RGB, 0, 32},
    {{23, 23}, {0xF800, 0x7E0, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0}, RGB, 0, 16},
    {{24, 24}, {0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0}, RGB, 0, 16},
    {{25, 25}, {0x7C00, 0x3E0, 0x1F, 0x8000, 0, 0, 0, 0, 0, 0, 0}, RGBA, 0, 16},
    {{26, 26}, {0xF00, 0xF0, 0xF, 0xF000, 0, 0, 0, 0, 0, 0, 0}, RGBA, 0, 16},
    {{27, 27}, {0xE0, 0x1C, 0x3, 0, 0, 0, 0, 0, 0, 0, 0}, RGB, 0, 8},
    {{28, 28}, {0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0}, A, 0, 8},
    {{29, 29}, {0xE0, 0x1C, 0x3, 0xFF00, 0, 0, 0, 0, 0, 0, 0}, RGBA, 0, 16},
    {{30, 30}, {0xF00, 0xF0, 0xF, 0, 0, 0, 0, 0, 0, 0, 0}, RGB, 0, 16},
    {{31, 31}, {0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0, 0, 0, 0, 0, 0, 0}, RGBA, 0, 32},
    {{32, 32}, {0xFF, 0xFF00, 0xFF0000, 0, 0, 0, 0, 0, 0, 0, 0}, RGB, 0, 32},
    {{40, 40}, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 0, 0, 0, 0, 0, 0, 0}, RGBA, 0, 32},
    {{41, 41}, {0x3FF00000, 0xFFC00, 0x3FF, 0, 0, 0, 0, 0, 0, 0, 0}, RGB, 0, 32},
    {{42, 42}, {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, 0, 0, 0, 0, 0, 0, 0}, RGBA, 0, 32},
    {{43, 43}, {0x3FF, 0xFFC00, 0x3FF00000, 0, 0, 0, 0, 0, 0, 0, 0}, RGB, 0, 32},
    {{50, 54}, {0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0}, L, 0, 8},
    {{51, 51}, {0, 0, 0, 0xFF00, 0xFF, 0, 0, 0, 0, 0, 0}, L | A, 0, 16},
    {{53, 55}, {0, 0, 0, 0, 0xFFFF, 0, 0, 0, 0, 0, 0}, L, 0, 16},
    {{60, 60}, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF00, 0}, 0, 0, 16},
    {{61, 61}, {0, 0, 0, 0, 0, 0, 0, 0, 0x1F, 0x3E0, 0xFC00}, 0, 0, 16},
    {{62, 62}, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF00, 0xFF0000}, 0, 0, 32},
    {{64, 64}, {0, 0, 0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF0000, 0}, 0, 0, 32},
    // DXT1 blocks: 5:6:5 end points, and the one-bit alpha of the RGBA
    // form; the RGB form's texels have no alpha component at all.
    {{67, 67}, {0xF800, 0x7E0, 0x1F, 0x8000, 0, 0, 0, 0, 0, 0, 0}, RGBA, 0, 4},
    {{68, 68}, {0xF800, 0x7E0, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0}, RGB, 0, 4},
    {{70, 70}, {0xF800, 0x7E0, 0x1F, 0xF0000000, 0, 0, 0, 0, 0, 0, 0}, RGBA, 0, 8},
    {{72, 72}, {0xF800, 0x7E0, 0x1F, 0xFF000000, 0, 0, 0, 0, 0, 0, 0}, RGBA, 0, 8},
    {{73, 73}, {0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0}, D, 0, 32},
    // The packed depth-stencil texels keep the layout that the pixel path
    // writes and the GL surfaces declare: depth above stencil.
    {{74, 74}, {0, 0, 0, 0, 0, 0, 0xFFFE, 0x1, 0, 0, 0}, D, 0, 16},
    {{75, 77}, {0, 0, 0, 0, 0, 0, 0xFFFFFF00, 0xFF, 0, 0, 0}, D, 0, 32},
    {{80, 81}, {0, 0, 0, 0, 0, 0, 0xFFFF, 0, 0, 0, 0}, D, 0, 16},
    {{90, 90}, {0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0}, I, 0, 16},
    {{103, 103}, {}, RGBA, 1, 64},
    {{104, 104}, {}, RGBA, 1, 128},
    {{105, 105}, {}, RGB, 1, 64},
    {{106, 106}, {}, RGB, 1, 128},
    {{107, 107}, {}, A, 1, 64},
    {{108, 108}, {}, A, 1, 128},
    {{109, 109}, {}, I, 1, 64},
    {{110, 110}, {}, I, 1, 128},
    {{111, 111}, {}, L, 1, 64},
    {{112, 112}, {}, L, 1, 128},
    {{113, 113}, {}, L | A, 1, 64},
    {{114, 114}, {}, L | A, 1, 128},
};

// Linear search in which the first matching row wins. Being constexpr, it also serves the
// compile-time check below.
constexpr const TexelRow* FindRow(MUINT32 uiCode) {
    for (const TexelRow& row : kRows)
        if (row.codes[0] == uiCode || row.codes[1] == uiCode) return &row;
    return nullptr;
}

// Bits of a float component: 32 for the 32-bit float formats that carry it, else 16.
constexpr MUINT32 FloatBits(MUINT32 uiCode, TexelChannel eChannel) {
    // Code 114 gives 32 for both luminance and alpha, while 113 gives 16 for both. Red, green and
    // blue share the default case.
    switch (eChannel) {
    case kTexelAlpha: return uiCode == 104 || uiCode == 108 || uiCode == 114 ? 32 : 16;
    case kTexelLuminance: return uiCode == 112 || uiCode == 114 ? 32 : 16;
    case kTexelIntensity: return uiCode == 110 ? 32 : 16;
    default: return uiCode == 104 || uiCode == 106 ? 32 : 16;
    }
}

// Checked at compile time: paired codes such as 50 and 54 share one row, and a code absent from
// the table yields null.
static_assert(FindRow(31)->mask[kTexelAlpha] == 0xFF000000 && FindRow(54) == FindRow(50) && FindRow(33) == nullptr);

}  // namespace

void TexelFormatDesc::Build(TexelFormatDesc* poDesc, MUINT32 uiDestFormat, MUINT32 uiGlFormat) {
    std::memset(poDesc, 0, sizeof(*poDesc));
    poDesc->destFormat = uiDestFormat;
    poDesc->glFormat = uiGlFormat;
    const TexelRow* poRow = FindRow(uiDestFormat);
    // The record is already cleared and holds both format words, so an unknown code leaves zero
    // sizes, masks and bitsPerTexel.
    if (poRow == nullptr) return;
    for (MUINT32 c = 0; c < kTexelChannelCount; ++c) {
        const MUINT32 uiMask = poRow->mask[c];
        poDesc->mask[c] = uiMask;
        // countr_zero of 0 is 32, and Extract would then shift a 32-bit word by its full width,
        // which is undefined. With shift 0 an absent channel extracts as 0.
        poDesc->shift[c] = uiMask != 0 ? std::countr_zero(uiMask) : 0;
        // Counting bits gives the field width because each mask is one contiguous run: 0x7E0 has
        // shift 5 and size 6, so Extract yields 0 to 63.
        poDesc->size[c] = std::popcount(uiMask);
    }
    for (MUINT32 c = 0; c < kTexelTypedChannels; ++c) {
        if ((poRow->typed & (1u << c)) == 0) continue;
        poDesc->type[c] = poRow->isFloat ? glenum::FLOAT : kUnsignedNormalized;
        // Float rows have empty masks, so the loop above left size 0 here; this must run after it.
        // Their masks and shifts stay 0, and Extract cannot read float texels.
        if (poRow->isFloat) poDesc->size[c] = FloatBits(uiDestFormat, static_cast<TexelChannel>(c));
    }
    poDesc->bitsPerTexel = poRow->bits;
}

namespace {
// Lets a function-local static be filled by its constructor, which C++ runs once even when several
// threads make the first call. Build clears the record itself, so desc needs no initialiser.
struct BuiltDesc {
    TexelFormatDesc desc;
    BuiltDesc(MUINT32 uiCode, MUINT32 uiGlFormat) { TexelFormatDesc::Build(&desc, uiCode, uiGlFormat); }
};
}  // namespace

const TexelFormatDesc& Rgba8TexelFormat() {
    static const BuiltDesc s_oDesc(31, 0x1908);
    return s_oDesc.desc;
}

const TexelFormatDesc& EmptyImageTexelFormat() {
    static const BuiltDesc s_oDesc(50, 0x1909);
    return s_oDesc.desc;
}
