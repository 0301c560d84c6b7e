// r7v-run: drives the driver end to end on the stand-ins, chapter by chapter,
// and says for each step whether it held and what it checked. Each step's own
// output (listings, register reports, the X server's log) goes to a log file;
// --verbose shows it on the terminal as well.
//
//   r7v-run [--verbose] [--step NAME]... [--list]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testbed/run/RunSteps.h"
#include "testbed/xserver/XServerLog.h"

namespace {

// Runs the selected steps one after another in this process and turns their results into a
// terminal report, a log and an exit status. RunCaptured diverts descriptors 1 and 2 while a step
// runs, so main can decide afterwards whether to show the whole output, its tail or nothing. A
// step's verdict is only the bool it returns; the matching of output lines adds explanations and
// never changes a result. The status is 0 when the selected steps held or help or the list was
// asked for, 1 when a step failed and 2 for a bad command line.
struct Options {
    bool verbose = false, list = false;
    std::vector<std::string> steps;  // empty: every step
};

void Usage(FILE* out) {
    std::fputs(
        "usage: r7v-run [--verbose] [--step NAME]... [--list]\n"
        "  --verbose    each step's own output as well (it always goes to the log)\n"
        "  --step NAME  only the named step, with its output (may be repeated)\n"
        "  --list       the chapters and their steps, with their names\n"
        "R7V_RUN_MODE=direct takes the direct requester in place of the kernel module;\n"
        "R7V_RUN_OUT names the folder for the log and the pictures.\n",
        out);
}

// Returns false for a bad argument, which main turns into status 2. A "--step" at the very end has
// no name to take, so it falls through to the unknown-argument branch.
bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--verbose" || a == "-v") {
            o->verbose = true;
        } else if (a == "--list") {
            o->list = true;
        } else if (a == "--step" && i + 1 < argc) {
            o->steps.push_back(argv[++i]);
        } else if (a.rfind("--step=", 0) == 0) {
            // Skips the seven characters of "--step=". An empty name is kept here and left to
            // main's check against the known steps.
            o->steps.push_back(a.substr(7));
        } else if (a == "--help" || a == "-h") {
            Usage(stdout);
            // Help ends the program at once, so arguments after it are not looked at, while a bad
            // one before it has already been refused.
            std::exit(0);
        } else {
            std::fprintf(stderr, "r7v-run: unknown argument %s\n", a.c_str());
            Usage(stderr);
            return false;
        }
    }
    return true;
}

// Lines of a step's output that read like failures although the step holds,
// with the reason each is expected.
struct Expected {
    // A case-sensitive piece of the output line, found anywhere in it.
    const char* text;
    const char* why;
};
// Searched in order, and the first match gives the reason, so a more general text must stand after
// the specific ones it contains. An entry takes effect only on lines that LooksLikeFailure
// accepts: "Cannot read int vect" has none of its words, so such a line also needs a mark such as
// "(EE)".
constexpr Expected kExpected[] = {
    {"LookupModeId:",
     "the display library refuses this mode of the monitor's EDID; the monitor's other modes are used"},
    {"Indirect GL initialisation failed",
     "this X server has no GLX module of the driver's (no zorglx_intf table), so the screen comes up without GL; the GL steps bring GL up themselves"},
    {"3D work not carried out",
     "the simulated board's 3D path does not draw this yet and says so; the step checks what reaches the board, not the draw's pixels"},
    {"Cannot read int vect",
     "printed by the X server's own int10 module, which finds no real-mode interrupt table under the test build; the driver goes on without it"},
    {"GL not available screen", "with the direct requester the driver leaves GL off: GL needs the kernel module"},
    {"NOT SIMULABLE: opcode 49",
     "the compiler's own before-and-after comparison has no simulation of derivatives (opcode 49, dFdx), so it compares nothing for this program"},
    {"NOT SIMULABLE: nothing compared", "the same program: the comparison stopped at the derivative"},
    {"executor: not simulable",
     "the executor has no derivatives either; the program's listing and token stream are still checked"},
};

bool LooksLikeFailure(const std::string& line) {
    // Capital "FAIL" counts only together with "LookupModeId:", since the search for "failed"
    // below is case-sensitive and would miss it.
    if (line.find("FAIL") != std::string::npos && line.find("LookupModeId:") != std::string::npos) return true;
    return line.find("failed") != std::string::npos || line.find("(EE)") != std::string::npos ||
           line.find("not carried out") != std::string::npos || line.find("NOT SIMULABLE") != std::string::npos ||
           line.find("not simulable") != std::string::npos || line.find("not available") != std::string::npos;
}

