// What programs become: the assembled GLSL lines, declarations and constants,
// operands and masks, the statement of every instruction and target, and the
// errors of each, with the counts the program state reads back.
#include "tests/arb/ArbTestSupport.h"

using namespace arbtest;

namespace {

class ArbProgramTest : public ArbTest {};

// Helper functions expected after main, beginning with the blank line that separates them from it.
// The text is compared exactly, spaces included, so a change to the emitted helpers has to be
// repeated here.
const std::vector<std::string> kFunctionBodies = {
    "",
    "vec4 lit(in vec4 s)",
    "{",
    "  vec4 tmp, res;",
    "  tmp.xy = max(s.xy,vec2(0.0,0.0)).xy;",
    "  tmp.w  = clamp(s.w,-127.99,127.99);",
    "  res.xw = vec2(1.0,1.0);",
    "  res.y  = tmp.x;",
    "  res.z  = tmp.x>0.0?(tmp.w==0.0?1.0:pow(tmp.y,tmp.w)):0.0;",
    "  return res;",
    "}",
    "",
    "vec4 exp2a(in float s)",
    "{",
    "  vec4 res;",
    "  res.w = 1.0;",
    "  res.z = exp2(s);",
    "  res.y = fract(s);",
    "  res.x = exp2(floor(s));",
    "  return res;",
    "}",
    "",
    "vec4 log2a(in float s)",
    "{",
    "  vec4 res;",
    "  res.w = 1.0;",
    "  res.z = log2(abs(s));",
    "  res.x = floor(res.z);",
    "  res.y = abs(s)/exp2(res.x);",
    "  return res;",
    "}",
};

TEST_F(ArbProgramTest, EmptyFragmentProgramLineByLine) {
    // A program without instructions still gets the prototypes, a main and the helper bodies. The
    // prototypes come in the reverse order of the bodies: log2a, exp2a, lit. As nothing writes the
    // colour, main sets it to zero.
    const Translation t = Fragment("");
    std::vector<std::string> expected = {"vec4 log2a(in float s);",
                                         "vec4 exp2a(in float s);",
                                         "vec4 lit(in vec4 s);",
                                         "",
                                         "void main(void)",
                                         "{",
                                         "gl_FragColor.xyzw = vec4(0.0);",
                                         "}"};
    expected.insert(expected.end(), kFunctionBodies.begin(), kFunctionBodies.end());
    // Compares the complete output, so an additional line anywhere fails the test.
    EXPECT_EQ(t.lines, expected);
    // The default colour write is not counted as an instruction.
    EXPECT_EQ(t.counts.instructions, 0);
}

TEST_F(ArbProgramTest, PositionInvariantAndFog) {
    const Translation plain = Vertex("MOV result.color, vertex.color;");
    const Translation invariant = Vertex("OPTION ARB_position_invariant;\nMOV result.color, vertex.color;");
    // The option is charged as four instructions although it adds only two lines to main.
    EXPECT_EQ(invariant.counts.instructions, plain.counts.instructions + 4);
    // The first "}" line closes main, since the helper bodies come after it. The two lines before
    // it are thus the last statements of main.
    const auto end = std::find(invariant.lines.begin(), invariant.lines.end(), "}");
    ASSERT_NE(end, invariant.lines.end());
    // The eye-space clip vertex makes the user clip planes apply.
    EXPECT_EQ(*(end - 2), "gl_Position = ftransform();");
    EXPECT_EQ(*(end - 1), "gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;");

    // The same program is translated with and without the option, so the differences below are the
    // cost of the option alone.
    const Translation fog = Fragment("OPTION ARB_fog_exp2;\nMOV result.color, fragment.color;");
    const Translation none = Fragment("MOV result.color, fragment.color;");
    const std::vector<std::string> tail = {
        "gl_FragColor = (gl_Color);",
        "float __QelFog;",
        "__QelFog = gl_Fog.density * gl_FogFragCoord;\n__QelFog = exp(-__QelFog * __QelFog);",
        "__QelFog = clamp(__QelFog, 0.0, 1.0);",
        "gl_FragColor.xyz = mix(gl_Fog.color.xyz, gl_FragColor.xyz, __QelFog);",
        "}"};
    // Looks for the tail as one unbroken run of lines. The fog code has to follow the program's
    // own colour write, because it mixes the fog colour into gl_FragColor. It touches only xyz, so
    // alpha stays as the program wrote it. The squared factor is one entry with a newline inside,
    // since the translator emits both statements as a single string.
    const auto at = std::search(fog.lines.begin(), fog.lines.end(), tail.begin(), tail.end());
    EXPECT_NE(at, fog.lines.end()) << fog.Listing();
    // Four instructions, one temporary, one attribute and two parameters: fog counts against the
    // program's resources like hand-written code.
    EXPECT_EQ(fog.counts.instructions, none.counts.instructions + 4);
    EXPECT_EQ(fog.counts.temporaries, none.counts.temporaries + 1);
    EXPECT_EQ(fog.counts.attributes, none.counts.attributes + 1);
    EXPECT_EQ(fog.counts.parameters, none.counts.parameters + 2);
    // Plain exponential fog uses density times distance directly, without the squaring of the exp2
    // mode. Linear fog multiplies by gl_Fog.scale, which GLSL defines as 1/(end - start): with
    // start 0, end 10 and distance 4 the factor is 0.6.
    EXPECT_TRUE(Fragment("OPTION ARB_fog_exp;").HasLine("__QelFog = exp(-gl_Fog.density * gl_FogFragCoord);"));
    EXPECT_TRUE(
        Fragment("OPTION ARB_fog_linear;").HasLine("__QelFog = (gl_Fog.end - gl_FogFragCoord) * gl_Fog.scale;"));
}

TEST_F(ArbProgramTest, DeclarationsInDescendingKeyOrder) {
    // Local 0 is both declared and used first, yet local 1 must be declared first in the output.
    // The order thus follows neither declaration nor use.
    const Translation t = Fragment(
        "PARAM a = program.local[0];\nPARAM b = program.local[1];\n"
        "MOV result.color, a;\nADD result.color, b, a;");
    const auto first = std::find(t.lines.begin(), t.lines.end(), "uniform vec4 program_local_1;");
    const auto second = std::find(t.lines.begin(), t.lines.end(), "uniform vec4 program_local_0;");
    ASSERT_NE(first, t.lines.end());
    // The declarations must be direct neighbours, with nothing emitted between them.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(t.counts.parameters, 2);
}

TEST_F(ArbProgramTest, ParamArraysAreUniformArraysOnlyWhenAddressedRelatively) {
    // A constant index is resolved during translation: p[3] becomes the fourth element,
    // program_env_3, and no array appears in the output.
    Translation t = Vertex("PARAM p[] = {program.env[0..3]};\nMOV result.position, p[3];");
    EXPECT_TRUE(t.HasLine("gl_Position = (program_env_3);"));
    EXPECT_EQ(t.Source().find("__ARB__p["), std::string::npos);

    // Created directly because the test reads the translator's parameter arrays. They are read
    // before the delete at the end.
    IArbTranslator* translator = Make(Lang::Vertex);
    // The range 0..2 supplies three elements and the literal a fourth, which matches the declared
    // size of 4. Indexing through A0.x is what makes the array necessary.
    ASSERT_EQ(translator->Translate("!!ARBvp1.0\nPARAM p[4] = {program.env[0..2], {1, 2, 3, 4}};\nADDRESS A0;\n"
                                    "ARL A0.x, vertex.position.x;\nMOV result.position, p[A0.x+1];\nEND",
                                    0),
              ArbTranslated)
        << translator->GetInfoLog();
    const ArbArray<ParamArrayBinding>& arrays = translator->GetParamArrays();
    ASSERT_EQ(arrays.Size(), 1u);
    EXPECT_STREQ(arrays[0].name, "__ARB__p");
    ASSERT_EQ(arrays[0].elements->Size(), 4u);
    EXPECT_STREQ((*arrays[0].elements)[0], "program_env_0");
    EXPECT_STREQ((*arrays[0].elements)[2], "program_env_2");
    // rfind with start position 0 returns 0 only if the string begins with the prefix. The rest of
    // the constant's generated name is left open.
    EXPECT_EQ(std::string((*arrays[0].elements)[3]).rfind("__constant__", 0), 0u);
    bool declared = false, statement = false;
    for (const char* line : translator->GetSourceStrings()) {
        // The flags gather over all source strings, so the declaration and the statement may
        // appear at any position.
        declared = declared || std::string(line) == "uniform vec4 __ARB__p[4];";
        statement = statement || std::string(line) == "gl_Position = (__ARB__p[__ARB__A0.x+1]);";
    }
    EXPECT_TRUE(declared);
    EXPECT_TRUE(statement);
    EXPECT_EQ(translator->GetResourceCounts().addressRegisters, 1);
    delete translator;
}

TEST_F(ArbProgramTest, ParamArraySizeLimit) {
    ArbProgramLimits limits = kArbVertexProgramLimits;
    // Raised well above the sizes tried below, so that the limit on environment parameters is not
    // what refuses the larger array.
    limits.envParamLimit = 20000;
    const MUINT32 extensions = kArbProgramExtensions;
    // The two sides of the limit: 9998 elements, env[0..9997], translate, and one more is refused.
    // The relative access in the text keeps p an indexed array.
    for (int size : {9998, 9999}) {
        IArbTranslator* t = CreateArbVertexTranslator(&limits, &extensions);
        const std::string text = "!!ARBvp1.0\nPARAM p[] = {program.env[0.." + std::to_string(size - 1) +
                                 "]};\nADDRESS A0;\nARL A0.x, vertex.position.x;\nMOV result.position, p[A0.x];\nEND";
        const ArbTranslateResult r = t->Translate(text.c_str(), 0);
        if (size == 9998) {
            EXPECT_EQ(r, ArbTranslated);
        } else {
            EXPECT_EQ(r, ArbFailedSilently);  // the assembly refuses without an ERROR line
            EXPECT_STREQ(t->GetInfoLog(), "");
        }
        delete t;
    }
}

struct ErrorRow {
    Lang lang;
    std::string body;
    std::string log;  // the whole info log
};

void CheckErrors(const std::vector<ErrorRow>& rows) {
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.body);
        const Translation t = row.lang == Lang::Fragment ? Fragment(row.body) : Vertex(row.body);
        // Accepts any kind of failure. The log comparison that follows is exact, so a missing,
        // additional or reordered message fails the row.
        EXPECT_NE(t.result, ArbTranslated);
        EXPECT_EQ(t.log, row.log);
    }
}

