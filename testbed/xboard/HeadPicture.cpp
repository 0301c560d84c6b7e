/*
 * Turns a head's scan-out surface into an RGB PNG. The format code picks a pixel size, the view
 * rectangle gives width and height, and rows are fetched one at a time through the caller's memory
 * reader and converted into one tightly packed buffer. The PNG is written only after the last row
 * has converted, so a failed check or fetch leaves the path untouched.
 */
#include "testbed/xboard/HeadPicture.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace tb {
namespace {

// The scan-out formats a desktop uses: 32-bit x8r8g8b8 (codes 100 and 102,
// the pixel a little-endian word) and 16-bit r5g6b5 (code 78).
struct PixelFormat {
    std::uint32_t code;
    unsigned bytes;
};
// The size also picks the conversion in ToRgb: four bytes are read as x8r8g8b8, anything else as
// r5g6b5. An entry with another layout needs its own branch there.
constexpr PixelFormat kFormats[] = {{100, 4}, {102, 4}, {78, 2}};

const PixelFormat* FormatOf(std::uint32_t code) {
    for (const PixelFormat& f : kFormats)
        if (f.code == code) return &f;
    return nullptr;
}

void ToRgb(const PixelFormat& f, const std::uint8_t* p, std::uint8_t* rgb) {
    if (f.bytes == 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        rgb[0] = static_cast<std::uint8_t>(v >> 16);
        rgb[1] = static_cast<std::uint8_t>(v >> 8);
        rgb[2] = static_cast<std::uint8_t>(v);
        return;
    }
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    // The top bits are repeated in the low ones so that full scale stays full: red 31 gives 248 |
    // 7 = 255, red 16 gives 128 | 4 = 132.
    const unsigned r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    rgb[0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
    rgb[1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
    rgb[2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
}

bool Fail(std::string* why, const std::string& text) {
    if (why != nullptr) *why = text;
    return false;
}

}  // namespace

bool WriteHeadPicture(const SimScanout& s, const BoardMemoryReader& memory, const std::string& path, std::string* why) {
    if (!s.enabled) return Fail(why, "the head scans nothing out");
    const PixelFormat* f = FormatOf(s.formatCode);
    if (f == nullptr) return Fail(why, "scan-out format " + std::to_string(s.formatCode) + " is not pictured");
    // The ends are inclusive and the pitch counts pixels: startX 0 with endX 1279 is 1280 wide and
    // needs a pitch of at least 1280.
    if (s.endX < s.startX || s.endY < s.startY || s.endX >= s.pitch)
        return Fail(why, "the view is empty or wider than the pitch");
    const unsigned width = s.endX - s.startX + 1, height = s.endY - s.startY + 1;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (unsigned y = 0; y < height; ++y) {
        const std::uint64_t row =
            s.address + (static_cast<std::uint64_t>(s.startY + y) * s.pitch + s.startX) * f->bytes;
        // The sum is 64-bit, so a row beyond the 32-bit address range is caught here before the
        // casts below could wrap it.
        if (row + static_cast<std::uint64_t>(width) * f->bytes > 0xFFFFFFFFu)
            return Fail(why, "the view runs past board memory");
        // A row is contiguous in board memory; its last byte bounds it.
        const std::uint8_t* first = memory(static_cast<std::uint32_t>(row));
        const std::uint8_t* last =
            memory(static_cast<std::uint32_t>(row + static_cast<std::uint64_t>(width) * f->bytes - 1));
        if (first == nullptr || last == nullptr) return Fail(why, "the view runs past board memory");
        for (unsigned x = 0; x < width; ++x)
            ToRgb(*f, first + x * f->bytes, &rgb[(static_cast<std::size_t>(y) * width + x) * 3]);
    }
    // libpng's simplified API expects the structure zeroed, with its version set, before the
    // write.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), static_cast<png_int_32>(width * 3), nullptr))
        return Fail(why, std::string("cannot write ") + path + ": " + image.message);
    return true;
}

}  // namespace tb
