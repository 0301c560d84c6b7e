/*
 * Joins colour lines and picture rows into one XPM body, lets libXpm parse it and flattens the
 * image to 0xRRGGBB values.
 */
#include "xzel/XpmReader.h"

#include <X11/xpm.h>

#include <cstdlib>

namespace zt {

XpmPicture ReadXpm(const char* const* colourLines, int colourCount, const char* const* rows, int rowCount) {
    std::vector<char*> body;
    // One line more than the colours: the header line comes first.
    for (int i = 0; i < 1 + colourCount; ++i) body.push_back(const_cast<char*>(colourLines[i]));
    for (int r = 0; r < rowCount; ++r) body.push_back(const_cast<char*>(rows[r]));
    XpmImage image;
    XpmInfo info;
    XpmPicture p;
    if (XpmCreateXpmImageFromData(body.data(), &image, &info) != XpmSuccess) return p;
    p.width = image.width;
    p.height = image.height;
    p.colours = image.ncolors;
    for (unsigned i = 0; i < image.width * image.height; ++i) {
        // Skips the leading '#' of the hexadecimal colour.
        const char* c = image.colorTable[image.data[i]].c_color;
        p.pixels.push_back(static_cast<std::uint32_t>(std::strtoul(c + 1, nullptr, 16)));
    }
    XpmFreeXpmImage(&image);
    XpmFreeXpmInfo(&info);
    return p;
}

}  // namespace zt