// Returns null both for an ordinary line and for an alarm without a known reason, so an
// unexplained alarm is printed without a note.
const char* WhyExpected(const std::string& line) {
    if (!LooksLikeFailure(line)) return nullptr;
    for (const Expected& e : kExpected)
        if (line.find(e.text) != std::string::npos) return e.why;
    return nullptr;
}

// The step's output with each expected alarm followed by its reason.
void PrintAnnotated(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a newline runs to the end of the text. For "a\nb" the second pass
        // has end = 3 and sets at to 4, which ends the loop.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        std::printf("%s\n", line.c_str());
        if (const char* why = WhyExpected(line)) std::printf("      (expected: %s)\n", why);
        at = end + 1;
    }
}

// The last lines of a failed step's output.
void PrintTail(const std::string& text, unsigned lines) {
    std::size_t at = text.size();
    while (at > 0 && text[at - 1] == '\n') --at;
    // Walks back one newline per line wanted, after the trailing ones are skipped. For "a\nb\nc\n"
    // and two lines, at goes from 5 to 3 to 1, and printing starts at 2 with "b". Text with fewer
    // lines is printed whole.
    unsigned n = 0;
    while (at > 0 && n < lines) {
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos) {
            at = 0;
            break;
        }
        ++n;
    }
    std::printf("%s", text.substr(at == 0 ? 0 : at + 1).c_str());
    if (!text.empty() && text.back() != '\n') std::printf("\n");
}

// Words of `text` in lines of at most `width` columns after `indent`.
void PrintWrapped(const char* text, unsigned indent, unsigned width) {
    std::string line;
    const char* p = text;
    while (*p) {
        const char* w = p;
        while (*p && *p != ' ') ++p;
        const std::string word(w, p);
        while (*p == ' ') ++p;
        // The 1 is the joining space. At width 66 a line of 60 takes a word of 5 (66) but not one
        // of 6 (67). A word longer than the width is never split and gets a line to itself.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            std::printf("%*s%s\n", indent, "", line.c_str());
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) std::printf("%*s%s\n", indent, "", line.c_str());
}

// Runs a step with its standard output and error going to a file, so that
// what it and the programs it starts print can be kept and shown on demand.
struct Outcome {
    bool ok = false;
    double seconds = 0;
    std::string output;
};

// Works on descriptors, not on the stdio streams, so programs started by the step inherit the
// redirection. If no temporary file can be made, the step still runs, prints to the terminal and
// leaves output empty.
Outcome RunCaptured(const tb::RunStep& step) {
    Outcome r;
    char path[] = "/tmp/r7v-run-XXXXXX";
    const int fd = mkstemp(path);
    // Text still buffered belongs to the report and would otherwise land in the step's file.
    std::fflush(stdout);
    std::fflush(stderr);
    const int out = dup(1), err = dup(2);
    if (fd >= 0) {
        // The file loses its name at once but lives until its last descriptor is closed, so
        // nothing is left behind in /tmp.
        unlink(path);
        // Both descriptors share one file offset, so standard output and error follow each other
        // instead of overwriting.
        dup2(fd, 1);
        dup2(fd, 2);
    }
    const auto start = std::chrono::steady_clock::now();
    r.ok = step.run();
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Must come before the descriptors are restored, or the step's last buffered text would go to
    // the terminal.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    if (fd >= 0) {
        // The offset is shared with the descriptors the step wrote through and stands after its
        // output, so reading needs a rewind.
        lseek(fd, 0, SEEK_SET);
        char buf[65536];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) r.output.append(buf, static_cast<std::size_t>(n));
        close(fd);
    }
    return r;
}

// Membership decides, not order: steps run in chapter order whatever the order of the options, and
// a name given twice runs its step once.
bool Selected(const Options& o, const tb::RunStep& s) {
    if (o.steps.empty()) return true;
    for (const std::string& n : o.steps)
        if (n == s.name) return true;
    return false;
}

void List() {
    for (const tb::RunChapter& c : tb::RunChapters()) {
        std::printf("%s\n", c.title);
        for (const tb::RunStep& s : c.steps) std::printf("  %-20s %s\n", s.name, s.title);
    }
}

