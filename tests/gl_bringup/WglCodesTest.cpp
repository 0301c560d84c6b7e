// The pixel-format attribute codes and values against the published registry
// (khronos-api's wgl.xml).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"

namespace {

// One token gives both the registry's name and our value, so the two cannot drift apart:
// CODE(STEREO_ARB) becomes "WGL_STEREO_ARB" and wgl::STEREO_ARB.
#define CODE(n) \
    { "WGL_" #n, wgl::n }
const struct {
    const char* name;
    MINT32 value;
} kCodes[] = {
    CODE(NUMBER_PIXEL_FORMATS_ARB),
    CODE(DRAW_TO_WINDOW_ARB),
    CODE(DRAW_TO_BITMAP_ARB),
    CODE(ACCELERATION_ARB),
    CODE(NEED_PALETTE_ARB),
    CODE(NEED_SYSTEM_PALETTE_ARB),
    CODE(SWAP_LAYER_BUFFERS_ARB),
    CODE(SWAP_METHOD_ARB),
    CODE(NUMBER_OVERLAYS_ARB),
    CODE(NUMBER_UNDERLAYS_ARB),
    CODE(TRANSPARENT_ARB),
    CODE(TRANSPARENT_VALUE_EXT),
    CODE(SHARE_DEPTH_ARB),
    CODE(SHARE_STENCIL_ARB),
    CODE(SHARE_ACCUM_ARB),
    CODE(SUPPORT_GDI_ARB),
    CODE(SUPPORT_OPENGL_ARB),
    CODE(DOUBLE_BUFFER_ARB),
    CODE(STEREO_ARB),
    CODE(PIXEL_TYPE_ARB),
    CODE(COLOR_BITS_ARB),
    CODE(RED_BITS_ARB),
    CODE(RED_SHIFT_ARB),
    CODE(GREEN_BITS_ARB),
    CODE(GREEN_SHIFT_ARB),
    CODE(BLUE_BITS_ARB),
    CODE(BLUE_SHIFT_ARB),
    CODE(ALPHA_BITS_ARB),
    CODE(ALPHA_SHIFT_ARB),
    CODE(ACCUM_BITS_ARB),
    CODE(ACCUM_RED_BITS_ARB),
    CODE(ACCUM_GREEN_BITS_ARB),
    CODE(ACCUM_BLUE_BITS_ARB),
    CODE(ACCUM_ALPHA_BITS_ARB),
    CODE(DEPTH_BITS_ARB),
    CODE(STENCIL_BITS_ARB),
    CODE(AUX_BUFFERS_ARB),
    CODE(NO_ACCELERATION_ARB),
    CODE(GENERIC_ACCELERATION_ARB),
    CODE(FULL_ACCELERATION_ARB),
    CODE(SWAP_EXCHANGE_ARB),
    CODE(SWAP_COPY_ARB),
    CODE(SWAP_UNDEFINED_ARB),
    CODE(TYPE_RGBA_ARB),
    CODE(TYPE_COLORINDEX_ARB),
    CODE(DRAW_TO_PBUFFER_ARB),
    CODE(MAX_PBUFFER_PIXELS_ARB),
    CODE(MAX_PBUFFER_WIDTH_ARB),
    CODE(MAX_PBUFFER_HEIGHT_ARB),
    CODE(TRANSPARENT_RED_VALUE_ARB),
    CODE(TRANSPARENT_GREEN_VALUE_ARB),
    CODE(TRANSPARENT_BLUE_VALUE_ARB),
    CODE(TRANSPARENT_ALPHA_VALUE_ARB),
    CODE(TRANSPARENT_INDEX_VALUE_ARB),
    CODE(SAMPLE_BUFFERS_ARB),
    CODE(SAMPLES_ARB),
};
#undef CODE

// The registry is read into a map first and each of our codes is then looked up by its full name.
// Registry names that we do not list are ignored.
TEST(WglCodes, EqualThePublishedRegistry) {
    std::ifstream in("/usr/share/khronos-api/wgl.xml");
    ASSERT_TRUE(in.good()) << "khronos-api's wgl.xml (scripts/install-deps.sh installs it)";
    // The value must come directly before the name, as hexadecimal. The raw string needs its own
    // delimiter because the pattern itself contains a parenthesis followed by a quote.
    const std::regex re(R"re(<enum\s+value="(0x[0-9A-Fa-f]+)"\s+name="(WGL_[A-Z0-9_]+)")re");
    std::map<std::string, long> registry;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        // At most one entry is taken from a line, and emplace keeps the first value of a repeated
        // name. Base 16 accepts the 0x prefix, so "0x10" gives 16.
        if (std::regex_search(line, m, re)) registry.emplace(m[2].str(), std::stol(m[1].str(), nullptr, 16));
    }
    for (const auto& c : kCodes) {
        auto it = registry.find(c.name);
        // A missing name ends the test, since the end iterator must not be dereferenced below. A
        // wrong value is only recorded, so one run lists the mismatches together.
        ASSERT_NE(it, registry.end()) << c.name;
        EXPECT_EQ(it->second, c.value) << c.name;
    }
}

}  // namespace
