// libXpm's reading of an XPM body, kept apart from the X server's headers.
#pragma once

#include <cstdint>
#include <vector>

namespace zt {

struct XpmPicture {
    unsigned width = 0, height = 0, colours = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB of every pixel, row by row
};
// Empty when libXpm refuses the body.
XpmPicture ReadXpm(const char* const* colourLines, int colourCount, const char* const* rows, int rowCount);

}  // namespace zt
