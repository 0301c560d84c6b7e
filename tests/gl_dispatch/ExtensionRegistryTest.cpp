// The extension registry: the string and the GetProcAddress table at each
// capability row, the names' aliases, and the lookups of the window-system side.
#include <set>
#include <sstream>

#include "GLDispatchSupport.h"

extern "C" GLProc r7vGLGetProcAddress(const char* pszName);
extern "C" MUINT32 r7vGLHasExtension(const char* pszName);

namespace gltest {
namespace {

std::vector<std::string> Names(const char* pszString) {
    std::vector<std::string> names;
    std::istringstream in(pszString);
    for (std::string name; in >> name;) names.push_back(name);
    return names;
}

struct LevelRow {
    const char* row;
    AdapterCaps caps;
    MUINT8 nonPowerOfTwo;
    MUINT8 perDrawable;
    MUINT32 names;
    MUINT32 keys;
};

class ExtensionRegistryTest : public GLDispatchTest {
protected:
    ExtensionRegistry& Registry() { return *ExtensionRegistry::Instance(); }
    void Populate(const AdapterCaps& oCaps, MUINT8 ucNonPowerOfTwo = 1, MUINT8 ucPerDrawable = 1) {
        Registry().Populate(oCaps, ucNonPowerOfTwo, ucPerDrawable);
    }
    void* Proc(const char* pszName) { return reinterpret_cast<void*>(Registry().GetProcAddress(pszName)); }
};

TEST_F(ExtensionRegistryTest, TheCapabilityRowDecidesNamesAndGroups) {
    AdapterCaps oBare = Level5Caps();
    oBare.floatTextures = 0;
    oBare.textureFormatBits = 0;
    oBare.vertexBufferObjects = 0;
    const LevelRow rows[] = {
        {"not valid", InvalidCaps(), 0, 1, 53, 278},
        {"not valid, every adapter non-power-of-two", InvalidCaps(), 1, 1, 54, 278},
        {"not valid, no back-buffer hints", InvalidCaps(), 0, 0, 53, 275},
        {"level 5 with every flag", Level5Caps(), 1, 1, 61, 316},
        {"level 5 without the optional flags", oBare, 0, 1, 55, 316},
        {"level 6 with every flag", FullCaps(), 1, 1, 72, 534},
        {"level 6, no back-buffer hints", FullCaps(), 1, 0, 72, 531},
    };
    for (const LevelRow& oRow : rows) {
        Populate(oRow.caps, oRow.nonPowerOfTwo, oRow.perDrawable);
        const std::vector<std::string> names = Names(Registry().GetExtensionString());
        EXPECT_EQ(names.size(), oRow.names) << oRow.row;
        EXPECT_EQ(Registry().KeyCount(), oRow.keys) << oRow.row;
        EXPECT_EQ(Proc("glGenBuffers") != nullptr, oRow.keys >= 316) << oRow.row;
        EXPECT_EQ(Proc("glCreateShader") != nullptr, oRow.keys >= 531) << oRow.row;
        EXPECT_EQ(Proc("glValidBackBufferHint") != nullptr, oRow.perDrawable != 0) << oRow.row;
    }
}

TEST_F(ExtensionRegistryTest, AtLevel6TheStringHas72NamesIn1685Bytes) {
    const std::string extensions = Registry().GetExtensionString();
    EXPECT_EQ(extensions.size(), 1685u);
    EXPECT_EQ(extensions.back(), ' ');
    const std::vector<std::string> names = Names(extensions.c_str());
    ASSERT_EQ(names.size(), 72u);
    EXPECT_EQ(names.front(), "GL_ARB_depth_texture");
    EXPECT_EQ(names[5], "GL_EXT_shadow_funcs");
    EXPECT_EQ(names[58], "WGL_EXT_swap_control");
    EXPECT_EQ(names.back(), "GL_ARB_fragment_program_shadow");
    MUINT32 uiGl = 0;
    for (const std::string& name : names) {
        uiGl += name.starts_with("GL_");
        EXPECT_EQ(name.find("QEL"), std::string::npos) << name;
    }
    EXPECT_EQ(uiGl, 71u);
}

TEST_F(ExtensionRegistryTest, NamesLeadToSharedEntryPointsExceptTheProgramQueries) {
    EXPECT_EQ(Proc("glGenBuffersARB"), Proc("glGenBuffers"));
    EXPECT_EQ(Proc("glGenBuffers"), reinterpret_cast<void*>(&GLEntry::glGenBuffers));
    EXPECT_EQ(Proc("glBlendColorEXT"), Proc("glBlendColor"));
    EXPECT_EQ(Proc("glMultiDrawArraysSUN"), Proc("glMultiDrawArrays"));
    EXPECT_EQ(Proc("glMultiDrawArraysEXT"), Proc("glMultiDrawArrays"));
    EXPECT_EQ(Proc("glDrawRangeElementsEXT"), reinterpret_cast<void*>(&GLEntry::glDrawRangeElements));
    EXPECT_EQ(Proc("glVertexAttrib4usvARB"), Proc("glVertexAttrib4usv"));
    EXPECT_EQ(Proc("glCreateShaderObjectARB"), Proc("glCreateShader"));
    EXPECT_EQ(Proc("glGetAttachedObjectsARB"), Proc("glGetAttachedShaders"));
    EXPECT_EQ(Proc("glFreeObjectBufferATI"), Proc("glDeleteObjectBufferATI"));
    EXPECT_EQ(Proc("glBindTextureEXT"), reinterpret_cast<void*>(&GLEntry::glBindTexture));
    EXPECT_EQ(Proc("glAreTexturesResidentEXT"), reinterpret_cast<void*>(&GLEntry::glAreTexturesResident));
    EXPECT_NE(Proc("glIsProgramARB"), Proc("glIsProgram"));
    EXPECT_NE(Proc("glGetProgramivARB"), Proc("glGetProgramiv"));
    EXPECT_NE(Proc("glDeleteObjectARB"), Proc("glDeleteProgram"));
    EXPECT_NE(Proc("glGetInfoLogARB"), Proc("glGetProgramInfoLog"));
    EXPECT_EQ(Proc("glGetScaleFactorQEL"), reinterpret_cast<void*>(&GLEntry::glGetScaleFactorQEL));
    EXPECT_NE(Proc("glTexAddressOp1QEL"), nullptr) << "the driver's own commands are in the table";

    std::set<void*> entries;
    for (MUINT32 i = 0; i < ProcNameCount(); ++i) entries.insert(Proc(ProcNames()[i].name));
    EXPECT_EQ(entries.size(), 329u) << "glStencilFuncSeparateATI has an entry of its own";
    EXPECT_EQ(entries.count(nullptr), 0u);
}

TEST_F(ExtensionRegistryTest, OnlyExactNamesAreFound) {
    for (const char* pszName : {"glgenbuffers", "glGenBuffer", "glGenBuffersKHR", "glBegin", "", " glGenBuffers"})
        EXPECT_EQ(Proc(pszName), nullptr) << pszName;
    EXPECT_EQ(Proc(nullptr), nullptr);
    EXPECT_EQ(Registry().KeyCount(), 534u) << "lookups insert nothing";
}

TEST_F(ExtensionRegistryTest, HasExtensionMatchesWholeNames) {
    EXPECT_TRUE(Registry().HasExtension("GL_EXT_texture3D"));
    EXPECT_TRUE(Registry().HasExtension("WGL_EXT_swap_control"));
    EXPECT_TRUE(Registry().HasExtension("GL_ARB_fragment_program_shadow"));
    EXPECT_FALSE(Registry().HasExtension("GL_EXT_texture"));
    EXPECT_FALSE(Registry().HasExtension("GL_ARB_fragment_program_shado"));
    EXPECT_FALSE(Registry().HasExtension("EXT_texture3D"));
    EXPECT_FALSE(Registry().HasExtension(""));
    EXPECT_FALSE(Registry().HasExtension("GL_EXT_texture3D GL_EXT_texture_compression_s3tc"));
    EXPECT_FALSE(Registry().HasExtension(nullptr));
}

TEST_F(ExtensionRegistryTest, ASecondPopulateRebuildsInsteadOfAppending) {
    Populate(InvalidCaps(), 0, 1);
    Populate(InvalidCaps(), 0, 1);
    EXPECT_EQ(Names(Registry().GetExtensionString()).size(), 53u);
    EXPECT_EQ(Proc("glGenBuffers"), nullptr);
    Populate(FullCaps());
    EXPECT_EQ(std::string(Registry().GetExtensionString()).size(), 1685u);
}

TEST_F(ExtensionRegistryTest, AFreshRegistryIsEmptyAndDestroyingItForgetsIt) {
    ExtensionRegistry::DestroyInstance();
    ExtensionRegistry* poRegistry = ExtensionRegistry::Instance();
    ASSERT_NE(poRegistry, nullptr);
    EXPECT_STREQ(poRegistry->GetExtensionString(), "");
    EXPECT_EQ(poRegistry->KeyCount(), 0u);
    EXPECT_EQ(poRegistry->GetProcAddress("glGenBuffers"), nullptr);
    EXPECT_EQ(ExtensionRegistry::Instance(), poRegistry) << "one registry";
    ExtensionRegistry::DestroyInstance();
    ExtensionRegistry::DestroyInstance();  // nothing left to destroy
}

TEST_F(ExtensionRegistryTest, TheWindowSystemLookupsAnswerFromTheRegistry) {
    EXPECT_EQ(reinterpret_cast<void*>(r7vGLGetProcAddress("glActiveTextureARB")),
              reinterpret_cast<void*>(&GLEntry::glActiveTexture));
    EXPECT_EQ(r7vGLGetProcAddress("glNoSuchCommand"), nullptr);
    EXPECT_EQ(r7vGLHasExtension("GL_ARB_vertex_program"), 1u);
    EXPECT_EQ(r7vGLHasExtension("GL_ARB_vertex"), 0u);
}

TEST_F(ExtensionRegistryTest, TheTableIsSortedBytewise) {
    for (MUINT32 i = 1; i < ProcNameCount(); ++i)
        EXPECT_LT(std::string(ProcNames()[i - 1].name), std::string(ProcNames()[i].name));
    EXPECT_EQ(ProcNameCount(), 534u);
}

}  // namespace
}  // namespace gltest