TEST_F(ArbProgramTest, DeclarationErrors) {
    // The ATTRIB row expects two messages, which shows that translation goes on after an error.
    // For p[3] with two initialisers the message quotes the number found, 2, and not the declared
    // size. The range 2..1 is refused at its upper bound, because it runs backwards.
    CheckErrors({
        {Lang::Fragment, "TEMP a;\nTEMP a;", "ERROR: (line 3, column 6) 'a' : identifier already exist\n"},
        {Lang::Vertex, "ATTRIB a = vertex.attrib[99];\nATTRIB a = vertex.color;",
         "ERROR: (line 2, column 26) '99' : invalid array index\n"
         "ERROR: (line 3, column 8) 'a' : identifier already exist\n"},
        {Lang::Vertex, "MOV result.color, nothing;", "ERROR: (line 2, column 19) 'nothing' : identifier not found\n"},
        // A self-alias cannot be resolved: its use reports like a missing target.
        {Lang::Vertex, "ALIAS a = a;\nMOV result.color, a;",
         "ERROR: (line 3, column 19) 'a' : alias target not found\n"},
        {Lang::Vertex, "PARAM p[3] = {program.env[0], program.env[1]};",
         "ERROR: (line 2, column 7) '2' : invalid param target size\n"},
        {Lang::Vertex, "PARAM p[] = {program.env[2..1]};", "ERROR: (line 2, column 29) '1' : invalid array index\n"},
    });
    // An array may leave out its size, and a size of 0 is accepted for two elements as well,
    // unlike the mismatching 3 above.
    EXPECT_EQ(Vertex("PARAM p[] = {program.env[0], program.env[1]};").result, ArbTranslated);
    EXPECT_EQ(Vertex("PARAM p[0] = {program.env[0], program.env[1]};").result, ArbTranslated);
    // Aliases resolve through a chain: c leads to b and b to a, so the output names only the
    // temporary __ARB__a.
    const Translation alias = Vertex("TEMP a;\nALIAS b = a;\nALIAS c = b;\nMOV a, vertex.color;\nMOV result.color, c;");
    EXPECT_TRUE(alias.HasLine("gl_FrontColor = (__ARB__a);")) << alias.log;
}

