/*
 * Redraws quads on the CPU from the state a render device holds and writes the pixels through the
 * memory_ callback. TakeState captures the target, up to two texture stages, the blend state and
 * the vertex mapping, and has to succeed before DrawQuads will draw; DrawLast merely works out a
 * vertex range for it. Each quad is split into two triangles, Triangle finds the covered pixels,
 * Shade runs the stages through Sample and Texel, and Blend combines the result with the target.
 * Texture, target and vertex contents are read at draw time, not captured.
 */
#include "testbed/xboard/CompositeEvaluator.h"

#include "Linux/lib/libqarn/LinuxDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "WDDM/Context/RsContext.h"
#include "WDDM/Interface/RsStateGroups.h"
#include "WDDM/Resources/MmSurfDesc.h"
#include "WDDM/Resources/RsSurface.h"

namespace tb {

namespace {

// Texture-stage and render-state numbers.
enum : std::uint32_t {
    // These index the record filled by CaptureStageState, and kStageWords is the size of that
    // record, so it has to stay above every index used.
    kColourOp = 1,
    kColourArg1 = 2,
    kColourArg2 = 3,
    kAlphaOp = 4,
    kAlphaArg1 = 5,
    kAlphaArg2 = 6,
    kCoordIndex = 11,
    kAddressU = 13,
    kAddressV = 14,
    kBorder = 15,
    kMagFilter = 16,
    kConstant = 32,
    kStageWords = 35,
};
enum : std::uint32_t { kSrcBlend = 19, kDstBlend = 20, kBlendEnable = 27 };
enum : std::uint32_t { kOpDisable = 1, kOpArg1 = 2, kOpArg2 = 3, kOpModulate = 4, kOpBlendTextureAlpha = 13 };
// The low four bits pick the source and 0x20 is a flag on top: 0x22 is the texture with its alpha
// copied to the colour channels.
enum : std::uint32_t { kArgCurrent = 1, kArgTexture = 2, kArgConstant = 6, kArgMask = 0xF, kArgReplicate = 0x20 };
enum : std::uint32_t { kWrap = 1, kBorderMode = 4 };
enum : std::uint32_t { kFormatArgb = 102, kFormatAbgr = 100, kFormat565 = 78, kFormat8 = 51 };
constexpr std::uint32_t kQuadVertices = 4;

using Colour = CompositeEvaluator::Colour;

Colour FromArgb(std::uint32_t v) {
    return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, (v >> 24) / 255.0f};
}

// A size of 0 means the format is not supported; Describe relies on that to refuse a surface
// before Read or Write sees it.
std::uint32_t BytesOf(std::uint32_t format) {
    switch (format) {
    case kFormatArgb:
    case kFormatAbgr: return 4;
    case kFormat565: return 2;
    case kFormat8: return 1;
    default: return 0;
    }
}

// Clamps, then rounds to nearest: 0.5 with a maximum of 255 is 127.5 and becomes 128.
std::uint32_t Quantise(float v, std::uint32_t max) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * static_cast<float>(max)));
}

Colour Read(const std::uint8_t* p, std::uint32_t format) {
    std::uint32_t v = 0;
    // Copies just the bytes of one pixel, so neighbouring pixels stay out of the value and the
    // rest of v remains 0.
    std::memcpy(&v, p, BytesOf(format));
    switch (format) {
    case kFormatArgb: return FromArgb(v);
    // Swaps red and blue to reach the ARGB layout; alpha and green keep their places.
    case kFormatAbgr: return FromArgb((v & 0xFF00FF00u) | (v >> 16 & 255) | (v & 255) << 16);
    // The format has no alpha, so it reads as opaque. A 16-bit value shifted by 11 is at most 31
    // and needs no mask.
    case kFormat565: return {(v >> 11) / 31.0f, ((v >> 5) & 63) / 63.0f, (v & 31) / 31.0f, 1.0f};
    default: {
        const float c = v / 255.0f;
        return {c, c, c, c};
    }
    }
}

