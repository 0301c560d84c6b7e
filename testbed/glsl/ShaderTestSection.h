// The body of a "[name]" section of a piglit shader_test file ("[vertex
// shader]" and the like): the lines after its header up to the next header;
// empty without one.
#pragma once

#include <string>

namespace tb {

inline std::string ShaderTestSection(const std::string& text, const std::string& name) {
    const std::string header = "[" + name + "]\n";
    const size_t start = text.find(header);
    if (start == std::string::npos) return "";
    const size_t body = start + header.size();
    const size_t end = text.find("\n[", body);
    return text.substr(body, end == std::string::npos ? std::string::npos : end + 1 - body);
}

}  // namespace tb
