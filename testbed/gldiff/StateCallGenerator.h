// Seeded random GL call sequences for the differential tests against a peer
// implementation: state commands with valid and invalid arguments (enums,
// ranges, calls inside glBegin/glEnd, stack depths) and texture image round
// trips. A sequence is plain data, made once and then replayed on each side
// by the caller, so that both sides see the same calls.
//
// Arguments whose answers GL 2.0 leaves to the implementation
// are not drawn (the limits listed below); everything else is.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace gldiff {

enum class Op : std::uint8_t {
    Enable,
    Disable,
    IsEnabled,
    DepthFunc,
    AlphaFunc,
    BlendFunc,
    StencilFunc,
    StencilOp,
    StencilMask,
    CullFace,
    FrontFace,
    PolygonMode,
    ShadeModel,
    LogicOp,
    ClearColor,
    ClearDepth,
    ClearStencil,
    DepthMask,
    ColorMask,
    LineWidth,
    PointSize,
    DepthRange,
    Viewport,
    Scissor,
    MatrixMode,
    PushMatrix,
    PopMatrix,
    Translate,
    Rotate,
    Scale,
    LoadIdentity,
    Begin,
    End,
    PushAttrib,
    PopAttrib,
    Hint,
    Fogf,
    Fogi,
    PixelStorei,
    LineStipple,
    PolygonOffset,
    BlendEquation,
    BlendColor,
    // Texture image round trip: glTexImage2D, an optional glTexSubImage2D,
    // then glGetTexImage of the level (compared byte for byte).
    TexRoundTrip,
    Count
};

struct Call {
    Op op = Op::Enable;
    std::int32_t i[8] = {};
    float f[4] = {};
    std::vector<std::uint8_t> bytes;  // texel data of a round trip
};

// Implementation-dependent limits the generator stays inside, listed once:
// - user clip planes 0-5 (GL 2.0's minimum is 6; more is the implementation's);
// - the projection and texture matrix stacks: depth 2 (GL's minimum), the
//   modelview stack 32, the attribute stack 16 (both GL's minimum);
// - no imaging-subset capabilities (GL_HISTOGRAM and kin: the subset is optional);
// - texture sizes of at most 8 x 8 (far below every maximum);
// - no primitive mode past GL_POLYGON (later GL versions give 10 and up a
//   meaning, and the peer may take them);
// - stencil references inside the stencil range (a reference outside it is
//   kept as given here and read back clamped by the peer), and stencil
//   clear values inside it too (one outside is read back as given by the
//   peer, masked here: GL 2.0 section 4.2.3 masks it only when used).
inline constexpr int kMaxPlanes = 6, kSmallStack = 2, kAttribStack = 16, kModelviewStack = 32;

class Generator {
public:
    explicit Generator(std::uint32_t uiSeed) : m_oRandom(uiSeed) {}