void Write(std::uint8_t* p, std::uint32_t format, const Colour& c) {
    std::uint32_t v = 0;
    switch (format) {
    case kFormatArgb:
        v = Quantise(c.a, 255) << 24 | Quantise(c.r, 255) << 16 | Quantise(c.g, 255) << 8 | Quantise(c.b, 255);
        break;
    case kFormatAbgr:
        v = Quantise(c.a, 255) << 24 | Quantise(c.b, 255) << 16 | Quantise(c.g, 255) << 8 | Quantise(c.r, 255);
        break;
    case kFormat565: v = Quantise(c.r, 31) << 11 | Quantise(c.g, 63) << 5 | Quantise(c.b, 31); break;
    // The 8-bit format stores alpha alone, while Read spreads the stored byte over all four
    // channels.
    default: v = Quantise(c.a, 255); break;
    }
    std::memcpy(p, &v, BytesOf(format));
}

// The weight wa belongs to a, and b gets the remainder.
Colour Mix(const Colour& a, const Colour& b, float wa) {
    const float wb = 1.0f - wa;
    return {a.r * wa + b.r * wb, a.g * wa + b.g * wb, a.b * wa + b.b * wb, a.a * wa + b.a * wb};
}

// A blend factor for one channel: `s` and `d` are the source and
// destination values of the channel, `sa` and `da` their alphas.
float Factor(std::uint32_t f, float s, float sa, float d, float da) {
    switch (f) {
    case 1: return 0.0f;
    case 2: return 1.0f;
    case 3: return s;
    case 4: return 1.0f - s;
    case 5: return sa;
    case 6: return 1.0f - sa;
    case 7: return da;
    case 8: return 1.0f - da;
    case 9: return d;
    case 10: return 1.0f - d;
    default: return 0.0f;
    }
}

}  // namespace

bool CompositeEvaluator::Describe(LinuxTexture* t, Target* out) {
    RsSurface* s = t != nullptr ? t->GetLevelSurfacePart(0) : nullptr;
    if (s == nullptr) return Fail("a surface without level 0");
    out->address = t->GetAddress();
    out->pitch = t->GetPitchBytes();
    out->width = s->GetWidth();
    out->height = s->GetHeight();
    // The format number sits in the top seven bits of the first descriptor word.
    out->format = s->GetDescriptor()->Options().m_auiWord[0] >> 25;
    if (BytesOf(out->format) == 0) return Fail("register format " + std::to_string(out->format) + " is not drawn");
    // Cross-checks two sources for the pixel size: 2 bytes for format 78 must match 16 bits
    // reported by the texture.
    if (BytesOf(out->format) * 8 != t->GetBitsPerPixel())
        return Fail("the register format disagrees with the surface's size");
    return true;
}

