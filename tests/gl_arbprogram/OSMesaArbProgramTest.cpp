// Assembly programs beside OSMesa: one call script over program names,
// loading, targets and queries, run on a Mesa context and on one of ours,
// with the error after each call; then piglit's assembly program texts
// loaded on both sides. Rows named below differ by design; any other
// difference is a fault.
#include <map>
#include <set>
#include <string>

#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "testbed/glsl/ArbCorpus.h"
#include "gl_context/PeerSupport.h"

namespace ctxtest {
namespace {

#define P(name) R7V_PROC(r, name)

constexpr GLenum kVP = 0x8620, kFP = 0x8804, kAscii = 0x8875;
constexpr GLenum kErrorPosition = 0x864B, kErrorString = 0x8874;
constexpr GLenum kLength = 0x8627, kBinding = 0x8677, kProgramString = 0x8628;

const std::string kVertexText =
    "!!ARBvp1.0\n"
    "PARAM e = program.env[3];\n"
    "TEMP t;\n"
    "ADD t, vertex.position, e;\n"
    "MOV result.position, t;\n"
    "MOV result.color, program.local[5];\n"
    "END\n";
const std::string kFragmentText =
    "!!ARBfp1.0\n"
    "TEMP c;\n"
    "TEX c, fragment.texcoord[0], texture[2], 2D;\n"
    "MUL result.color, c, fragment.color;\n"
    "END\n";
// The semicolon after the first instruction is missing.
const std::string kSyntaxError = "!!ARBvp1.0\nMOV result.position, vertex.position\nEND\n";

// The program queries, each asked of both targets.
constexpr GLenum kQueries[] = {
    0x8627, 0x8677, 0x8876,                          // length, binding, format
    0x88A0, 0x88A2, 0x88A1, 0x88A3,                  // instructions and their limits
    0x88A4, 0x88A6, 0x88A5, 0x88A7,                  // temporaries
    0x88A8, 0x88AA, 0x88A9, 0x88AB,                  // parameters
    0x88AC, 0x88AE, 0x88AD, 0x88AF,                  // attributes
    0x88B0, 0x88B2, 0x88B1, 0x88B3,                  // address registers
    0x88B4, 0x88B5, 0x88B6,                          // local and env limits, under native limits
    0x8805, 0x8808, 0x8806, 0x8809, 0x8807, 0x880A,  // fragment counts
    0x880B, 0x880E, 0x880C, 0x880F, 0x880D, 0x8810,  // fragment limits
    0x8628,                                          // the string is no integer query
};
constexpr GLenum kLimits[] = {0x88A1, 0x88A3, 0x88A5, 0x88A7, 0x88A9, 0x88AB, 0x88AD, 0x88AF, 0x88B1,
                              0x88B3, 0x88B4, 0x88B5, 0x880B, 0x880E, 0x880C, 0x880F, 0x880D, 0x8810};
constexpr GLenum kAddressRegisters[] = {0x88B0, 0x88B1, 0x88B2, 0x88B3};

std::string QueryKey(GLenum eTarget, GLenum ePname) {
    char ach[48];
    std::snprintf(ach, sizeof ach, "%s query 0x%04X", eTarget == kVP ? "vertex" : "fragment", ePname);
    return ach;
}

bool Compiler(GLApiExec* poOurs) { return poOurs == nullptr || (ShBuildBuiltInTables() && ShStartup()); }

Record Script(Resolver r, GLApiExec* poOurs) {
    if (!Compiler(poOurs)) return {};
    Record o;
    const auto Err = [&](const std::string& s) { o[s + " error"] = P(glGetError)(); };
    const auto Load = [&](GLenum eTarget, const std::string& s) {
        P(glProgramStringARB)(eTarget, kAscii, GLsizei(s.size()), s.c_str());
    };
    const auto Query = [&](GLenum eTarget, GLenum ePname) {
        GLint i = -77;
        P(glGetProgramivARB)(eTarget, ePname, &i);
        return i;
    };
    const auto Position = [&] {
        GLint i = -77;
        P(glGetIntegerv)(kErrorPosition, &i);
        return i;
    };

    // A fresh context.
    o["fresh vertex binding"] = Query(kVP, kBinding);
    o["fresh fragment binding"] = Query(kFP, kBinding);
    o["fresh length"] = Query(kVP, kLength);
    o["fresh error position"] = Position();
    Err("fresh");

    // Generated names are names, not programs, until bound.
    GLuint aui[3] = {};
    P(glGenProgramsARB)(3, aui);
    for (int k = 0; k < 3; ++k) {
        o["generated name " + std::to_string(k)] = aui[k];
        o["generated name " + std::to_string(k) + " is a program"] = P(glIsProgramARB)(aui[k]);
    }
    Err("generate");
    P(glBindProgramARB)(kVP, aui[0]);
    o["bound name is a program"] = P(glIsProgramARB)(aui[0]);
    o["bound name binding"] = Query(kVP, kBinding);
    Err("bind");

    // Loading: clean text, a syntax error, clean text again, a bad format.
    Load(kVP, kVertexText);
    Err("clean load");
    o["clean load position"] = Position();
    o["clean load length"] = Query(kVP, kLength);
    o["clean load instructions"] = Query(kVP, 0x88A0);
    std::string s(kVertexText.size() + 1, '#');
    P(glGetProgramStringARB)(kVP, kProgramString, s.data());
    o["program string read back"] = s.compare(0, kVertexText.size(), kVertexText) == 0;
    o["program string terminated"] = s.back() == 0;
    Load(kVP, kSyntaxError);
    Err("syntax error");
    const GLint iPosition = Position();
    o["syntax error position within the text"] = iPosition >= 0 && iPosition <= GLint(kSyntaxError.size());
    const GLubyte* puc = P(glGetString)(kErrorString);
    o["syntax error message"] = puc != nullptr && puc[0] != 0;
    o["length after the syntax error"] = Query(kVP, kLength);
    Load(kVP, kVertexText);
    Err("clean load again");
    o["position after the clean load again"] = Position();
    P(glProgramStringARB)(kVP, 0, GLsizei(kVertexText.size()), kVertexText.c_str());
    Err("format 0");

    // Wrong targets.
    const GLfloat af[4] = {1, 2, 3, 4};
    GLfloat afOut[4] = {-5, -5, -5, -5};
    GLint i = -77;
    P(glBindProgramARB)(0x8B31, 1);
    Err("bind, wrong target");
    Load(0x0DE1, kFragmentText);
    Err("string, wrong target");
    P(glProgramEnvParameter4fvARB)(0x8B31, 0, af);
    Err("env, wrong target");
    P(glProgramLocalParameter4fARB)(0x0DE1, 0, 1, 2, 3, 4);
    Err("local, wrong target");
    P(glGetProgramEnvParameterfvARB)(0x8B31, 0, afOut);
    Err("get env, wrong target");
    P(glGetProgramivARB)(0, kLength, &i);
    Err("get iv, wrong target");
    P(glGetProgramStringARB)(0x8B30, kProgramString, s.data());
    Err("get string, wrong target");
    o["nothing written for wrong targets"] = afOut[0] == -5 && i == -77;

    // Parameter indices.
    P(glProgramEnvParameter4fARB)(kVP, 255, 5, 6, 7, 8);
    Err("env 255");
    P(glProgramEnvParameter4fARB)(kVP, 511, 1, 2, 3, 4);
    Err("env 511");
    P(glProgramEnvParameter4fARB)(kVP, 512, 1, 2, 3, 4);
    Err("env 512");
    GLdouble ad[4] = {7, 7, 7, 7};
    P(glGetProgramEnvParameterdvARB)(kVP, 512, ad);
    Err("get env 512");
    o["get env 512 writes nothing"] = ad[0] == 7 && ad[3] == 7;
    P(glGetProgramEnvParameterdvARB)(kVP, 255, ad);
    o["env 255 read back, w"] = long(ad[3]);
    P(glProgramLocalParameter4fARB)(kFP, 512, 1, 2, 3, 4);
    Err("local 512");

    // Every query of both targets, on a loaded program of each.
    P(glBindProgramARB)(kFP, aui[1]);
    Load(kFP, kFragmentText);
    Err("fragment load");
    for (GLenum eTarget : {kVP, kFP})
        for (GLenum ePname : kQueries) {
            const std::string k = QueryKey(eTarget, ePname);
            o[k] = Query(eTarget, ePname);
            Err(k);
        }

    // A vertex program's name bound to the fragment target.
    P(glBindProgramARB)(kFP, aui[0]);
    Err("vertex name on the fragment target");
    o["fragment binding kept"] = Query(kFP, kBinding);

    // Deleting the current program: the target falls back to program 0.
    P(glEnable)(kVP);
    o["vertex target enabled"] = P(glIsEnabled)(kVP);
    P(glDeleteProgramsARB)(1, &aui[0]);
    Err("delete the current program");
    o["binding after deleting the current program"] = Query(kVP, kBinding);
    o["deleted name is a program"] = P(glIsProgramARB)(aui[0]);
    o["vertex target still enabled"] = P(glIsEnabled)(kVP);
    std::string sEmpty = "#";
    P(glGetProgramStringARB)(kVP, kProgramString, sEmpty.data());
    o["program 0's empty string"] = sEmpty[0] == 0;
    P(glDisable)(kVP);

    // Names after deletion: a generated name deleted unbound, then new names.
    P(glDeleteProgramsARB)(1, &aui[2]);
    Err("delete a generated name");
    GLuint auiNext[2] = {};
    P(glGenProgramsARB)(2, auiNext);
    o["names after the deletions"] = long(auiNext[0]) * 100 + long(auiNext[1]);
    P(glGenProgramsARB)(-1, auiNext);
    Err("negative count");
    P(glDeleteProgramsARB)(-1, auiNext);
    Err("negative delete count");
    Err("end");
    if (poOurs != nullptr) ShStopThread();
    return o;
}

// Differences by design, each with where it comes from.
std::set<std::string> NamedRows() {
    std::set<std::string> o = {
        // Names a deletion gave back are handed out again first.
        "names after the deletions",
        // The text is copied with its terminator.
        "program string terminated",
        // 512 environment and 512 local parameters on both targets.
        "env 511 error",
        "local 512 error",
    };
    // The board's limits.
    for (GLenum e : kLimits) o.insert(QueryKey(kVP, e)), o.insert(QueryKey(kFP, e));
    // Address registers are vertex-program state only.
    for (GLenum e : kAddressRegisters) {
        o.insert(QueryKey(kFP, e));
        o.insert(QueryKey(kFP, e) + " error");
    }
    // The translator's counts: END is no instruction and a fragment
    // program's instructions are its ALU instructions; every texture
    // instruction is an indirection; attributes are the generic ones the
    // GLSL text declares.
    o.insert("clean load instructions");
    for (GLenum e : {0x88A0, 0x88A2, 0x8807, 0x880A, 0x88AC, 0x88AE})
        o.insert(QueryKey(kVP, e)), o.insert(QueryKey(kFP, e));
    return o;
}

class OSMesaArbProgramTest : public HeadlessTest {};

TEST_F(OSMesaArbProgramTest, CallScriptGivesMesasAnswersOrNamedOnes) {
    const auto [oOurs, oTheirs] = OnBothSides<Record>(Script);
    ASSERT_FALSE(oOurs.empty());
    ASSERT_FALSE(oTheirs.empty());
    ExpectSameAnswers(oOurs, oTheirs, NamedRows());
    // The named rows as this system gives them.
    EXPECT_EQ(oOurs.at("names after the deletions"), 104) << "the deleted program's name 1, then past the reserved 3";
    EXPECT_EQ(oOurs.at("program string terminated"), 1);
    EXPECT_EQ(oOurs.at("env 511 error"), 0);
    EXPECT_EQ(oOurs.at("local 512 error"), 0x501);
    EXPECT_EQ(oOurs.at("clean load instructions"), 3);
    EXPECT_EQ(oOurs.at(QueryKey(kFP, 0x88A0)), 1) << "MUL: the fragment program's one ALU instruction";
    EXPECT_EQ(oOurs.at(QueryKey(kFP, 0x8807)), 1);
    EXPECT_EQ(oOurs.at(QueryKey(kVP, 0x88A7)), 32);
    EXPECT_EQ(oOurs.at(QueryKey(kFP, 0x88A7)), 256);
    EXPECT_EQ(oOurs.at(QueryKey(kVP, 0x88B1)), 16);
    EXPECT_EQ(oOurs.at(QueryKey(kFP, 0x88B0) + " error"), 0x500);
}

// piglit's assembler corpus and the programs of its execution tests, each
// loaded into a bound program of its target: the error of the load, and the
// error position's answer (-1, or a position within the text).
Record LoadPiglitTexts(Resolver r, GLApiExec* poOurs) {
    if (!Compiler(poOurs)) return {};
    Record o;
    const auto Load = [&](const std::string& sName, bool bVertex, const std::string& sText) {
        const GLenum eTarget = bVertex ? kVP : kFP;
        P(glBindProgramARB)(eTarget, bVertex ? 1 : 2);
        P(glProgramStringARB)(eTarget, kAscii, GLsizei(sText.size()), sText.c_str());
        const GLenum eError = P(glGetError)();
        GLint iPosition = -77;
        P(glGetIntegerv)(kErrorPosition, &iPosition);
        o[sName] = eError;
        o[sName + " position"] = iPosition == -1 ? -1 : iPosition >= 0 && iPosition <= GLint(sText.size()) ? 1 : 0;
    };
    for (const arbtest::CorpusFile& f : arbtest::AssemblerCorpus()) Load(f.name, f.vertex, f.text);
    for (const arbtest::ExecutionProgram& p : arbtest::ExecutionPrograms())
        Load(p.file + (p.vertex ? " vertex" : " fragment"), p.vertex, p.text);
    if (poOurs != nullptr) ShStopThread();
    return o;
}

// Texts whose load differs by design, each with the reason.
const std::set<std::string> kNamedTexts = {
    "ARBvp1.0/arl-03.txt",     // ARL reads .x of a vector source without a suffix
    "ARBvp1.0/param-05.txt",   // a declared size of 0 means the list gives the size
    "ARBvp1.0/param-08.txt",   // one parameter twice in a relative array binds both elements
    "ARBvp1.0/attrib-03.txt",  // gl_Normal and vertex_attrib_2 are separate GLSL inputs
    "ARBvp1.0/attrib-04.txt",
    // program.local[0..1020]: a program has 512 local parameters.
    "arb_vertex_program/big-param.shader_test vertex",
};
// Failing loads whose error position alone differs: Mesa's lies past the text.
const std::set<std::string> kNamedPositions = {
    "ARBfp1.0/swz-07.txt position",
};

TEST_F(OSMesaArbProgramTest, PiglitProgramTextsLoadAsOnMesaOrNamed) {
    const auto [oOurs, oTheirs] = OnBothSides<Record>(LoadPiglitTexts);
    ASSERT_GT(oOurs.size(), 2 * 330u) << "piglit's assembly programs are missing (make deps installs piglit)";
    std::set<std::string> oNamed;
    for (const std::string& s : kNamedTexts) oNamed.insert(s), oNamed.insert(s + " position");
    oNamed.insert(kNamedPositions.begin(), kNamedPositions.end());
    ExpectSameAnswers(oOurs, oTheirs, oNamed);
    for (const std::string& s : kNamedTexts)
        EXPECT_NE(oOurs.at(s), oTheirs.at(s)) << s << " is named but loads as on Mesa";
    for (const std::string& s : kNamedPositions) EXPECT_EQ(oOurs.at(s), 1) << s;
}

}  // namespace
}  // namespace ctxtest
