// Stand-in for the X server's log functions: messages are kept for tests.
#include "Linux/xdrv/XServerHeaders.h"
#include "testbed/xserver/XServerLog.h"

#include <cstdio>
#include <cstdlib>

namespace tb {
namespace {
// Controls only the copy on standard output; messages are stored whether it is set or not.
bool g_echo = false;
}
std::vector<XLogMessage>& XLogMessages() {
    static std::vector<XLogMessage> messages;
    return messages;
}
void XLogClear() { XLogMessages().clear(); }
void XLogEcho(bool on) { g_echo = on; }
}  // namespace tb

extern "C" void xf86VDrvMsgVerb(int scrnIndex, MessageType type, int verb, const char* format, va_list args) {
    char buf[4096];
    // Longer text is cut to 4095 characters. The argument list is spent after this call, so the
    // echo below prints buf instead of formatting again.
    vsnprintf(buf, sizeof buf, format, args);
    // Kept whatever the verbosity, and without the tag that the echo adds.
    tb::XLogMessages().push_back({scrnIndex, static_cast<int>(type), verb, buf});
    if (tb::g_echo) {
        // Message types without a case print with no tag.
        const char* tag = "";
        switch (type) {
        case X_PROBED: tag = "(--) "; break;
        case X_CONFIG: tag = "(**) "; break;
        case X_DEFAULT: tag = "(==) "; break;
        case X_ERROR: tag = "(EE) "; break;
        case X_WARNING: tag = "(WW) "; break;
        case X_INFO: tag = "(II) "; break;
        default: break;
        }
        std::printf("    X log: %s%s", tag, buf);
        // Keeps the echo in step with other output if the process ends abruptly, as FatalError
        // does with _Exit.
        std::fflush(stdout);
    }
}

extern "C" void xf86DrvMsg(int scrnIndex, MessageType type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    xf86VDrvMsgVerb(scrnIndex, type, 1, format, args);
    va_end(args);
}

extern "C" void xf86DrvMsgVerb(int scrnIndex, MessageType type, int verb, const char* format, ...) {
    va_list args;
    va_start(args, format);
    xf86VDrvMsgVerb(scrnIndex, type, verb, format, args);
    va_end(args);
}

extern "C" void xf86Msg(MessageType type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Screen -1 stands for a message that belongs to no screen.
    xf86VDrvMsgVerb(-1, type, 1, format, args);
    va_end(args);
}

// The server's fatal-error path: the message on standard error ("Fatal server
// error:" as the server prints it), then the process ends with status 1.
extern "C" void FatalError(const char* format, ...) {
    char buf[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    std::fprintf(stderr, "\nFatal server error:\n%s\n", buf);
    std::fflush(stderr);
    // Ends the process without running exit handlers or static destructors, so the caller never
    // gets control back. Flushing stderr beforehand makes sure the message is out.
    std::_Exit(1);
}
