// r7v-run step of the shader unit's hardware programs: a vertex stage of
// two programs and a pixel stage of one are merged; the step prints the
// programs before, the order and fusion the merge chose, the link slots, and
// the merged program's words before and after post-link optimisation.
#include <cstdio>

#include "core/runtime/GlobalAllocator.h"
#include "shader/hw/HwProgramSet.h"
#include "shader/hw/InstrRecord.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

using W = HwInstructionWord;

MUINT64 Word(void (*encode)(W*)) {
    W w;
    encode(&w);
    return w.m_ullBits;
}

// The encoders take register numbers (operand code 2r); the odd output
// codes 17 and 19 are written into Dest afterwards.
MUINT64 ToOutput(MUINT64 word, MUINT32 code) { return SetHwField(word, HwField::Dest, code); }

bool AppendAll(HwProgram& p, const MUINT64* words, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!p.AppendInstruction(words[i])) return false;
    return true;
}

// The vertex stage's first program: reads position (30000, code 0) and
// texture coordinates (30001, code 2), which no program produces; writes the
// transformed position (1, code 17) and a scaled coordinate (3, code 19) for
// the second program. Temporaries 4, 6, 10 and 16.
bool BuildVertexTransform(HwProgram& p) {
    bool ok = p.DeclareRegister(0, 30000, 0) && p.DeclareRegister(2, 30001, 0);
    for (MUINT32 t : {4u, 6u, 10u, 16u}) ok = ok && p.MarkRegisterUsed(t);
    ok = ok && p.AddOutputDeclaration(17, 1, 0) && p.AddOutputDeclaration(19, 3, 0);
    ok = ok && p.MapConstant(0, 0x100) && p.MapConstant(1, 0x101);
    const MUINT64 words[] = {
        Word([](W* w) { W::EncodeOp1B(w, 2, 0, 0, 0, 3, 0, 3); }),                // 4 <- 0, c0
        Word([](W* w) { W::EncodeOp25B(w, 3, 2, 1, 0, 3, 3, 3); }),               // 6 <- 4, c1
        Word([](W* w) { W::EncodeOp20B(w, 8, 3, 0, 0, 2, 0); }),                  // move 16 <- 6
        ToOutput(Word([](W* w) { W::EncodeOp1A(w, 0, 8, 1, 0, 3, 0, 3); }), 17),  // 17 <- 16, 2
        Word([](W* w) { W::EncodeOp20B(w, 5, 2, 0, 0, 2, 0); }),                  // move 10 <- 4
        Word([](W* w) { W::EncodeOp20B(w, 3, 5, 0, 0, 2, 0); }),                  // move 6 <- 10
        ToOutput(Word([](W* w) { W::EncodeOp4A(w, 0, 3, 1, 0, 3, 2, 0); }), 19),  // 19 <- 6, 2
    };
    return ok && AppendAll(p, words, sizeof words / 8);
}

// The second vertex program: reads 3 (code 0), writes the texture
// coordinate pair 10 and 11 (codes 17 and 19) for the pixel stage.
bool BuildVertexTexcoord(HwProgram& p) {
    bool ok = p.DeclareRegister(0, 3, 0) && p.MarkRegisterUsed(2);
    ok = ok && p.AddOutputDeclaration(17, 10, 0) && p.AddOutputDeclaration(19, 11, 0);
    ok = ok && p.MapConstant(0, 0x100);
    const MUINT64 words[] = {
        Word([](W* w) { W::EncodeOp17(w, 1, 0, 0, 3, 0, 0); }),                   // 2 <- 0
        ToOutput(Word([](W* w) { W::EncodeOp20B(w, 0, 1, 0, 0, 2, 0); }), 17),    // move 17 <- 2
        ToOutput(Word([](W* w) { W::EncodeOp1B(w, 0, 1, 0, 0, 3, 0, 3); }), 19),  // 19 <- 2, c0
    };
    return ok && AppendAll(p, words, sizeof words / 8);
}

// The pixel program: reads the coordinate pair (codes 0 and 2) and the
// position (code 4), writes the colour (500, code 17). Temporaries 6 and 8.
bool BuildPixel(HwProgram& p) {
    bool ok = p.DeclareRegister(0, 10, 0) && p.DeclareRegister(2, 11, 0) && p.DeclareRegister(4, 1, 0);
    ok = ok && p.MarkRegisterUsed(6) && p.MarkRegisterUsed(8);
    ok = ok && p.AddOutputDeclaration(17, 500, 0);
    ok = ok && p.MapConstant(0, 0x101) && p.MapConstant(2, 0x222);
    const MUINT64 words[] = {
        Word([](W* w) { W::EncodeOp4A(w, 3, 0, 1, 0, 3, 2, 0); }),                // 6 <- 0, 2
        Word([](W* w) { W::EncodeOp20B(w, 4, 3, 0, 0, 2, 0); }),                  // move 8 <- 6
        Word([](W* w) { W::EncodeOp25C(w, 3, 4, 2, 0, 3, 2, 2); }),               // 6 <- 8, c2
        ToOutput(Word([](W* w) { W::EncodeOp1A(w, 0, 3, 2, 0, 3, 0, 3); }), 17),  // 17 <- 6, 4
    };
    return ok && AppendAll(p, words, sizeof words / 8);
}

