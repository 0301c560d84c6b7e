// The simulated board's 3D path: the draw packets of the command stream
// (vertex ranges 0x23, vertex lists 0x22, index draws 0x26 and 0x27,
// rectangle vertex ranges 0x13; bit 30 the per-draw fetch flag) and the
// state they draw with. Data blocks (0x24) carry the index data and the
// CPU-fetched vertices that draws read by their board address: the path
// steps over them.
//
// The path reads only the registers the engine applied: the primitive
// classes (0x22 the rasterizer class in bits 0-3, 0xD7 the second class),
// the set-up mode (0xF0 bits 25-31) and word (0x6A), the vertex-side
// program state (0x23 the set-up stage's interpolator descriptors, one a
// word after a write of 0x28; 0x69 the program surface; the constant store
// of 0x60-0x68, Sim3dConstants.h), the vertex streams of the pass (0xD8 to
// 0xDB, Sim3dStream below) and the draw bounds (0x18, 0x19). Each
// packet is assembled into its primitives (Sim3dAssembly.h), index data
// read from board memory; a packet that cannot be assembled is refused
// with its reason. A draw it cannot carry out is never dropped silently:
// it answers Undrawn with the reason, which names the draw and what the
// board lacked to draw it, and the engine records it (or stops, when told
// to be strict).
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "testbed/board/Sim3dAssembly.h"
#include "testbed/board/Sim3dConstants.h"
#include "testbed/render/PacketDecode.h"

namespace tb {

// One interpolator descriptor of the set-up stage (a word of register
// 0x23), in the layout the set-up stage builds from the input element of
// the pixel program it describes: bits 0-8 and 9-11 two fields of the
// element's first word (its bits 1-9 and 10-12), bits 12-15 a third (its
// bits 18-21), bits 16-19 the input's place in the program's input table,
// bits 20-23 its kind (the element's usage: 1-4 colours, 5-8 texture
// coordinates), bits 24-29 and 30 two more of the element's fields, bit 31
// flat (no interpolation: the provoking vertex's value).
struct Sim3dInterpolator {
    std::uint32_t word = 0;
    std::uint32_t slot = 0, kind = 0;
    bool flat = false;
    static Sim3dInterpolator Decode(std::uint32_t w) {
        Sim3dInterpolator d;
        d.word = w;
        d.slot = (w >> 16) & 15;
        d.kind = (w >> 20) & 15;
        d.flat = (w >> 31) != 0;
        return d;
    }
};

// One vertex stream of the pass, as the vertex fetch registers give it: a
// write of 0xD8 states the pass's number of elements and starts its list
// anew; then per element 0xD9 its board address, 0xDA the bytes readable
// from that address and 0xDB its stride (bits 0-15) and the input register
// it feeds (bits 16-23), the write of 0xDB completing the element. Vertex v
// of an element reads its bytes at address + v x stride.
struct Sim3dStream {
    std::uint32_t address = 0, size = 0, stride = 0, input = 0;

    // Whether vertices first to last can be read: `bytes` bytes of each
    // within the stream's readable size and within board memory (`memory`
    // answers null outside it). Sizes are checked in 64 bits before use;
    // false with the reason otherwise.
    bool Readable(std::uint32_t first, std::uint32_t last, std::uint32_t bytes, const Sim3dAssembly::Access& memory,
                  std::string* why) const {
        const std::uint64_t lo = std::uint64_t{first} * stride, hi = std::uint64_t{last} * stride + bytes;
        if (hi > size) {
            *why = "vertex " + std::to_string(last) + " lies past the stream's " + std::to_string(size) + " bytes";
            return false;
        }
        if (std::uint64_t{address} + hi > 0x100000000ull || memory == nullptr ||
            memory(static_cast<std::uint32_t>(address + lo), static_cast<std::uint32_t>(hi - lo)) == nullptr) {
            char b[96];
            std::snprintf(b, sizeof b, "the stream at 0x%08X (%u bytes) lies outside board memory", address, size);
            *why = b;
            return false;
        }
        return true;
    }
};

// The sub-program a pass runs, read from board memory where the program
// registers name it: 0xC2 the 4 KiB page of its first word (bits 0-1 the
// memory-type bits, left out of the address) and 0xC3 the word's place in
// the page in 8-byte words. A program holds no length: it ends three words
// after the first word carrying the marker (bit 60 in words of class 0 and
// 1, bit 62 in words of class 8 to 15; the class is bits 60-63), as the
// program builders finish every program. At most 256 words are read.
struct Sim3dProgram {
    static constexpr std::uint32_t kMaxWords = 256;
    std::uint32_t address = 0;
    std::vector<std::uint64_t> words;