TEST_F(ArbProgramTest, TempAndAddressDeclarations) {
    const Translation t = Vertex("TEMP a, b, c;\nADDRESS A0;");
    // A list of temporaries becomes a single declaration line but counts as three. Address
    // registers are integer vectors and have a count of their own.
    EXPECT_TRUE(t.HasLine("vec4 __ARB__a, __ARB__b, __ARB__c;"));
    EXPECT_TRUE(t.HasLine("ivec4 __ARB__A0;"));
    EXPECT_EQ(t.counts.temporaries, 3);
    EXPECT_EQ(t.counts.addressRegisters, 1);
}

int ConstantDeclarations(const Translation& t) {
    int n = 0;
    // The comparison gives 1 for each line starting with the prefix, so the sum is the number of
    // constants declared.
    for (const std::string& l : t.lines) n += l.rfind("const vec4 __constant__", 0) == 0;
    return n;
}

TEST_F(ArbProgramTest, ConstantsShareAnEntryExactlyWhenTheirFloatsAreEqual) {
    // Equality is decided on the stored floats, not on the spelling. The two 0.123456 values
    // differ only in the seventh decimal but are different floats, so they stay apart. -0.0 and
    // 0.0 also get separate entries, although the == operator calls them equal.
    struct Row {
        std::string a, b;
        bool same;
    } rows[] = {
        {"{1, 2}", "{1.0, 2.0, 0.0, 1.0}", true},
        {"{0.1234561}", "{0.1234564}", false},
        {"{-0.0}", "{0.0}", false},
        {"3", "{3, 3, 3, 3}", true},
        {"0.1", "0.10000000001", true},  // the same float once rounded
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.a + " / " + row.b);
        // One constant is a named PARAM and the other an inline literal, so sharing is tested
        // across both ways of writing a constant.
        const Translation t = Fragment("PARAM c = " + row.a + ";\nTEMP r;\nMOV r, c;\nMOV r, " + row.b + ";");
        EXPECT_EQ(ConstantDeclarations(t), row.same ? 1 : 2) << t.Listing();
    }
    // Literals read back as the same floats.
    const Translation t = Fragment("MOV result.color, {1e-7, -2, 0.1, 3.4e38};");
    // The expected line shows up to nine significant digits, which are enough to identify any
    // 32-bit float: 1e-7 appears as 1.00000001e-07. Whole numbers carry ".0", as in -2.0.
    bool found = false;
    for (const std::string& l : t.lines)
        found = found || l.find("= vec4(1.00000001e-07,-2.0,0.100000001,3.39999995e+38);") != std::string::npos;
    EXPECT_TRUE(found) << t.Listing();
    IArbTranslator* translator = Make(Lang::Fragment);
    translator->Translate("!!ARBfp1.0\nPARAM c = -2;\nMOV result.color, c;\nEND", 0);
    ASSERT_EQ(translator->GetConstants().Size(), 1u);
    const ArbConstant& c = translator->GetConstants()[0];
    EXPECT_EQ(std::string(c.name).rfind("__constant__", 0), 0u);
    // A scalar constant is stored in all four components.
    for (float v : c.value) EXPECT_EQ(v, -2.0f);
    delete translator;
}

