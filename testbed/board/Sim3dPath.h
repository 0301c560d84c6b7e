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
// 0xDB, Sim3dStream below) and its fetch records (0xDC, 0xDD, Sim3dFetch),
// the shader unit's constant registers (the 0x8F window, Sim3dUnitConstants)
// and the draw bounds (0x18, 0x19). Each
// packet is assembled into its primitives (Sim3dAssembly.h), index data
// read from board memory; a packet that cannot be assembled is refused
// with its reason. A draw it cannot carry out is never dropped silently:
// it answers Undrawn with the reason, which names the draw and what the
// board lacked to draw it, and the engine records it (or stops, when told
// to be strict).
//
// A pass whose set-up record is a vertex record (0xD7 bit 29 clear: pixel
// records set it) runs its sub-program once per vertex on the shader unit
// and writes each vertex's outputs into the vertex store's planes, the
// pass's colour targets 0xB0, 0xB2, 0xB4 and 0xB6, or, for a colour slot
// whose format word says so, into the link buffer through which the
// programs of one vertex set hand each other their values; a later pass's
// units of coordinate source 3 read them back (Sim3dLinkUnit,
// Sim3dLinkGroup) and need no vertex streams of their own. The pixel
// passes of one pixel set hand each other values the same way, a
// fragment's at its link entry (Sim3dPixelPass.h). The shader unit is a
// model the board is given (SetShaderUnit): without one, or for a pixel
// pass, the draw is undrawn with its reason.
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testbed/board/Sim3dAssembly.h"
#include "testbed/board/Sim3dConstants.h"
#include "testbed/board/Sim3dPixelPass.h"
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

// One fetch record of the pass: what of a vertex goes into which input
// register. 0xDC is its control word: bit 0 the class, bits 1-12 the
// selectors of the register's components x, y, z and w (3 bits each: 0-3
// the element's component x-w, 4 the value 0.0, 5 the value 1.0, 6 left
// unwritten), bits 13-16 the fetch format (Sim3dFetch::kFormats),
// bits 17-21 the destination register and
// bits 22-27 the offset in the element in 4-byte units. 0xDD is its stream
// word: the source code of the pass element it reads (0xDB bits 16-23), or
// 36 for none, the defaults alone; its write completes the record and a
// write of 0xD8 starts the list anew.
//
// Destination register r is the input pair r / 2 of the vertex stage: the
// register's x and y reach the program as operand code 70 + 8 (r / 2), its
// z and w as 71 + 8 (r / 2). Which half of the element lies where is the
// selectors' business: the driver swaps them for an input whose program
// reads x, y on the odd unit of the pair. Registers 16 to 31 hold the
// coordinates of the vertex pass's texture units of coordinate mode 0.
struct Sim3dFetch {
    static constexpr std::uint32_t kNoElement = 36;
    static constexpr std::uint32_t kZero = 4, kOne = 5, kUnwritten = 6;
    // How a fetch format reads one component: its width in bytes (4 floats,
    // 2 16-bit integers, 1 bytes), whether it is signed, and whether it is
    // scaled: unsigned c / (2^b - 1), signed c / (2^(b-1) - 1) and at least
    // -1, so that 0 reads 0 and the largest value 1. The byte formats read
    // the element's four bytes whole. Formats 7 and 14 are the fixed-function
    // forms of 8 and 15 and read the same values.
    struct Format {
        std::uint8_t code, bytes, isSigned, scaled;
    };
    static constexpr Format kFormats[] = {
        {0, 4, 1, 0},   // 32-bit floats
        {4, 2, 0, 0},   // unsigned 16-bit integers as they are
        {5, 2, 0, 1},   // unsigned 16-bit integers scaled
        {6, 2, 1, 0},   // signed 16-bit integers as they are
        {7, 2, 1, 1},   // signed 16-bit integers scaled
        {8, 2, 1, 1},   //
        {11, 1, 0, 0},  // four unsigned bytes as they are
        {12, 1, 0, 1},  // four unsigned bytes scaled
        {13, 1, 1, 0},  // four signed bytes as they are
        {14, 1, 1, 1},  // four signed bytes scaled
        {15, 1, 1, 1},  //
    };
    // The fetch formats the board reads; null for the others.
    static const Format* Find(std::uint32_t format) {
        for (const Format& f : kFormats)
            if (f.code == format) return &f;
        return nullptr;
    }
    static bool Known(std::uint32_t format) { return Find(format) != nullptr; }
    // Component sel of the element at p in an integer format f, as the
    // register's float.
    static float Read(const Format& f, const std::uint8_t* p, std::uint32_t sel) {
        const std::uint8_t* q = p + std::size_t{f.bytes} * sel;
        std::int32_t c = 0;
        if (f.bytes == 2) {
            std::uint16_t h = 0;
            std::memcpy(&h, q, 2);
            c = f.isSigned ? std::int32_t{static_cast<std::int16_t>(h)} : std::int32_t{h};
        } else {
            c = f.isSigned ? std::int32_t{static_cast<std::int8_t>(*q)} : std::int32_t{*q};
        }
        if (!f.scaled) return static_cast<float>(c);
        const std::int32_t bits = 8 * f.bytes, largest = f.isSigned ? (1 << (bits - 1)) - 1 : (1 << bits) - 1;
        return std::max(static_cast<float>(c) / static_cast<float>(largest), -1.0f);
    }
    std::uint32_t control = 0, stream = 0;
    std::uint32_t Selector(unsigned c) const { return (control >> (1 + 3 * c)) & 7; }
    std::uint32_t FormatCode() const { return (control >> 13) & 15; }
    std::uint32_t Register() const { return (control >> 17) & 31; }
    std::uint32_t OffsetBytes() const { return 4 * ((control >> 22) & 63); }
    // The bytes of the element the record reads (0 for the defaults alone).
    std::uint32_t Bytes() const {
        const Format* f = Find(FormatCode());
        std::uint32_t n = 0;
        for (unsigned c = 0; c < 4; ++c)
            if (Selector(c) <= 3 && f != nullptr) n = std::max(n, f->bytes == 1 ? 4u : f->bytes * (Selector(c) + 1));
        return n;
    }
};
static_assert(Sim3dFetch::kFormats[0].code == 0 && Sim3dFetch::kFormats[0].bytes == 4);

