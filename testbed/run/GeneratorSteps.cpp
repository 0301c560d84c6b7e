// r7v-run step of the program generator: the fixed-function state of a draw
// (a format-12 render target with alpha blending, alpha test and linear
// fog, a depth surface) is turned into the render target's program and the
// output state; the step prints the program as a decoded listing, the
// surfaces' descriptors, the rectangles and the depth-stencil bytes, then
// validates again unchanged and shows that nothing moved.
#include <bit>
#include <cstdio>

#include "core/runtime/GlobalAllocator.h"
#include "shader/hw/InstrRecord.h"
#include "core/runtime/RsObjectLinkList.h"
#include "shader/program/ProgramGenerator.h"
#include "testbed/render/GeneratorDoubles.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

// Prints one header line from the program's declaration tables, each loop bounded by the count
// stored beside its table, then leaves the instruction listing to PrintWords. The parameter n only
// labels the output.
void PrintProgram(MUINT32 n, const HwProgram& p) {
    std::printf("   program %u: %u words, inputs", n, p.m_uiWordCount);
    for (MUINT32 i = 0; i < p.m_ucInputDeclCount; ++i)
        std::printf(" 0x%X@r%u", p.m_aInputDecls[i].m_usValue, p.m_aInputDecls[i].m_ucRegister);
    for (MUINT32 i = 0; i < p.m_ucExtraCount; ++i)
        std::printf(" 0x%X@r%u(destination)", p.m_aExtra[i].m_usValue, p.m_aExtra[i].m_ucRegister);
    std::printf(", output pairs");
    for (MUINT32 i = 0; i < p.m_ucOutputPairCount; ++i)
        std::printf(" (%u,%u)=%u", p.m_aOutputPairs[i].m_ucFirstReg, p.m_aOutputPairs[i].m_ucSecondReg,
                    p.m_aOutputPairs[i].m_usValue);
    std::printf(", constants");
    // An entry packs the constant's register in the upper 10 bits and its value in the lower 22.
    // For example, 0x00C00005 prints as c3=5.
    for (MUINT32 i = 0; i < p.m_ucConstEntryCount; ++i)
        std::printf(" c%u=%u", p.ConstantEntries()[i] >> 22, p.ConstantEntries()[i] & 0x3FFFFF);
    std::printf("\n");
    PrintWords(p);
}

}  // namespace

