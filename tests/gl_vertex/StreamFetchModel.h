// What the hardware fetches for one vertex of a stream-mode draw, modelled
// from the vertex record's seven words and the bound streams: each
// attribute the layout word carries is read from its stream, at the
// stream's offset plus the vertex number times its stride, or, for a
// constant stream (stride all ones), from the attribute's constant offset,
// and converted by its format code as GL 2.0 converts array data (unsigned
// c / (2^b - 1), signed (2c + 1) / (2^b - 1) for normalised colours).
// Attributes come back as quadruples in writer-slot order with GL's
// defaults for absent components.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <type_traits>
#include <vector>

#include "core/runtime/MTypes.h"

namespace streammodel {

using Quad = std::array<float, 4>;
using Vertex = std::array<Quad, 10>;  // position, normal, colour, secondary, fog, units 0-3, edge flag

struct Stream {
    MUINT32 handle = 0, stride = 0, offset = 0;
};
// The bytes of a buffer by handle (empty: none).
using BufferReader = std::function<std::vector<MUINT8>(MUINT32 handle)>;

class FetchModel {
public:
    // Stream fields: (word, shift) of each slot's stream number; constant
    // offset byte of each slot in words 3-6.
    static constexpr MUINT32 kStreamWord[10] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2};
    static constexpr MUINT32 kStreamShift[10] = {0, 4, 8, 16, 28, 0, 4, 8, 12, 16};
    static constexpr MUINT32 kConstantByte[10] = {0, 1, 2, 4, 7, 8, 9, 10, 11, 12};

    void SetRecord(const MUINT32* w) { std::memcpy(record, w, sizeof record); }
    void SetStream(MUINT32 n, MUINT32 handle, MUINT32 stride, MUINT32 offset) { streams[n] = {handle, stride, offset}; }
    // Reads every bound stream's buffer once (call before Fetch).
    void Load(const BufferReader& read) {
        data.clear();
        for (const auto& [n, s] : streams)
            if (s.handle != 0 && !data.count(s.handle)) data[s.handle] = read(s.handle);
    }
    // Vertex i; false when a read falls outside a buffer.
    bool Fetch(MUINT32 i, Vertex* out) const {
        Vertex v{};
        for (Quad& q : v) q = {0, 0, 0, 1};
        v[kColour] = {1, 1, 1, 1};
        const MUINT32 w0 = record[0];
        for (MUINT32 k = 0; k < 10; ++k) {
            const MUINT32 code = Field(w0, k);
            if (k != 0 && code == 0) continue;
            const MUINT32 n = (record[kStreamWord[k]] >> kStreamShift[k]) & 7;
            const auto it = streams.find(n);
            if (it == streams.end()) return false;
            const Stream& s = it->second;
            const MUINT32 b = kConstantByte[k];
            const MUINT32 constant = (record[3 + b / 4] >> (8 * (b % 4))) & 0xFF;
            MUINT64 at;
            if (constant != 0xFF) {
                if (s.stride != 0xFFFFFFFFu) return false;
                at = MUINT64(s.offset) + 4ull * constant;
            } else {
                if (s.stride == 0xFFFFFFFFu) return false;
                at = MUINT64(s.offset) + MUINT64(i) * s.stride;
            }
            const auto d = data.find(s.handle);
            if (d == data.end()) return false;
            if (!Read(k, code, d->second, at, &v[k])) return false;
        }
        *out = v;
        return true;
    }