// The shader unit's constant registers as the 0x8F window loads them: a
// control word 0xC0000000 | slot << 6 in 0x8F selects eight registers,
// 8 x (slot - 24) to 8 x (slot - 24) + 7, and the pair 0x90 + 2k, 0x91 + 2k
// loads the two lanes of the k-th. The control word 0x80000880 selects
// the special registers (the loop counts): 0x90 + u loads special register
// u, 0 to 15, with an integer constant's packed word (its bytes x, y, z, x;
// a counted loop runs x passes). Other control words of the window (the
// inline program words, 0x80000000 | place, and the bank blocks) load no
// constant. Both stages' programs read the one file.
struct Sim3dUnitConstants {
    static constexpr std::uint32_t kRegisters = 64, kSpecials = 16;
    static constexpr std::uint32_t kSpecialControl = 0x80000880;
    std::uint32_t lanes[kRegisters][2] = {};
    bool set[kRegisters][2] = {};
    std::uint32_t specials[kSpecials] = {};
    bool specialSet[kSpecials] = {};
    std::uint32_t control = 0;

    void Observe(std::uint8_t reg, std::uint32_t value) {
        if (reg == 0x8F) {
            control = value;
            return;
        }
        if (control == kSpecialControl && reg >= 0x90 && reg <= 0x9F) {
            specials[reg - 0x90] = value;
            specialSet[reg - 0x90] = true;
            return;
        }
        if (reg < 0x90 || reg > 0x9F || (control >> 30) != 3) return;
        const std::uint32_t slot = (control >> 6) & 63;
        if (slot < 24) return;
        const std::uint32_t r = 8 * (slot - 24) + (reg - 0x90) / 2, lane = (reg - 0x90) & 1;
        if (r >= kRegisters) return;
        lanes[r][lane] = value;
        set[r][lane] = true;
    }
    bool Get(std::uint32_t r, std::uint32_t* out) const {
        if (r >= kRegisters || !set[r][0] || !set[r][1]) return false;
        out[0] = lanes[r][0];
        out[1] = lanes[r][1];
        return true;
    }
    bool Special(std::uint32_t u, std::uint32_t* out) const {
        if (u >= kSpecials || !specialSet[u]) return false;
        *out = specials[u];
        return true;
    }
};

