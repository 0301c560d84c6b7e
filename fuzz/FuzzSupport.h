// Shared pieces of the fuzz targets: a reader over the input's bytes, and
// the GL side brought up headless once per process with a fresh context of
// its own made current for each input, so that no GL state passes from one
// input to the next.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/gl/HeadlessCoreLink.h"

namespace fuzz {

// Reads fields off the input; past its end every field reads zero.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}
    bool Empty() const { return left_ == 0; }
    std::size_t Left() const { return left_; }
    const std::uint8_t* Here() const { return p_; }
    std::uint8_t U8() {
        if (left_ == 0) return 0;
        --left_;
        return *p_++;
    }
    // Little-endian; the bytes are read in their own statements, so that
    // every compiler reads them in the same order.
    std::uint16_t U16() {
        const std::uint16_t low = U8();
        return static_cast<std::uint16_t>(low | U8() << 8);
    }
    std::uint32_t U32() {
        const std::uint32_t low = U16();
        return low | static_cast<std::uint32_t>(U16()) << 16;
    }
    // Takes up to n bytes; the count taken.
    std::size_t Take(std::size_t n, const std::uint8_t** out) {
        if (n > left_) n = left_;
        *out = p_;
        p_ += n;
        left_ -= n;
        return n;
    }
    // A count or size: mostly small, sometimes an edge value.
    std::int32_t Size() {
        static constexpr std::int32_t kEdges[] = {0,    1,    2,     3,          4,  7,  8,         15,        16,
                                                  17,   31,   32,    63,         64, 65, 255,       256,       1024,
                                                  4096, 4097, 65536, 0x7FFFFFFF, -1, -2, INT32_MIN, 0x40000000};
        const std::uint8_t b = U8();
        if (b < 0xC0) return b & 0x3F;
        return kEdges[b % (sizeof kEdges / sizeof kEdges[0])];
    }
    float Float() {
        static constexpr float kEdges[] = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 1e30f, -1e30f, 1e-30f};
        const std::uint8_t b = U8();
        if (b < 0xF0) return static_cast<float>(b) / 32.0f - 3.0f;
        if (b < 0xF8) return kEdges[b - 0xF0];
        const std::uint32_t u = U32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }

private:
    const std::uint8_t* p_;
    std::size_t left_;
};

// A copy of bytes in a block of exactly their length.
inline std::unique_ptr<char[]> Exact(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<char[]> block(new char[size]);
    if (size != 0) std::memcpy(block.get(), data, size);
    return block;
}

// The compiler's process state, once.
inline bool CompilerUp() {
    static const bool up = ShBuildBuiltInTables() && ShStartup();
    return up;
}

// A context of its own, current on this thread while the object lives.
class GlContext {
public:
    GlContext() {
        static tb::HeadlessGL* gl = new tb::HeadlessGL(tb::BoardGlCapabilities());  // kept for the process
        if (!gl->Up() || !CompilerUp()) return;
        context_ = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
        if (context_ != nullptr && !tb::ICDMakeCurrent(context_, 64, 48)) {
            tb::ICDDeleteContext(context_);
            context_ = nullptr;
        }
    }
    ~GlContext() {
        if (context_ == nullptr) return;
        tb::ICDMakeCurrent(nullptr, 0, 0);
        tb::ICDDeleteContext(context_);
    }
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;
    bool Ok() const { return context_ != nullptr; }

private:
    GLContext* context_ = nullptr;
};

}  // namespace fuzz
