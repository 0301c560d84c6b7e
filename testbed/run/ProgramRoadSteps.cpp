// r7v-run step of the programmable pipeline on the board: a GLSL pair
// compiled by our compiler and linked through a context whose device
// record's render context sits on the GL link makes its hardware programs
// there; drawn with its uniforms and its sampler set (the fragment shader's
// texture sample linked to its coordinates, the texture's board storage on
// the sample's unit), the draw's sub-programs are read back
// from the instruction buffer in board memory and its constants from the
// constant buffer, and the vertex stage's words and constants so read run on
// the word simulator at the quad's corners against the IR simulator. An
// identical draw sends no constant, a draw after one uniform changed one
// update, which board memory then holds. An ARB pair goes the same way, and
// a recorded vendor fragment shader leaves its id and, after an invariant
// changed, its stage constants in the render context.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsPipeline.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/Resources/RsTexture.h"
#include "shader/fixed/FixedFragmentState.h"
#include "shader/hw/HwProgramSet.h"
#include "testbed/glsl/CodeGenRoads.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/run/HwRoad.h"
#include "testbed/run/ProgramRoad.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"
#include "testbed/shaderunit/WordSimulator.h"

namespace tb {
namespace {

struct Road {
    GLCoreLink* link;
    render::CountingCapture* capture;
    const render::RenderRoad::Memory* memory;
    const float* firstValue;  // a value the first draw of the program must find on the board
    size_t from = 0;          // the first submission not decoded yet
    // Submits and decodes every buffer sent since the last decode (the
    // texture's upload to its board storage may have sent one before).
    bool Decode(BoardSubmission* poSent) {
        const bool ok = SubmitAndDecode(*link, *capture, *memory, poSent, from);
        from = capture->submitted.size();
        return ok;
    }
};

bool Bound(void* pv, GlDeviceRecord* poRecord) {
    if (!RenderCheck(poRecord != nullptr, "the context's device record on the GL link")) return false;
    auto* r = static_cast<Road*>(pv);
    return RenderCheck(r->link->CurrentContext() == &poRecord->MainContext() && GLRoadLink::BindTarget(*poRecord),
                       "the main render context current, the 64x64 target bound");
}

// Whether the four values lie in board memory as two gathered pairs of one
// record (a record gathers the halves its program reads, in its own order).
bool Gathered(const BoardPrograms& b, const float* pf) {
    for (const BoardPrograms::Constants& c : b.records) {
        bool bLow = false, bHigh = false;
        for (const auto& q : c.pairs) {
            bLow |= q[0] == pf[0] && q[1] == pf[1];
            bHigh |= q[0] == pf[2] && q[1] == pf[3];
        }
        if (bLow && bHigh) return true;
    }
    return false;
}

// piglit's tolerance of an 8-bit channel.
constexpr float kTolerance = 3.0f / 256.0f;

// A stage's sub-programs as board memory holds them, with the values of
// their constant maps as the pipeline gathered them (constant map entry k of
// program i: pair k of record first + i); false when the board's copy does
// not match the set.
bool StageFromBoard(const HwProgramSet& set, const std::vector<std::vector<MUINT64>>& words, const BoardPrograms& b,
                    MUINT32 uiFirstRecord, std::vector<HwProgram*>* paoPrograms,
                    std::map<uint32_t, wordsim::Pair>* poConstants) {
    bool bCopied = words.size() == set.m_usCount;
    for (MUINT32 i = 0; bCopied && i < set.m_usCount; ++i) {
        const HwProgram& q = set.m_pPrograms[i];
        HwProgram* c = HwProgram::Create();
        bCopied = c != nullptr && c->CopyFrom(q) && words[i].size() == q.m_uiWordCount;
        if (c != nullptr) paoPrograms->push_back(c);
        for (MUINT32 k = 0; bCopied && k < q.m_uiWordCount; ++k) c->m_pWords[k].m_ullBits = words[i][k];
        const MUINT32 r = uiFirstRecord + i;
        for (MUINT32 k = 0;
             bCopied && r < b.records.size() && k < q.m_ucConstEntryCount && k < b.records[r].pairs.size(); ++k) {
            wordsim::Pair v;
            v.v[0] = wordsim::AsBits(b.records[r].pairs[k][0]);
            v.v[1] = wordsim::AsBits(b.records[r].pairs[k][1]);
            (*poConstants)[q.m_puiBlock[k] & 0x3FFFFF] = v;
        }
    }
    return bCopied;
}

// The unit the pixel stage's sample record reads (none: all ones).
MUINT32 SampledUnit(const RsPipeline& p) {
    const HwProgramSet& set = p.oShader.m_oPixelPrograms;
    MUINT32 uiUnit = 0xFFFFFFFF;
    for (MUINT32 i = 0; i < set.m_usCount; ++i)
        for (MUINT32 k = 0; k < set.m_pPrograms[i].m_ucPairedCount; ++k)
            uiUnit = set.m_pPrograms[i].m_aPaired[k].m_ucSlot;
    return uiUnit;
}

// The pixel stage's sub-programs from board memory (the fragment shader
// merged with the pipeline's own parts) run on the word simulator at four
// probes of the quad, with the vertex outputs interpolated there: each run
// goes through every word, and its texture sample asks the sampler's unit
// at the probe's texture coordinates; the texture's level 0 as board memory
// holds it answers with the nearest texel. The colour is not compared: the merged set ends in the
// pipeline's output part, whose register form the simulator does not model.
bool PixelWordsAtProbes(const RsPipeline& p, const BoardPrograms& b, const ProgramRoadDraw& d,
                        const std::vector<MUINT8>& texels) {
    const HwProgramSet& set = p.oShader.m_oPixelPrograms;
    std::vector<HwProgram*> aoPrograms;
    std::map<uint32_t, wordsim::Pair> oConstants;
    bool bOk = StageFromBoard(set, b.pixel, b, 0, &aoPrograms, &oConstants);
    const MUINT32 uiUnit = SampledUnit(p);
    const auto constant = [&](uint32_t value, wordsim::Pair* out) {
        const auto it = oConstants.find(value);
        if (it == oConstants.end()) return false;
        *out = it->second;
        return true;
    };
    const std::vector<MUINT32> code(d.fragmentCode, d.fragmentCode + d.fragmentCodeWords);
    StageRoads oRoads(LanguageFragment, code, d.fragmentCompiler);
    const float aafProbes[4][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
    MUINT32 uiRuns = 0, uiFetches = 0;
    for (const auto& at : aafProbes) {
        std::vector<wordsim::TextureFetch> aoFetches;
        oRoads.SetTextures([&](const wordsim::TextureFetch& f, std::array<uint32_t, 4>* out) {
            aoFetches.push_back(f);
            const int s = std::clamp(static_cast<int>(std::floor(f.coords[0] * 2.0f)), 0, 1);
            const int t = std::clamp(static_cast<int>(std::floor(f.coords[1] * 2.0f)), 0, 1);
            for (MUINT32 c = 0; c < 4; ++c) (*out)[c] = wordsim::AsBits(texels[4 * (2 * t + s) + c] / 255.0f);
            return true;
        });
        // The corners' values are linear over the quad.
        GlslQuad colour{};
        for (MUINT32 c = 0; c < 4; ++c) {
            const float x = kRoadCorners[0].colour[c] + (kRoadCorners[1].colour[c] - kRoadCorners[0].colour[c]) * at[0];
            colour[c] = (x + (kRoadCorners[3].colour[c] - kRoadCorners[0].colour[c]) * at[1]) * kRoadScale;
        }
        const GlslValues in = {{"colour", {colour}}, {"gl_TexCoord", {{at[0], at[1], 0.0f, 1.0f}}}};
        const StageRoadResult r =
            oRoads.RunWords(in, aoPrograms.data(), static_cast<unsigned>(aoPrograms.size()), constant);
        if (!r.ok) {
            std::printf("     word simulator at probe (%g, %g): %s\n", at[0], at[1], r.error.c_str());
            bOk = false;
            break;
        }
        uiRuns += 1;
        for (const wordsim::TextureFetch& f : aoFetches) {
            std::printf("     probe (%g, %g): sample of unit %u at (%g, %g)\n", at[0], at[1], f.unit, f.coords[0],
                        f.coords[1]);
            if (f.unit == uiUnit && f.count == 2 && f.coords[0] == at[0] && f.coords[1] == at[1]) uiFetches += 1;
        }
    }
    for (HwProgram* c : aoPrograms) HwProgram::Destroy(c);
    std::printf(
        "     word simulator: %u pixel sub-programs from board memory run at %u probes, %u samples at the "
        "probes' coordinates\n",
        set.m_usCount, uiRuns, uiFetches);
    return RenderCheck(bOk && uiRuns == 4 && uiFetches == 4,
                       "the pixel stage's words run at the probes, sampling their unit at the probes' coordinates");
}

// The vertex stage's own sub-programs of the pipeline (those up to the last
// that stores one of the stage's output values; the pipeline's programs
// after them transform and store what they give), their words as board
// memory holds them and their constants as the pipeline gathered them there,
// run on the word simulator at each corner of the quad; the outputs against
// the IR simulator's run of the same shader with the same values. The
// pipeline's own programs are not run: the clip-plane fragment's head words
// are dual words running the operation pair (0, 7), which no rule gives a
// meaning, and the simulator stops there.
bool VertexWordsAtTheCorners(const RsPipeline& p, const BoardPrograms& b, const ProgramRoadDraw& d) {
    const HwProgramSet& set = p.oShader.m_oVertexPrograms;
    std::vector<HwProgram*> aoPrograms;
    std::map<uint32_t, wordsim::Pair> oConstants;
    const bool bCopied =
        StageFromBoard(set, b.vertex, b, p.oShader.m_oPixelPrograms.m_usCount, &aoPrograms, &oConstants);
    MUINT32 uiOwn = 0;
    for (MUINT32 i = 0; i < set.m_usCount; ++i) {
        const HwProgram& q = set.m_pPrograms[i];
        for (MUINT32 k = 0; k < q.m_ucOutputDeclCount; ++k)
            if (q.m_aOutputDecls[k].m_usValue >= 0xFFC2 && q.m_aOutputDecls[k].m_usValue < 0xFFE2) uiOwn = i + 1;
    }
    const auto constant = [&](uint32_t value, wordsim::Pair* out) {
        const auto it = oConstants.find(value);
        if (it == oConstants.end()) return false;
        *out = it->second;
        return true;
    };
    const std::vector<MUINT32> code(d.vertexCode, d.vertexCode + d.vertexCodeWords);
    StageRoads oRoads(LanguageVertex, code, d.vertexCompiler);
    std::vector<GlslValues> aoRuns;
    for (const RoadCorner& c : kRoadCorners)
        aoRuns.push_back({{"gl_Vertex", {{c.position[0], c.position[1], c.position[2], c.position[3]}}},
                          {"gl_Color", {{c.colour[0], c.colour[1], c.colour[2], c.colour[3]}}},
                          {"gl_MultiTexCoord0", {{c.texCoord[0], c.texCoord[1], c.texCoord[2], c.texCoord[3]}}},
                          {"offset", {{kRoadOffset[0], kRoadOffset[1], kRoadOffset[2], kRoadOffset[3]}}},
                          {"scale", {{kRoadScale, 0, 0, 0}}}});
    GlslShaderRunner oIr(LanguageVertex);
    for (const char* pszName : {"gl_Position", "gl_TexCoord", "colour", kFragCoordDepthVarying}) oIr.watch(pszName);
    const GlslRun oIrRun = oIr.compile(kRoadVertexShader, aoRuns);
    bool bOk = bCopied && uiOwn != 0 && oIrRun.answer == 1 && oIrRun.results.size() == 4;
    MUINT32 uiCompared = 0;
    bool bDepth = true;
    for (MUINT32 v = 0; bOk && v < 4; ++v) {
        const StageRoadResult r = oRoads.RunWords(aoRuns[v], aoPrograms.data(), uiOwn, constant);
        if (!r.ok) {
            std::printf("     word simulator at corner %u: %s\n", v, r.error.c_str());
            bOk = false;
            break;
        }
        // The hidden varying holds the clip z and w the IR simulator gave gl_Position.
        const auto depth = r.values.find(kFragCoordDepthVarying);
        const auto position = oIrRun.results[v].values.find("gl_Position");
        bDepth = bDepth && depth != r.values.end() && !depth->second.empty() &&
                 position != oIrRun.results[v].values.end() && !position->second.empty() &&
                 std::fabs(depth->second[0][0] - position->second[0][2]) <= kTolerance &&
                 std::fabs(depth->second[0][1] - position->second[0][3]) <= kTolerance;
        std::printf("     corner %u:", v);
        for (const auto& [sName, aWords] : r.values) {
            const auto it = oIrRun.results[v].values.find(sName);
            for (size_t k = 0; k < aWords.size(); ++k) {
                const bool bIr = it != oIrRun.results[v].values.end() && k < it->second.size();
                std::printf(" %s%s (%g, %g, %g, %g)", sName.c_str(),
                            sName == "gl_TexCoord" ? ("[" + std::to_string(k) + "]").c_str() : "", aWords[k][0],
                            aWords[k][1], aWords[k][2], aWords[k][3]);
                // The depth varying is a vec2: its other two components are no one's.
                const MUINT32 n = sName == kFragCoordDepthVarying ? 2 : 4;
                for (MUINT32 c = 0; c < n; ++c)
                    bOk = bOk && bIr && std::fabs(aWords[k][c] - it->second[k][c]) <= kTolerance;
                uiCompared += 1;
            }
        }
        std::printf("\n");
    }
    for (HwProgram* c : aoPrograms) HwProgram::Destroy(c);
    std::printf(
        "     word simulator: %u of %u vertex sub-programs from board memory run at the corners, %u outputs "
        "against the IR simulator\n",
        uiOwn, set.m_usCount, uiCompared);
    // Four outputs at each corner: the colour, the position, gl_TexCoord[0]
    // and the clip z and w every vertex shader that writes gl_Position
    // passes on for gl_FragCoord, (z, w) of the position.
    return RenderCheck(bOk && bDepth && uiCompared == 16,
                       "the vertex stage's words give the IR simulator's outputs at the corners");
}

// The fragment shader's texture2D in the pipeline's pixel programs: one
// sample record reading the two coordinates of a 2D texture through a link
// slot the merge gave it.
bool PixelSampleLinked(const RsPipeline& p) {
    const HwProgramSet& set = p.oShader.m_oPixelPrograms;
    MUINT32 uiSamples = 0, uiLinked = 0;
    for (MUINT32 i = 0; i < set.m_usCount; ++i)
        for (MUINT32 k = 0; k < set.m_pPrograms[i].m_ucPairedCount; ++k) {
            const HwPairedInput& r = set.m_pPrograms[i].m_aPaired[k];
            uiSamples += 1;
            if (r.m_ucCount == 2 && (r.m_ucFlag != 0 || r.m_usFirstLinkSlot != 0xFFFF)) uiLinked += 1;
            if (r.m_ucFlag != 0)
                std::printf("     pixel sample record: unit %u, %u coordinates from input 0x%X\n", r.m_ucSlot,
                            r.m_ucCount, r.m_usFirstLink);
            else
                std::printf("     pixel sample record: unit %u, %u coordinates from link 0x%X in slot %u\n", r.m_ucSlot,
                            r.m_ucCount, r.m_usFirstLink, r.m_usFirstLinkSlot / 2u);
        }
    return RenderCheck(uiSamples == 1 && uiLinked == 1,
                       "the texture sample reads its two coordinates through a link slot");
}

// Level 0 of the texture the link keeps under a handle, read from board
// memory row by row at the row pitch a lock of the level reports: four
// bytes a texel in memory order (red, green, blue, alpha for the road's
// format).
bool BoardTexels(const Road& r, MUINT32 uiHandle, MUINT32 uiWidth, MUINT32 uiHeight, std::vector<MUINT8>* pOut) {
    const MUINT32 uiAddress = uiHandle != 0 ? TextureAddress(*r.link, uiHandle) : 0;
    GlLockResult oLock{};
    if (uiAddress == 0 || r.link->LockSurface(uiHandle, 0, 0, nullptr, 0, &oLock) != kGlStatusOk) return false;
    r.link->UnlockSurface(uiHandle, 0, 0);
    if (oLock.uiRowPitch < 4 * uiWidth) return false;
    pOut->clear();
    for (MUINT32 y = 0; y < uiHeight; ++y) {
        const MUINT8* row = (*r.memory)(uiAddress + y * oLock.uiRowPitch, 4 * uiWidth);
        if (row == nullptr) return false;
        pOut->insert(pOut->end(), row, row + 4 * uiWidth);
    }
    return true;
}

// The texture bound on the sampler's unit (1) reaches the unit the sample
// record reads: the render context's stage of that unit holds the storage
// the link keeps under the texture's handle, and the pixel program's pass
// (the range draw whose program registers name the pixel program's words,
// the first in the instruction buffer at uiProgramBase) gives a texture
// unit the storage's board address.
bool SampledTextureOnBoard(const Road& r, const ProgramRoadDraw& d, const RsContext& c, const RsPipeline& p,
                           const BoardSubmission& sent, MUINT32 uiProgramBase) {
    const MUINT32 uiUnit = SampledUnit(p);
    MUINT32 rec[RsContext::kCaptureWords] = {};
    RsDrawResource* poTexture = nullptr;
    if (uiUnit < 16) c.CaptureStageState(uiUnit, rec, &poTexture);
    const RsDrawObject* poStorage = d.textureHandle != 0 ? r.link->FindSurfaceByHandle(d.textureHandle) : nullptr;
    const MUINT32 uiAddress = d.textureHandle != 0 ? TextureAddress(*r.link, d.textureHandle) : 0;
    std::printf(
        "     sampler on unit 1: texture storage %u at board address 0x%X, %s on the render context's stage %u\n",
        d.textureHandle, uiAddress, poStorage != nullptr && poTexture == poStorage ? "bound" : "NOT bound", uiUnit);
    const auto last = [](const std::map<MUINT8, MUINT32>& m, MUINT8 reg) {
        const auto it = m.find(reg);
        return it != m.end() ? it->second : ~0u;
    };
    MUINT32 uiPixelPasses = 0;
    bool bNamed = false;
    for (const auto& regs : sent.rangeRegisters) {
        if (uiProgramBase == 0 || last(regs, 0xC2) != uiProgramBase || last(regs, 0xC3) != 0) continue;
        ++uiPixelPasses;
        bNamed |= last(regs, 0x78) == uiAddress;
    }
    std::printf("     the pixel program's pass drawn %u times, %s\n", uiPixelPasses,
                bNamed ? "its texture unit given the texture's board address" : "no texture unit given the texture");
    return RenderCheck(uiAddress != 0 && poStorage != nullptr && poTexture == poStorage,
                       "the sampler's texture bound to the render context's stage of the sample record's unit") &&
           RenderCheck(bNamed, "the pixel program's pass gives its texture unit the texture's board address");
}

// The linked programs of the draw, read back from board memory.
bool ProgramsOnBoard(const Road& r, const ProgramRoadDraw& d, const RsContext& c, const float* pfValue,
                     const BoardSubmission& sent) {
    const RsDrawEngine* e = r.link->DrawEngine();
    const RsPipeline* p = e != nullptr ? e->CurrentPipeline() : nullptr;
    if (!RenderCheck(p != nullptr && p->DrawsLinkedPrograms(), "the draw's pipeline runs the linked programs"))
        return false;
    const BoardPrograms b = ReadProgramsFromBoard(*p, *r.memory);
    size_t uiPixelWords = 0, uiVertexWords = 0;
    for (const auto& w : b.pixel) uiPixelWords += w.size();
    for (const auto& w : b.vertex) uiVertexWords += w.size();
    std::printf(
        "     sub-programs: %zu pixel (%zu words), %zu vertex (%zu words); instruction buffer at 0x%X, "
        "%u of %u words as linked\n",
        b.pixel.size(), uiPixelWords, b.vertex.size(), uiVertexWords, b.base, b.matched, b.words);
    for (size_t i = 0; i < b.records.size(); ++i) {
        std::printf("     record %zu: %zu constant pairs at 0x%X:", i, b.records[i].pairs.size(), b.records[i].address);
        for (size_t k = 0; k < b.records[i].pairs.size() && k < 8; ++k)
            std::printf(" (%g, %g)", b.records[i].pairs[k][0], b.records[i].pairs[k][1]);
        std::printf("%s\n", b.records[i].pairs.size() > 8 ? " ..." : "");
    }
    const bool bFound = Gathered(b, pfValue);
    std::printf("     (%g, %g, %g, %g) %s the gathered constants\n", pfValue[0], pfValue[1], pfValue[2], pfValue[3],
                bFound ? "among" : "NOT among");
    std::vector<MUINT8> texels;
    const bool bWords =
        d.program != RoadProgram::Glsl || d.n != 1 ||
        (PixelSampleLinked(*p) && SampledTextureOnBoard(r, d, c, *p, sent, b.base) &&
         RenderCheck(BoardTexels(r, d.textureHandle, 2, 2, &texels) &&
                         std::equal(texels.begin(), texels.end(), std::begin(kRoadTexels), std::end(kRoadTexels)),
                     "the texture's texels in board memory as given") &&
         VertexWordsAtTheCorners(*p, b, d) && PixelWordsAtProbes(*p, b, d, texels));
    return bWords &&
           RenderCheck(!b.pixel.empty() && !b.vertex.empty() && b.base != 0 && b.matched == b.words,
                       "the sub-programs in board memory as linked") &&
           RenderCheck(bFound, "the program's value gathered") &&
           RenderCheck(c.Vertex()->uiProgram == d.vertexHandle && c.Pixel()->uiPixelShader == d.fragmentHandle &&
                           d.programPair == (d.vertexHandle == d.fragmentHandle ? d.vertexHandle : 0),
                       "the stages' programs bound by handle, a linked pair as one");
}

bool Drawn(void* pv, const ProgramRoadDraw& d, GlDeviceRecord* poRecord) {
    auto* r = static_cast<Road*>(pv);
    std::printf(
        "   draw %u (%s): %u vertex and %u pixel constant calls, %u stage constants; programs %u and %u, "
        "pair %u\n",
        d.n, d.what, d.vertexConstantCalls, d.pixelConstantCalls, d.stageConstantCalls, d.vertexHandle,
        d.fragmentHandle, d.programPair);
    BoardSubmission sent;
    if (!r->Decode(&sent)) return false;
    bool ok = RenderCheck(!sent.ranges.empty(), "the quad drawn");
    const RsContext& c = poRecord->MainContext();
    if (d.program == RoadProgram::VendorFragmentShader) {
        std::printf("     shader: %u stages, key 0x%08X; render context: extension %u, shader id %u\n",
                    d.fixedFragmentStages, d.fixedFragmentKey, c.ExtendedState(12), c.ExtendedState(13));
        ok = ok &&
             RenderCheck(c.ExtendedState(12) == 1 && c.ExtendedState(13) != 0, "the shader's id in the render context");
        const Vec4f* v = c.StageConstants();
        const bool bHeld = v != nullptr && v[0].x == d.changed[0] && v[0].y == d.changed[1] && v[0].z == d.changed[2];
        if (d.n == 1) {
            // The bind gives the recorded description to the render context,
            // with the invariant's value set before this draw.
            const FixedFragmentState* poFixed = c.Pixel() != nullptr ? c.Pixel()->poFixed : nullptr;
            MUINT32 uiKey = 0;
            if (poFixed != nullptr) poFixed->ComputeKey(&uiKey);
            std::printf("     render context fragment program: %u stages, key 0x%08X; stage constant 0 (%g, %g, %g)\n",
                        poFixed != nullptr ? poFixed->m_uiStageCount : 0, uiKey, v != nullptr ? v[0].x : 0.0f,
                        v != nullptr ? v[0].y : 0.0f, v != nullptr ? v[0].z : 0.0f);
            ok = ok && RenderCheck(d.fixedFragmentCalls == 1 && poFixed != nullptr &&
                                       poFixed->m_uiStageCount == d.fixedFragmentStages &&
                                       uiKey == d.fixedFragmentKey && bHeld,
                                   "the shader's description and its invariant in the render context");
        }
        if (d.n == 2)
            ok = ok && RenderCheck(d.stageConstantCalls == 0 && d.fixedFragmentCalls == 0,
                                   "the identical draw sends no stage constant and no description");
        if (d.n == 3) {
            std::printf("     render context stage constant 0: (%g, %g, %g, %g)\n", v != nullptr ? v[0].x : 0.0f,
                        v != nullptr ? v[0].y : 0.0f, v != nullptr ? v[0].z : 0.0f, v != nullptr ? v[0].w : 0.0f);
            ok = ok && RenderCheck(d.stageConstantCalls == 1 && bHeld, "the changed invariant sent once and held");
        }
        return ok;
    }
    if (d.n == 1) ok = ok && ProgramsOnBoard(*r, d, c, r->firstValue, sent);
    if (d.n == 2)
        ok = ok &&
             RenderCheck(d.vertexConstantCalls + d.pixelConstantCalls == 0, "the identical draw sends no constant");
    if (d.n == 3) {
        ok = ok &&
             RenderCheck(d.vertexConstantCalls == 0 && d.pixelConstantCalls == 1,
                         "the one changed value sends one update") &&
             ProgramsOnBoard(*r, d, c, d.changed, sent);
    }
    return ok;
}

bool DrawProgramsHalf(void* pvHooks, GLCoreLink* poLink, IGLCoreLink* poDevice, GLRoadLink& road) {
    return RenderCheck(DrawProgramsThroughGL(poLink, poDevice, &road.vertices, &road.mirror, &road.list,
                                             *static_cast<const ProgramRoadHooks*>(pvHooks)),
                       "the programs drawn through the GL entry points");
}

bool ProgramRoad(GLCoreLink& link, RsContext& context, render::CountingCapture& capture,
                 const render::RenderRoad::Memory& memory) {
    // The first draw of both pairs finds the fragment stage's tint in board memory.
    static const float kTint[4] = {0.5f, 1.0f, 0.25f, 1.0f};
    Road hooked{&link, &capture, &memory, kTint};
    ProgramRoadHooks hooks;
    hooks.user = &hooked;
    hooks.bound = Bound;
    hooks.drawn = Drawn;
    return RunQuadRoad(link, context, &hooks, DrawProgramsHalf);
}

}  // namespace

bool RunGLPrograms() { return RunOnCoreLinkBoard<ProgramRoad>(); }

}  // namespace tb
