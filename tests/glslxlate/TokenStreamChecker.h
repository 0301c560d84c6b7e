// A reader of the object-code token stream written from its format alone,
// apart from the writer: it walks a stream and reports the first thing
// wrong with it, and collects the declarations it read.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace glsl_xlate_test {

struct StreamDeclaration {
    uint32_t tag;
    uint32_t words[5];
    uint32_t usage() const { return (words[1] >> 22) & 31u; }
    uint32_t usageIndex() const { return words[1] >> 27; }
    uint32_t mask() const { return (words[1] >> 14) & 15u; }
    uint32_t samplerType() const { return (words[1] >> 18) & 15u; }
    bool noSymbol() const { return (words[1] >> 4) & 1u; }
};

struct StreamSummary {
    std::string error;  // empty for a sound stream
    bool vertex = false;
    std::vector<uint32_t> constants;  // register numbers of the literal constants
    std::vector<StreamDeclaration> declarations;
    uint32_t records = 0;  // 93-word instruction records
    std::vector<uint32_t> opcodes;
    struct Function {
        uint32_t id, flags, parameters, sideEffects, length;
        std::vector<uint32_t> signatureFlags;  // return value first, then the parameters in list order
    };
    std::vector<Function> functions;
};

inline StreamSummary CheckTokenStream(const std::vector<uint32_t>& w) {
    StreamSummary s;
    size_t i = 0;
    auto fail = [&](const std::string& why) {
        s.error = why + " at word " + std::to_string(i);
        return s;
    };
    if (w.empty()) return fail("empty stream");
    if (w[0] != 0xFFFC0100u && w[0] != 0xFFFD0100u) return fail("bad version token");
    s.vertex = w[0] == 0xFFFC0100u;
    i = 1;
    // Literal constants in ascending register order.
    while (i < w.size() && w[i] == 47) {
        if (i + 7 > w.size()) return fail("cut literal constant");
        if (!s.constants.empty() && w[i + 1] <= s.constants.back()) return fail("constants out of order");
        const uint32_t kind = (w[i + 2] >> 2) & 31u, n = (w[i + 2] >> 7) & 7u;
        if ((kind != 2 && kind != 7 && kind != 14) || n < 1 || n > 4) return fail("bad constant descriptor");
        s.constants.push_back(w[i + 1]);
        i += 7;
    }
    // Inputs, outputs, uniforms, samplers: each section in ascending order.
    const uint32_t kTags[] = {0x8008, 0x8009, 0x800A, 29};
    for (uint32_t tag : kTags) {
        uint32_t last = 0;
        bool first = true;
        while (i < w.size() && w[i] == tag) {
            if (i + 6 > w.size()) return fail("cut declaration");
            if (!first && w[i + 1] <= last) return fail("declarations out of order");
            if (w[i + 3] == 0 || w[i + 4] != 0 || w[i + 5] != 0) return fail("bad declaration words");
            StreamDeclaration d{tag, {w[i + 1], w[i + 2], w[i + 3], w[i + 4], w[i + 5]}};
            s.declarations.push_back(d);
            last = w[i + 1];
            first = false;
            i += 6;
        }
    }
    // Instruction records up to the end token.
    while (i < w.size() && w[i] != 0x0000FFFFu) {
        if (i + 93 >= w.size()) return fail("cut instruction record");
        s.opcodes.push_back(w[i] & 0xFFFFu);
        ++s.records;
        i += 93;
    }
    if (i >= w.size()) return fail("no end token");
    ++i;
    if (i >= w.size() || w[i] != 0x0000FFF9u) return fail("no function trailer");
    ++i;
    while (i < w.size() && (w[i] & 0xFFFFu) == 0xFFFAu) {
        const uint32_t length = w[i] >> 16;
        const size_t start = i + 1, end = start + length;
        if (end > w.size()) return fail("function block past the stream");
        size_t j = start;
        StreamSummary::Function f{};
        f.length = length;
        f.id = w[j++];
        f.flags = w[j++];
        if (f.flags > 15) return fail("function flags past bit 3");
        f.parameters = w[j++];
        j += f.parameters;
        if (j >= end || w[j] != f.parameters + 1) return fail("signature count is not parameters + 1");
        ++j;
        for (uint32_t k = 0; k <= f.parameters && j + 15 <= end; ++k, j += 15) f.signatureFlags.push_back(w[j + 14]);
        if (j >= end) return fail("cut signature");
        f.sideEffects = w[j++];
        j += 15u * f.sideEffects;
        if (j != end) return fail("function block length does not match its contents");
        s.functions.push_back(f);
        i = end;
    }
    if (i >= w.size() || w[i] != 0x0000FFFFu) return fail("trailer not closed by 0xFFFF");
    if (i + 1 != w.size()) return fail("words after the trailer");
    return s;
}

}  // namespace glsl_xlate_test
