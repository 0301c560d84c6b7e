// Compiler records that would index past the program's tables: the merge
// refuses them before anything is stored.
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "ProgramFixture.h"

namespace {

using CompilerRecordTest = ProgramFixture;

// Builds a zeroed record and fills in what the rows vary. Only a non-matrix of basic type 1 is
// marked as a vector, so the sampler rows, with type 6, are neither vector nor matrix. The name
// fields point at string literals and must not be written through.
UniformExportRecord Uniform(const char* pszName, MUINT32 uiLocation, MUINT32 uiMatrix, MUINT32 uiSize, MUINT32 uiType) {
    UniformExportRecord r{};
    r.name = const_cast<char*>(pszName);
    r.arrayBaseName = const_cast<char*>("");
    r.typeKey = const_cast<char*>(uiMatrix ? "mat4" : "vec4");
    r.samplerWord = 0xFF;
    r.location = uiLocation;
    r.isMatrix = uiMatrix;
    r.isVector = !uiMatrix && uiType == 1;
    r.nominalSize = uiSize;
    r.basicType = uiType;
    return r;
}

TEST_F(CompilerRecordTest, RegistersPastTheImageFailTheMerge) {
    struct Row {
        const char* what;
        UniformExportRecord record;
        bool vertex;
        bool merges;
    };
    // The image has registers 0 to 699, and a mat4 takes four, so 696 is its last start. Register
    // 0xFFFFFFFF plus 1 wraps to 0 in 32 bits, so a test of the end alone would let it pass.
    const Row kRows[] = {
        {"mat4 at 696 ends at 699", Uniform("m", 696, 1, 4, 1), true, true},
        {"mat4 at 697 passes 699", Uniform("m", 697, 1, 4, 1), true, false},
        {"vec4 at 699", Uniform("v", 699, 0, 4, 1), false, true},
        {"vec4 at 700 (700 + 1 registers)", Uniform("v", 700, 0, 4, 1), false, false},
        {"a wrapping register", Uniform("v", 0xFFFFFFFFu, 0, 4, 1), true, false},
        {"vertex sampler at 256", Uniform("s", 256, 0, 1, 6), true, false},
        {"vertex sampler at 260", Uniform("s", 260, 0, 1, 6), true, true},
        {"vertex sampler at 261", Uniform("s", 261, 0, 1, 6), true, false},
        {"fragment sampler at 15", Uniform("s", 15, 0, 1, 6), false, true},
        {"fragment sampler at 16", Uniform("s", 16, 0, 1, 6), false, false},
    };
    for (const Row& r : kRows) {
        // A fresh program for each row means that an empty uniform table proves the refused record
        // stored nothing.
        GLSLProgramObject* po = Program();
        const TUniformList oList{1, &r.record};
        EXPECT_EQ(po->MergeStageUniforms(&oList, r.vertex), r.merges) << r.what;
        if (!r.merges) {
            EXPECT_EQ(po->Uniforms().Size(), 0u) << r.what << ": nothing entered";
        }
    }
}

}  // namespace