bool CompositeEvaluator::TakeState() {
    // Cleared first, so a failure further down leaves DrawQuads refusing to draw from half-filled
    // state.
    taken_ = false;
    RsContext* c = device_ != nullptr ? device_->Context() : nullptr;
    if (c == nullptr) return Fail("no render context");
    if (!Describe(device_->RenderTarget(0), &target_)) return false;
    for (std::uint32_t n = 0; n < 2; ++n) {
        std::uint32_t rec[kStageWords] = {};
        RsDrawResource* view = nullptr;
        c->CaptureStageState(n, rec, &view);
        Stage& s = stages_[n];
        s = Stage{};
        s.colourOp = rec[kColourOp];
        s.colourArg1 = rec[kColourArg1];
        s.colourArg2 = rec[kColourArg2];
        s.alphaOp = rec[kAlphaOp];
        s.alphaArg1 = rec[kAlphaArg1];
        s.alphaArg2 = rec[kAlphaArg2];
        s.coordIndex = rec[kCoordIndex] & 7;
        s.addressU = rec[kAddressU];
        s.addressV = rec[kAddressV];
        s.magFilter = rec[kMagFilter];
        s.border = FromArgb(rec[kBorder]);
        s.constant = FromArgb(rec[kConstant]);
        LinuxTexture* t = device_->PixelTexture(n);
        // The texture counts only if the context's captured view is that texture's own; otherwise
        // it is treated as missing.
        s.texture = t != nullptr && view == t->View() ? t : nullptr;
        // A disabled stage ends the chain before the texture checks, so it needs no texture. Shade
        // stops at the same place and never reads the stages behind it.
        if (s.colourOp == kOpDisable) break;
        if (s.texture == nullptr) return Fail("stage " + std::to_string(n) + " draws without its texture");
        if (s.coordIndex > 1) return Fail("a texture-coordinate set the vertices do not carry");
        if (!Describe(s.texture, &textures_[n])) return false;
    }
    srcBlend_ = c->RenderState(kSrcBlend);
    dstBlend_ = c->RenderState(kDstBlend);
    blendEnable_ = c->RenderState(kBlendEnable);
    LinuxStreamBuffer* stream = device_->Stream(0);
    const DrawSetupRecord* d = c->DrawSetup();
    if (stream == nullptr || d == nullptr) return Fail("no vertex stream");
    stride_ = d->aStreams[0].uiStride;
    // DrawQuads copies eight floats, 32 bytes, from each vertex.
    if (stride_ < 32) return Fail("a vertex stride below the composite vertex");
    vertices_ = vertexMemory_ ? vertexMemory_(stream) : nullptr;
    if (vertices_ == nullptr) return Fail("the vertex stream has no mapping");
    taken_ = true;
    return true;
}

// Draws the given number of quads ending with the one the last draw started at, taking four
// consecutive vertices per quad. With stride 32 and a start of 384, last is 12; three quads then
// begin at vertex 12 + 4 - 12 = 4.
bool CompositeEvaluator::DrawLast(std::uint32_t quads) {
    RsContext* c = device_ != nullptr ? device_->Context() : nullptr;
    const PackedElement* e =
        c != nullptr && c->VertexFetch() != nullptr ? c->VertexFetch()->ElementOfStream(0) : nullptr;
    if (e == nullptr || e->uiStride == 0 || e->iStart < 0) return Fail("no vertex fetch of stream 0");
    // The last draw's first vertex: where the board's fetch of its vertex 0
    // starts in stream 0.
    const std::uint32_t last = static_cast<std::uint32_t>(e->iStart) / e->uiStride;
    if (quads == 0) return true;
    // Also keeps the unsigned subtraction below from wrapping: with last at 12 there are 12 / 4 +
    // 1 = 4 quads to go back over.
    if (last / kQuadVertices + 1 < quads) return Fail("fewer quads in the stream than asked");
    return DrawQuads(last + kQuadVertices - quads * kQuadVertices, quads);
}

bool CompositeEvaluator::DrawQuads(std::uint32_t first, std::uint32_t quads) {
    if (!taken_) return Fail("no state taken");
    for (std::uint32_t q = 0; q < quads; ++q) {
        // Floats 0 and 1 are the position and 4 to 7 two texture-coordinate pairs; 2 and 3 are
        // copied but not used.
        float v[kQuadVertices][8];
        for (std::uint32_t i = 0; i < kQuadVertices; ++i)
            std::memcpy(v[i], vertices_ + static_cast<std::size_t>(first + q * kQuadVertices + i) * stride_,
                        sizeof v[i]);
        // A fan: (0, 1, 2) and (0, 2, 3).
        Triangle(v[0], v[1], v[2]);
        Triangle(v[0], v[2], v[3]);
    }
    return true;
}