TEST_F(ArbProgramTest, ConstantVectors) {
    // Braced lists fill missing components with 0, 0 and 1 for y, z and w, so {5} becomes
    // (5,0,0,1). A bare number is copied to all four instead, so -2 is not the same as {-2}.
    struct Row {
        std::string literal, vec;
    } rows[] = {
        {"{5}", "vec4(5.0,0.0,0.0,1.0)"},       {"{5, 6}", "vec4(5.0,6.0,0.0,1.0)"},
        {"{5, 6, 7}", "vec4(5.0,6.0,7.0,1.0)"}, {"{5, -6, +7, -8.5}", "vec4(5.0,-6.0,7.0,-8.5)"},
        {"-2", "vec4(-2.0,-2.0,-2.0,-2.0)"},
    };
    for (const Row& row : rows) {
        const Translation t = Vertex("PARAM c = " + row.literal + ";\nMOV result.color, c;");
        // Matches only the end of the declaration, so the generated name does not matter.
        EXPECT_NE(t.Source().find(" = " + row.vec + ";"), std::string::npos) << t.Listing();
    }
}

// One instruction with what it needs declared and the GLSL expected for it. The statement is a
// single output string and contains a newline where the instruction produces two statements.
struct StatementRow {
    Lang lang;
    std::string declarations;
    std::string instruction;
    std::string statement;
};