    static bool Marked(std::uint64_t w) {
        const std::uint32_t c = static_cast<std::uint32_t>(w >> 60);
        return c == 1 || c >= 12;
    }
    // False with the reason when no word within the limit carries the
    // marker or a word lies outside board memory.
    bool Read(std::uint32_t c2, std::uint32_t c3, const Sim3dAssembly::Access& memory, std::string* why) {
        words.clear();
        char b[120];
        if (c3 >= 512) {
            std::snprintf(b, sizeof b, "register 0xC3 names word %u of a 512-word page", c3);
            *why = b;
            return false;
        }
        address = (c2 & ~0xFFFu) + 8 * c3;
        std::uint32_t end = 0;
        for (std::uint32_t k = 0; k < kMaxWords && (end == 0 || k < end); ++k) {
            const std::uint64_t at = std::uint64_t{address} + 8ull * k;
            const std::uint8_t* p =
                at + 8 <= 0x100000000ull && memory != nullptr ? memory(static_cast<std::uint32_t>(at), 8) : nullptr;
            if (p == nullptr) {
                std::snprintf(b, sizeof b, "word %u of the program at 0x%08X lies outside board memory", k, address);
                *why = b;
                return false;
            }
            std::uint64_t w = 0;
            for (int i = 7; i >= 0; --i) w = w << 8 | p[i];
            words.push_back(w);
            if (end == 0 && Marked(w)) end = k + 4;
        }
        if (end == 0 || words.size() < end) {
            std::snprintf(b, sizeof b, "no word of the program at 0x%08X within %u words carries the end marker",
                          address, kMaxWords);
            *why = b;
            return false;
        }
        return true;
    }
};

class Sim3dPath {
public:
    static constexpr std::uint32_t kMaxInterpolators = 24;
    // Data: a data block, which holds index data or CPU-fetched vertices
    // that later packets read by address: nothing to draw of its own.
    enum class Result { Drawn, Undrawn, Data };
    using Access = Sim3dAssembly::Access;

    // Register writes the engine applied, in order.
    // A write of register 0x28 starts the descriptors anew; each write of
    // 0x23 after it is the next descriptor (a partial group of four leaves
    // its other lanes unwritten, so the count is that of the writes).
    void Observe(std::uint8_t reg, std::uint32_t value) {
        constants_.Observe(reg, value);
        if (reg == 0x28) streamWords_ = 0, interpolators_.clear();
        switch (reg) {
        case 0xD8:
            streamCount_ = value;
            streamsWritten_ = true;
            streams_.clear();
            pending_ = Sim3dStream{};
            break;
        case 0xD9: pending_.address = value; break;
        case 0xDA: pending_.size = value; break;
        case 0xDB:
            pending_.stride = value & 0xFFFF;
            pending_.input = (value >> 16) & 0xFF;
            if (streams_.size() < kMaxStreams) streams_.push_back(pending_);
            pending_ = Sim3dStream{};
            break;
        default: break;
        }
        if (reg == 0x23) {
            ++streamWords_;
            if (interpolators_.size() < kMaxInterpolators) interpolators_.push_back(Sim3dInterpolator::Decode(value));
        }
        assembly_.Break();
    }
    const Sim3dConstants& Constants() const { return constants_; }
    // The descriptors in force; more than the 24 the set-up stage holds are
    // counted in StreamWords() but not kept.
    const std::vector<Sim3dInterpolator>& Interpolators() const { return interpolators_; }
    // The vertex streams of the pass (at most 16 are kept).
    static constexpr std::uint32_t kMaxStreams = 16;
    const std::vector<Sim3dStream>& Streams() const { return streams_; }
    std::uint32_t StreamWords() const { return streamWords_; }