// Edge functions with the top-left rule: a centre on an edge belongs to the
// triangle when the edge is a top edge or a left edge.
void CompositeEvaluator::Triangle(const float* p0, const float* p1, const float* p2) {
    const double x0 = p0[0], y0 = p0[1], x1 = p1[0], y1 = p1[1], x2 = p2[0], y2 = p2[1];
    double area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
    // A degenerate triangle covers nothing, and its area would be a zero divisor in the
    // interpolation.
    if (area == 0) return;
    const float* p[3] = {p0, p1, p2};
    if (area < 0) {  // make the winding positive
        // Swapping the pointers moves position and texture coordinates together, so the
        // interpolation still matches the corners.
        std::swap(p[1], p[2]);
        area = -area;
    }
    const double X[3] = {p[0][0], p[1][0], p[2][0]}, Y[3] = {p[0][1], p[1][1], p[2][1]};
    // Twice the signed area of edge a-b with the point: positive inside, 0 on the edge.
    auto Edge = [&](int a, int b, double x, double y) {
        return (X[b] - X[a]) * (y - Y[a]) - (Y[b] - Y[a]) * (x - X[a]);
    };
    // With y growing downwards and positive winding (clockwise on screen),
    // a top edge runs exactly horizontally to the right, a left edge upwards.
    auto Owns = [&](int a, int b) { return (Y[a] == Y[b] && X[b] > X[a]) || Y[b] < Y[a]; };
    // Pixels are tested at whole coordinates, and the bounds are clipped to the target. A
    // rectangle from x = 0 to 4 fills columns 0 to 3: column 4 is visited, but lies on a right
    // edge and is not owned.
    const double minX = std::max(0.0, std::ceil(std::min({X[0], X[1], X[2]})));
    const double minY = std::max(0.0, std::ceil(std::min({Y[0], Y[1], Y[2]})));
    const double maxX = std::min<double>(target_.width - 1, std::floor(std::max({X[0], X[1], X[2]})));
    const double maxY = std::min<double>(target_.height - 1, std::floor(std::max({Y[0], Y[1], Y[2]})));
    for (double y = minY; y <= maxY; ++y)
        for (double x = minX; x <= maxX; ++x) {
            // Each weight comes from the edge opposite its vertex, and the three add up to area.
            const double w0 = Edge(1, 2, x, y), w1 = Edge(2, 0, x, y), w2 = Edge(0, 1, x, y);
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            // The diagonal of a quad runs in opposite directions in its two triangles, so just one
            // of them owns it. Without this, pixels on it would be blended twice.
            if ((w0 == 0 && !Owns(1, 2)) || (w1 == 0 && !Owns(2, 0)) || (w2 == 0 && !Owns(0, 1))) continue;
            float coords[4];
            for (int k = 0; k < 4; ++k)
                coords[k] = static_cast<float>((w0 * p[0][4 + k] + w1 * p[1][4 + k] + w2 * p[2][4 + k]) / area);
            Blend(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), Shade(coords));
        }
}

CompositeEvaluator::Colour CompositeEvaluator::Texel(const Target& t, std::int64_t x, std::int64_t y, const Stage& s) {
    const std::int64_t w = t.width, h = t.height;
    // The remainder keeps the sign of x, hence the second step: -1 with a width of 4 gives 3.
    if (s.addressU == kWrap) x = ((x % w) + w) % w;
    if (s.addressV == kWrap) y = ((y % h) + h) % h;
    // Every address mode other than wrap ends here with the border colour once the position is
    // outside.
    if (x < 0 || y < 0 || x >= w || y >= h) return s.border;
    return Read(memory_(t.address + static_cast<std::uint32_t>(y) * t.pitch +
                        static_cast<std::uint32_t>(x) * BytesOf(t.format)),
                t.format);
}