// Fills the generator's state by hand, generates and validates, prints the results, then validates
// a second time with nothing changed. The result stays false if InitWithOwner fails, since only
// the final comparison can set it.
bool RunProgramGenerator() {
    GlobalAllocator::Acquire();
    bool ok = false;
    {
        // The inner block ends before GlobalAllocator::Release, so these objects are destroyed
        // while the allocator is still held. The generator is declared last and so goes first,
        // while the owner and the two surfaces it was given pointers to still exist.
        GeneratorOwner owner;
        FixedTarget target(12, 640, 480, 0x00100000);
        FixedDepth depth(33, 640, 480, 0x00200000);
        ProgramGenerator g;
        if (g.InitWithOwner(&owner)) {
            ProgramGenState& s = g.oState;
            s.apRenderTargets[0] = &target;
            s.poDepthSurface = &depth;
            s.ucDepthControl = 0x20 | 0x02 | 0x04;  // depth test, depth write, scissor
            s.uiDepthFunction = 4;
            s.aiViewRect[0] = 0, s.aiViewRect[1] = 0, s.aiViewRect[2] = 640, s.aiViewRect[3] = 480;
            // The last two values are a width and a height, not a corner: left 16 and width 600
            // give the right edge 616 that the final check expects in the draw rectangle.
            s.aiClipRect[0] = 16, s.aiClipRect[1] = 8, s.aiClipRect[2] = 600, s.aiClipRect[3] = 400;
            s.ucOutputControl = 0x10;  // alpha test
            s.uiAlphaFunction = 7;
            s.iAlphaReference = 128;
            s.ucStageControl = 0x01;  // fog stage
            s.uiBlendEnableMask = 1;
            s.uiBlendBits = BlendState::Pack(5, 6, 1);  // source alpha, one minus source alpha, add
            g.oFog.uiFlags = 0xFFFFFFFFu;
            // Put returns the word with one field set, so the calls nest: the inner one places
            // table mode 3 in an empty word, the outer one adds the enable bit to it.
            g.oFog.uiMode = FogBits::kEnable.Put(FogBits::kTableMode.Put(0, 3), 1);
            // The field holds the float's bit pattern, 0x41200000 for 10.0f; a plain conversion
            // would store the integer 10 instead.
            g.oFog.uiStart = std::bit_cast<MUINT32>(10.0f);
            g.oFog.uiEnd = std::bit_cast<MUINT32>(100.0f);
            g.oFog.uiColour = 0xFF808080u;
            const bool generated = g.GeneratePrograms() != 0;
            // Validate runs only if generation succeeded. After a failure the printing below still
            // runs, so the output shows how far the generator got.
            const bool validated = generated && g.Validate() != 0;
            std::printf("   generated %s, validated %s, %u program(s)\n", generated ? "yes" : "no",
                        validated ? "yes" : "no", g.oProgramSet.m_usCount);
            for (MUINT32 i = 0; i < g.oProgramSet.m_usCount; ++i) PrintProgram(i, g.oProgramSet.m_pPrograms[i]);
            // This is a reference, not a copy: the lines printed next show the record after the
            // first validation, while the final check reads it after the second.
            const PipelineOutputRecord& r = g.oRecord;
            std::printf("   target 0 at 0x%08X word 0x%08X lanes 0x%04X; depth at 0x%08X word 0x%08X\n",
                        r.aoTargetDescriptor[0].Field(), r.auiTargetFormatWord[0], r.ausTargetLaneMask[0],
                        r.oDepthAddress.Field(), r.uiDepthFormatWord);
            std::printf("   draw rectangle (%u,%u)-(%u,%u), scissor (%u,%u)-(%u,%u)\n", r.ausDrawRect[0],
                        r.ausDrawRect[1], r.ausDrawRect[2], r.ausDrawRect[3], r.ausScissorRect[0], r.ausScissorRect[1],
                        r.ausScissorRect[2], r.ausScissorRect[3]);
            std::printf("   depth-stencil bytes %02X %02X %02X %02X, dirty %02X %02X %02X %02X %02X %02X %02X\n",
                        r.aucDepthStencilControl[0], r.aucDepthStencilControl[1], r.aucDepthStencilControl[2],
                        r.aucDepthStencilControl[3], r.aucDirty[0], r.aucDirty[1], r.aucDirty[2], r.aucDirty[3],
                        r.aucDirty[4], r.aucDirty[5], r.aucDirty[6]);
            // The owner's counter is saved here because Validate's return value alone does not
            // show whether anything was written; an unchanged state must leave the counter where
            // it was.
            const MUINT32 before = owner.counter;
            const bool again = g.Validate() != 0;
            std::printf("   second validation unchanged: %s, constant version %u -> %u\n", again ? "ok" : "failed",
                        before, owner.counter);
            // The descriptor and depth addresses must equal the base addresses in the two
            // surfaces' own records, and exactly one program must exist. The listing, format
            // words, scissor, depth-stencil bytes and dirty bytes are printed for reading and do
            // not affect the result.
            ok = validated && again && before == owner.counter && g.oProgramSet.m_usCount == 1 &&
                 r.aoTargetDescriptor[0].Field() == target.record.m_uiBaseAddress &&
                 r.oDepthAddress.Field() == depth.record.m_uiBaseAddress && r.ausDrawRect[0] == 16 &&
                 r.ausDrawRect[2] == 616;
        }
    }
    GlobalAllocator::Release();
    return ok;
}

}  // namespace tb