    // One draw packet, its header and data words, read at board address `at`;
    // `memory` reads board memory (index data).
    Result Draw(const render::RegisterState& st, std::uint32_t header, const std::vector<std::uint32_t>& data,
                std::uint32_t at, const Access& memory = nullptr) {
        if (((header >> 24) & ~0x40u) == 0x24) {
            // A data block is stepped over; it neither starts nor ends a
            // primitive of the packets around it.
            ++dataBlocks_;
            return Result::Data;
        }
        ++draws_;
        std::string what = Describe(header, data, at);
        const std::uint32_t cls = st.Reg(0x22) & 15;
        what += ", primitive class " + std::to_string(cls) + ", set-up mode " + std::to_string(st.Reg(0xF0) >> 25);
        if (constants_.Strays() != straysTold_) {
            const std::uint64_t n = constants_.Strays() - straysTold_;
            straysTold_ = constants_.Strays();
            reason_ = what + ": " + std::to_string(n) + " constant value" + (n == 1 ? "" : "s") +
                      " written with no slot selected in register 0x68";
            return Result::Undrawn;
        }
        // The draw bounds: register 0x19 the lowest vertex number, 0x18 one
        // past the highest; a bounds register never written draws them all.
        const std::uint32_t lo = st.Written(0x19) ? st.Reg(0x19) : 0;
        const std::uint32_t hi = st.Written(0x18) ? st.Reg(0x18) : 0xFFFFFFFFu;
        primitives_.clear();
        if (!assembly_.Packet(cls, header, data, lo, hi, memory, &primitives_)) {
            reason_ = what + ": the packet cannot be assembled: " + assembly_.Error();
            return Result::Undrawn;
        }
        // Nothing to draw (a primitive the packet only started) is no work left undone.
        if (primitives_.empty()) return Result::Drawn;
        std::uint32_t first = ~0u, last = 0;
        for (const Sim3dAssembly::Primitive& p : primitives_)
            for (std::uint32_t i = 0; i < p.count; ++i) first = std::min(first, p.v[i]), last = std::max(last, p.v[i]);
        what += ": " + std::to_string(primitives_.size()) + " primitive" + (primitives_.size() == 1 ? "" : "s") +
                " of vertices " + std::to_string(first) + " to " + std::to_string(last);
        // The vertices of a draw come from the vertex stage: its program
        // computes them from the elements fetched from the vertex streams.
        if (!streamsWritten_) {
            reason_ = what + ": no vertex source (register 0xD8 never named the pass's vertex streams)";
            return Result::Undrawn;
        }
        if (streamCount_ == 0 || streamCount_ > kMaxStreams || streams_.size() != streamCount_) {
            reason_ = what + ": no vertex source (register 0xD8 names " + std::to_string(streamCount_) +
                      " vertex streams, " + std::to_string(streams_.size()) + " given in registers 0xD9 to 0xDB)";
            return Result::Undrawn;
        }
        for (std::size_t i = 0; i < streams_.size(); ++i) {
            // A vertex of an element is at least one 32-bit component.
            std::string why;
            if (!streams_[i].Readable(first, last, 4, memory, &why)) {
                reason_ = what + ": vertex stream " + std::to_string(i) + " refused: " + why;
                return Result::Undrawn;
            }
        }
        // The pass's sub-program: where registers 0xC2 and 0xC3 name it.
        program_ = Sim3dProgram{};
        std::string program;
        if (st.Written(0xC2) && st.Written(0xC3)) {
            std::string why;
            if (!program_.Read(st.Reg(0xC2), st.Reg(0xC3), memory, &why)) {
                reason_ = what + ": the pass's sub-program cannot be read: " + why;
                return Result::Undrawn;
            }
            char b[64];
            std::snprintf(b, sizeof b, "; a sub-program of %zu words at 0x%08X", program_.words.size(),
                          program_.address);
            program = b;
        } else {
            program = "; no sub-program in registers 0xC2 and 0xC3";
        }
        // The board runs no vertex sub-program yet: the vertices it could
        // fetch have no clip position.
        reason_ = what + ": no vertex sub-program run (" + std::to_string(streams_.size()) + " vertex stream" +
                  (streams_.size() == 1 ? "" : "s") + " readable" + program;
        reason_ += streamWords_ == 0 ? "; no interpolator descriptors in register 0x23" : "";
        reason_ += st.Written(0x69) ? ")" : "; no program surface in register 0x69)";
        return Result::Undrawn;
    }

    // The primitives of the last draw packet.
    const std::vector<Sim3dAssembly::Primitive>& Primitives() const { return primitives_; }
    // The sub-program the last draw's pass named (empty when none was read).
    const Sim3dProgram& Program() const { return program_; }
    const std::string& Reason() const { return reason_; }
    std::uint64_t Draws() const { return draws_; }
    std::uint64_t DataBlocks() const { return dataBlocks_; }

    // "draw 23000001 {0, 3} at 0x13440000".
    static std::string Describe(std::uint32_t header, const std::vector<std::uint32_t>& data, std::uint32_t at) {
        char b[40];
        std::snprintf(b, sizeof b, "draw %08X {", header);
        std::string s = b;
        for (std::size_t i = 0; i < data.size() && i < 6; ++i) s += (i ? ", " : "") + std::to_string(data[i]);
        if (data.size() > 6) s += ", ...";
        std::snprintf(b, sizeof b, "} at 0x%08X", at);
        return s + b;
    }

private:
    Sim3dAssembly assembly_;
    std::vector<Sim3dAssembly::Primitive> primitives_;
    std::vector<Sim3dInterpolator> interpolators_;
    std::vector<Sim3dStream> streams_;
    Sim3dProgram program_;
    Sim3dStream pending_;
    std::uint32_t streamCount_ = 0;
    bool streamsWritten_ = false;
    Sim3dConstants constants_;
    std::uint64_t straysTold_ = 0;
    std::uint32_t streamWords_ = 0;
    std::uint64_t draws_ = 0, dataBlocks_ = 0;
    std::string reason_;
};

}  // namespace tb