CompositeEvaluator::Colour CompositeEvaluator::Sample(const Stage& s, const Target& t, float u, float v) {
    // The quads are drawn at the texture's own scale: the magnification
    // filter decides (both filters are set alike by the 2D back end).
    const float x = u * static_cast<float>(t.width), y = v * static_cast<float>(t.height);
    if (s.magFilter < 2)
        return Texel(t, static_cast<std::int64_t>(std::floor(x)), static_cast<std::int64_t>(std::floor(y)), s);
    // Texel centres lie at half positions. At x = 2.25, fx is 1.75, so texel 1 weighs 0.25 and
    // texel 2 weighs 0.75. Near the left edge x0 can be -1, which Texel resolves by the address
    // mode.
    const float fx = x - 0.5f, fy = y - 0.5f;
    const float ix = std::floor(fx), iy = std::floor(fy);
    const float ax = fx - ix, ay = fy - iy;
    const std::int64_t x0 = static_cast<std::int64_t>(ix), y0 = static_cast<std::int64_t>(iy);
    const Colour top = Mix(Texel(t, x0, y0, s), Texel(t, x0 + 1, y0, s), 1.0f - ax);
    const Colour bottom = Mix(Texel(t, x0, y0 + 1, s), Texel(t, x0 + 1, y0 + 1, s), 1.0f - ax);
    return Mix(top, bottom, 1.0f - ay);
}

CompositeEvaluator::Colour CompositeEvaluator::Shade(const float* coords) {
    Colour current{1.0f, 1.0f, 1.0f, 1.0f};  // stage 0's current: the diffuse colour, white without one
    for (std::uint32_t n = 0; n < 2; ++n) {
        const Stage& s = stages_[n];
        if (s.colourOp == kOpDisable) break;
        const Colour tex = Sample(s, textures_[n], coords[2 * s.coordIndex], coords[2 * s.coordIndex + 1]);
        auto Arg = [&](std::uint32_t a) {
            Colour c;
            switch (a & kArgMask) {
            case kArgCurrent: c = current; break;
            case kArgTexture: c = tex; break;
            case kArgConstant: c = s.constant; break;
            default: break;
            }
            // Applied after the source is chosen, so it works on current, texture and constant
            // alike.
            if (a & kArgReplicate) c.r = c.g = c.b = c.a;
            return c;
        };
        auto Op = [&](std::uint32_t op, const Colour& a1, const Colour& a2) {
            switch (op) {
            case kOpArg1: return a1;
            case kOpArg2: return a2;
            case kOpModulate: return Colour{a1.r * a2.r, a1.g * a2.g, a1.b * a2.b, a1.a * a2.a};
            // The weight is this stage's texture alpha, whatever the two arguments are.
            case kOpBlendTextureAlpha: return Mix(a1, a2, tex.a);
            default: return current;
            }
        };
        // Colour and alpha are both worked out before current changes, so the alpha arguments
        // still see the previous stage's result.
        const Colour colour = Op(s.colourOp, Arg(s.colourArg1), Arg(s.colourArg2));
        // With the alpha operation disabled, the incoming alpha passes through while the colour is
        // still replaced.
        const Colour alpha = s.alphaOp == kOpDisable ? current : Op(s.alphaOp, Arg(s.alphaArg1), Arg(s.alphaArg2));
        current = {colour.r, colour.g, colour.b, alpha.a};
    }
    return current;
}

void CompositeEvaluator::Blend(std::uint32_t x, std::uint32_t y, const Colour& s) {
    std::uint8_t* p = memory_(target_.address + y * target_.pitch + x * BytesOf(target_.format));
    if (blendEnable_ == 0) {
        Write(p, target_.format, s);
        return;
    }
    // The whole destination pixel is read before the write, so every channel uses the old colour
    // and alpha.
    const Colour d = Read(p, target_.format);
    auto Channel = [&](float sc, float dc) {
        // With factors 5 and 6, a source of 0.8 at alpha 0.25 over 0.4 gives 0.2 + 0.3 = 0.5. Sums
        // above 1 are clamped when Write quantises them.
        return sc * Factor(srcBlend_, sc, s.a, dc, d.a) + dc * Factor(dstBlend_, sc, s.a, dc, d.a);
    };
    Write(p, target_.format, Colour{Channel(s.r, d.r), Channel(s.g, d.g), Channel(s.b, d.b), Channel(s.a, d.a)});
}

}  // namespace tb
