// Mesa drawing a piglit ARB execution test with the programs themselves
// (glProgramStringARB through OSMesa): the outside reference our translated
// programs are held to. Understands the commands the ARB tests use: clear,
// clear color, ortho, color, texcoord, parameter, draw rect and probes.
#pragma once

// Plays a piglit-style test file against Mesa's own ARB program support and says whether its
// probes matched. run splits the text into program sections and test commands, loads the programs,
// then passes the commands one by one to execute, which hands probes on to probe. Two results
// travel separately: the return value says whether a command was understood, while the bPassed
// flag in run collects mismatches. The GL entry points are filled in once by the constructor, so
// ready must be true before run is called. The context, pixel buffer and program names persist
// between runs, and reset restores the rest.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>
#include "tests/OSMesaContext.h"

namespace arbtest {

// Fail means that a probe read a wrong colour. Unsupported means that the file could not be
// judged, because Mesa refused a program or a command was not understood.
enum class MesaOutcome { Pass, Fail, Unsupported };

class MesaArbDrawer {
public:
    // Width and height of the drawing surface; the viewport, the default ortho range and relative
    // probe positions all derive from it.
    static constexpr int kSize = 250;

    MesaArbDrawer() {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        // The chain stops at the first failure, so bind looks up functions only once a context is
        // current.
        ready = context.Create(OSMESA_RGBA, 24) && context.MakeCurrent(pixels.data(), GL_UNSIGNED_BYTE, kSize, kSize) &&
                bind();
    }
    // The context draws into this object's own pixels, and programs holds names that exist in that
    // context, so the members belong to one instance.
    MesaArbDrawer(const MesaArbDrawer&) = delete;
    MesaArbDrawer& operator=(const MesaArbDrawer&) = delete;

    bool ready = false;

    // Runs one file; why it failed or is unsupported in pWhy.
    MesaOutcome run(const std::string& text, std::string* pWhy) {
        // Another context may have become current since the constructor ran, and GL calls act on
        // whichever one is current.
        context.MakeCurrent(pixels.data(), GL_UNSIGNED_BYTE, kSize, kSize);
        reset();
        std::istringstream in(text);
        std::string section, programText[2];
        std::vector<std::string> commands;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line[0] == '[') {
                // Takes the text between the brackets: for "[test]" the bracket is found at 5, so
                // 4 characters are copied from position 1.
                section = line.substr(1, line.find(']') - 1);
                continue;
            }
            if (section == "vertex program") programText[0] += line + "\n";
            if (section == "fragment program") programText[1] += line + "\n";
            if (section == "test") {
                // Cuts a trailing comment; without a '#', find returns npos and the whole line
                // stays. Blank remainders are dropped because execute reads the first word
                // straight away.
                const std::string cut = line.substr(0, line.find('#'));
                if (cut.find_first_not_of(" \t\r") != std::string::npos) commands.push_back(cut);
            }
        }
        static const GLenum kTargets[2] = {GL_VERTEX_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB};
        for (int s = 0; s < 2; ++s) {
            // A file without this section leaves the target disabled, so fixed-function processing
            // handles that stage.
            if (programText[s].empty()) continue;
            genPrograms(1, &programs[s]);
            bindProgram(kTargets[s], programs[s]);
            programString(kTargets[s], GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(programText[s].size()),
                          programText[s].c_str());
            // reset has read the error flag beforehand, so an error seen here is put down to
            // loading this program.
            if (fn.getError() != GL_NO_ERROR) {
                *pWhy = "Mesa refuses the program";
                return MesaOutcome::Unsupported;
            }
            fn.enable(kTargets[s]);
        }
        bool bPassed = true;
        for (const std::string& command : commands) {
            // A failed probe does not stop the run. A later command that cannot be read therefore
            // still turns the outcome into Unsupported.
            const MesaOutcome o = execute(command, pWhy, &bPassed);
            if (o == MesaOutcome::Unsupported) return o;
        }
        return bPassed ? MesaOutcome::Pass : MesaOutcome::Fail;
    }

