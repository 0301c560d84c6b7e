// Readable rectangles in test failure messages.
#pragma once

#include <ostream>

#include "core/runtime/Rect32.h"

inline std::ostream& operator<<(std::ostream& os, const Rect32& r) {
    return os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
