// The board's composite, evaluated on the CPU. The 2D back end draws Render
// composites as pre-transformed quads (triangle fans of four vertices:
// position x, y, z, w, then two texture-coordinate pairs) with two texture
// stages and frame-buffer blending; this evaluator reads what it left in the
// render context and the vertex buffer and draws the quads into board memory
// the way the board's fixed-function pipeline does:
//   - rasterisation: pixel centres at integer coordinates, a pixel drawn
//     when its centre lies inside a triangle (top-left rule on the edges),
//     attributes interpolated linearly (w is 1), clipped to the target;
//   - sampling: coordinates normalised to the texture's size, point
//     sampling (filters 0 and 1: the texel under the point) or bilinear
//     (filters 2 and 3: the four texels around the point less half a texel);
//     address mode wrap or border (the stage's border colour);
//   - texture stages: colour and alpha operations disable, select argument
//     1 or 2, modulate and blend-by-texture-alpha over the arguments current
//     (white at stage 0), texture and constant, with alpha replication; a
//     disabled colour operation ends the cascade;
//   - blending: source and destination factors zero, one, source alpha,
//     destination alpha, destination colour and their inverses, the sum
//     clamped and written rounded to the target's format.
// Formats by register format: 102 32-bit A8R8G8B8, 100 32-bit A8B8G8R8, 78
// 16-bit R5G6B5 (alpha 1), 51 8-bit one channel (read into colour and alpha
// alike, written from alpha). Surfaces are linear.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class LinuxDevice;
class LinuxTexture;
class LinuxStreamBuffer;

namespace tb {

class CompositeEvaluator {
public:
    // Reaches board memory at a board address.
    using Memory = std::function<std::uint8_t*(std::uint32_t address)>;

    // Reaches the contents of a vertex buffer (host memory the board reads
    // as the CPU wrote it).
    using VertexMemory = std::function<const std::uint8_t*(LinuxStreamBuffer* buffer)>;

    CompositeEvaluator(LinuxDevice* device, Memory memory, VertexMemory vertices)
        : device_(device), memory_(std::move(memory)), vertexMemory_(std::move(vertices)) {}

    // Takes from the render context what the next draws use: render target
    // 0, the textures, stage, sampler and blend states, stream 0 and its
    // stride. False (with the reason in error()) when something is missing.
    bool TakeState();
    // Draws `quads` quads of stream 0 with the state taken, the last of them
    // being the render context's last draw (its first vertex).
    bool DrawLast(std::uint32_t quads);
    // Draws `quads` quads of stream 0 from vertex `first` on.
    bool DrawQuads(std::uint32_t first, std::uint32_t quads);

    const std::string& error() const { return error_; }

    struct Colour {
        float r = 0, g = 0, b = 0, a = 0;
    };
    struct Stage {
        std::uint32_t colourOp = 1, colourArg1 = 2, colourArg2 = 1;
        std::uint32_t alphaOp = 1, alphaArg1 = 2, alphaArg2 = 1;
        std::uint32_t coordIndex = 0, addressU = 1, addressV = 1;
        std::uint32_t magFilter = 1;
        Colour border, constant;
        LinuxTexture* texture = nullptr;
    };
    struct Target {
        std::uint32_t address = 0, pitch = 0, width = 0, height = 0, format = 0;
    };

private:
    bool Fail(const std::string& why) {
        error_ = why;
        return false;
    }
    bool Describe(LinuxTexture* t, Target* out);
    Colour Texel(const Target& t, std::int64_t x, std::int64_t y, const Stage& s);
    Colour Sample(const Stage& s, const Target& t, float u, float v);
    Colour Shade(const float* coords);
    void Blend(std::uint32_t x, std::uint32_t y, const Colour& src);
    void Triangle(const float* v0, const float* v1, const float* v2);

    LinuxDevice* device_;
    Memory memory_;
    VertexMemory vertexMemory_;
    std::string error_;
    bool taken_ = false;
    Stage stages_[2];
    Target textures_[2];
    Target target_;
    std::uint32_t srcBlend_ = 2, dstBlend_ = 1, blendEnable_ = 0;
    std::uint32_t stride_ = 0;
    const std::uint8_t* vertices_ = nullptr;
};

}  // namespace tb