TEST_F(ArbProgramTest, StatementOfEveryOpcode) {
    const std::string fp = "TEMP r, a, b, c, t, s;";
    // Vertex rows also need an address register and the temporary v, which the ARL rows read.
    const std::string vp = "TEMP r, a, b, c, t, s, v;\nADDRESS A0;";
    // A write mask appears twice, on the target and as a swizzle on the expression, and scalar
    // results are spread with vec4(). A _SAT suffix adds a clamp statement with the same mask. CMP
    // selects by arithmetic: for a = -1 the factor is 1 and (b - c) + c gives b, for a = 0 the
    // factor is 0 and c remains. LRP reverses its operands because mix(c, b, a) returns b when a
    // is 1.
    const StatementRow rows[] = {
        {Lang::Fragment, fp, "ABS r, a;", "__ARB__r = abs(__ARB__a);"},
        {Lang::Fragment, fp, "FLR r.x, a;", "__ARB__r.x = floor(__ARB__a).x;"},
        {Lang::Fragment, fp, "FRC r, -a.yzwx;", "__ARB__r = fract(-__ARB__a.yzwx);"},
        {Lang::Fragment, fp, "LIT r, a;", "__ARB__r = lit(__ARB__a);"},
        {Lang::Fragment, "", "MOV result.color, fragment.color;", "gl_FragColor = (gl_Color);"},
        {Lang::Fragment, fp, "COS r, a.x;", "__ARB__r = vec4(cos(__ARB__a.x));"},
        {Lang::Fragment, fp, "EX2 r, a.x;", "__ARB__r = vec4(exp2(__ARB__a.x));"},
        {Lang::Vertex, vp, "EXP r, a.x;", "__ARB__r = exp2a(__ARB__a.x);"},
        {Lang::Fragment, fp, "LG2 r, a.x;", "__ARB__r = vec4(log2(__ARB__a.x));"},
        {Lang::Vertex, vp, "LOG r, a.x;", "__ARB__r = log2a(__ARB__a.x);"},
        {Lang::Fragment, fp, "RCP r, a.x;", "__ARB__r = vec4(1.0/__ARB__a.x);"},
        {Lang::Fragment, fp, "RSQ r.x, a.y;", "__ARB__r.x = vec4(inversesqrt(abs(__ARB__a.y))).x;"},
        {Lang::Fragment, fp, "SIN r, a.x;", "__ARB__r = vec4(sin(__ARB__a.x));"},
        {Lang::Fragment, fp, "SCS r.xy, a.x;", "__ARB__r.xy = vec4(cos(__ARB__a.x), sin(__ARB__a.x), 0.0, 0.0).xy;"},
        {Lang::Fragment, fp, "POW r, a.x, b.y;", "__ARB__r = vec4(pow(__ARB__a.x,__ARB__b.y));"},
        {Lang::Fragment, fp, "ADD r, a, -b;", "__ARB__r = (__ARB__a + -__ARB__b);"},
        {Lang::Fragment, fp, "DP3 r.w, a, b;", "__ARB__r.w = vec4(dot(__ARB__a.xyz,__ARB__b.xyz)).w;"},
        {Lang::Fragment, fp, "DP4 r, a, b;", "__ARB__r = vec4(dot(__ARB__a,__ARB__b));"},
        {Lang::Fragment, fp, "DPH r, a, b;", "__ARB__r = vec4(dot(vec4(__ARB__a.xyz,1.0),__ARB__b));"},
        {Lang::Fragment, fp, "DST r, a, b;", "__ARB__r = vec4(1.0,__ARB__a.y*__ARB__b.y,__ARB__a.z,__ARB__b.w);"},
        {Lang::Fragment, fp, "MAX r, a, b;", "__ARB__r = max(__ARB__a,__ARB__b);"},
        {Lang::Fragment, fp, "MIN r, a, b;", "__ARB__r = min(__ARB__a,__ARB__b);"},
        {Lang::Fragment, fp, "MUL_SAT r.xy, a, b;",
         "__ARB__r.xy = (__ARB__a * __ARB__b).xy;\n__ARB__r.xy = clamp(__ARB__r.xy, 0.0, 1.0);"},
        {Lang::Fragment, fp, "SGE r, a, b;", "__ARB__r = vec4(greaterThanEqual(__ARB__a,__ARB__b));"},
        {Lang::Fragment, fp, "SLT r, a, b;", "__ARB__r = vec4(lessThan(__ARB__a,__ARB__b));"},
        {Lang::Fragment, fp, "SUB r, a, b;", "__ARB__r = (__ARB__a - __ARB__b);"},
        {Lang::Fragment, fp, "XPD r, a, b;", "__ARB__r = vec4(cross(__ARB__a.xyz,__ARB__b.xyz),0.0);"},
        {Lang::Fragment, fp, "CMP r, a, b, c;",
         "__ARB__r = (vec4(lessThan(__ARB__a, vec4(0.0)))*(__ARB__b - __ARB__c) + __ARB__c);"},
        {Lang::Fragment, fp, "LRP r, a, b, c;", "__ARB__r = mix(__ARB__c, __ARB__b, __ARB__a);"},
        {Lang::Fragment, fp, "MAD r, a, b, c;", "__ARB__r = (__ARB__a*__ARB__b + __ARB__c);"},
        {Lang::Fragment, fp, "SWZ r, s, -x, 0, 1, w;", "__ARB__r = vec4(-__ARB__s.x,0.0,1.0,__ARB__s.w);"},
        {Lang::Fragment, fp, "SWZ_SAT r, s, 1, 0, +r, -0;",
         "__ARB__r = vec4(1.0,0.0,+__ARB__s.r,-0.0);\n__ARB__r = clamp(__ARB__r, 0.0, 1.0);"},
        {Lang::Vertex, vp, "ARL A0.x, v.x;", "__ARB__A0.x = int(floor(__ARB__v.x));"},
        {Lang::Vertex, vp, "ARL A0.x, v;", "__ARB__A0.x = int(floor(__ARB__v.x));"},
        {Lang::Fragment, fp, "KIL t;", "if(any(lessThan(__ARB__t, vec4(0.0)))) discard;"},
        {Lang::Vertex, "", "MOV result.pointsize, vertex.color;", "gl_PointSize = (gl_Color).x;"},
        {Lang::Vertex, "", "MOV result.fogcoord.x, vertex.color;", "gl_FogFragCoord = (gl_Color).x;"},
        {Lang::Fragment, fp, "MOV result.depth, a;", "gl_FragDepth = (__ARB__a).z;"},
        {Lang::Fragment, fp, "MOV_SAT result.depth.z, a;",
         "gl_FragDepth = (__ARB__a).z;\ngl_FragDepth = clamp(gl_FragDepth, 0.0, 1.0);"},
        {Lang::Fragment, fp, "MOV r.xyw, a.y;", "__ARB__r.xyw = (__ARB__a.yyyy).xyw;"},
    };
    for (const StatementRow& row : rows) {
        SCOPED_TRACE(row.instruction);
        const Translation t = row.lang == Lang::Fragment ? Fragment(row.declarations + "\n" + row.instruction)
                                                         : Vertex(row.declarations + "\n" + row.instruction);
        EXPECT_EQ(t.result, ArbTranslated) << t.log;
        // Looks for the whole statement as one line entry, so a saturating instruction must emit
        // its operation and its clamp together.
        EXPECT_TRUE(t.HasLine(row.statement)) << t.Listing();
    }
    // A depth write without its z component writes nothing.
    const Translation none = Fragment(fp + "\nMOV result.depth.x, a;");
    EXPECT_EQ(none.Source().find("gl_FragDepth"), std::string::npos);
}