bool AddBuilt(HwProgramSet& set, bool (*build)(HwProgram&)) {
    HwProgram* p = HwProgram::Create();
    const bool ok = p != nullptr && build(*p) && set.AddProgram(~0u, p, nullptr) == 0;
    HwProgram::Destroy(p);
    return ok;
}

}  // namespace

// One word as the optimiser reads it.
static void PrintWord(MUINT32 i, MUINT64 bits) {
    InstrRecord r;
    r.Decode(static_cast<MUINT32>(bits), static_cast<MUINT32>(bits >> 32));
    r.Analyze();
    auto reg = [](MUINT32 c, char* buf) {
        if (c == 127)
            std::snprintf(buf, 8, "-");
        else
            std::snprintf(buf, 8, "%u", c);
        return buf;
    };
    char d[8], a[8], b[8], c[8];
    std::printf(
        "      %3u  %016llX  class %2u op %2u/%2u slot %2u  dest %-3s a %-3s b %-3s c %-3s const %3u  mode %u%s\n", i,
        static_cast<unsigned long long>(bits), r.m_ucClass, r.OpA(), r.OpB(), r.m_ucSlotCode,
        reg(r.IsSpecial() ? r.m_ucSpecialDest : r.m_ucDest, d), reg(r.m_ucSrcA, a), reg(r.m_ucSrcB, b),
        reg(r.m_ucSrcC, c), r.m_ucConstC, r.m_ucMode, r.IsMove() ? "  (move)" : "");
}

void PrintProgram(const char* title, const HwProgram& p) {
    std::printf("   %s: %u words, inputs", title, p.m_uiWordCount);
    for (MUINT32 i = 0; i < p.m_ucInputDeclCount; ++i)
        std::printf(" %u@r%u%s", p.m_aInputDecls[i].m_usValue, p.m_aInputDecls[i].m_ucRegister,
                    p.m_aInputDecls[i].m_ucNoProducer != 0 ? "(no producer)" : "");
    std::printf(", outputs");
    for (MUINT32 i = 0; i < p.m_ucOutputDeclCount; ++i)
        std::printf(" %u@r%u", p.m_aOutputDecls[i].m_usValue, p.m_aOutputDecls[i].m_ucRegister);
    std::printf(", %u constants, temporaries 0x%llX\n", p.m_ucConstEntryCount,
                static_cast<unsigned long long>(p.m_ullTempMask));
}

void PrintWords(const HwProgram& p) {
    for (MUINT32 i = 0; i < p.m_uiWordCount; ++i) PrintWord(i, p.m_pWords[i].m_ullBits);
}

bool RunShaderPrograms() {
    GlobalAllocator::Acquire();
    HwProgramSet vertex = {}, pixel = {};
    vertex.Init(nullptr, 0);
    pixel.Init(nullptr, 0);
    vertex.m_ucFlags = HwProgramSet::kFlagVertexStage;
    bool ok =
        AddBuilt(vertex, BuildVertexTransform) && AddBuilt(vertex, BuildVertexTexcoord) && AddBuilt(pixel, BuildPixel);
    if (ok) {
        std::printf("   vertex stage:\n");
        for (MUINT32 i = 0; i < vertex.m_usCount; ++i) {
            PrintProgram(i == 0 ? "program V0" : "program V1", vertex.m_pPrograms[i]);
            PrintWords(vertex.m_pPrograms[i]);
        }
        std::printf("   pixel stage:\n");
        PrintProgram("program P0", pixel.m_pPrograms[0]);
        PrintWords(pixel.m_pPrograms[0]);

        const MUINT32 r = vertex.Merge(&pixel);
        std::printf("   merge: result %u, %u programs (V1 read by P0 alone: fused into one)\n", r, vertex.m_usCount);
        ok = r == 0;
        for (MUINT32 i = 0; ok && i < vertex.m_usCount; ++i) {
            char title[32];
            std::snprintf(title, sizeof title, "merged program %u", i);
            PrintProgram(title, vertex.m_pPrograms[i]);
            PrintWords(vertex.m_pPrograms[i]);
            const HwProgram& p = vertex.m_pPrograms[i];
            for (MUINT32 k = 0; k < p.m_ucInputDeclCount; ++k)
                std::printf("      input %u reads link slot %u\n", p.m_aInputDecls[k].m_usValue,
                            p.m_aInputDecls[k].m_usKind / 2u);
            for (MUINT32 k = 0; k < p.m_ucOutputDeclCount; ++k)
                std::printf("      output %u writes link slot %u\n", p.m_aOutputDecls[k].m_usValue,
                            p.m_aOutputDecls[k].m_usKind / 2u);
        }
        std::printf("   link slots in use: %u\n", vertex.m_usLinkSlotCount);

        const MUINT32 option = 0xF3;  // copy propagation, move folding and reordering, 15 iterations
        MUINT32 before[8] = {};
        for (MUINT32 i = 0; i < vertex.m_usCount && i < 8; ++i) before[i] = vertex.m_pPrograms[i].m_uiWordCount;
        vertex.UpdatePrograms(option);
        for (MUINT32 i = 0; ok && i < vertex.m_usCount; ++i) {
            std::printf("   optimised program %u (option 0x%X): %u words -> %u\n", i, option, i < 8 ? before[i] : 0,
                        vertex.m_pPrograms[i].m_uiWordCount);
            PrintWords(vertex.m_pPrograms[i]);
        }
    }
    vertex.Clear();
    pixel.Clear();
    GlobalAllocator::Release();
    return ok;
}

}  // namespace tb
