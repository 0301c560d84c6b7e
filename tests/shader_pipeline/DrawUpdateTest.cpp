// The draw-time constant update's dispatcher over a recording policy whose
// steps set the dirty bits the real ones set (the transform step marks the
// lights and the world-views, the viewport step the clip scale): which steps
// run, in which order, and what the dirty word holds afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shader/pipeline/DrawUpdate.h"

namespace {

using namespace drawupdate;

struct Recorder {
    MUINT32 d = kAll;
    std::vector<std::string> ran;
    std::string fail;                 // the step that answers 0
    MUINT32 transformSets = 0;        // dirty bits the transform step sets
    MUINT32 viewportSets = 0;         // dirty bits the viewport step sets
    std::vector<MUINT32> lightTypes;  // one type per light
    std::vector<bool> gatherBits;     // bit 2 of each program record

    MUINT32& Dirty() { return d; }
    MBOOL Step(const std::string& n) {
        ran.push_back(n);
        return n == fail ? MFALSE : MTRUE;
    }
    MBOOL UpdateResourceBudgets() { return Step("budgets"); }
    MBOOL UpdatePixelOffset() { return Step("offset"); }
    MBOOL UpdateTransforms(bool dbl, bool lightsOnly) {
        d |= transformSets;
        return Step(std::string(lightsOnly ? "clipmatrices" : "transforms") + (dbl ? "D" : ""));
    }
    MUINT32 LightCount() const { return static_cast<MUINT32>(lightTypes.size()); }
    MUINT32 LightType(MUINT32 i) const { return lightTypes[i]; }
    MBOOL UpdatePointLight(MUINT32 i, bool) { return Step("point" + std::to_string(i)); }
    MBOOL UpdateDirectionalLight(MUINT32 i, bool) { return Step("dir" + std::to_string(i)); }
    MBOOL UpdateWeightPair() { return Step("weight"); }
    MBOOL UpdateFogConstants() { return Step("fog"); }
    MBOOL UpdateViewportConstants() {
        d |= viewportSets;
        return Step("viewport");
    }
    MBOOL UpdateClipPlanes(bool dbl) { return Step(dbl ? "clipD" : "clip"); }
    MBOOL UpdatePointConstants() { return Step("pointsize"); }
    MBOOL UploadSignTable() { return Step("sign"); }
    MBOOL BindAuxiliaryTextures() { return Step("aux"); }
    MBOOL RefreshPixelBinding() { return Step("pixelbind"); }
    MBOOL SelectVec4Store() { return Step("vec4"); }
    MBOOL RefreshVertexBinding() { return Step("vertexbind"); }
    MBOOL UploadVertexConstantBuffers() { return Step("vcb"); }
    MBOOL UploadPixelConstantBuffers() { return Step("pcb"); }
    MBOOL UpdateVertexSamplerConstants() { return Step("vsamplers"); }
    MBOOL UpdatePixelSamplerConstants() { return Step("psamplers"); }
    MBOOL UpdateFaceSign() { return Step("face"); }
    MUINT32 RecordCount() const { return static_cast<MUINT32>(gatherBits.size()); }
    bool RecordWantsGather(MUINT32 i) const { return gatherBits[i]; }
    MBOOL GatherProgramConstants() { return Step("gather"); }
};

const MUINT32 kMasks[kTriggerMasks] = {1u << 4,  1u << 5,  1u << 6,  1u << 7,  1u << 8,  1u << 9,  1u << 10, 1u << 11,
                                       1u << 12, 1u << 13, 1u << 14, 1u << 15, 1u << 16, 1u << 17, 1u << 18};

// Both stages on, a pixel shader, the fixed-function vertex path, OpenGL
// side, clip plane 0 enabled, constant-buffer textures in both sets.
ChangeWords GlFixed() {
    ChangeWords w{};
    w.ucVertexOptionA = 0x80 | 0x02;
    w.uiGeneration = 6;
    w.uiPixelShader = 7;
    w.bPixelStage = w.bVertexStage = w.bFixedPath = 1;
    w.uiVertexSetFlags = w.uiPixelSetFlags = 2;
    w.puiMasks = kMasks;
    return w;
}

using Steps = std::vector<std::string>;

TEST(DrawUpdate, FreshPipelineRunsEveryStepOfItsStagesInOrderThenNothing) {
    Recorder r;
    r.lightTypes = {3, 1, 0, 4, 2};
    r.gatherBits = {false, false};
    ChangeWords w = GlFixed();
    w.ucPixelAux = 0x20 | 0x04;
    ASSERT_TRUE(drawupdate::Run(r, w));
    EXPECT_EQ(r.ran, (Steps{"budgets",    "transforms", "dir0",      "point1",    "point4",    "weight",    "fog",
                            "viewport",   "clip",       "pointsize", "sign",      "aux",       "pixelbind", "vec4",
                            "vertexbind", "vcb",        "pcb",       "vsamplers", "psamplers", "face",      "gather"}));
    EXPECT_EQ(r.d, 0u);
    // The same draw again: no step, and no gather while no record asks.
    r.ran.clear();
    ASSERT_TRUE(drawupdate::Run(r, w));
    EXPECT_TRUE(r.ran.empty());
    // A record still holding bit 2 (its constants not yet emitted) gathers again.
    r.gatherBits = {false, true};
    ASSERT_TRUE(drawupdate::Run(r, w));
    EXPECT_EQ(r.ran, Steps{"gather"});
    EXPECT_EQ(r.d, 0u);
}

TEST(DrawUpdate, StepsThatSetDirtyBitsTriggerTheirFollowers) {
    Recorder r;
    r.d = 0;
    r.transformSets = kLights | kWorldViews;
    r.viewportSets = kClipScale;
    r.lightTypes = {1};
    ChangeWords w = GlFixed();
    w.ucVertexOptionB = 1;     // double precision
    w.uiVertex = 1u << 3;      // world changed
    w.ullOutput = 1ull << 56;  // viewport changed
    ASSERT_TRUE(drawupdate::Run(r, w));
    // The world-views' bit becomes the vertex upload; the lights and the
    // clip planes follow the bits their predecessors set.
    EXPECT_EQ(r.ran, (Steps{"transformsD", "point0", "viewport", "clipD", "vcb"}));
    EXPECT_EQ(r.d, 0u);
}

struct PathCase {
    const char* name;
    MUINT32 bVertexStage, bFixedPath, ucOptionA, uiGeneration, uiVertex;
    Steps expected;
};

class DrawUpdatePaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(DrawUpdatePaths, ChangedInputsRunTheirSteps) {
    const PathCase& c = GetParam();
    Recorder r;
    r.d = 0;
    ChangeWords w = GlFixed();
    w.bVertexStage = c.bVertexStage;
    w.bFixedPath = c.bFixedPath;
    w.ucVertexOptionA = static_cast<MUINT8>(c.ucOptionA);
    w.uiGeneration = c.uiGeneration;
    w.uiVertex = c.uiVertex;
    w.auiPixel[0] = 1u << 1;   // pixel shader constants changed
    w.ullOutput = 1ull << 55;  // viewport changed (output byte 6 bit 7)
    ASSERT_TRUE(drawupdate::Run(r, w));
    EXPECT_EQ(r.ran, c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawUpdatePaths,
    ::testing::Values(
        // Vertex stage off, OpenGL: the pixel offset alone in place of the
        // vertex steps; pixel constants upload.
        PathCase{"gl vertex off", 0, 1, 0x82, 6, 0x78, {"offset", "pcb"}},
        // Vertex stage off, Direct3D at generation 5: no pixel upload.
        PathCase{"d3d gen5 vertex off", 0, 1, 0x02, 5, 0x78, {}},
        // Direct3D at generation 6 uploads.
        PathCase{"d3d gen6 vertex off", 0, 1, 0x02, 6, 0, {"pcb"}},
        // Shader path with a clip plane: light-and-clip matrices only, and
        // the vertex constants' bit (change bit 8) becomes the upload.
        PathCase{"shader clip", 1, 0, 0x82, 6, 0x130, {"clipmatrices", "viewport", "clip", "vcb", "pcb"}},
        // Shader path without a clip plane: no transform step at all.
        PathCase{"shader no clip", 1, 0, 0x80, 6, 0x30, {"viewport", "pcb"}},
        // Fixed path, Direct3D generation 5: the full transform, no pixel upload.
        PathCase{"fixed d3d gen5", 1, 1, 0x00, 5, 0x40, {"transforms", "viewport"}},
        // Fixed path: blend weight changed.
        PathCase{"fixed weight", 1, 1, 0x80, 6, 1u << 11, {"weight", "viewport", "pcb"}}),
    [](const ::testing::TestParamInfo<PathCase>& i) {
        std::string n = i.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST(DrawUpdate, TriggerMasksAndByteBitsSelectTheirSteps) {
    struct Case {
        void (*set)(ChangeWords&);
        Steps expected;
    };
    const Case cases[] = {
        {[](ChangeWords& w) { w.auiPixel[0] = 1u << 13; }, {"budgets"}},
        {[](ChangeWords& w) { w.auiPixel[1] = 1u << 5; }, {"pixelbind"}},
        {[](ChangeWords& w) { w.auiPixel[5] = 1u << 8; }, {"pixelbind"}},
        {[](ChangeWords& w) { w.uiRasterOption = 1u << 9; }, {"pixelbind"}},
        {[](ChangeWords& w) { w.auiPixel[0] = 1u << 14; }, {"vec4"}},
        {[](ChangeWords& w) { w.uiVertexWord3 = 1u << 13; }, {"vertexbind"}},
        {[](ChangeWords& w) { w.uiFog = 1u << 18; }, {"vertexbind"}},
        {[](ChangeWords& w) { w.ullOutput = 1ull << (32 + 17); }, {"vertexbind"}},
        {[](ChangeWords& w) { w.uiLightChange = 1; }, {"vertexbind"}},
        {[](ChangeWords& w) { w.uiVertex = 1u << 21; }, {"vsamplers"}},
        {[](ChangeWords& w) { w.uiVertex = 1u << 22; }, {"psamplers"}},
        {[](ChangeWords& w) { w.auiPixel[0] = 1u << 30; }, {"psamplers"}},
        {[](ChangeWords& w) { w.auiPixel[0] = 1u << 31; }, {"face"}},
        {[](ChangeWords& w) { w.uiFog = 1u << 2; }, {"fog"}},
        {[](ChangeWords& w) { w.uiPoint = 1u << 8; }, {"pointsize"}},
        {[](ChangeWords& w) { w.ullOutput = 1ull << 44; }, {"pointsize"}},
        // Sign table changed: the table, but no texture binding without bit 22.
        {[](ChangeWords& w) { w.auiPixel[0] = 1u << 16, w.ucPixelAux = 0x3C; }, {"sign"}},
        {[](ChangeWords& w) { w.auiPixel[0] = 1u << 22, w.ucPixelAux = 0x08; }, {"aux"}},
        {[](ChangeWords& w) { w.auiPixel[0] = 1u << 22, w.ucPixelAux = 0x20; }, {}},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.d = 0;
        ChangeWords w = GlFixed();
        w.ucVertexOptionA = 0x80;  // no clip plane
        c.set(w);
        ASSERT_TRUE(drawupdate::Run(r, w));
        // The light list changing also reruns the (empty) light loop and
        // nothing else of the fixed path.
        EXPECT_EQ(r.ran, c.expected) << ::testing::PrintToString(c.expected);
    }
}

TEST(DrawUpdate, FailingRequiredStepStopsAndKeepsTheDirtyWord) {
    for (const char* step :
         {"budgets", "transforms", "pixelbind", "vec4", "vertexbind", "vsamplers", "psamplers", "face", "gather"}) {
        Recorder r;
        r.fail = step;
        r.lightTypes = {3};
        ChangeWords w = GlFixed();
        EXPECT_FALSE(drawupdate::Run(r, w)) << step;
        EXPECT_EQ(r.ran.back(), step);
        EXPECT_EQ(r.d & kAll, kAll) << step;
    }
    // Answers of the light, sign-table and upload steps are ignored.
    for (const char* step : {"dir0", "sign", "aux", "vcb", "pcb", "viewport", "clip", "fog"}) {
        Recorder r;
        r.fail = step;
        r.lightTypes = {3};
        ChangeWords w = GlFixed();
        w.ucPixelAux = 0x24;
        EXPECT_TRUE(drawupdate::Run(r, w)) << step;
        EXPECT_EQ(r.d, 0u);
    }
}

}  // namespace