TEST_F(ArbProgramTest, SamplingByTarget) {
    // The target decides how much of the coordinate is passed: x for 1D, xy for 2D and RECT, xyz
    // for 3D and CUBE, and xyz for the shadow targets, whose third component is the comparison
    // value. TXP on a cube map divides by w explicitly, since GLSL has no projective cube lookup.
    // TXB on rectangle targets drops the bias, as these textures have no mipmaps. A bare "texture"
    // means unit 0.
    const StatementRow rows[] = {
        {Lang::Fragment, "", "TEX r, t, texture[2], 2D;", "__ARB__r = texture2D(texture2, __ARB__t.xy);"},
        {Lang::Fragment, "", "TXP r, t, texture[2], 2D;", "__ARB__r = texture2DProj(texture2, __ARB__t);"},
        {Lang::Fragment, "", "TXB r, t, texture[2], 2D;", "__ARB__r = texture2D(texture2, __ARB__t.xy, __ARB__t.w);"},
        {Lang::Fragment, "", "TEX r, t, texture, 1D;", "__ARB__r = texture1D(texture0, __ARB__t.x);"},
        {Lang::Fragment, "", "TEX r, t, texture[3], 3D;", "__ARB__r = texture3D(texture3, __ARB__t.xyz);"},
        {Lang::Fragment, "", "TXP r, t, texture[0], CUBE;",
         "__ARB__r = textureCube(texture0, __ARB__t.xyz / __ARB__t.w);"},
        {Lang::Fragment, "", "TXB r, t, texture[0], CUBE;",
         "__ARB__r = textureCube(texture0, __ARB__t.xyz, __ARB__t.w);"},
        {Lang::Fragment, "", "TXB r, t, texture[1], RECT;", "__ARB__r = texture2DRect(texture1, __ARB__t.xy);"},
        {Lang::Fragment, "", "TXP r, t, texture[1], RECT;", "__ARB__r = texture2DRectProj(texture1, __ARB__t);"},
        {Lang::Fragment, "OPTION ARB_fragment_program_shadow;", "TEX r, t, texture[4], SHADOW1D;",
         "__ARB__r = shadow1D(texture4, __ARB__t.xyz);"},
        {Lang::Fragment, "OPTION ARB_fragment_program_shadow;", "TXP r, t, texture[5], SHADOW2D;",
         "__ARB__r = shadow2DProj(texture5, __ARB__t);"},
        {Lang::Fragment, "OPTION ARB_fragment_program_shadow;", "TXB r, t, texture[6], SHADOWRECT;",
         "__ARB__r = shadow2DRect(texture6, __ARB__t.xyz);"},
        {Lang::Fragment, "", "TEX_SAT r.x, t, texture[15], 2D;",
         "__ARB__r.x = texture2D(texture15, __ARB__t.xy).x;\n__ARB__r.x = clamp(__ARB__r.x, 0.0, 1.0);"},
    };
    // Sampler declaration expected for the row with the same index in rows. The loop below is
    // bounded by rows alone, so both tables must be extended together and in the same order.
    const char* samplers[] = {"uniform sampler2D texture2;",       "uniform sampler2D texture2;",
                              "uniform sampler2D texture2;",       "uniform sampler1D texture0;",
                              "uniform sampler3D texture3;",       "uniform samplerCube texture0;",
                              "uniform samplerCube texture0;",     "uniform sampler2DRect texture1;",
                              "uniform sampler2DRect texture1;",   "uniform sampler1DShadow texture4;",
                              "uniform sampler2DShadow texture5;", "uniform sampler2DRectShadow texture6;",
                              "uniform sampler2D texture15;"};
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const StatementRow& row = rows[i];
        SCOPED_TRACE(row.instruction);
        // The row's declarations go before TEMP because they may hold an OPTION, which the ARB
        // grammar requires ahead of all other statements.
        const Translation t = Fragment(row.declarations + "\nTEMP r, t;\n" + row.instruction);
        EXPECT_EQ(t.result, ArbTranslated) << t.log;
        EXPECT_TRUE(t.HasLine(row.statement)) << t.Listing();
        EXPECT_TRUE(t.HasLine(samplers[i])) << t.Listing();
    }
}

