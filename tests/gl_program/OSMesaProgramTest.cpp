// One call script over shader and program objects, run on OSMesa and on one
// of our contexts: the error after each call, link and validate status,
// uniform locations relative to the array's first, values set and read,
// active uniforms and attributes (the application's own, without "gl_" and
// "__" names) and bound locations. Rows named below differ by design; any
// other difference is a fault.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "gl_context/PeerSupport.h"

namespace ctxtest {
namespace {

#define P(name) R7V_PROC(r, name)

constexpr char kVertex[] =
    "attribute vec4 pos; attribute vec2 uv; uniform vec4 a[3]; uniform float f; uniform mat3 m;"
    "varying vec2 t;"
    "void main() { t = uv; gl_Position = pos + a[0] + a[1] + a[2] + vec4(m * vec3(f), 0.0); }";
constexpr char kFragment[] =
    "uniform sampler2D s2; uniform samplerCube sc; varying vec2 t;"
    "void main() { gl_FragColor = texture2D(s2, t) + textureCube(sc, vec3(t, 1.0)); }";
// A structure holding a sampler, nested in another and given to a function.
constexpr char kStructSampler[] =
    "varying vec2 t; struct S1 { float f; sampler2D tex; }; struct S2 { float f; S1 s; }; uniform S2 u;"
    "vec4 foo(in S2 v, vec2 c) { return texture2D(v.s.tex, c) * v.s.f * v.f; }"
    "void main() { gl_FragColor = foo(u, t); }";
// A sampler array before another sampler: each element a unit of its own.
constexpr char kSamplerArray[] =
    "varying vec2 t; uniform sampler2D sa[2]; uniform sampler2D sb;"
    "void main() { gl_FragColor = texture2D(sa[0], t) + texture2D(sa[1], t) + texture2D(sb, t); }";
constexpr char kNoPosition[] = "void main() { gl_FrontColor = vec4(1.0); }";
constexpr char kWhite[] = "void main() { gl_FragColor = vec4(1.0); }";

GLuint Shader(Resolver r, Record& o, const std::string& sKey, GLenum eType, const char* pszText) {
    const GLuint ui = P(glCreateShader)(eType);
    P(glShaderSource)(ui, 1, &pszText, nullptr);
    P(glCompileShader)(ui);
    GLint i = -1;
    P(glGetShaderiv)(ui, 0x8B81, &i);
    o[sKey + " compiled"] = i;
    o[sKey + " error"] = P(glGetError)();
    return ui;
}

Record Script(Resolver r, GLApiExec* poOurs) {
    if (poOurs != nullptr && !(ShBuildBuiltInTables() && ShStartup())) return {};
    Record o;
    const auto Err = [&](const std::string& s) { o[s + " error"] = P(glGetError)(); };

    // Fresh objects.
    const GLuint uiFresh = P(glCreateShader)(0x8B31);
    GLint i = -1;
    P(glGetShaderiv)(uiFresh, 0x8B88, &i);
    o["fresh SOURCE_LENGTH"] = i;
    const GLuint uiEmpty = P(glCreateProgram)();
    P(glGetProgramiv)(uiEmpty, 0x8B83, &i);
    o["fresh VALIDATE_STATUS"] = i;
    P(glGetProgramiv)(uiEmpty, 0x8B87, &i);
    o["fresh ACTIVE_UNIFORM_MAX_LENGTH"] = i;
    P(glGetProgramiv)(uiEmpty, 0x8B82, &i);
    o["fresh LINK_STATUS"] = i;
    Err("fresh");

    // Bad names and types.
    P(glAttachShader)(999, 998);
    Err("attach of free names");
    P(glCompileShader)(999);
    Err("compile of a free name");
    P(glGetShaderiv)(999, 0x8B81, &i);
    Err("shader query of a free name");
    P(glGetShaderiv)(uiEmpty, 0x8B81, &i);
    Err("shader query of a program");
    P(glGetProgramiv)(uiFresh, 0x8B82, &i);
    Err("program query of a shader");
    P(glGetProgramiv)(uiEmpty, 0x8B81, &i);
    Err("program query of COMPILE_STATUS");
    P(glUseProgram)(uiEmpty);
    Err("use of an unlinked program");
    o["bad shader type name"] = P(glCreateShader)(0x1234) != 0;
    Err("bad shader type");

    // The main pair.
    const GLuint uiVertex = Shader(r, o, "vertex", 0x8B31, kVertex);
    const GLuint uiFragment = Shader(r, o, "fragment", 0x8B30, kFragment);
    const GLuint uiProgram = P(glCreateProgram)();
    P(glAttachShader)(uiProgram, uiVertex);
    P(glAttachShader)(uiProgram, uiFragment);
    P(glAttachShader)(uiProgram, uiFragment);
    Err("second attach");
    P(glBindAttribLocation)(uiProgram, 3, "pos");
    P(glBindAttribLocation)(uiProgram, 15, "uv");
    P(glBindAttribLocation)(uiProgram, 2, "gl_Vertex");
    Err("binding a gl_ name");
    P(glGetUniformLocation)(uiProgram, "f");
    Err("uniform location before the link");
    P(glLinkProgram)(uiProgram);
    P(glGetProgramiv)(uiProgram, 0x8B82, &i);
    o["link"] = i;
    Err("link");
    o["pos location"] = P(glGetAttribLocation)(uiProgram, "pos");
    o["uv location (index 15)"] = P(glGetAttribLocation)(uiProgram, "uv");
    const GLint a0 = P(glGetUniformLocation)(uiProgram, "a[0]");
    o["a[0] found"] = a0 >= 0;
    for (int k = 1; k < 3; ++k) {
        const std::string s = "a[" + std::to_string(k) + "]";
        o[s + " - a[0]"] = P(glGetUniformLocation)(uiProgram, s.c_str()) - a0;
    }
    o["a - a[0]"] = P(glGetUniformLocation)(uiProgram, "a") - a0;
    o[" a [ 1 ] - a[0]"] = P(glGetUniformLocation)(uiProgram, " a [ 1 ] ") - a0;
    o["unknown location"] = P(glGetUniformLocation)(uiProgram, "nothing");
    Err("locations");

    // Active uniforms and attributes of the application.
    std::set<std::string> oUniforms, oAttributes;
    GLint iCount = 0;
    P(glGetProgramiv)(uiProgram, 0x8B86, &iCount);
    for (GLint k = 0; k < iCount; ++k) {
        char ach[64] = {};
        GLint iSize = 0;
        GLenum eType = 0;
        P(glGetActiveUniform)(uiProgram, static_cast<GLuint>(k), sizeof ach, nullptr, &iSize, &eType, ach);
        std::string s = ach;
        if (s.rfind("gl_", 0) == 0 || s.rfind("__", 0) == 0) continue;
        if (s.size() > 3 && s.compare(s.size() - 3, 3, "[0]") == 0) s.resize(s.size() - 3);  // either form of an array
        oUniforms.insert(s + " " + std::to_string(iSize) + " " + std::to_string(eType));
    }
    P(glGetProgramiv)(uiProgram, 0x8B89, &iCount);
    for (GLint k = 0; k < iCount; ++k) {
        char ach[64] = {};
        GLint iSize = 0;
        GLenum eType = 0;
        P(glGetActiveAttrib)(uiProgram, static_cast<GLuint>(k), sizeof ach, nullptr, &iSize, &eType, ach);
        if (std::string(ach).rfind("gl_", 0) == 0) continue;
        oAttributes.insert(std::string(ach) + " " + std::to_string(iSize) + " " + std::to_string(eType));
    }
    std::string s;
    for (const std::string& x : oUniforms) s += x + ";";
    o["active uniforms: " + s] = 1;
    s.clear();
    for (const std::string& x : oAttributes) s += x + ";";
    o["active attributes: " + s] = 1;
    Err("active lists");

    // Values set, then read.
    P(glUseProgram)(uiProgram);
    const GLfloat afA[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    P(glUniform4fv)(a0 + 1, 5, afA);
    Err("4fv past the array's end");
    GLfloat af[16] = {};
    P(glGetUniformfv)(uiProgram, a0 + 2, af);
    o["a[2].w"] = static_cast<long>(af[3]);
    P(glGetUniformfv)(uiProgram, a0, af);
    o["a[0].x"] = static_cast<long>(af[0]);
    const GLint iF = P(glGetUniformLocation)(uiProgram, "f");
    P(glUniform1f)(iF, -2.7f);
    P(glGetUniformiv)(uiProgram, iF, &i);
    o["-2.7 read as int"] = i;
    P(glUniform1i)(iF, 3);
    Err("1i on a float");
    const GLfloat afM[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const GLint iM = P(glGetUniformLocation)(uiProgram, "m");
    P(glUniformMatrix3fv)(iM, 1, 1, afM);
    P(glGetUniformfv)(uiProgram, iM, af);
    o["m transposed, element 1"] = static_cast<long>(af[1]);
    P(glUniformMatrix4fv)(iM, 1, 0, afM);
    Err("matrix 4 on a mat3");
    P(glUniform2f)(-1, 1, 2);
    Err("location -1");
    P(glUniform1f)(1000, 1);
    Err("location past the table");
    P(glUniform4fv)(a0, -1, afA);
    Err("negative count");

    // Samplers of two types on one unit.
    P(glUniform1i)(P(glGetUniformLocation)(uiProgram, "s2"), 3);
    P(glUniform1i)(P(glGetUniformLocation)(uiProgram, "sc"), 3);
    P(glValidateProgram)(uiProgram);
    P(glGetProgramiv)(uiProgram, 0x8B83, &i);
    o["validate, 2D and cube on unit 3"] = i;
    i = -1;
    P(glGetUniformiv)(uiProgram, P(glGetUniformLocation)(uiProgram, "sc"), &i);
    o["sampler unit read"] = i;
    P(glUniform1i)(P(glGetUniformLocation)(uiProgram, "sc"), 4);
    P(glValidateProgram)(uiProgram);
    P(glGetProgramiv)(uiProgram, 0x8B83, &i);
    o["validate, cube on unit 4"] = i;
    Err("samplers");

    // Samplers held by structures: each field a uniform of its own.
    const GLuint uiStruct = P(glCreateProgram)();
    P(glAttachShader)(uiStruct, uiVertex);
    P(glAttachShader)(uiStruct, Shader(r, o, "struct sampler", 0x8B30, kStructSampler));
    P(glLinkProgram)(uiStruct);
    P(glGetProgramiv)(uiStruct, 0x8B82, &i);
    o["struct sampler: link"] = i;
    P(glUseProgram)(uiStruct);
    const GLint iTex = P(glGetUniformLocation)(uiStruct, "u.s.tex");
    o["struct sampler: u.s.tex found"] = iTex >= 0;
    o["struct sampler: u.s found"] = P(glGetUniformLocation)(uiStruct, "u.s") >= 0;
    i = -1;
    P(glGetUniformiv)(uiStruct, iTex, &i);
    o["struct sampler: unit before any set"] = i;
    P(glUniform1i)(iTex, 5);
    Err("struct sampler: unit set");
    i = -1;
    P(glGetUniformiv)(uiStruct, iTex, &i);
    o["struct sampler: unit read"] = i;
    P(glUniform1f)(iTex, 5.0f);
    Err("struct sampler: 1f on the sampler");
    P(glUniform1f)(P(glGetUniformLocation)(uiStruct, "u.s.f"), 0.5f);
    Err("struct sampler: 1f on u.s.f");
    std::set<std::string> oStructUniforms;
    P(glGetProgramiv)(uiStruct, 0x8B86, &iCount);
    for (GLint k = 0; k < iCount; ++k) {
        char ach[64] = {};
        GLint iSize = 0;
        GLenum eType = 0;
        P(glGetActiveUniform)(uiStruct, static_cast<GLuint>(k), sizeof ach, nullptr, &iSize, &eType, ach);
        std::string sName = ach;
        if (sName.size() > 3 && sName.compare(sName.size() - 3, 3, "[0]") == 0) sName.resize(sName.size() - 3);
        if (sName.rfind("gl_", 0) != 0) oStructUniforms.insert(sName + " " + std::to_string(eType));
    }
    s.clear();
    for (const std::string& x : oStructUniforms) s += x + ";";
    o["struct sampler: active uniforms: " + s] = 1;
    P(glUseProgram)(uiProgram);
    Err("struct sampler");

    const GLuint uiArray = P(glCreateProgram)();
    P(glAttachShader)(uiArray, uiVertex);
    P(glAttachShader)(uiArray, Shader(r, o, "sampler array", 0x8B30, kSamplerArray));
    P(glLinkProgram)(uiArray);
    P(glGetProgramiv)(uiArray, 0x8B82, &i);
    o["sampler array: link"] = i;
    P(glUseProgram)(uiArray);
    Err("sampler array: use");
    const char* const apszArray[] = {"sa[0]", "sa[1]", "sb"};
    for (GLint k = 0; k < 3; ++k) P(glUniform1i)(P(glGetUniformLocation)(uiArray, apszArray[k]), 4 + k);
    for (const char* psz : apszArray) {
        i = -1;
        P(glGetUniformiv)(uiArray, P(glGetUniformLocation)(uiArray, psz), &i);
        o[std::string("sampler array: unit of ") + psz] = i;
    }
    P(glUseProgram)(uiProgram);
    Err("sampler array");

    // Index 0 bound to a generic attribute.
    const GLuint uiZero = P(glCreateProgram)();
    P(glAttachShader)(uiZero, uiVertex);
    P(glAttachShader)(uiZero, Shader(r, o, "white", 0x8B30, kWhite));
    P(glBindAttribLocation)(uiZero, 0, "pos");
    P(glLinkProgram)(uiZero);
    o["index 0 bound: pos location"] = P(glGetAttribLocation)(uiZero, "pos");
    Err("index 0");

    // gl_Position not written; two shaders of one stage.
    const GLuint uiNoPosition = P(glCreateProgram)();
    P(glAttachShader)(uiNoPosition, Shader(r, o, "no position", 0x8B31, kNoPosition));
    P(glLinkProgram)(uiNoPosition);
    P(glGetProgramiv)(uiNoPosition, 0x8B82, &i);
    o["gl_Position missing: link"] = i;
    const GLuint uiTwo = P(glCreateProgram)();
    P(glAttachShader)(uiTwo, Shader(r, o, "first", 0x8B31, "void f(); void main() { f(); }"));
    P(glAttachShader)(uiTwo, Shader(r, o, "second", 0x8B31, "void f() { gl_Position = gl_Vertex; }"));
    P(glLinkProgram)(uiTwo);
    P(glGetProgramiv)(uiTwo, 0x8B82, &i);
    o["two vertex shaders: link"] = i;
    Shader(r, o, "gl_NormalScale", 0x8B31, "void main() { gl_Position = gl_Vertex * gl_NormalScale; }");

    // Deleting the current program.
    P(glDeleteProgram)(uiProgram);
    P(glGetProgramiv)(uiProgram, 0x8B80, &i);
    o["delete status while current"] = i;
    P(glUseProgram)(0);
    o["deleted program after use 0"] = P(glIsProgram)(uiProgram);
    Err("end");
    // What the ICD does when a thread leaves: the compiler's thread memory goes.
    if (poOurs != nullptr) ShStopThread();
    return o;
}

// Differences by design, each with where it comes from.
const std::set<std::string> kNamed = {
    "fresh SOURCE_LENGTH",              // a shader without source answers 1 (the terminator)
    "fresh VALIDATE_STATUS",            // 1 at construction and after every reset
    "fresh ACTIVE_UNIFORM_MAX_LENGTH",  // longest name + 1, also with no uniform
    "bad shader type name",             // any type but the vertex type makes a fragment shader
    "bad shader type error",
    " a [ 1 ] - a[0]",             // blanks around brackets are dropped before the lookup
    "-2.7 read as int",            // integer reads truncate toward zero
    "attach of free names error",  // attach, detach, source, compile and delete of bad names are silent
    "compile of a free name error",
    "gl_Position missing: link",  // a warning in the log, not a failed link
    "two vertex shaders: link",   // the linker takes one shader per stage
};

class OSMesaProgramTest : public HeadlessTest {};

TEST_F(OSMesaProgramTest, CallScriptGivesMesasAnswersOrNamedOnes) {
    const auto [oOurs, oTheirs] = OnBothSides<Record>(Script);
    ASSERT_FALSE(oOurs.empty());
    ASSERT_FALSE(oTheirs.empty());
    ExpectSameAnswers(oOurs, oTheirs, kNamed);
    // The rows whose answers our side fixes.
    EXPECT_EQ(oOurs.at("fresh SOURCE_LENGTH"), 1);
    EXPECT_EQ(oOurs.at("fresh VALIDATE_STATUS"), 1);
    EXPECT_EQ(oOurs.at(" a [ 1 ] - a[0]"), 1);
    EXPECT_EQ(oOurs.at("-2.7 read as int"), -2);
    EXPECT_EQ(oOurs.at("two vertex shaders: link"), 0);
    EXPECT_EQ(oOurs.at("uv location (index 15)"), 15);
}

}  // namespace
}  // namespace ctxtest
