// Request and reply bytes of the extensions' tests.
#pragma once

#include <cstring>
#include <vector>

#include "Linux/xdrv/XServerHeaders.h"

namespace zt {

// A request's bytes in the client's byte order: header, the words, then
// `extraWords` zero words.
inline std::vector<CARD8> Req(int minor, std::vector<CARD32> words, bool swapped = false, int extraWords = 0) {
    const CARD16 length = static_cast<CARD16>(1 + words.size() + extraWords);
    std::vector<CARD8> b(4u * length, 0);
    b[1] = static_cast<CARD8>(minor);
    const CARD16 l = swapped ? __builtin_bswap16(length) : length;
    std::memcpy(&b[2], &l, 2);
    for (size_t i = 0; i < words.size(); ++i) {
        const CARD32 w = swapped ? __builtin_bswap32(words[i]) : words[i];
        std::memcpy(&b[4 + 4 * i], &w, 4);
    }
    return b;
}

inline CARD32 Get32(const std::vector<CARD8>& b, size_t at, bool swapped = false) {
    CARD32 v;
    std::memcpy(&v, &b.at(at + 3) - 3, 4);
    return swapped ? __builtin_bswap32(v) : v;
}
inline CARD16 Get16(const std::vector<CARD8>& b, size_t at, bool swapped = false) {
    CARD16 v;
    std::memcpy(&v, &b.at(at + 1) - 1, 2);
    return swapped ? __builtin_bswap16(v) : v;
}

}  // namespace zt