TEST_F(ArbProgramTest, TextureUnitsAndCounts) {
    IArbTranslator* t = Make(Lang::Fragment);
    // The second sample takes its coordinate from r, which the first one has just written. It
    // depends on that result and so starts a second texture indirection.
    ASSERT_EQ(t->Translate("!!ARBfp1.0\nTEMP r;\nTEX r, r, texture[0], 2D;\nTXP r, r, texture[0], 2D;\n"
                           "MUL_SAT r, r, r;\nADD r, r, r;\nKIL r;\nEND",
                           0),
              ArbTranslated);
    const ArbResourceCounts& c = t->GetResourceCounts();
    // Samples are counted apart from the other instructions: five in total, split into three and
    // two.
    EXPECT_EQ(c.instructions, 3);
    EXPECT_EQ(c.texInstructions, 2);
    EXPECT_EQ(c.texIndirections, 2);
    // Both samples use unit 0 with the same target, so the table has a single entry and Next
    // returns null after it.
    const auto* unit = t->GetTextureUnits().First();
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->value.samplerName, "texture0");
    EXPECT_EQ(unit->value.target, ArbTarget2D);
    EXPECT_EQ(t->GetTextureUnits().Next(unit), nullptr);
    delete t;

    // A unit is tied to one target for the whole program, so a second sample from it as 3D is
    // refused. Index 16 is out of range, while SamplingByTarget accepts 15. SHADOW2D without its
    // option is reported at the target name.
    CheckErrors({
        {Lang::Fragment, "TEMP r;\nTEX r, r, texture[0], 2D;\nTEX r, r, texture[0], 3D;",
         "ERROR: (line 4, column 11) : Texture unit cannot be sampled with more than one texture targets\n"},
        {Lang::Fragment, "TEMP r;\nTEX r, r, texture[16], 2D;",
         "ERROR: (line 3, column 19) '16' : invalid array index\n"},
        {Lang::Fragment, "TEMP r;\nTEX r, r, texture[0], SHADOW2D;",
         "ERROR: (line 3, column 23) 'SHADOW2D' : symbol only available with ARB_fragment_program_shadow option\n"},
    });
    // Without rectangle support, RECT is refused.
    const Translation rect = Translate(Lang::Fragment, "!!ARBfp1.0\nTEMP r;\nTEX r, r, texture[0], RECT;\nEND", 0);
    EXPECT_EQ(rect.log,
              "ERROR: (line 3, column 23) 'RECT' : Symbol not available: neither ARB_texture_rectangle nor "
              "EXT_texture_rectangle are supported.\n");
}