    std::vector<Call> Sequence(int iLength) {
        std::vector<Call> out;
        for (int n = 0; n < iLength; ++n) out.push_back(Next());
        return out;
    }

private:
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_oRandom); }
    float Float(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_oRandom); }
    bool Chance(int iPercent) { return Int(0, 99) < iPercent; }
    template <class T, std::size_t N>
    T Pick(const T (&a)[N]) {
        return a[static_cast<std::size_t>(Int(0, int(N) - 1))];
    }
    // A valid enum from the list, or now and then one no command takes.
    template <std::size_t N>
    std::int32_t Enum(const std::int32_t (&a)[N]) {
        return Chance(8) ? 0x1234 : Pick(a);
    }

    static Call MakeCall(Op eOp) {
        Call c;
        c.op = eOp;
        return c;
    }

    Call Next() {
        Call c = MakeCall(static_cast<Op>(Int(0, int(Op::Count) - 1)));
        // Inside glBegin/glEnd most calls are refused: a primitive stays open
        // for a few calls only.
        if (m_bOpen && Chance(40)) c.op = Op::End;
        static constexpr std::int32_t kCaps[] = {0x0B50, 0x0B71, 0x0BE2, 0x0B90, 0x0BC0, 0x0C11, 0x0B44, 0x0BD0,
                                                 0x0B20, 0x0B24, 0x0B10, 0x0B41, 0x0B60, 0x0BA1, 0x0BF2, 0x4000,
                                                 0x4007, 0x3000, 0x3005, 0x0DE1, 0x8037, 0x0B57, 0x803A, 0x0B42};
        static constexpr std::int32_t kFuncs[] = {0x200, 0x201, 0x202, 0x203, 0x204, 0x205, 0x206, 0x207};
        static constexpr std::int32_t kSrc[] = {0, 1, 0x300, 0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307, 0x308};
        static constexpr std::int32_t kDst[] = {0, 1, 0x300, 0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307};
        static constexpr std::int32_t kStencilOps[] = {0, 0x1E00, 0x1E01, 0x1E02, 0x1E03, 0x150A, 0x8507, 0x8508};
        static constexpr std::int32_t kFaces[] = {0x404, 0x405, 0x408};
        static constexpr std::int32_t kModes[] = {0x1B00, 0x1B01, 0x1B02};
        static constexpr std::int32_t kMatrices[] = {0x1700, 0x1701, 0x1702};
        static constexpr std::int32_t kPrimitives[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        static constexpr std::int32_t kHints[] = {0x0C50, 0x0C51, 0x0C52, 0x0C53, 0x0C54, 0x8192};
        static constexpr std::int32_t kHintModes[] = {0x1100, 0x1101, 0x1102};
        static constexpr std::int32_t kLogicOps[] = {0x1500, 0x1501, 0x1503, 0x1505, 0x1506, 0x150A, 0x150F};
        static constexpr std::int32_t kEquations[] = {0x8006, 0x8007, 0x8008, 0x800A, 0x800B};
        switch (c.op) {
        case Op::Enable:
        case Op::Disable:
        case Op::IsEnabled: c.i[0] = Enum(kCaps); break;
        case Op::DepthFunc: c.i[0] = Enum(kFuncs); break;
        case Op::AlphaFunc:
            c.i[0] = Enum(kFuncs);
            c.f[0] = Float(-0.5f, 1.5f);
            break;
        case Op::BlendFunc:
            c.i[0] = Enum(kSrc);
            c.i[1] = Enum(kDst);
            break;
        case Op::StencilFunc:
            c.i[0] = Enum(kFuncs);
            c.i[1] = Int(0, 255);
            c.i[2] = Int(0, 255);
            break;
        case Op::StencilOp:
            c.i[0] = Enum(kStencilOps);
            c.i[1] = Enum(kStencilOps);
            c.i[2] = Enum(kStencilOps);
            break;
        case Op::StencilMask: c.i[0] = Int(0, 255); break;
        case Op::CullFace: c.i[0] = Enum(kFaces); break;
        case Op::FrontFace: c.i[0] = Chance(8) ? 0x1234 : Int(0x900, 0x901); break;
        case Op::PolygonMode:
            c.i[0] = Enum(kFaces);
            c.i[1] = Enum(kModes);
            break;
        case Op::ShadeModel: c.i[0] = Chance(8) ? 0x1234 : Int(0x1D00, 0x1D01); break;
        case Op::LogicOp: c.i[0] = Enum(kLogicOps); break;
        case Op::ClearColor:
        case Op::BlendColor:
            for (float& v : c.f) v = Float(-0.5f, 1.5f);
            break;
        case Op::ClearDepth: c.f[0] = Float(-0.5f, 1.5f); break;
        case Op::ClearStencil: c.i[0] = Int(0, 255); break;
        case Op::DepthMask: c.i[0] = Int(0, 1); break;
        case Op::ColorMask:
            for (int k = 0; k < 4; ++k) c.i[k] = Int(0, 1);
            break;
        case Op::LineWidth:
        case Op::PointSize: c.f[0] = Chance(10) ? Float(-2.0f, 0.0f) : Float(0.5f, 8.0f); break;
        case Op::DepthRange:
            c.f[0] = Float(-0.5f, 1.5f);
            c.f[1] = Float(-0.5f, 1.5f);
            break;
        case Op::Viewport:
        case Op::Scissor:
            c.i[0] = Int(-10, 60);
            c.i[1] = Int(-10, 40);
            c.i[2] = Int(-2, 70);
            c.i[3] = Int(-2, 50);
            break;
        case Op::MatrixMode: c.i[0] = Pick(kMatrices); break;
        case Op::Translate:
        case Op::Scale:
        case Op::Rotate:
            for (float& v : c.f) v = Float(-3.0f, 3.0f);
            break;
        case Op::Begin: c.i[0] = Pick(kPrimitives); break;
        case Op::PushAttrib: c.i[0] = Pick(kAttribMasks); break;
        case Op::Hint:
            c.i[0] = Enum(kHints);
            c.i[1] = Pick(kHintModes);
            break;
        case Op::Fogf: {
            static constexpr std::int32_t kNames[] = {0x0B62, 0x0B63, 0x0B64};  // density, start, end
            c.i[0] = Enum(kNames);
            c.f[0] = Float(-1.0f, 4.0f);
            break;
        }
        case Op::Fogi: {
            static constexpr std::int32_t kFogModes[] = {0x0800, 0x0801, 0x2601};
            c.i[0] = 0x0B65;
            c.i[1] = Enum(kFogModes);
            break;
        }
        case Op::PixelStorei: {
            static constexpr std::int32_t kNames[] = {0x0CF5, 0x0D05, 0x0CF2, 0x0D02, 0x0CF3, 0x0D03, 0x0CF4, 0x0D04};
            c.i[0] = Enum(kNames);
            c.i[1] = Int(-1, 9);
            break;
        }
        case Op::LineStipple:
            c.i[0] = Int(-1, 300);
            c.i[1] = Int(0, 0xFFFF);
            break;
        case Op::PolygonOffset:
            c.f[0] = Float(-4, 4);
            c.f[1] = Float(-4, 4);
            break;
        case Op::BlendEquation: c.i[0] = Enum(kEquations); break;
        case Op::TexRoundTrip: MakeRoundTrip(c); break;
        default: break;
        }
        // Keep the stacks within the depths every implementation has.
        if (c.op == Op::PushMatrix && !Push(m_iMatrix == 0 ? kModelviewStack : kSmallStack, m_aiMatrixDepth[m_iMatrix]))
            c.op = Op::PopMatrix;
        if (c.op == Op::PopMatrix && m_aiMatrixDepth[m_iMatrix] > 0 && !m_bOpen) --m_aiMatrixDepth[m_iMatrix];
        if (c.op == Op::PushAttrib && !Push(kAttribStack, m_iAttribDepth)) c.op = Op::PopAttrib;
        if (c.op == Op::PopAttrib && m_iAttribDepth > 0 && !m_bOpen) {
            --m_iAttribDepth;
            // A popped attribute group may bring back another matrix mode.
            m_iMatrix = -1;
        }
        if (c.op == Op::MatrixMode && !m_bOpen) m_iMatrix = c.i[0] - 0x1700;
        if (m_iMatrix < 0) {
            // Unknown after a pop: set it again, outside a primitive.
            if (!m_bOpen) {
                c = MakeCall(Op::MatrixMode);
                c.i[0] = 0x1700;
                m_iMatrix = 0;
            } else {
                c = MakeCall(Op::End);
            }
        }
        if (c.op == Op::Begin && !m_bOpen && c.i[0] <= 9)
            m_bOpen = true;
        else if (c.op == Op::End)
            m_bOpen = false;
        return c;
    }

    bool Push(int iMax, int& iDepth) {
        if (m_bOpen) return true;  // refused inside a primitive: no depth change
        if (iDepth + 1 >= iMax) return false;
        ++iDepth;
        return true;
    }

    void MakeRoundTrip(Call& c) {
        struct Form {
            std::int32_t format, type, bytes;
        };
        // Internal formats whose texels both sides keep exactly.
        static constexpr std::int32_t kInternal[] = {0x8058, 0x8051, 0x8040, 0x8045, 0x804B, 0x803C,
                                                     0x1908, 0x1907, 0x1909, 0x190A, 0x1906};
        static constexpr Form kForms[] = {{0x1908, 0x1401, 4}, {0x1907, 0x1401, 3}, {0x80E1, 0x1401, 4},
                                          {0x80E0, 0x1401, 3}, {0x1909, 0x1401, 1}, {0x190A, 0x1401, 2},
                                          {0x1906, 0x1401, 1}, {0x1903, 0x1401, 1}, {0x1904, 0x1401, 1},
                                          {0x1905, 0x1401, 1}, {0x1908, 0x8367, 4}, {0x80E1, 0x8367, 4}};
        const Form up = Pick(kForms), down = Pick(kForms);
        const int w = 1 << Int(0, 3), h = 1 << Int(0, 3);
        c.i[0] = Pick(kInternal);
        c.i[1] = w;
        c.i[2] = h;
        c.i[3] = up.format;
        c.i[4] = up.type;
        c.i[5] = down.format;
        c.i[6] = down.type;
        c.i[7] = Chance(50) ? Int(0, w - 1) : -1;  // a sub-image's x, or none
        c.bytes.resize(static_cast<std::size_t>(w * h * up.bytes));
        for (std::uint8_t& b : c.bytes) b = static_cast<std::uint8_t>(Int(0, 255));
    }

    static constexpr std::int32_t kAttribMasks[] = {0x1,   0x4,    0x8,    0x20,   0x40,
                                                    0x100, 0x1000, 0x4000, 0x8000, 0x000FFFFF};
    std::mt19937 m_oRandom;
    bool m_bOpen = false;
    int m_iMatrix = 0;
    int m_aiMatrixDepth[3] = {};
    int m_iAttribDepth = 0;
};

}  // namespace gldiff