    MUINT32 record[7] = {};
    std::map<MUINT32, Stream> streams;

private:
    static constexpr MUINT32 kColour = 2;
    static MUINT32 Field(MUINT32 w, MUINT32 k) {
        constexpr MUINT32 shift[10] = {0, 2, 4, 8, 29, 16, 19, 22, 25, 31};
        constexpr MUINT32 mask[10] = {3, 3, 7, 7, 3, 7, 7, 7, 7, 1};
        return (w >> shift[k]) & mask[k];
    }
    template <class T>
    static bool Get(const std::vector<MUINT8>& b, MUINT64 at, MUINT32 n, T* out) {
        if (at + MUINT64(n) * sizeof(T) > b.size()) return false;
        std::memcpy(out, b.data() + at, n * sizeof(T));
        return true;
    }
    static bool Floats(const std::vector<MUINT8>& b, MUINT64 at, MUINT32 n, Quad* q) {
        float f[4];
        if (!Get(b, at, n, f)) return false;
        for (MUINT32 c = 0; c < n; ++c) (*q)[c] = f[c];
        return true;
    }
    // GL 2.0's conversion of normalised array data of b bits.
    template <class T>
    static bool Normalised(const std::vector<MUINT8>& b, MUINT64 at, Quad* q) {
        T t[4];
        if (!Get(b, at, 4, t)) return false;
        const double umax = double((1ull << (8 * sizeof(T))) - 1);
        for (MUINT32 c = 0; c < 4; ++c) (*q)[c] = T(-1) < T(0) ? float((2.0 * t[c] + 1.0) / umax) : float(t[c] / umax);
        return true;
    }
    static bool Read(MUINT32 k, MUINT32 code, const std::vector<MUINT8>& b, MUINT64 at, Quad* q) {
        switch (k) {
        case 0:
            if (code == 3) {
                short s[4];
                if (!Get(b, at, 4, s)) return false;
                for (MUINT32 c = 0; c < 4; ++c) (*q)[c] = float(s[c]);
                return true;
            }
            return Floats(b, at, code + 2, q);
        case 1:
        case 3: return Floats(b, at, 3, q);
        case 2:
            switch (code) {
            case 1: return Floats(b, at, 3, q);
            case 2: return Normalised<MUINT8>(b, at, q);
            case 3: return Normalised<short>(b, at, q);
            case 4: return Normalised<MUINT16>(b, at, q);
            case 5: return Floats(b, at, 4, q);
            case 6: return Normalised<signed char>(b, at, q);
            default: return false;
            }
        case 4:
        case 9: return Floats(b, at, 1, q);
        default: return Floats(b, at, code, q);
        }
    }

    std::map<MUINT32, std::vector<MUINT8>> data;
};

// One 8-byte declaration element {stream, offset, type, method, usage, index}.
struct Element {
    MUINT32 stream, offset, type, usage, index;
};
inline Element Unpack(MUINT64 e) {
    return {MUINT32(e & 0xFFFF), MUINT32(e >> 16 & 0xFFFF), MUINT32(e >> 32 & 0xFF), MUINT32(e >> 48 & 0xFF),
            MUINT32(e >> 56 & 0xFF)};
}

// An element of a declaration read at a byte offset, by its type code:
// 0-3 one to four floats; 5 and 8 four unsigned bytes (plain, normalised);
// 6 and 9 two shorts, 7 and 10 four (plain, normalised); 11 and 12 two and
// four unsigned shorts normalised, 20 and 21 plain; 18 and 19 four signed
// bytes (plain, normalised). False for another type or a read past the end.
// A program's input (bProgramInput) takes signed normalised values as
// c / (2^(b-1) - 1), at least -1: the rule under which a layout's padding
// (0, and the largest value for a missing fourth component) means 0 and 1.
inline bool FetchElement(MUINT32 type, const std::vector<MUINT8>& b, MUINT64 at, Quad* q, bool bProgramInput = false) {
    *q = {0, 0, 0, 1};
    auto get = [&](auto tag, MUINT32 n, bool norm) {
        using T = decltype(tag);
        if (at + MUINT64(n) * sizeof(T) > b.size()) return false;
        T t[4];
        std::memcpy(t, b.data() + at, n * sizeof(T));
        const double umax = double((1ull << (8 * sizeof(T))) - 1);
        for (MUINT32 c = 0; c < n; ++c) {
            if constexpr (std::is_floating_point_v<T>)
                (*q)[c] = t[c];
            else if (!norm)
                (*q)[c] = float(t[c]);
            else if constexpr (std::is_signed_v<T>)
                (*q)[c] = bProgramInput ? float(std::max(t[c] / std::floor(umax / 2), -1.0))
                                        : float((2.0 * t[c] + 1.0) / umax);
            else
                (*q)[c] = float(t[c] / umax);
        }
        return true;
    };
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 3: return get(float{}, type + 1, false);
    case 5: return get(MUINT8{}, 4, false);
    case 8: return get(MUINT8{}, 4, true);
    case 6: return get(short{}, 2, false);
    case 9: return get(short{}, 2, true);
    case 7: return get(short{}, 4, false);
    case 10: return get(short{}, 4, true);
    case 11: return get(MUINT16{}, 2, true);
    case 12: return get(MUINT16{}, 4, true);
    case 20: return get(MUINT16{}, 2, false);
    case 21: return get(MUINT16{}, 4, false);
    case 18: return get((signed char){}, 4, false);
    case 19: return get((signed char){}, 4, true);
    default: return false;
    }
}

}  // namespace streammodel
