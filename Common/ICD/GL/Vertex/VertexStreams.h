// The hardware vertex streams the array draws bind: each a buffer resource
// read with a stride from a byte offset, numbered as the vertex record's
// stream fields name them.
#pragma once

#include "core/runtime/MTypes.h"

// A hardware vertex stream: {stream number, resource handle, stride, byte offset}.
struct StreamDescriptor {
    MUINT32 stream, handle, stride, offset;
};
static_assert(sizeof(StreamDescriptor) == 16);
constexpr MUINT32 kMaxStreams = 16;
// The stride of a constant stream (every vertex reads the same values) and
// the offset of the vertex buffer's stream (given with each submission).
constexpr MUINT32 kStreamUnset = 0xFFFFFFFF;