// Sums over the steps of a chapter that were run. The title is a borrowed pointer to the chapter's
// own text.
struct ChapterTotal {
    const char* title;
    unsigned steps = 0, failed = 0;
    double seconds = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) return 2;
    if (o.list) {
        List();
        return 0;
    }
    // Every name is checked before the log is opened or a step runs, so a misspelt one cannot cost
    // a partial run.
    for (const std::string& n : o.steps) {
        bool known = false;
        for (const tb::RunChapter& c : tb::RunChapters())
            for (const tb::RunStep& s : c.steps) known = known || n == s.name;
        if (!known) {
            std::fprintf(stderr, "r7v-run: no step named %s (r7v-run --list names them)\n", n.c_str());
            return 2;
        }
    }
    // Naming a step asks for its output too, even without --verbose.
    const bool details = o.verbose || !o.steps.empty();
    tb::XLogEcho(true);
    const std::string logPath = std::string(tb::RunOutputDir()) + "/r7v-run.log";
    // Mode "w" empties the log of an earlier run. A null log is tolerated: the steps still run and
    // only the writing is skipped.
    FILE* log = std::fopen(logPath.c_str(), "w");
    std::printf("r7v-run: the driver on the simulated board, %s requester\n",
                tb::DirectRequesterAsked() ? "direct" : "kernel-module");
    std::vector<ChapterTotal> totals;
    std::vector<std::string> failedSteps;
    for (const tb::RunChapter& c : tb::RunChapters()) {
        ChapterTotal t;
        t.title = c.title;
        for (const tb::RunStep& s : c.steps) {
            if (!Selected(o, s)) continue;
            // The heading waits for the first selected step, so a chapter with none selected
            // prints nothing, and gets no row in the table either.
            if (t.steps == 0) std::printf("\n%s\n", c.title);
            std::fflush(stdout);
            const Outcome r = RunCaptured(s);
            ++t.steps;
            t.seconds += r.seconds;
            std::printf("[%-4s %5.1f s] %s\n", r.ok ? "ok" : "FAIL", r.seconds, s.title);
            // With an indent of 14 and a width of 66, the text ends at column 80 at the latest.
            PrintWrapped(s.checks, 14, 66);
            if (details) PrintAnnotated(r.output);
            if (!r.ok) {
                ++t.failed;
                failedSteps.push_back(s.name);
                // With details on, the whole output has just been printed, so the tail would only
                // repeat it.
                if (!details) {
                    std::printf("      the step's last lines (all of it in %s):\n", logPath.c_str());
                    PrintTail(r.output, 15);
                }
            }
            if (log != nullptr) {
                std::fprintf(log, "== %s (%s): %s in %.1f s\n%s\n", s.title, s.name, r.ok ? "ok" : "FAILED", r.seconds,
                             r.output.c_str());
                // Flushed after each step, so that if a later step brings the process down, the
                // finished ones are already in the log.
                std::fflush(log);
            }
        }
        if (t.steps > 0) totals.push_back(t);
    }
    if (log != nullptr) std::fclose(log);

    unsigned steps = 0, failed = 0;
    double seconds = 0;
    std::printf("\n%-36s %6s %7s %9s\n", "chapter", "steps", "failed", "time");
    for (const ChapterTotal& t : totals) {
        std::printf("%-36s %6u %7u %7.1f s\n", t.title, t.steps, t.failed, t.seconds);
        steps += t.steps;
        failed += t.failed;
        seconds += t.seconds;
    }
    std::printf("%-36s %6u %7u %7.1f s\n", "all", steps, failed, seconds);
    if (!tb::RunPictures().empty()) {
        std::printf("\npictures:\n");
        for (const tb::RunPicture& p : tb::RunPictures()) std::printf("  %s\n    %s\n", p.path.c_str(), p.what.c_str());
    }
    std::printf("\nlog of every step's output: %s\n", logPath.c_str());
    if (failed != 0) {
        std::printf("r7v-run: %u of %u steps failed:", failed, steps);
        for (const std::string& n : failedSteps) std::printf(" %s", n.c_str());
        std::printf("\n");
        return 1;
    }
    std::printf("r7v-run: all %u steps held\n", steps);
    return 0;
}
