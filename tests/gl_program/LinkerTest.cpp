// The link through the real compiler: every link message in its order, the
// varying map, the hardware hand-off and its results, validation.
#include <string>

#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "ProgramFixture.h"

namespace {

using LinkerTest = ProgramFixture;

// One program per row. The two lists hold source texts, and each entry becomes a shader object of
// its own, so the same text twice means two shaders in that stage and an empty list means the
// stage is absent. The log is compared whole, down to the final newline, so an extra or reordered
// message fails the row.
struct LinkRow {
    const char* what;
    std::vector<std::string> vertex, fragment;  // attached shaders
    GLint status;
    const char* log;
};

TEST_F(LinkerTest, LinkMessagesInOrder) {
    const std::string kNoPosition = "void main() { gl_FrontColor = vec4(1.0); }";
    // Naming both outputs in one shader is what the error of the last row needs. That row pairs it
    // with kNoPosition, so a vertex warning and a fragment error meet in one log and fix their
    // order: vertex first.
    const std::string kBoth = "void main() { gl_FragColor = vec4(1.0); gl_FragData[1] = vec4(0.0); }";
    // Reads a uniform but writes no output and never discards. That is only a warning, so the row
    // still expects status 1.
    const std::string kNothing = "uniform float u; void main() { float x = u; }";
    const std::string kDiscard = "void main() { discard; }";
    const std::string kBroken = "void main() { gl_Position = nothing; }";
    const LinkRow kRows[] = {
        {"no shaders",
         {},
         {},
         1,
         "WARNING: Fragment shader should either discard fragment, or write to gl_FragColor or gl_FragData.\n"},
        {"pair", {kPassVertex}, {kWhiteFragment}, 1, ""},
        {"two vertex shaders",
         {kPassVertex, kPassVertex},
         {kWhiteFragment},
         0,
         "ERROR: Linker doesn't support multiple vertex or pixel shaders.\n"},
        {"two fragment shaders",
         {kPassVertex},
         {kWhiteFragment, kWhiteFragment},
         0,
         "ERROR: Linker doesn't support multiple vertex or pixel shaders.\n"},
        {"vertex not compiled", {kBroken}, {kWhiteFragment}, 0, "ERROR: Could not link with invalid vertex shader.\n"},
        {"fragment not compiled", {kPassVertex}, {kBroken}, 0, "ERROR: Could not link with invalid fragment shader.\n"},
        {"gl_Position missing",
         {kNoPosition},
         {kWhiteFragment},
         1,
         "WARNING: Vertex shader does not write to gl_Position.\n"},
        {"no fragment output",
         {kPassVertex},
         {kNothing},
         1,
         "WARNING: Fragment shader should either discard fragment, or write to gl_FragColor or gl_FragData.\n"},
        {"discard only", {kPassVertex}, {kDiscard}, 1, ""},
        {"colour and data",
         {kNoPosition},
         {kBoth},
         0,
         "WARNING: Vertex shader does not write to gl_Position.\n"
         "ERROR: Fragment shader may not statically assign values to both gl_FragColor and gl_FragData.\n"},
    };
    // Programs are put together by hand here because some rows attach no shader, or two to one
    // stage.
    for (const LinkRow& r : kRows) {
        GLSLProgramObject* po = Program();
        // The last argument is false just for kBroken, whose undeclared name cannot compile. Such
        // a shader is attached all the same, since the link is what has to report it.
        for (const std::string& s : r.vertex)
            po->AttachShader(Shader(GLSLShaderObject::kVertexShader, s, s != kBroken));
        for (const std::string& s : r.fragment)
            po->AttachShader(Shader(GLSLShaderObject::kFragmentShader, s, s != kBroken));
        Link(po);
        // 0x8B82 is the link status query. It must agree with the row even when the log holds
        // warnings.
        EXPECT_EQ(Param(po, 0x8B82), r.status) << r.what;
        EXPECT_EQ(po->InfoLog(), r.log) << r.what;
    }
}

TEST_F(LinkerTest, VertexOnlyProgramHasNoFragmentOutputs) {
    // An empty fragment text stands for no fragment shader. The store then holds a vertex object
    // but no combined program, and the link still succeeds.
    GLSLProgramObject* po = Linked(kPassVertex, "");
    EXPECT_EQ(po->m_ucLinkStatus, 1);
    EXPECT_FALSE(po->WritesColorOutput(0));
    EXPECT_TRUE(m_oStore.objects[po->Handle()].vertex);
    EXPECT_FALSE(m_oStore.objects[po->Handle()].program);
    // The fragment output record's three words, as the compiler reports them
    // for the inputs the shader reads.
    po = Linked(kPassVertex, kWhiteFragment);
    // White writes gl_FragColor, yet this flag is false: it follows the inputs the shader reads,
    // and this shader reads none.
    EXPECT_FALSE(po->WritesColorOutput(0));
    EXPECT_FALSE(po->FragmentIndicator1());
    EXPECT_FALSE(po->FragmentIndicator2());
    // Reads a texture coordinate, the secondary colour and the fog coordinate in one expression,
    // which raises all three words at once.
    po = Linked(kPassVertex,
                "void main() { gl_FragColor = gl_TexCoord[0] + gl_SecondaryColor + vec4(gl_FogFragCoord); }");
    EXPECT_TRUE(po->WritesColorOutput(0));
    EXPECT_TRUE(po->FragmentIndicator1());
    EXPECT_TRUE(po->FragmentIndicator2());
    EXPECT_TRUE(m_oStore.objects[po->Handle()].program);
    // The mask keeps bits 0 and 3 (0x9 is 1 + 8). Both must be set, while other bits may take any
    // value.
    EXPECT_EQ(po->m_uiOutputFlags & 0x9u, 0x9u);
}

// The fixture's store returns a chosen answer for each stage, and a nonzero answer must fail the
// link with a text picked by its code: 1 gives "Shader too complex", 2 "Unknown error", 3
// "Internal compiler error". The last row shows that a vertex failure does not stop the pixel
// stage from being reported, vertex line first.
TEST_F(LinkerTest, HardwareResultsFailTheLinkWithTheirText) {
    struct Row {
        MUINT32 vertex, pixel;
        GLint status;
        const char* log;
    };
    const Row kRows[] = {
        {0, 0, 1, ""},
        {1, 0, 0, "ERROR: Failed linking Vertex Shaders: Shader too complex\n"},
        {2, 0, 0, "ERROR: Failed linking Vertex Shaders: Unknown error\n"},
        {0, 3, 0, "ERROR: Failed linking Pixel Shaders: Internal compiler error\n"},
        {1, 1, 0,
         "ERROR: Failed linking Vertex Shaders: Shader too complex\nERROR: Failed linking Pixel Shaders: Shader too complex\n"},
    };
    for (const Row& r : kRows) {
        // Both answers are set before the link, which consumes them, and both in every row,
        // because the store keeps the values of the row before.
        m_oStore.vertexAnswer = r.vertex;
        m_oStore.pixelAnswer = r.pixel;
        GLSLProgramObject* po = Linked(kPassVertex, kWhiteFragment);
        EXPECT_EQ(po->m_ucLinkStatus, r.status) << r.vertex << r.pixel;
        EXPECT_EQ(po->InfoLog(), r.log);
        // The serial moved: the hand-off was reached.
        EXPECT_EQ(po->m_uiLinkSerial, 1u);
        // Each row links a new program once, so the serial is 1 for failed links too, and the
        // binding record carries the same number.
        EXPECT_EQ(m_oBindings[po->Handle()].linkSerial, 1u);
    }
}

TEST_F(LinkerTest, RelinkReleasesHardwareObjectsAndZeroesUniforms) {
    // The uniform k is used in the position, so it stays active and has a location after the link.
    GLSLProgramObject* po = Linked("uniform vec4 k; void main() { gl_Position = gl_Vertex + k; }", kWhiteFragment);
    const GLfloat af[4] = {1, 2, 3, 4};
    const GLint iLocation = po->GetUniformLocation("k");
    // Stops here on -1, since the next call turns the location into a uniform.
    ASSERT_GE(iLocation, 0);
    // Gives k a nonzero value first. Without it the zeros read after the relink would prove
    // nothing.
    EXPECT_EQ(po->SetUniformFloats(&*m_oPool, po->GetUniform(iLocation), 1, 4, af), 1u);
    // A relink of a program whose fragment shader is gone keeps no pixel shader.
    po->DetachShader(const_cast<GLSLShaderObject*>(po->FragmentShaders()[0]), &*m_oTables);
    Link(po);
    EXPECT_EQ(po->m_ucLinkStatus, 1);
    EXPECT_FALSE(m_oStore.objects[po->Handle()].pixel);
    EXPECT_FALSE(m_oStore.objects[po->Handle()].program);
    EXPECT_TRUE(m_oStore.objects[po->Handle()].vertex);
    // The first link made the serial 1, the relink makes it 2.
    EXPECT_EQ(po->m_uiLinkSerial, 2u);
    // Filled with nines so that a read which writes nothing cannot pass for a zeroed uniform.
    GLfloat afRead[4] = {9, 9, 9, 9};
    // The location is asked for again, because uniform locations belong to one link and may change
    // with the next.
    po->GetUniformfv(po->GetUniformLocation("k"), afRead, &m_oErrors);
    EXPECT_EQ(afRead[0], 0.0f);
    EXPECT_EQ(afRead[3], 0.0f);
}

// A varying the fragment shader uses must be written by the vertex shader and agree in type and
// array size. The "matched" row declares x and y in opposite orders in the two stages, so it
// passes only if the pairing goes by name and not by position.
TEST_F(LinkerTest, VaryingsMatchByNameTypeAndSize) {
    struct Row {
        const char* what;
        std::string vertex, fragment;
        GLint status;
        const char* log;
    };
    const Row kRows[] = {
        {"vec3 against vec4", "varying vec3 v; void main() { v = vec3(1.0); gl_Position = gl_Vertex; }",
         "varying vec4 v; void main() { gl_FragColor = v; }", 0,
         "ERROR: Varying \"v\" is is defined with different types in the vertex and fragment shaders.\n"},
        {"not written", kPassVertex, "varying vec4 w; void main() { gl_FragColor = w; }", 0,
         "ERROR: Varying \"w\" is used in fragment shader, but not written in vertex shader.\n"},
        {"array sizes", "varying vec4 a[2]; void main() { a[0] = a[1] = vec4(1.0); gl_Position = gl_Vertex; }",
         "varying vec4 a[3]; void main() { gl_FragColor = a[0] + a[2]; }", 0, nullptr},
        {"matched",
         "varying vec4 x; varying vec2 y; void main() { x = vec4(1.0); y = vec2(0.0); gl_Position = gl_Vertex; }",
         "varying vec2 y; varying vec4 x; void main() { gl_FragColor = x + y.xyxy; }", 1, ""},
    };
    for (const Row& r : kRows) {
        GLSLProgramObject* po = Linked(r.vertex, r.fragment);
        EXPECT_EQ(po->m_ucLinkStatus, r.status) << r.what;
        // A null log marks the array row, where only the start of the message, up to the varying's
        // name, is checked.
        if (r.log != nullptr) {
            EXPECT_EQ(po->InfoLog(), r.log) << r.what;
        } else {
            EXPECT_NE(po->InfoLog().find("ERROR: Varying \"a\""), std::string::npos) << po->InfoLog();
        }
    }
}

// gl_FragCoord.z and .w reach the fragment shader as a varying that every
// vertex shader writing gl_Position fills with the clip z and w; the link
// maps it like a user varying. A fragment shader that reads x and y only
// takes no varying, and one whose vertex shader has no output register left
// fails the link instead of reading what the position input does not hold.
TEST_F(LinkerTest, FragCoordDepthIsAVaryingOfTheVertexShader) {
    // Lists the fragment compiler's varyings as "name@firstSlot", in record order, or nothing when
    // there is no map. The program must have a fragment shader attached, as element 0 is read
    // unchecked.
    const auto fragmentNames = [](GLSLProgramObject* po) {
        std::vector<std::string> out;
        const auto* pList = static_cast<const TVaryingList*>(ShGetVaryingMap(po->FragmentShaders()[0]->Compiler()));
        for (MUINT32 i = 0; pList != nullptr && i < pList->count; ++i)
            out.push_back(std::string(pList->records[i].name) + "@" + std::to_string(pList->records[i].firstSlot));
        return out;
    };
    const std::string kVertex = "varying vec4 v; void main() { v = gl_Vertex; gl_Position = gl_Vertex; }";
    // The swizzle .xyxy touches x and y only, so v remains the single varying and one slot is
    // counted.
    GLSLProgramObject* po = Linked(kVertex, "varying vec4 v; void main() { gl_FragColor = v + gl_FragCoord.xyxy; }");
    EXPECT_EQ(po->m_ucLinkStatus, 1) << po->InfoLog();
    EXPECT_EQ(fragmentNames(po), (std::vector<std::string>{"v@0"}));
    EXPECT_EQ(po->m_uiVaryingSlotCount, 1u);
    // The dot product reads all four components, so it needs the depth varying just as a plain .z
    // or .w does.
    for (const char* read : {"gl_FragCoord.z", "gl_FragCoord.w", "dot(gl_FragCoord, vec4(1.0))"}) {
        po = Linked(kVertex, std::string("varying vec4 v; void main() { gl_FragColor = v * ") + read + "; }");
        EXPECT_EQ(po->m_ucLinkStatus, 1) << read << ": " << po->InfoLog();
        EXPECT_EQ(fragmentNames(po), (std::vector<std::string>{"v@0", std::string(kFragCoordDepthVarying) + "@1"}))
            << read;
        EXPECT_EQ(po->m_uiVaryingSlotCount, 2u) << read;
        // The map is indexed by fragment slot and holds the vertex slot. Here v goes 0 to 0 and
        // the depth varying 1 to 1.
        EXPECT_EQ(po->m_aiVaryingMap[0], 0) << read;
        EXPECT_EQ(po->m_aiVaryingMap[1], 1) << read;
    }
    // Fourteen varyings and gl_Position fill the vertex shader's outputs.
    std::string sDeclarations, sWrites;
    // Names run from "aa" to "an". Each is written in the vertex shader, so each costs an output
    // register: 14 and gl_Position make 15, and the depth varying would be the sixteenth.
    for (int i = 0; i < 14; ++i) {
        const std::string n = "a" + std::string(1, char('a' + i));
        sDeclarations += "varying vec4 " + n + ";";
        sWrites += n + " = gl_Vertex;";
    }
    po = Linked(sDeclarations + "void main() {" + sWrites + "gl_Position = gl_Vertex; }",
                sDeclarations + "void main() { gl_FragColor = aa * gl_FragCoord.w; }");
    EXPECT_EQ(po->m_ucLinkStatus, 0);
    EXPECT_EQ(po->InfoLog(), "ERROR: Not enough resources to allocate output registers for the vertex shader.\n");
    // The same vertex shader links when only .x is read, which shows that the depth read alone
    // caused the failure above.
    po = Linked(sDeclarations + "void main() {" + sWrites + "gl_Position = gl_Vertex; }",
                sDeclarations + "void main() { gl_FragColor = aa * gl_FragCoord.x; }");
    EXPECT_EQ(po->m_ucLinkStatus, 1) << po->InfoLog();
}

// The fragment varyings end at slot 14: an array of three from slot 11
// fits. From slot 12 it has no room; the vertex shader that writes it then
// passes the 15 output registers (gl_Position among them), the check that
// comes first and fails the link.
TEST_F(LinkerTest, VaryingsEndAtSlotFourteen) {
    // With 11 single varyings before the array, 11 + 3 + gl_Position is 15 registers, which fits.
    // With 12 the sum is 16.
    for (const MUINT32 uiFirst : {11u, 12u}) {
        std::string sDeclarations, sWrites, sReads = "vec4 c = vec4(0.0);";
        for (MUINT32 i = 0; i < uiFirst; ++i) {
            const std::string n = "a" + std::string(1, char('a' + i));
            sDeclarations += "varying vec4 " + n + ";";
            sWrites += n + " = vec4(1.0);";
            // Every varying is added into c, which becomes the colour, so each one counts as read
            // by the fragment shader.
            sReads += "c += " + n + ";";
        }
        // The fragment shader's first read gives the first slot.
        sDeclarations += "varying vec4 z[3];";
        // Read after all the single varyings, so that the array's first slot equals uiFirst.
        sReads += "c += z[0] + z[1] + z[2];";
        GLSLProgramObject* po = Linked(
            sDeclarations + "void main() {" + sWrites + "z[0] = z[1] = z[2] = vec4(0.0); gl_Position = gl_Vertex; }",
            sDeclarations + "void main() {" + sReads + "gl_FragColor = c; }");
        const auto* poVaryings =
            static_cast<const TVaryingList*>(ShGetVaryingMap(po->FragmentShaders()[0]->Compiler()));
        ASSERT_NE(poVaryings, nullptr);
        const VaryingExportRecord* poArray = nullptr;
        // Searched by name, so the test does not depend on where the array's record stands in the
        // list.
        for (MUINT32 i = 0; i < poVaryings->count; ++i)
            if (std::string(poVaryings->records[i].name) == "z") poArray = &poVaryings->records[i];
        ASSERT_NE(poArray, nullptr);
        // These asserts check the premise: the array really starts at uiFirst and spans three
        // slots. Otherwise the link result would say nothing about the limit.
        ASSERT_EQ(poArray->firstSlot, uiFirst);
        ASSERT_EQ(poArray->slotCount, 3u);
        if (uiFirst == 11) {
            EXPECT_EQ(po->m_ucLinkStatus, 1) << po->InfoLog();
            EXPECT_EQ(po->m_uiVaryingSlotCount, 14u);
            // Slots 0 to 13 must all have a vertex partner, the array's 11, 12 and 13 included.
            for (MUINT32 f = 0; f < 14; ++f) EXPECT_GE(po->m_aiVaryingMap[f], 0) << f;
        } else {
            EXPECT_EQ(po->m_ucLinkStatus, 0);
            EXPECT_EQ(po->InfoLog(),
                      "ERROR: Not enough resources to allocate output registers for the vertex shader.\n");
        }
    }
}

TEST_F(LinkerTest, VaryingSlotsMapFragmentToVertex) {
    GLSLProgramObject* po =
        Linked("varying vec4 x; varying vec4 y; void main() { x = vec4(1.0); y = vec4(2.0); gl_Position = gl_Vertex; }",
               "varying vec4 y; void main() { gl_FragColor = y; }");
    ASSERT_EQ(po->m_ucLinkStatus, 1) << po->InfoLog();
    // Every used fragment slot names a vertex slot; the rest are -1.
    MUINT32 uiUsed = 0;
    // The vertex shader also writes x, but the fragment shader never declares it, so x must not
    // claim a fragment slot and only y is counted.
    for (MUINT32 f = 0; f < GLSLProgramObject::kVaryingSlots; ++f)
        if (po->m_aiVaryingMap[f] != -1) ++uiUsed;
    EXPECT_EQ(uiUsed, 1u);
    EXPECT_GE(po->m_uiVaryingSlotCount, 1u);
    // The count handed to the hardware side must be the one the program keeps.
    EXPECT_EQ(m_oStore.objects[po->Handle()].varyingSlots, po->m_uiVaryingSlotCount);
}

TEST_F(LinkerTest, ValidationFindsSamplerTypesSharingAUnit) {
    GLSLProgramObject* po = Program();
    // This program was never linked. Validation fails for it with the same text as for a sampler
    // clash, although it has no samplers.
    po->Validate();
    EXPECT_EQ(Param(po, 0x8B83), 0);
    const char* kMessage =
        "ERROR: Validation failed - samplers of different types are bound to the same texture image unit.\n";
    EXPECT_EQ(po->InfoLog(), kMessage);

    po = Linked(kPassVertex,
                "uniform sampler2D s; uniform samplerCube c;"
                "void main() { gl_FragColor = texture2D(s, vec2(0.0)) + textureCube(c, vec3(1.0)); }");
    ASSERT_EQ(po->m_ucLinkStatus, 1) << po->InfoLog();
    const GLint iThree = 3, iFour = 4;
    // The 2D and the cube sampler both go to unit 3, which is the clash. The link itself
    // succeeded, as units are values set afterwards.
    po->SetSamplerUnits(po->GetUniform(po->GetUniformLocation("s")), 1, &iThree);
    po->SetSamplerUnits(po->GetUniform(po->GetUniformLocation("c")), 1, &iThree);
    po->Validate();
    EXPECT_EQ(Param(po, 0x8B83), 0);
    EXPECT_EQ(po->FailsValidation(), 1u);
    EXPECT_EQ(po->InfoLog(), kMessage);
    // Moving only the cube sampler to unit 4 ends the clash. Validation is worked out anew on each
    // call, so the earlier failure does not stick.
    po->SetSamplerUnits(po->GetUniform(po->GetUniformLocation("c")), 1, &iFour);
    po->Validate();
    EXPECT_EQ(Param(po, 0x8B83), 1);
    EXPECT_EQ(po->FailsValidation(), 0u);
}

}  // namespace
