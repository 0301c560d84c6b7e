// The GL core names its enumerants once, in namespace glenum of GLTypes.h.
// Every name there must carry the value the platform's GL headers give the
// same name, and the GL core's switches and checks must use the names: no
// local constant holding a bare enumerant value, no case label written as a
// number that the header names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& oPath) {
    std::ifstream oIn(oPath);
    std::stringstream oText;
    oText << oIn.rdbuf();
    return oText.str();
}

// NAME -> value of every `constexpr GLenum|GLbitfield NAME = VALUE;`.
std::map<std::string, unsigned long> DriverNames() {
    const std::string sText = ReadFile(fs::path(R7V_SOURCE_ROOT) / "Common/ICD/GL/API/GLTypes.h");
    const std::regex oRow(R"(constexpr (?:GLenum|GLbitfield)\s+(\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*;)");
    std::map<std::string, unsigned long> oNames;
    for (std::sregex_iterator it(sText.begin(), sText.end(), oRow), end; it != end; ++it)
        oNames[(*it)[1]] = std::stoul((*it)[2], nullptr, 0);
    return oNames;
}

// NAME (without GL_) -> value of every `#define GL_NAME VALUE` of the
// platform's gl.h and glext.h.
std::map<std::string, unsigned long> PlatformNames() {
    std::map<std::string, unsigned long> oNames;
    const std::regex oRow(R"(#define GL_(\w+)\s+(0x[0-9A-Fa-f]+|\d+)\b)");
    for (const char* pszHeader : {"/usr/include/GL/gl.h", "/usr/include/GL/glext.h"}) {
        const std::string sText = ReadFile(pszHeader);
        for (std::sregex_iterator it(sText.begin(), sText.end(), oRow), end; it != end; ++it)
            oNames.emplace((*it)[1], std::stoul((*it)[2], nullptr, 0));
    }
    return oNames;
}

// Names the platform spells otherwise (an identifier cannot start with a
// digit), and the names no platform header has: the driver's own enumerants
// and the old multitexture extension's first target (0x835E), which the
// headers no longer carry.
const std::map<std::string, std::string> kSpelledOtherwise = {
    {"TWO_BYTES", "2_BYTES"}, {"THREE_BYTES", "3_BYTES"}, {"FOUR_BYTES", "4_BYTES"}};
bool IsOutsideTheHeaders(const std::string& sName) {
    return (sName.size() > 4 && sName.ends_with("_QEL")) || sName == "TEXTURE0_SGIS";
}

TEST(GlEnumerants, EveryNameHasThePlatformHeadersValue) {
    const auto oPlatform = PlatformNames();
    ASSERT_GT(oPlatform.size(), 2000u) << "the platform's GL headers were not read";
    const auto oDriver = DriverNames();
    ASSERT_GT(oDriver.size(), 300u) << "GLTypes.h was not read";
    size_t uChecked = 0;
    for (const auto& [sName, uValue] : oDriver) {
        if (IsOutsideTheHeaders(sName)) continue;
        const auto itSpelled = kSpelledOtherwise.find(sName);
        const std::string sPlatform = itSpelled != kSpelledOtherwise.end() ? itSpelled->second : sName;
        const auto it = oPlatform.find(sPlatform);
        if (it == oPlatform.end()) {
            ADD_FAILURE() << "glenum::" << sName << " is not a name of the platform's GL headers";
            continue;
        }
        EXPECT_EQ(it->second, uValue) << "glenum::" << sName;
        ++uChecked;
    }
    EXPECT_GT(uChecked, 300u);
}

// The GL core's sources, the header of names left out.
std::vector<fs::path> GlCoreSources() {
    std::vector<fs::path> oFiles;
    for (const auto& oEntry : fs::recursive_directory_iterator(fs::path(R7V_SOURCE_ROOT) / "Common/ICD/GL")) {
        const auto sExt = oEntry.path().extension();
        if ((sExt == ".cpp" || sExt == ".h") && oEntry.path().filename() != "GLTypes.h")
            oFiles.push_back(oEntry.path());
    }
    return oFiles;
}

TEST(GlEnumerants, TheGlCoreUsesTheNames) {
    std::map<unsigned long, std::string> oByValue;
    for (const auto& [sName, uValue] : DriverNames()) oByValue.emplace(uValue, sName);
    // A local constant with a bare value: the vendor fragment-shader
    // extension's own enumerants are named in its header, which is their one
    // source.
    const std::regex oLocal(R"(constexpr\s+GLenum\s+(k\w+)\s*=\s*(0x[0-9A-Fa-f]+))");
    const std::regex oCase(R"(case\s+(0x[0-9A-Fa-f]+)\s*:)");
    const auto oFiles = GlCoreSources();
    ASSERT_GT(oFiles.size(), 100u);
    for (const auto& oFile : oFiles) {
        const std::string sText = ReadFile(oFile);
        const std::string sRel = fs::relative(oFile, R7V_SOURCE_ROOT).string();
        if (oFile.filename() != "VendorFragmentShader.h") {
            for (std::sregex_iterator it(sText.begin(), sText.end(), oLocal), end; it != end; ++it) {
                const auto itName = oByValue.find(std::stoul((*it)[2], nullptr, 16));
                ADD_FAILURE() << sRel << ": " << (*it)[1] << " = " << (*it)[2] << " holds a bare enumerant"
                              << (itName != oByValue.end() ? "; use glenum::" + itName->second : "");
            }
        }
        for (std::sregex_iterator it(sText.begin(), sText.end(), oCase), end; it != end; ++it) {
            const unsigned long uValue = std::stoul((*it)[1], nullptr, 16);
            // Below 0x200 the numbers are bits, counts and primitive kinds as
            // often as enumerants: only named values above are checked.
            const auto itName = oByValue.find(uValue);
            if (uValue >= 0x200 && itName != oByValue.end())
                ADD_FAILURE() << sRel << ": case " << (*it)[1] << ": use glenum::" << itName->second;
        }
    }
}

}  // namespace
