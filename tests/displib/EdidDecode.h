// edid-decode as the reference reading of EDIDs and of the standard
// timings: running it, and parsing the timings it prints.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace edidref {

// Returns what the command writes to standard output. The exit status is dropped and a failed
// start gives an empty string, so callers have to check the text itself. Lines longer than the
// buffer arrive in pieces and are joined again.
inline std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char buf[512];
    while (fgets(buf, sizeof(buf), p) != nullptr) out += buf;
    pclose(p);
    return out;
}

inline bool HaveEdidDecode() { return system("command -v edid-decode >/dev/null 2>&1") == 0; }

// mkstemp writes the final name into the array, which is why it is not a string literal. The file
// stays on disk, and the caller has to unlink it.
inline std::string WriteTemp(const std::vector<unsigned char>& bytes) {
    char name[] = "/tmp/r7v-edid-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    return name;
}

// One timing as edid-decode prints it: a summary line, then the porches.
struct Ref {
    unsigned w = 0, h = 0;
    bool interlaced = false;
    double mhz = 0;
    unsigned hf = 0, hs = 0, hb = 0, vf = 0, vs = 0, vb = 0, hborder = 0, vborder = 0;
    bool hpos = false, vpos = false;
    // Set once the vertical line has been read. While it is false, the porch, sync and polarity
    // fields must not be compared.
    bool porches = false;
};

inline bool ParseSummary(const std::string& line, Ref* r) {
    // The search starts after the colon, because an identifier such as "DMT 0x10:" has an x of its
    // own.
    const std::size_t x = line.find('x', line.find(':'));
    if (x == std::string::npos) return false;
    // Walks back over the digits to the start of the width, then forward past the height, where an
    // "i" marks interlacing.
    std::size_t s = x;
    while (s > 0 && std::isdigit(static_cast<unsigned char>(line[s - 1]))) --s;
    if (std::sscanf(line.c_str() + s, "%ux%u", &r->w, &r->h) != 2) return false;
    std::size_t e = x + 1;
    while (e < line.size() && std::isdigit(static_cast<unsigned char>(line[e]))) ++e;
    r->interlaced = e < line.size() && line[e] == 'i';
    const std::size_t m = line.find(" MHz");
    // The clock is the word just before " MHz". ParseBlock calls this function only for lines that
    // contain that text.
    std::size_t b = line.rfind(' ', m - 1);
    r->mhz = std::atof(line.c_str() + b + 1);
    return true;
}

// The first timing block of edid-decode's output.
inline bool ParseBlock(const std::string& text, Ref* r) {
    std::size_t pos = 0;
    bool summary = false;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        // Everything before the summary line is skipped. The porch lines follow it, and the
        // vertical one ends the block.
        if (!summary) {
            summary = line.find(" MHz") != std::string::npos && ParseSummary(line, r);
            continue;
        }
        char pol = 0;
        if (line.find("Hfront") != std::string::npos) {
            std::sscanf(line.c_str(), " Hfront %u Hsync %u Hback %u Hpol %c", &r->hf, &r->hs, &r->hb, &pol);
            r->hpos = pol == 'P';
            if (const std::size_t b = line.find("Hborder"); b != std::string::npos)
                r->hborder = unsigned(std::atoi(line.c_str() + b + 7));
        } else if (line.find("Vfront") != std::string::npos) {
            std::sscanf(line.c_str(), " Vfront %u Vsync %u Vback %u Vpol %c", &r->vf, &r->vs, &r->vb, &pol);
            r->vpos = pol == 'P';
            if (const std::size_t b = line.find("Vborder"); b != std::string::npos)
                r->vborder = unsigned(std::atoi(line.c_str() + b + 7));
            r->porches = true;
            return true;
        }
    }
    // Text that ends after the summary still counts as parsed, with porches left false.
    return summary;
}

}  // namespace edidref
