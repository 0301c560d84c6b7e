// The manual page r7v(4) beside the module: its sections, and every option
// the module reads documented with its default, none that it does not read.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "Linux/xdrv/exa_for_xorg1.7.1/exa_unaccel.h"
#include "testbed/xboard/XdrvRig.h"

namespace {

std::string ReadPage() {
    std::ifstream in(R7V_MAN_PAGE);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The options the page lists: lines `.BI "Option \*q<name>\*q ...`, each
// followed (before the next entry) by a "Default:" sentence.
struct Entry {
    std::string name;
    bool hasDefault = false;
};
std::vector<Entry> ListedOptions(const std::string& page) {
    std::vector<Entry> out;
    std::istringstream lines(page);
    const std::string lead = ".BI \"Option \\*q";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(lead, 0) == 0) {
            const std::size_t end = line.find("\\*q", lead.size());
            out.push_back({line.substr(lead.size(), end - lead.size())});
        } else if (!out.empty() && line.rfind("Default:", 0) == 0) {
            out.back().hasDefault = true;
        }
    }
    return out;
}

TEST(ManPage, DocumentsEveryOptionTheModuleReadsWithItsDefault) {
    const std::string page = ReadPage();
    ASSERT_FALSE(page.empty()) << "no manual page at " << R7V_MAN_PAGE;
    for (const char* section : {".TH R7V 4", ".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH SUPPORTED HARDWARE",
                                ".SH CONFIGURATION DETAILS", ".SS OPTIONS", ".SH LOG MESSAGES", ".SH \"SEE ALSO\""})
        EXPECT_NE(page.find(section), std::string::npos) << section;
    EXPECT_NE(page.find(".B R7V(\\fIn\\fB)"), std::string::npos) << "the log prefix";
    EXPECT_NE(page.find("Driver \\*qr7v\\*q"), std::string::npos);

    // What the module parses: its own table, the EXA layer's, and the
    // monitor section's "Enable" of the output detection.
    std::set<std::string> parsed = {"Enable"};
    for (const OptionInfoRec* o = XdrvAvailableOptions(0, 0); o->token >= 0; ++o) parsed.insert(o->name);
    for (const OptionInfoRec* o = exaAvailableOptions(); o->token >= 0; ++o) parsed.insert(o->name);
    EXPECT_EQ(parsed.size(), 16u) << "ten driver options, five of EXA and Enable";
    std::set<std::string> listed;
    for (const Entry& e : ListedOptions(page)) {
        EXPECT_TRUE(listed.insert(e.name).second) << e.name << " is listed twice";
        EXPECT_TRUE(e.hasDefault) << e.name << " has no default";
        EXPECT_TRUE(parsed.count(e.name)) << e.name << " is documented but not read by the module";
    }
    for (const std::string& name : parsed) EXPECT_TRUE(listed.count(name)) << name << " is read but not documented";
}

}  // namespace
