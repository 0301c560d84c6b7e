// Instruction words from their hexadecimal text, and a program's words
// from a given index.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "WDDM/Builtin/BuiltinProgram.h"

inline std::vector<MUINT64> Words(const std::string& s) {
    std::vector<MUINT64> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(std::strtoull(w.c_str(), nullptr, 16));
    return out;
}

inline std::vector<MUINT64> ProgramWords(const BuiltinProgram& p, MUINT32 from) {
    std::vector<MUINT64> out;
    for (MUINT32 i = from; i < p.InstructionCount(); ++i) out.push_back(p.Word(i));
    return out;
}