private:
    // The pointer types are taken from the GL header's declarations. decltype does not evaluate
    // its operand, so this creates no link dependency on those functions; the addresses come from
    // OSMesaGetProcAddress.
    struct Entries {
        decltype(&::glGetError) getError;
        decltype(&::glEnable) enable;
        decltype(&::glDisable) disable;
        decltype(&::glClearColor) clearColor;
        decltype(&::glClear) clear;
        decltype(&::glMatrixMode) matrixMode;
        decltype(&::glLoadIdentity) loadIdentity;
        decltype(&::glOrtho) ortho;
        decltype(&::glColor4f) color4f;
        decltype(&::glMultiTexCoord4f) multiTexCoord4f;
        decltype(&::glBegin) begin;
        decltype(&::glEnd) end;
        decltype(&::glVertex2f) vertex2f;
        decltype(&::glReadPixels) readPixels;
        decltype(&::glViewport) viewport;
    } fn{};
    PFNGLGENPROGRAMSARBPROC genPrograms = nullptr;
    PFNGLDELETEPROGRAMSARBPROC deletePrograms = nullptr;
    PFNGLBINDPROGRAMARBPROC bindProgram = nullptr;
    PFNGLPROGRAMSTRINGARBPROC programString = nullptr;
    PFNGLPROGRAMENVPARAMETER4FARBPROC envParameter = nullptr;
    PFNGLPROGRAMLOCALPARAMETER4FARBPROC localParameter = nullptr;

    template <class F>
    static bool entry(F& f, const char* pszName) {
        f = reinterpret_cast<F>(OSMesaGetProcAddress(pszName));
        return f != nullptr;
    }
    // Stops at the first name that cannot be found, leaving the later pointers null.
    bool bind() {
        return entry(fn.getError, "glGetError") && entry(fn.enable, "glEnable") && entry(fn.disable, "glDisable") &&
               entry(fn.clearColor, "glClearColor") && entry(fn.clear, "glClear") &&
               entry(fn.matrixMode, "glMatrixMode") && entry(fn.loadIdentity, "glLoadIdentity") &&
               entry(fn.ortho, "glOrtho") && entry(fn.color4f, "glColor4f") &&
               entry(fn.multiTexCoord4f, "glMultiTexCoord4f") && entry(fn.begin, "glBegin") && entry(fn.end, "glEnd") &&
               entry(fn.vertex2f, "glVertex2f") && entry(fn.readPixels, "glReadPixels") &&
               entry(fn.viewport, "glViewport") && entry(genPrograms, "glGenProgramsARB") &&
               entry(deletePrograms, "glDeleteProgramsARB") && entry(bindProgram, "glBindProgramARB") &&
               entry(programString, "glProgramStringARB") && entry(envParameter, "glProgramEnvParameter4fARB") &&
               entry(localParameter, "glProgramLocalParameter4fARB");
    }

    // GL's initial state for what the tests touch.
    void reset() {
        // Deletes what the previous run loaded. Zero marks an empty slot, as GL never hands out 0
        // as a generated program name.
        for (GLuint& p : programs) {
            if (p != 0) deletePrograms(1, &p);
            p = 0;
        }
        fn.disable(GL_VERTEX_PROGRAM_ARB);
        fn.disable(GL_FRAGMENT_PROGRAM_ARB);
        for (GLenum target : {GL_VERTEX_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB}) {
            // Environment parameters belong to the target rather than to a program, so they would
            // outlive the deletion above and leak into the next file. Local parameters go away
            // with their program.
            for (GLuint i = 0; i < 96; ++i) envParameter(target, i, 0, 0, 0, 0);
        }
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            fn.matrixMode(mode);
            fn.loadIdentity();
        }
        fn.viewport(0, 0, kSize, kSize);
        fn.color4f(1, 1, 1, 1);
        for (GLenum t = 0; t < 8; ++t) fn.multiTexCoord4f(GL_TEXTURE0 + t, 0, 0, 0, 1);
        fn.clearColor(0, 0, 0, 0);
        // Reads and thereby clears a pending error, which run would otherwise blame on the next
        // program.
        fn.getError();
    }

    // Turns punctuation into blanks before splitting, so "(0.5, 1)" gives the two words "0.5" and
    // "1". The line is taken by value because it is edited.
    static std::vector<std::string> words(std::string line) {
        for (char& c : line) {
            if (c == '(' || c == ')' || c == ',' || c == ';') c = ' ';
        }
        std::istringstream in(line);
        std::vector<std::string> out;
        for (std::string w; in >> w;) out.push_back(w);
        return out;
    }
    // Reads count consecutive words from index first. Too few words or trailing characters, as in
    // "1.0x", give false, and pOut may then be partly written. Words after the range are ignored.
    static bool numbers(const std::vector<std::string>& w, size_t first, size_t count, float* pOut) {
        if (w.size() < first + count) return false;
        for (size_t i = 0; i < count; ++i) {
            char* end = nullptr;
            pOut[i] = strtof(w[first + i].c_str(), &end);
            if (*end != 0) return false;
        }
        return true;
    }

    MesaOutcome execute(const std::string& command, std::string* pWhy, bool* pbPassed) {
        const std::vector<std::string> w = words(command);
        float v[8];
        const auto unsupported = [&] {
            *pWhy = "Mesa run cannot read: " + command;
            return MesaOutcome::Unsupported;
        };
        // A known command with bad arguments fails its condition and falls through the chain to
        // the final else, which reports it as unsupported.
        if (w[0] == "clear" && w.size() == 6 && w[1] == "color" && numbers(w, 2, 4, v)) {
            fn.clearColor(v[0], v[1], v[2], v[3]);
        } else if (w[0] == "clear" && w.size() == 1) {
            fn.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else if (w[0] == "ortho") {
            // A bare "ortho" uses 0 to 250 on both axes, so one unit equals one pixel.
            float o[4] = {0, kSize, 0, kSize};
            if (w.size() != 1 && !numbers(w, 1, 4, o)) return unsupported();
            fn.matrixMode(GL_PROJECTION);
            fn.loadIdentity();
            fn.ortho(o[0], o[1], o[2], o[3], -1, 1);
        } else if (w[0] == "color" && numbers(w, 1, 4, v)) {
            fn.color4f(v[0], v[1], v[2], v[3]);
        } else if (w[0] == "texcoord" && numbers(w, 1, 5, v)) {
            // The first number selects the texture unit, the other four are the coordinate.
            fn.multiTexCoord4f(GL_TEXTURE0 + static_cast<GLenum>(v[0]), v[1], v[2], v[3], v[4]);
        } else if (w[0] == "parameter" && w.size() >= 7 && numbers(w, 2, 5, v)) {
            const GLenum target =
                w[1].find("_vp") != std::string::npos ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
            // The second word picks both target and setter: "env_vp" sets a vertex environment
            // parameter. A name not starting with "env" goes to the program bound to the target,
            // which is why programs are bound before commands run.
            const auto set = w[1].compare(0, 3, "env") == 0 ? envParameter : localParameter;
            set(target, static_cast<GLuint>(v[0]), v[1], v[2], v[3], v[4]);
        } else if (w[0] == "draw" && w.size() == 6 && w[1] == "rect" && numbers(w, 2, 4, v)) {
            // Arguments are x, y, width and height: 10 20 30 40 draws the corners (10,20),
            // (40,20), (40,60) and (10,60).
            fn.begin(GL_QUADS);
            fn.vertex2f(v[0], v[1]);
            fn.vertex2f(v[0] + v[2], v[1]);
            fn.vertex2f(v[0] + v[2], v[1] + v[3]);
            fn.vertex2f(v[0], v[1] + v[3]);
            fn.end();
        } else if (w[0] == "probe" || w[0] == "relative") {
            // Pass only means that the probe could be read; a wrong colour is reported through
            // pbPassed.
            return probe(w, command, pWhy, pbPassed) ? MesaOutcome::Pass : unsupported();
        } else {
            return unsupported();
        }
        return MesaOutcome::Pass;
    }

    // Returns false only for a probe it cannot parse. A mismatch returns true and clears
    // *pbPassed.
    bool probe(std::vector<std::string> w, const std::string& command, std::string* pWhy, bool* pbPassed) {
        const bool bRelative = w[0] == "relative";
        // With "relative" removed, both forms have the same word positions from here on.
        if (bRelative) w.erase(w.begin());
        size_t at = 1;
        const bool bAll = w.size() > at && w[at] == "all";
        at += bAll;
        if (w.size() <= at || (w[at] != "rgba" && w[at] != "rgb")) return false;
        const int components = w[at] == "rgba" ? 4 : 3;
        ++at;
        float pos[2] = {0, 0}, expected[4];
        if (!bAll && !numbers(w, at, 2, pos)) return false;
        at += bAll ? 0 : 2;
        if (!numbers(w, at, static_cast<size_t>(components), expected)) return false;
        int x0 = 0, y0 = 0, n = kSize;
        if (!bAll) {
            // Relative positions scale with the window: 0.5 becomes pixel 125, and 1.0 becomes
            // 250, which is clamped to 249, the last pixel.
            x0 = std::min(static_cast<int>(bRelative ? pos[0] * kSize : pos[0]), kSize - 1);
            y0 = std::min(static_cast<int>(bRelative ? pos[1] * kSize : pos[1]), kSize - 1);
            n = 1;
        }
        std::vector<float> read(static_cast<size_t>(n * n * 4));
        fn.readPixels(x0, y0, n, n, GL_RGBA, GL_FLOAT, read.data());
        for (size_t p = 0; p < read.size(); p += 4) {
            for (int c = 0; c < components; ++c) {
                // The limit is about 0.01172. A channel off by two 8-bit steps (2/255, about
                // 0.0078) passes, while three steps (3/255, about 0.01176) fail.
                if (fabsf(read[p + static_cast<size_t>(c)] - expected[c]) > 3.0f / 256.0f) {
                    // Keeps the first mismatching command as the reason; later mismatches do not
                    // replace it.
                    if (*pbPassed) *pWhy = command;
                    *pbPassed = false;
                    return true;
                }
            }
        }
        return true;
    }

    // Declared before context so that the buffer is still there when the context is destroyed.
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kSize * kSize * 4);
    mesapeer::MesaContext context;
    GLuint programs[2] = {0, 0};
};

}  // namespace arbtest