// One run of a sub-program on the shader unit, as the board hands it to
// the unit's model: the words, the inputs by operand code and the
// constants by register (both answer two lanes, false when the board has
// none), and after the run the general registers 0-33 with the lanes a
// word wrote (bit 0 lane 0, bit 1 lane 1), or the reason the unit stopped.
struct Sim3dRun {
    static constexpr std::uint32_t kRegisters = 34;
    bool vertex = true;
    const std::vector<std::uint64_t>* words = nullptr;
    // General registers the board's units fill before the words run.
    std::uint32_t preload[kRegisters][2] = {};
    bool preloaded[kRegisters] = {};
    std::function<bool(std::uint32_t code, std::uint32_t* lanes)> input;
    std::function<bool(std::uint32_t reg, std::uint32_t* lanes)> constant;
    // Special register u's packed word as the 0x8F window loaded it.
    std::function<bool(std::uint32_t u, std::uint32_t* value)> special;
    std::uint32_t reg[kRegisters][2] = {};
    unsigned written[kRegisters] = {};
    // The unit ran the user clip planes' loop: register 33 is the vertex's
    // clip code (below).
    bool planeFlags = false;
    // The loop's distance of the vertex to the j-th enabled plane (the
    // value it compared before marking the plane), where bit j is set.
    float planeDistance[6] = {};
    std::uint32_t planeDistances = 0;
    std::string error;
};
using Sim3dShaderUnit = std::function<bool(Sim3dRun& run)>;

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
    static_assert(kMaxInterpolators <= Sim3dRaster::kInputs, "the rasteriser carries every descriptor's value");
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
        unitConstants_.Observe(reg, value);
        sprite_.Observe(reg, value);
        textureUnits_.Observe(reg, value);
        if (reg == 0x28) streamWords_ = 0, interpolators_.clear();
        // The unit 0x78-0x7A load: the one 0xF0 bits 13-14 select, or with
        // its bit 31 (no switch) set the one whose 0x70 + u (or auxiliary
        // 0x74 + u) came last, as the texture units take it.
        if (reg >= 0x70 && reg <= 0x77) {
            linkUnits_[reg - 0x70].control = value;
            linkUnits_[reg - 0x70].controlSet = true;
            if (noSwitch_) unitSelect_ = reg - 0x70;
        }
        if (reg == 0xF0) {
            noSwitch_ = (value >> 31) & 1;
            if (!noSwitch_) unitSelect_ = (value >> 13) & 3;
        }
        if (reg == 0x78) linkUnits_[unitSelect_].address = value, linkUnits_[unitSelect_].addressSet = true;
        if (reg == 0x79) linkUnits_[unitSelect_].links = value, linkUnits_[unitSelect_].linksSet = true;
        switch (reg) {
        case 0xD8:
            streamCount_ = value;
            streamsWritten_ = true;
            streams_.clear();
            pending_ = Sim3dStream{};
            fetches_.clear();
            fetchesOver_ = false;
            break;
        case 0xDC: pendingFetch_.control = value; break;
        case 0xDD:
            pendingFetch_.stream = value & 63;
            if (fetches_.size() < kMaxFetches)
                fetches_.push_back(pendingFetch_);
            else
                fetchesOver_ = true;
            pendingFetch_ = Sim3dFetch{};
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
    // counted in StreamWords() but not kept, and a pixel pass drawn with
    // them is refused.
    const std::vector<Sim3dInterpolator>& Interpolators() const { return interpolators_; }
    // The vertex streams of the pass (at most 16 are kept).
    static constexpr std::uint32_t kMaxStreams = 16;
    const std::vector<Sim3dStream>& Streams() const { return streams_; }
    std::uint32_t StreamWords() const { return streamWords_; }
    // The fetch records of the pass (at most 64 are kept; more refuse the
    // pass's draws).
    static constexpr std::uint32_t kMaxFetches = 64;
    const std::vector<Sim3dFetch>& Fetches() const { return fetches_; }
    // The first fetch register of the vertex pass's sample inputs: a
    // texture unit of coordinate mode 0 at place p reads register 16 + p.
    static constexpr std::uint32_t kSampleInputs = 16;
    const Sim3dUnitConstants& UnitConstants() const { return unitConstants_; }
    // The model of the shader unit the board runs sub-programs on.
    void SetShaderUnit(Sim3dShaderUnit unit) { unit_ = std::move(unit); }
    // The model of the shader unit's pixel stage the pixel passes run on.
    void SetPixelUnit(Sim3dPixelUnit unit) { pixelUnit_ = std::move(unit); }
    // Fragments the pixel passes shaded and sent to the output stage.
    std::uint64_t FragmentsRun() const { return fragmentsRun_; }
    // The occlusion counter: samples of the drawn pixel passes that passed
    // the scissor, alpha, stencil and depth tests and were not killed. It
    // runs freely from the board's start; a query reads it at its begin and
    // its end and takes the difference.
    std::uint64_t SamplesPassed() const { return samplesPassed_; }
    // Vertices the vertex passes computed and wrote into the vertex store.
    std::uint64_t VerticesRun() const { return verticesRun_; }

    // One draw packet, its header and data words, read at board address `at`;
    // `memory` reads board memory (index data).
    Result Draw(const render::RegisterState& st, std::uint32_t header, const std::vector<std::uint32_t>& data,
                std::uint32_t at, const Access& memory = nullptr, std::uint32_t memConfig = 0) {
        if (((header >> 24) & ~0x40u) == 0x24) {
            // A data block is stepped over; it neither starts nor ends a
            // primitive of the packets around it (the engine tells the path
            // where it lies, DataBlock).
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
        // The set-up stage holds 24 descriptors: a pixel pass with more
        // would lose the inputs past them.
        if ((st.Reg(0xD7) & (1u << 29)) != 0 && streamWords_ > kMaxInterpolators) {
            reason_ = what + ": " + std::to_string(streamWords_) +
                      " interpolator descriptors in register 0x23, more than the " + std::to_string(kMaxInterpolators) +
                      " the set-up stage holds";
            return Result::Undrawn;
        }
        // The draw bounds: register 0x19 the lowest vertex number, 0x18 one
        // past the highest; a bounds register never written draws them all.
        const std::uint32_t lo = st.Written(0x19) ? st.Reg(0x19) : 0;
        const std::uint32_t hi = st.Written(0x18) ? st.Reg(0x18) : 0xFFFFFFFFu;
        // Index data inside the command buffer the packet lies in lies whole
        // in one of the buffer's data blocks written before it: anywhere
        // else in the buffer the packet would read commands as indices (a
        // batch whose passes went on in a later buffer than its data, or a
        // packet that names more indices than its block holds).
        const std::uint32_t op = (header >> 24) & ~0x40u;
        std::uint32_t begin = 0, end = 0;
        if ((op == 0x26 || op == 0x27) && Sim3dAssembly::IndexBytes(op, data, &begin, &end) &&
            bufferEnd_ > bufferBegin_ && begin >= bufferBegin_ && begin < bufferEnd_) {
            bool inBlock = false;
            for (const Block& k : blocks_) inBlock |= begin >= k.begin && end <= k.end && k.end <= at;
            if (!inBlock) {
                char b[200];
                std::snprintf(b, sizeof b,
                              ": index data at 0x%08X to 0x%08X lies in the command buffer at 0x%08X outside the "
                              "data blocks written before the packet",
                              begin, end, bufferBegin_);
                reason_ = what + b;
                return Result::Undrawn;
            }
        }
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
        // A pass whose units read the values an earlier pass handed on may
        // fetch nothing of its own; so may a vertex pass that names no
        // stream and whose fetch records all give the defaults alone (a
        // program reading no vertex input: its outputs are constants).
        const bool linked =
            std::any_of(std::begin(linkUnits_), std::end(linkUnits_), [](const Sim3dLinkUnit& u) { return u.Reads(); });
        const bool defaultsOnly = (st.Reg(0xD7) & (1u << 29)) == 0 && streamsWritten_ && streamCount_ == 0 &&
                                  !fetches_.empty() &&
                                  std::all_of(fetches_.begin(), fetches_.end(),
                                              [](const Sim3dFetch& f) { return f.stream == Sim3dFetch::kNoElement; });
        const bool noStreams = (linked && (!streamsWritten_ || streamCount_ == 0)) || defaultsOnly;
        if (!streamsWritten_ && !noStreams) {
            reason_ = what + ": no vertex source (register 0xD8 never named the pass's vertex streams)";
            return Result::Undrawn;
        }
        if (!noStreams && (streamCount_ == 0 || streamCount_ > kMaxStreams || streams_.size() != streamCount_)) {
            reason_ = what + ": no vertex source (register 0xD8 names " + std::to_string(streamCount_) +
                      " vertex streams, " + std::to_string(streams_.size()) + " given in registers 0xD9 to 0xDB)";
            return Result::Undrawn;
        }
        for (std::size_t i = 0; i < (noStreams ? 0 : streams_.size()); ++i) {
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
        // A vertex record's pass computes the vertices on the shader unit.
        const bool vertexPass = (st.Reg(0xD7) & (1u << 29)) == 0;
        if (vertexPass && unit_ && !program_.words.empty()) {
            std::string why;
            if (!RunVertexPass(st, first, last, memory, memConfig, &why)) {
                reason_ = what + ": the vertex pass was not carried out: " + why;
                unwrittenStore_ = true;
                return Result::Undrawn;
            }
            return Result::Drawn;
        }
        // A pixel pass after a vertex pass the board did not carry out
        // would draw what the store held before: refused, and the next
        // draw's passes start afresh.
        if (!vertexPass && unwrittenStore_) {
            unwrittenStore_ = false;
            reason_ = what +
                      ": the pixel pass was not carried out: the vertex pass before it, which computes its "
                      "vertices, was not carried out";
            return Result::Undrawn;
        }
        if (!vertexPass) unwrittenStore_ = false;
        // A pixel record's pass rasterises the vertices of the store's
        // planes and shades its fragments on the shader unit.
        if (!vertexPass && pixelUnit_ && !program_.words.empty() && streamWords_ != 0) {
            std::vector<Sim3dPixelPass::Element> elements;
            for (const Sim3dStream& e : streams_) elements.push_back({e.address, e.size, e.stride});
            std::vector<Sim3dPixelPass::Input> inputs;
            for (const Sim3dInterpolator& d : interpolators_)
                inputs.push_back({d.slot, d.kind, d.flat, d.word & 0xFFF, (d.word >> 12) & 15});
            // The clip codes belong to the store the last vertex pass
            // wrote: a pass drawing other vertices has none.
            bool ownStore = false;
            for (const Sim3dStream& e : streams_)
                for (const std::uint32_t plane : userPlaneStore_) ownStore |= plane != 0 && e.address == plane;
            std::string why;
            std::uint64_t fragments = 0, passed = 0;
            if (!Sim3dPixelPass::Run(
                    st, primitives_, first, last, elements, inputs, program_.words, pixelUnit_,
                    [this](std::uint32_t reg, std::uint32_t* lanes) { return unitConstants_.Get(reg, lanes); }, memory,
                    memConfig, &why, &fragments, &textureUnits_,
                    [this](std::uint32_t u, std::uint32_t* value) { return unitConstants_.Special(u, value); }, &passed,
                    ownStore ? &userPlaneCodes_ : nullptr, linkUnits_, &killedEntries_, &sprite_, &storePlanes_)) {
                reason_ = what + ": the pixel pass was not carried out: " + why;
                return Result::Undrawn;
            }
            fragmentsRun_ += fragments;
            samplesPassed_ += passed;
            return Result::Drawn;
        }
        // Without a pixel unit the set-up, raster and output of a pixel
        // pass are not carried out; a vertex pass not run leaves the store
        // unwritten for the pixel pass after it.
        if (vertexPass) unwrittenStore_ = true;
        reason_ = what + (vertexPass ? ": no vertex sub-program run (" : ": no pixel sub-program run (") +
                  std::to_string(streams_.size()) + " vertex stream" + (streams_.size() == 1 ? "" : "s") + " readable" +
                  program;
        reason_ += vertexPass && !unit_ ? "; no shader unit model attached" : "";
        reason_ += !vertexPass && !pixelUnit_ ? "; no pixel shader unit model attached" : "";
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
    // The command buffer [begin, end) of board memory whose packets come
    // next (0, 0: packets of no buffer known); its data blocks start anew.
    void BeginBuffer(std::uint32_t begin, std::uint32_t end) {
        bufferBegin_ = begin;
        bufferEnd_ = end;
        blocks_.clear();
    }
    // A data block's packet at [begin, end) of that buffer: index data
    // there is index data the driver wrote.
    void DataBlock(std::uint32_t begin, std::uint32_t end) {
        if (bufferEnd_ > bufferBegin_ && begin >= bufferBegin_ && begin < bufferEnd_ && blocks_.size() < kMaxBlocks)
            blocks_.push_back({begin, end});
    }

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
    // The vertex pass: for every vertex the packet's primitives name, the
    // fetch records fill the input registers from the pass's elements, the
    // shader unit runs the pass's sub-program on them, and output k, in
    // registers 17 + 4k (x, y) and 19 + 4k (z, w), is written as four
    // 32-bit values at 16 x v in plane k, the target of 0xB0 + 2k. A plane
    // whose registers the program did not write keeps what it held. The
    // planes are written once every vertex has run: false with the reason,
    // and nothing written, for a record or an element the board cannot
    // read, a run the unit stops, or outputs no plane takes.
    bool RunVertexPass(const render::RegisterState& st, std::uint32_t first, std::uint32_t last, const Access& memory,
                       std::uint32_t memConfig, std::string* why) {
        // The units that read what an earlier pass handed on.
        std::vector<unsigned> linked;
        for (unsigned u = 0; u < 4; ++u) {
            const Sim3dLinkUnit& l = linkUnits_[u];
            if (!l.Reads()) continue;
            if (std::string r = l.Refusal(u); !r.empty()) {
                *why = r;
                return false;
            }
            linked.push_back(u);
        }
        // The texture units that sample: a vertex has no neighbours to
        // take a level of detail from, so each samples at the level its w
        // gives, or, for a kind that names no level (the code generator's
        // reads of the constant-buffer texture, a vertex shader's texture2D),
        // at lambda's base 0: the base level, through the unit's bias and
        // clamp. Its coordinates are those an earlier pass computed (mode
        // 1: the auxiliary unit its source names reads them at the vertex's
        // link entry), or (mode 0) the vertex's input at place p = u +
        // source of the samples' inputs: the input the fetch records wrote
        // into register 16 + p, past the registers of the program's input
        // pairs 0-5 (units 0-11), so that a sample's coordinates hide no
        // half of a value the program reads.
        struct VertexSample {
            unsigned unit;
            Sim3dTextureUnits::Bound bound;
            const Sim3dLinkUnit* coordinates;  // null: the fetched input at register `input`
            unsigned input;
        };
        std::vector<VertexSample> samples;
        for (unsigned u = 0; u < Sim3dTextureUnits::kUnits; ++u) {
            if (!textureUnits_.At(u).Samples()) continue;
            VertexSample vs{u, {}, nullptr, 0};
            if (!textureUnits_.Bind(u, memConfig, memory, &vs.bound, why)) return false;
            vs.bound.atBaseLevel = !vs.bound.explicitLevel;
            if (!vs.bound.computed) {
                vs.input = kSampleInputs + u + vs.bound.source;
                if (vs.input >= 32) {
                    char b[160];
                    std::snprintf(b, sizeof b,
                                  "texture unit %u of the vertex pass takes its coordinates from input register %u, "
                                  "past the fetch records' 32 (register 0x%02X holds 0x%08X)",
                                  u, vs.input, 0x70 + u, textureUnits_.At(u).control);
                    *why = b;
                    return false;
                }
                samples.push_back(std::move(vs));
                continue;
            }
            vs.coordinates = Sim3dLinkUnit::CoordinatesOf(u, vs.bound, linkUnits_, why);
            if (vs.coordinates == nullptr) return false;
            samples.push_back(std::move(vs));
        }
        if (fetchesOver_ || (fetches_.empty() && linked.empty())) {
            *why = fetchesOver_ ? "more than 64 fetch records in registers 0xDC and 0xDD"
                                : "no fetch records in registers 0xDC and 0xDD";
            return false;
        }
        std::uint32_t planes[4] = {}, formats[4] = {};
        for (unsigned k = 0; k < 4; ++k) {
            const std::uint8_t r = static_cast<std::uint8_t>(0xB0 + 2 * k);
            planes[k] = st.Written(r) ? st.Reg(r) : 0;
            formats[k] = st.Written(r + 1) ? st.Reg(r + 1) : 0;
        }
        // Every record reads an element the pass names, in a format the
        // board knows, within the element's bytes for every vertex.
        std::vector<int> element(fetches_.size(), -1);
        for (std::size_t i = 0; i < fetches_.size(); ++i) {
            const Sim3dFetch& f = fetches_[i];
            char b[160];
            if (f.stream == Sim3dFetch::kNoElement) continue;
            for (std::size_t e = 0; e < streams_.size() && element[i] < 0; ++e)
                if (streams_[e].input == f.stream) element[i] = static_cast<int>(e);
            if (element[i] < 0) {
                std::snprintf(b, sizeof b, "fetch record %zu reads stream %u, which no element of the pass holds", i,
                              f.stream);
                *why = b;
                return false;
            }
            if (!Sim3dFetch::Known(f.FormatCode())) {
                std::snprintf(b, sizeof b, "fetch record %zu has fetch format %u, which the board does not read", i,
                              f.FormatCode());
                *why = b;
                return false;
            }
            const Sim3dStream& e = streams_[element[i]];
            const Sim3dStream at{e.address + f.OffsetBytes(), e.size > f.OffsetBytes() ? e.size - f.OffsetBytes() : 0,
                                 e.stride, e.input};
            std::string sub;
            if (f.Bytes() != 0 && !at.Readable(first, last, f.Bytes(), memory, &sub)) {
                *why = "fetch record " + std::to_string(i) + ": " + sub;
                return false;
            }
        }
        // The results, written once every vertex has run.
        struct Result16 {
            std::uint32_t at;
            std::uint32_t words[4];
        };
        std::vector<Result16> results;
        struct Result8 {
            std::uint32_t at;
            std::uint32_t words[2];
        };
        std::vector<Result8> links;
        std::vector<Sim3dClip::PlaneRecord> codes(std::size_t(last - first) + 1);
        bool wrotePlane[4] = {};
        for (std::uint32_t v = first; v <= last; ++v) {
            // The input registers of this vertex: a record of an element
            // writes the components its selectors name; a record of no
            // element gives its defaults to a register no element fed.
            std::uint32_t in[32][4] = {};
            unsigned have[32] = {};
            bool fed[32] = {};
            for (int round = 0; round < 2; ++round)
                for (std::size_t i = 0; i < fetches_.size(); ++i) {
                    const Sim3dFetch& f = fetches_[i];
                    const bool none = f.stream == Sim3dFetch::kNoElement;
                    if ((round == 0) == none) continue;
                    const std::uint32_t r = f.Register();
                    if (none && fed[r]) continue;
                    const std::uint8_t* p = nullptr;
                    if (!none) {
                        // Readable: checked above for every vertex.
                        const Sim3dStream& e = streams_[element[i]];
                        if (f.Bytes() != 0) p = memory(e.address + v * e.stride + f.OffsetBytes(), f.Bytes());
                        fed[r] = true;
                    }
                    for (unsigned c = 0; c < 4; ++c) {
                        const std::uint32_t sel = f.Selector(c);
                        std::uint32_t x = 0;
                        if (sel <= 3 && p == nullptr) continue;
                        if (sel <= 3) {
                            // Known: checked above for every record. Floats
                            // are taken bit for bit.
                            const Sim3dFetch::Format& form = *Sim3dFetch::Find(f.FormatCode());
                            if (form.bytes == 4) {
                                std::memcpy(&x, p + 4 * sel, 4);
                            } else {
                                const float u = Sim3dFetch::Read(form, p, sel);
                                std::memcpy(&x, &u, 4);
                            }
                        } else if (sel == Sim3dFetch::kZero || sel == Sim3dFetch::kOne) {
                            const float u = sel == Sim3dFetch::kOne ? 1.0f : 0.0f;
                            std::memcpy(&x, &u, 4);
                        } else {
                            continue;
                        }
                        in[r][c] = x;
                        have[r] |= 1u << c;
                    }
                }
            Sim3dRun run;
            run.vertex = true;
            run.words = &program_.words;
            // Half k of a link unit's entry for vertex v, at *at; null when it
            // lies past board memory.
            const auto linkHalf = [&](const Sim3dLinkUnit& l, unsigned k, std::uint64_t* at) {
                *at = std::uint64_t{l.address} + 16ull * (v - first) * l.Count() + 8ull * l.Half(k);
                return *at + 8 <= 0x100000000ull ? memory(static_cast<std::uint32_t>(*at), 8) : nullptr;
            };
            // The link units fill their registers from the link buffer.
            for (const unsigned u : linked) {
                const Sim3dLinkUnit& l = linkUnits_[u];
                for (unsigned k = 0; k < l.Halves(); ++k) {
                    const unsigned r = 4 * u + k;
                    run.preloaded[r] = true;
                    // No producer: the values are undefined; the board reads none.
                    if (l.Count() == 0) continue;
                    std::uint64_t at = 0;
                    const std::uint8_t* p = linkHalf(l, k, &at);
                    if (p == nullptr) {
                        char b[120];
                        std::snprintf(b, sizeof b,
                                      "vertex %u: link half %u of unit %u at 0x%08llX lies outside board memory", v,
                                      l.Half(k), u, static_cast<unsigned long long>(at));
                        *why = b;
                        return false;
                    }
                    std::memcpy(run.preload[r], p, 8);
                }
            }
            // Each unit's sample at the vertex's computed coordinates (s and
            // t the first half, r and q the third) or at its fetched input,
            // x and y into register 4u and z and w into 4u + 2, both lanes.
            for (const VertexSample& vs : samples) {
                float c[4] = {0.0f, 0.0f, 0.0f, 1.0f}, none[4] = {}, texel[4];
                if (vs.coordinates == nullptr) {
                    // Each component from the sample's register; a
                    // component the sample reads (s and t; r for a cube
                    // map, a volume or a comparison; q or w for a
                    // projected, biased or explicit-level sample) that no
                    // record wrote is refused.
                    const bool needsR = vs.bound.kind != 0 || vs.bound.texture.sampler.compare;
                    const bool needsW = vs.bound.projected || vs.bound.biased || vs.bound.explicitLevel;
                    for (unsigned k = 0; k < 4; ++k) {
                        if ((have[vs.input] >> k) & 1) {
                            std::memcpy(&c[k], &in[vs.input][k], 4);
                            continue;
                        }
                        if (k < 2 || (k == 2 && needsR) || (k == 3 && needsW)) {
                            char b[160];
                            std::snprintf(b, sizeof b,
                                          "vertex %u: texture unit %u reads component %c of input register %u, which "
                                          "no fetch record wrote",
                                          v, vs.unit, "xyzw"[k], vs.input);
                            *why = b;
                            return false;
                        }
                    }
                }
                for (unsigned k = 0; vs.coordinates != nullptr && k < vs.coordinates->Halves() && k < 3; k += 2) {
                    const Sim3dLinkUnit& l = *vs.coordinates;
                    std::uint64_t at = 0;
                    const std::uint8_t* p = linkHalf(l, k, &at);
                    if (p == nullptr) {
                        char b[140];
                        std::snprintf(b, sizeof b,
                                      "vertex %u: texture unit %u: link half %u at 0x%08llX lies outside board memory",
                                      v, vs.unit, l.Half(k), static_cast<unsigned long long>(at));
                        *why = b;
                        return false;
                    }
                    std::memcpy(c + k, p, 8);
                }
                std::string error;
                if (!Sim3dTextureUnits::SampleBound(vs.bound, vs.unit, c, none, none, texel, &error)) {
                    *why = "vertex " + std::to_string(v) + ": " + error;
                    return false;
                }
                for (unsigned h = 0; h < 2; ++h) {
                    std::memcpy(run.preload[4 * vs.unit + 2 * h], texel + 2 * h, 8);
                    run.preloaded[4 * vs.unit + 2 * h] = true;
                }
            }
            run.input = [&](std::uint32_t code, std::uint32_t* lanes) {
                if (code < 70 || ((code - 70) & 7) > 1) return false;
                const std::uint32_t j = (code - 70) / 8, h = (code - 70) & 1;
                // Pair j is the fetch's registers 2j and 2j + 1.
                for (const std::uint32_t r : {2 * j, 2 * j + 1}) {
                    if (r >= 32 || ((have[r] >> (2 * h)) & 3) != 3) continue;
                    lanes[0] = in[r][2 * h];
                    lanes[1] = in[r][2 * h + 1];
                    return true;
                }
                return false;
            };
            run.constant = [this](std::uint32_t reg, std::uint32_t* lanes) { return unitConstants_.Get(reg, lanes); };
            run.special = [this](std::uint32_t u, std::uint32_t* value) { return unitConstants_.Special(u, value); };
            if (!unit_(run)) {
                *why = "vertex " + std::to_string(v) + ": the shader unit stopped: " + run.error;
                return false;
            }
            // Register 33 takes the vertex's clip code: the fraction bits of
            // the clip test's code word, bits 0-7 those of the view volume
            // (the clipper cuts by the position itself), bits 15 to 20 those
            // of the user clip planes the plane loop tested, bit j + 15 for
            // the j-th enabled plane (its first lane; the second holds the
            // guard band's test). The store keeps each vertex's plane bits
            // beside its planes, for the set-up that cuts by them; a code
            // naming bits 8-14 or 21, which no plane of the clipper takes,
            // is refused.
            std::uint8_t userBits = 0;
            float code = 0;
            std::memcpy(&code, &run.reg[33][0], 4);
            const double bits = static_cast<double>(code) * 8388608.0;
            if (run.planeFlags && (run.written[33] & 1) != 0 && bits >= 256.0 && bits < 8388608.0 &&
                bits == std::floor(bits)) {
                const std::uint32_t word = static_cast<std::uint32_t>(bits);
                if ((word & 0x207F00u) != 0) {
                    char b[160];
                    std::snprintf(b, sizeof b,
                                  "vertex %u: clip code 0x%06X in register 33 names bits 8-14 or 21, which no plane "
                                  "of the clipper takes",
                                  v, word);
                    *why = b;
                    return false;
                }
                userBits = static_cast<std::uint8_t>((word >> 15) & 0x3F);
            }
            codes[v - first].outside = userBits;
            codes[v - first].measured = static_cast<std::uint8_t>(run.planeDistances & 0x3F);
            for (unsigned j = 0; j < Sim3dClip::kUserPlanes; ++j) codes[v - first].distance[j] = run.planeDistance[j];
            // Output 0 is where every program with outputs puts its first:
            // written with no plane to take it, the pass's results would
            // go nowhere.
            if (run.written[17] != 0 && planes[0] == 0) {
                *why = "vertex " + std::to_string(v) +
                       ": the program wrote output 0 (registers 17 and 19), but register 0xB0 names no plane for it";
                return false;
            }
            for (unsigned k = 0; k < 4; ++k) {
                const unsigned lo = 17 + 4 * k, hi = 19 + 4 * k;
                if (Sim3dLinkGroup::Links(formats[k])) {
                    // The group's declarations into their link slots.
                    const std::uint32_t n = Sim3dLinkGroup::Count(formats[k]);
                    for (unsigned d = 0; d < (Sim3dLinkGroup::Both(formats[k]) ? 2u : 1u); ++d) {
                        const unsigned r = d == 0 ? lo : hi;
                        // A slot whose registers the program did not write
                        // (one a pass before left) takes nothing.
                        if (run.written[r] == 0) continue;
                        if (Sim3dLinkGroup::Slot(formats[k]) + d >= n) {
                            char b[120];
                            std::snprintf(b, sizeof b, "colour slot %u writes link slot %u of a set of %u slots", k,
                                          Sim3dLinkGroup::Slot(formats[k]) + d, n);
                            *why = b;
                            return false;
                        }
                        const std::uint64_t at =
                            std::uint64_t{planes[k]} +
                            16ull * (std::uint64_t{v - first} * n + Sim3dLinkGroup::Slot(formats[k]) + d);
                        if (at + 8 > 0x100000000ull || memory(static_cast<std::uint32_t>(at), 8) == nullptr) {
                            char b[120];
                            std::snprintf(b, sizeof b, "vertex %u of link group %u at 0x%08X lies outside board memory",
                                          v, k, planes[k]);
                            *why = b;
                            return false;
                        }
                        links.push_back({static_cast<std::uint32_t>(at), {run.reg[r][0], run.reg[r][1]}});
                    }
                    continue;
                }
                if (planes[k] == 0 || run.written[lo] == 0 || run.written[hi] == 0) continue;
                // Entry v - first: the store holds the packet's vertices
                // from its first, which the pixel pass draws as 0 on.
                if (std::uint64_t{planes[k]} + 16ull * (v - first) + 16 > 0x100000000ull ||
                    memory(planes[k] + 16 * (v - first), 16) == nullptr) {
                    char b[96];
                    std::snprintf(b, sizeof b, "vertex %u of plane %u at 0x%08X lies outside board memory", v, k,
                                  planes[k]);
                    *why = b;
                    return false;
                }
                results.push_back(
                    {planes[k] + 16 * (v - first), {run.reg[lo][0], run.reg[lo][1], run.reg[hi][0], run.reg[hi][1]}});
                wrotePlane[k] = true;
            }
        }
        // The store's planes lie one after the other: a pass whose entries
        // of one plane reach the start of another plane it writes would
        // write its vertices over that plane's. The driver keeps a batch's
        // vertex range within the store's entries; one that passes them is
        // refused, and nothing is written.
        const std::uint64_t span = 16ull * (std::uint64_t{last} - first + 1);
        for (unsigned k = 0; k < 4; ++k)
            for (unsigned j = 0; j < 4; ++j) {
                if (!wrotePlane[k] || !wrotePlane[j] || planes[j] <= planes[k] || planes[j] - planes[k] >= span)
                    continue;
                char b[224];
                std::snprintf(b, sizeof b,
                              "vertices %u to %u take %llu entries of plane %u at 0x%08X, which reach plane %u at "
                              "0x%08X: the store's planes hold %u entries",
                              first, last, static_cast<unsigned long long>(span / 16), k, planes[k], j, planes[j],
                              (planes[j] - planes[k]) / 16);
                *why = b;
                return false;
            }
        // Every vertex ran: the planes take the results.
        for (const Result16& r : results) std::memcpy(memory(r.at, 16), r.words, 16);
        for (const Result8& r : links) std::memcpy(memory(r.at, 8), r.words, 8);
        userPlaneCodes_ = std::move(codes);
        for (unsigned k = 0; k < 4; ++k) userPlaneStore_[k] = planes[k];
        // Which plane this pass wrote before which: a plane written anew
        // no longer follows, nor precedes, what an earlier pass wrote.
        for (unsigned k = 0; k < 4; ++k)
            if (wrotePlane[k])
                std::erase_if(storePlanes_, [&](const Sim3dPixelPass::StorePlanes& s) {
                    return s.plane == planes[k] || s.before == planes[k];
                });
        for (unsigned k = 1; k < 4; ++k)
            if (wrotePlane[k] && wrotePlane[k - 1]) storePlanes_.push_back({planes[k], planes[k - 1]});
        if (storePlanes_.size() > kStorePlanesKept)
            storePlanes_.erase(storePlanes_.begin(),
                               storePlanes_.begin() + std::ptrdiff_t(storePlanes_.size() - kStorePlanesKept));
        verticesRun_ += last - first + 1;
        return true;
    }

    Sim3dAssembly assembly_;
    std::vector<Sim3dAssembly::Primitive> primitives_;
    std::vector<Sim3dInterpolator> interpolators_;
    std::vector<Sim3dStream> streams_;
    Sim3dProgram program_;
    Sim3dStream pending_;
    std::vector<Sim3dFetch> fetches_;
    Sim3dFetch pendingFetch_;
    bool fetchesOver_ = false;
    Sim3dUnitConstants unitConstants_;
    Sim3dLinkUnit linkUnits_[8];  // 0x70-0x73, and the auxiliary units 0x74-0x77
    // The fragments an earlier pixel pass of a set killed, by link entry.
    std::vector<std::uint8_t> killedEntries_;
    bool unwrittenStore_ = false;  // a vertex pass was refused since the last pixel pass
    // The user clip planes (by slot) each vertex of the last vertex pass
    // lies outside and its distances to them, entry v - first as the
    // store's planes.
    std::vector<Sim3dClip::PlaneRecord> userPlaneCodes_;
    std::uint32_t userPlaneStore_[4] = {};  // the planes those vertices were written to
    // The vertex passes' planes, each with the one its pass wrote before
    // it, the oldest first (at most kStorePlanesKept).
    std::vector<Sim3dPixelPass::StorePlanes> storePlanes_;
    static constexpr std::size_t kStorePlanesKept = 16;
    Sim3dTextureUnits textureUnits_;
    Sim3dSprite sprite_;
    std::uint32_t unitSelect_ = 0;
    bool noSwitch_ = false;
    Sim3dShaderUnit unit_;
    Sim3dPixelUnit pixelUnit_;
    std::uint64_t fragmentsRun_ = 0;
    std::uint64_t samplesPassed_ = 0;
    std::uint64_t verticesRun_ = 0;
    std::uint32_t streamCount_ = 0;
    bool streamsWritten_ = false;
    Sim3dConstants constants_;
    std::uint64_t straysTold_ = 0;
    std::uint32_t streamWords_ = 0;
    std::uint64_t draws_ = 0, dataBlocks_ = 0;
    // The command buffer being read and the data blocks seen in it (at
    // most kMaxBlocks; index data in a buffer with more is refused).
    struct Block {
        std::uint32_t begin, end;
    };
    static constexpr std::size_t kMaxBlocks = 1u << 16;
    std::uint32_t bufferBegin_ = 0, bufferEnd_ = 0;
    std::vector<Block> blocks_;
    std::string reason_;
};

}  // namespace tb
