// Texture-stage programs against Mesa: for the operations GL's combine
// environment shares (select, modulate x1/x2/x4, add, add-signed x1/x2,
// subtract, blend-alpha and lerp as interpolate, dot3), with complement and
// alpha-replicate arguments and one to four stages, the 3.0-level program of
// the chain, run by the interpreter on 1x1 textures, gives Mesa's pixel
// within 2/255; the specular add equals GL's colour sum.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/shader_common/AllocatorFixture.h"
#include "WDDM/Interface/RsStateGroups.h"
#include "shader/frontend/FrontEnd.h"
#include "testbed/shaderir/IrInterpreter.h"
#include "testbed/shaderir/IrPrinter.h"
#include "tests/OSMesaContext.h"

namespace {

// Stage operations and argument selectors (the published texture-stage values).
enum : uint32_t {
    // These numbers go unchanged into the low five bits of the packed stage word, so none may
    // exceed 31. The three modulate values must also stay consecutive, because the scale is
    // computed from their distance to the first.
    kSelect1 = 2,
    kSelect2 = 3,
    kModulate = 4,
    kModulate2x = 5,
    kModulate4x = 6,
    kAdd = 7,
    kAddSigned = 8,
    kAddSigned2x = 9,
    kSubtract = 10,
    kBlendDiffuseAlpha = 12,
    kBlendTextureAlpha = 13,
    kBlendFactorAlpha = 14,
    kBlendCurrentAlpha = 16,
    kDot3 = 24,
    kLerp = 26,
};
// The low four bits choose the source and the two flags sit above them, so a selector fits in six
// bits. For example 0x32 is one minus the texture's alpha, spread over all components.
enum : uint32_t { kDiffuse = 0, kCurrent = 1, kTexture = 2, kFactor = 3, kComplement = 0x10, kReplicate = 0x20 };

// The braced initialisers depend on this order, with the third argument last although it is packed
// first. In SetCombiner only the lerp reads it, as its weight.
struct Op {
    uint32_t op, a1, a2, a0;
};
struct Stage {
    Op colour, alpha;
};

using Rgba = std::array<float, 4>;
// The colours are whole multiples of 1/255, so eight-bit storage on the GL side adds no error of
// its own.
const Rgba kPrimary = {204 / 255.f, 77 / 255.f, 140 / 255.f, 178 / 255.f};
const Rgba kSecondary = {26 / 255.f, 64 / 255.f, 13 / 255.f, 0};
const Rgba kFactorColour = {89 / 255.f, 153 / 255.f, 230 / 255.f, 102 / 255.f};
// Each unit has its own texel, so sampling the wrong stage changes the result.
const uint8_t kTexels[4][4] = {{200, 50, 120, 180}, {30, 220, 90, 60}, {128, 128, 255, 240}, {10, 170, 40, 128}};

// The flags are masked off before the source is chosen. For the first unit GL_PREVIOUS is the
// primary colour, which gives the current value a defined start.
GLenum GlSource(uint32_t a) {
    switch (a & 0xF) {
    case kDiffuse: return GL_PRIMARY_COLOR;
    case kCurrent: return GL_PREVIOUS;
    case kTexture: return GL_TEXTURE;
    default: return GL_CONSTANT;
    }
}
// GL accepts only alpha operands in an alpha combiner, so bAlpha forces them whatever the
// replicate flag says. In a colour combiner 0x12 gives one minus the source colour and 0x22 the
// source alpha.
GLenum GlOperand(uint32_t a, bool bAlpha) {
    const bool comp = (a & kComplement) != 0;
    if (bAlpha || (a & kReplicate)) return comp ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    return comp ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// One combiner (colour or alpha) of a unit.
void SetCombiner(const Op& o, bool bAlpha) {
    const GLenum mode = bAlpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum src[3] = {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB};
    const GLenum srcA[3] = {GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA, GL_SOURCE2_ALPHA};
    const GLenum opd[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
    const GLenum opdA[3] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
    auto arg = [&](int i, uint32_t a) {
        glTexEnvi(GL_TEXTURE_ENV, bAlpha ? srcA[i] : src[i], GlSource(a));
        glTexEnvi(GL_TEXTURE_ENV, bAlpha ? opdA[i] : opd[i], GlOperand(a, bAlpha));
    };
    // The two select operations keep this default and differ only in which argument they put into
    // slot 0.
    GLenum fn = GL_REPLACE;
    float scale = 1;
    switch (o.op) {
    case kSelect1: arg(0, o.a1); break;
    case kSelect2: arg(0, o.a2); break;
    case kModulate:
    case kModulate2x:
    case kModulate4x:
        // The shift gives the scale: operation 4 gives 1, 5 gives 2 and 6 gives 4.
        fn = GL_MODULATE, scale = static_cast<float>(1 << (o.op - kModulate)), arg(0, o.a1), arg(1, o.a2);
        break;
    case kAdd: fn = GL_ADD, arg(0, o.a1), arg(1, o.a2); break;
    case kAddSigned:
    case kAddSigned2x: fn = GL_ADD_SIGNED, scale = o.op == kAddSigned2x ? 2.f : 1.f, arg(0, o.a1), arg(1, o.a2); break;
    case kSubtract: fn = GL_SUBTRACT, arg(0, o.a1), arg(1, o.a2); break;
    case kBlendDiffuseAlpha:
    case kBlendTextureAlpha:
    case kBlendFactorAlpha:
    case kBlendCurrentAlpha: {
        const uint32_t x = o.op == kBlendDiffuseAlpha   ? kDiffuse
                           : o.op == kBlendTextureAlpha ? kTexture
                           : o.op == kBlendFactorAlpha  ? kFactor
                                                        : kCurrent;
        // GL interpolates as arg0 * arg2 + arg1 * (1 - arg2). The weight is an alpha value, so the
        // replicate flag is added to make the colour combiner read alpha too.
        fn = GL_INTERPOLATE, arg(0, o.a1), arg(1, o.a2), arg(2, x | kReplicate);
        break;
    }
    case kLerp: fn = GL_INTERPOLATE, arg(0, o.a1), arg(1, o.a2), arg(2, o.a0); break;
    case kDot3: fn = GL_DOT3_RGBA, arg(0, o.a1), arg(1, o.a2); break;
    default: break;
    }
    // Function and scale are written on every call because GL keeps them between draws: a scale of
    // 4 from an earlier program would otherwise remain in a plain add.
    glTexEnvi(GL_TEXTURE_ENV, mode, fn);
    glTexEnvf(GL_TEXTURE_ENV, bAlpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
}

// The same stage list goes down two paths, Mesa for the fixed-function draw and Ours for the
// translated program, and the test compares the two colours. The context, the textures and the
// stage group are made once and reused for all rounds, so each path has to overwrite or clear what
// the round before left.
class MesaStagesTest : public shadertest::WithAllocator {
protected:
    void SetUp() override {
        WithAllocator::SetUp();
        ASSERT_TRUE(ctx.Create(OSMESA_RGBA, 0));
        ASSERT_TRUE(ctx.MakeCurrent(buffer, GL_UNSIGNED_BYTE, 4, 4));
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
        ASSERT_GE(units, 4);
        glGenTextures(4, textures);
        for (int i = 0; i < 4; ++i) {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels[i]);
            // The default minifying filter expects mipmaps. With only level 0 loaded the texture
            // would be incomplete and the unit would act as if texturing were off.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        pixel = MNew<PixelStageGroup>();
        pixel->Init(nullptr);
        pixel->uiHardwareLevel = 6;
    }
    void TearDown() override {
        // The arrays are emptied before their group is deleted, the textures go while the context
        // still exists, and the allocator is shut down last because the group came from it.
        pixel->oStages.Resize(0, TextureStageRecord{});
        pixel->oSamplers.Resize(0, SamplerRecord{});
        MDelete(pixel);
        glDeleteTextures(4, textures);
        ctx.Reset();
        WithAllocator::TearDown();
    }

    Rgba Mesa(const std::vector<Stage>& stages, bool bSpecular) {
        // All four units are visited even for a single stage, since a unit enabled by an earlier
        // round would otherwise still take part.
        for (int i = 0; i < 4; ++i) {
            glActiveTexture(GL_TEXTURE0 + i);
            if (i >= static_cast<int>(stages.size())) {
                glDisable(GL_TEXTURE_2D);
                continue;
            }
            glEnable(GL_TEXTURE_2D);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kFactorColour.data());
            SetCombiner(stages[i].colour, false);
            // GL_DOT3_RGBA writes the dot product to alpha as well, so the alpha combiner is not
            // set. Ours still packs the alpha operation, so alpha matches only if the translated
            // program lets the dot product win.
            if (stages[i].colour.op != kDot3) SetCombiner(stages[i].alpha, true);
        }
        if (bSpecular)
            glEnable(GL_COLOR_SUM);
        else
            glDisable(GL_COLOR_SUM);
        glClear(GL_COLOR_BUFFER_BIT);
        glSecondaryColor3fv(kSecondary.data());
        glColor4fv(kPrimary.data());
        glBegin(GL_QUADS);
        // The matrices are left at identity, so corners at -1 and 1 cover the whole viewport, and
        // one colour for all corners makes the quad uniform.
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glEnd();
        glFinish();
        // This is pixel (1, 1) of a buffer four pixels wide: 4 bytes * (4 + 1) = offset 20, away
        // from the edges.
        const GLubyte* p = buffer + 4 * (4 + 1);
        return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
    }

    Rgba Ours(const std::vector<Stage>& stages, bool bSpecular, std::string* pListing) {
        pixel->oStages.Resize(0, TextureStageRecord{});
        pixel->oSamplers.Resize(0, SamplerRecord{});
        // The word holds the operation in bits 0 to 4, a0 from bit 5, a1 from bit 11, a2 from bit
        // 17 and a colour mark in bit 23. A colour modulate of texture and current is 4 | 2 << 11
        // | 1 << 17 | 1 << 23 = 0x821004.
        auto field = [](const Op& o, bool bColour) {
            return o.op | o.a0 << 5 | o.a1 << 11 | o.a2 << 17 | (bColour ? 1u << 23 : 0u);
        };
        for (const Stage& s : stages) {
            TextureStageRecord t{};
            t.uiOp1 = field(s.colour, true);
            t.uiOp2 = field(s.alpha, false);
            SamplerRecord sa{};
            // The address only marks a texture as bound. There is no object behind it, so nothing
            // on this path may dereference it; the texel values reach the interpreter separately
            // below.
            sa.poTexture = reinterpret_cast<RsDrawResource*>(16);
            pixel->oStages.Append(t);
            pixel->oSamplers.Append(sa);
        }
        TextureStageRecord off{};
        // Operation 1 is the published disable value. This extra record closes the chain, so four
        // stages make five records.
        off.uiOp1 = off.uiOp2 = 1;
        pixel->oStages.Append(off);
        pixel->oSamplers.Append(SamplerRecord{});
        ShaderInterface iface;
        iface.Reset(6);
        iface.iLevel = 4;
        iface.uiFlags = ShaderInterface::kColourMaskFlag | (bSpecular ? ShaderInterface::kSpecularAddFlag : 0u);
        PixelFrontEnd fe;
        PsTranslator30* out = nullptr;
        EXPECT_EQ(fe.Translate(pixel, nullptr, &iface, &out), 1u);
        // A failed translation has already been recorded by the check above; returning here avoids
        // running a null program.
        if (out == nullptr) return {};
        irrun::Machine m;
        m.inputs[0] = {kPrimary[0], kPrimary[1], kPrimary[2], kPrimary[3]};
        m.inputs[1] = {kSecondary[0], kSecondary[1], kSecondary[2], kSecondary[3]};
        m.constants[31744] = {kFactorColour[0], kFactorColour[1], kFactorColour[2], kFactorColour[3]};
        m.constants[31969] = {0, 1, 1, 0.5f};
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 4; ++c) m.texels[i][c] = kTexels[i][c] / 255.f;
        EXPECT_TRUE(m.Run(*out));
        *pListing = irprint::Program(*out);
        // The program belongs to this function after Translate, and the listing must be printed
        // before it is freed.
        delete out;
        return {m.colourOut[0][0], m.colourOut[0][1], m.colourOut[0][2], m.colourOut[0][3]};
    }

    // Mesa renders straight into this array of 4 x 4 RGBA pixels. It is declared before the
    // context, so it is destroyed after it.
    GLubyte buffer[4 * 4 * 4] = {};
    mesapeer::MesaContext ctx;
    GLuint textures[4] = {};
    PixelStageGroup* pixel = nullptr;
};

TEST_F(MesaStagesTest, StageChainsMatchTheCombineEnvironment) {
    const uint32_t colourOps[] = {
        kSelect1,           kSelect2,     kModulate, kModulate2x,        kModulate4x,        kAdd,
        kAddSigned,         kAddSigned2x, kSubtract, kBlendDiffuseAlpha, kBlendTextureAlpha, kBlendFactorAlpha,
        kBlendCurrentAlpha, kLerp,        kDot3};
    // There is no dot3 here because GL has no such function for an alpha combiner.
    const uint32_t alphaOps[] = {kSelect1,   kSelect2,  kModulate,          kModulate2x,        kAdd,
                                 kAddSigned, kSubtract, kBlendTextureAlpha, kBlendCurrentAlpha, kLerp};
    const uint32_t sources[] = {kDiffuse, kCurrent, kTexture, kFactor};
    // A fixed seed gives the same programs on each run, so a reported round number can be
    // reproduced. Adding, removing or reordering a call to next changes all the programs after it.
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The upper bits are used because the low bits of this kind of generator repeat after very
        // short periods.
        return (seed >> 16) % n;
    };
    auto argument = [&](bool bReplicate) {
        uint32_t a = sources[next(4)];
        if (next(3) == 0) a |= kComplement;
        if (bReplicate && next(4) == 0) a |= kReplicate;
        return a;
    };
    int compared = 0;
    for (int round = 0; round < 240; ++round) {
        std::vector<Stage> stages(1 + next(4));
        for (Stage& s : stages) {
            // Braced initialisers are evaluated from left to right, which keeps the order of the
            // random draws fixed. The division by 4 turns bytes into a count of uint32_t elements.
            s.colour = {colourOps[next(sizeof colourOps / 4)], argument(true), argument(true), argument(true)};
            s.alpha = {alphaOps[next(sizeof alphaOps / 4)], argument(false), argument(false), argument(false)};
        }
        const bool specular = next(2) == 0;
        std::string listing;
        const Rgba ours = Ours(stages, specular, &listing);
        const Rgba mesa = Mesa(stages, specular);
        for (int c = 0; c < 4; ++c) {
            // The interpreter's result is clamped and rounded as an eight-bit buffer would store
            // it: 1.3 becomes 1, and 0.5 becomes 128/255.
            const float q = std::round(std::min(1.f, std::max(0.f, ours[c])) * 255.f) / 255.f;
            ASSERT_NEAR(q, mesa[c], 2.f / 255.f) << "round " << round << " component " << c << "\n" << listing;
        }
        ++compared;
    }
    EXPECT_EQ(compared, 240);
}

}  // namespace
