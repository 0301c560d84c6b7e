// The piglit ARB program texts the tests read: the assembler corpus (without
// the files that use NV options) and the programs of the execution tests.
#pragma once

#include <string>
#include <vector>

namespace arbtest {

struct CorpusFile {
    std::string path;
    std::string name;  // e.g. "ARBvp1.0/arl-03.txt"
    std::string text;
    bool vertex;
    bool expectFail;   // the file says "# FAIL"
};

// Where Debian's piglit package puts its tests.
inline const char kPiglitTests[] = "/usr/lib/x86_64-linux-gnu/piglit";

std::vector<CorpusFile> AssemblerCorpus();

// A program section of an execution test.
struct ExecutionProgram {
    std::string file;
    std::string text;
    bool vertex;
};
std::vector<ExecutionProgram> ExecutionPrograms();

}  // namespace arbtest