TEST_F(ArbProgramTest, OperandErrors) {
    // Every row expects exactly one message, so a bad operand must not cause follow-up errors.
    // Messages about a variable quote its translated name with the __ARB__ prefix; those about a
    // swizzle, mask or index quote the source text. An array of size 1 must still be indexed.
    // Index 4 of a four-element array is refused because valid ones run from 0 to 3. In SWZ,
    // colour letters are invalid in a vertex program, while a fragment program only refuses mixing
    // them with xyzw.
    CheckErrors({
        {Lang::Vertex, "PARAM c[4] = {program.env[0..3]};\nMOV result.color, c;",
         "ERROR: (line 3, column 19) '__ARB__c' : array must be indexed\n"},
        {Lang::Vertex, "PARAM c[1] = {program.env[0]};\nMOV result.color, c;",
         "ERROR: (line 3, column 19) '__ARB__c' : array must be indexed\n"},
        {Lang::Vertex, "PARAM c = program.env[0];\nMOV result.color, c[0];",
         "ERROR: (line 3, column 19) '__ARB__c' : invalid indexed source\n"},
        {Lang::Vertex, "TEMP t;\nMOV result.color, t[0];",
         "ERROR: (line 3, column 19) '__ARB__t' : invalid indexed source\n"},
        {Lang::Vertex, "PARAM p[4] = {program.env[0..3]};\nMOV result.color, p[4];",
         "ERROR: (line 3, column 21) '4' : invalid index value\n"},
        {Lang::Vertex, "OUTPUT o = result.color;\nMOV o, o;",
         "ERROR: (line 3, column 8) '__ARB__o' : invalid source\n"},
        {Lang::Vertex, "ATTRIB a = vertex.color;\nMOV a, a;",
         "ERROR: (line 3, column 5) '__ARB__a' : invalid destination\n"},
        {Lang::Vertex, "TEMP t;\nMOV t, t.xy;", "ERROR: (line 3, column 10) 'xy' : invalid swizzling\n"},
        {Lang::Vertex, "TEMP t;\nRCP t, t.xy;", "ERROR: (line 3, column 10) 'xy' : invalid scalar swizzling\n"},
        {Lang::Fragment, "TEMP t;\nSWZ t, t, x, g, 0, 1;",
         "ERROR: (line 3, column 9) : xyzw and rgba swizzle component cannot be mixed\n"},
        {Lang::Fragment, "TEMP t;\nSWZ t, t, x, 2, 0, 1;",
         "ERROR: (line 3, column 14) '2' : invalid extended swizzling constant\n"},
        {Lang::Vertex, "TEMP t;\nSWZ t, t, x, r, 0, 1;",
         "ERROR: (line 3, column 14) 'r' : invalid extended swizzling component\n"},
        {Lang::Vertex, "ADDRESS A0;\nARL A0.y, vertex.color.x;",
         "ERROR: (line 3, column 8) 'y' : invalid x write mask\n"},
        {Lang::Vertex, "ADDRESS A0;\nPARAM p[2] = {program.env[0..1]};\nMOV result.color, p[A0.y];",
         "ERROR: (line 4, column 24) 'y' : invalid x scalar swizzling\n"},
        {Lang::Vertex, "TEMP t;\nADDRESS A0;\nARL A0.x, A0.x;",
         "ERROR: (line 4, column 11) '__ARB__A0' : invalid source\n"},
    });
    // A relative offset above 9999 is refused without a message.
    const Translation far = Vertex("ADDRESS A0;\nPARAM p[2] = {program.env[0..1]};\nMOV result.color, p[A0.x+10000];");
    // With no message in the log, only the result reveals this failure, so callers cannot rely on
    // the log alone.
    EXPECT_EQ(far.result, ArbFailedSilently);
    EXPECT_EQ(far.log, "");
}

TEST_F(ArbProgramTest, WriteMasksAndSwizzles) {
    // Components may be skipped but must keep their order. The colour letters follow the same
    // rule, so "ga" is fine because a comes after g.
    for (const char* mask : {"x", "w", "xz", "xyw", "zw", "rgb", "ga", "ra", "xyzw", "rgba"}) {
        const Translation t = Fragment(std::string("TEMP r;\nMOV r.") + mask + ", r;");
        EXPECT_EQ(t.result, ArbTranslated) << mask << t.log;
    }
    // Repeated components and components out of order are refused, for both letter sets.
    for (const char* mask : {"wx", "xx", "zx", "br", "ar", "aa"}) {
        const Translation t = Fragment(std::string("TEMP r;\nMOV r.") + mask + ", r;");
        EXPECT_EQ(t.log, std::string("ERROR: (line 3, column 7) '") + mask + "' : invalid write mask\n");
    }
    // A single source component is written out four times, so .y becomes .yyyy.
    EXPECT_TRUE(Vertex("TEMP t;\nMOV t, t.y;").HasLine("__ARB__t = (__ARB__t.yyyy);"));
    // The letter set of the source is kept: .a becomes .aaaa and is not rewritten as .wwww.
    EXPECT_TRUE(Fragment("TEMP t;\nMOV t, t.a;").HasLine("__ARB__t = (__ARB__t.aaaa);"));
    // With constants in all four places the result no longer mentions the source operand.
    EXPECT_TRUE(Vertex("TEMP t;\nSWZ t, t, 1, 0, 1, 0;").HasLine("__ARB__t = vec4(1.0,0.0,1.0,0.0);"));
}

}  // namespace
