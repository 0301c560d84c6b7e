// Stand-in X server: the messages the module wrote to the server log.
#pragma once

#include <string>
#include <vector>

namespace tb {

struct XLogMessage {
    int screen;
    int type;  // the X server's MessageType value
    int verbosity;
    std::string text;
};

std::vector<XLogMessage>& XLogMessages();
void XLogClear();
// Also echo every message to standard output (r7v-run does).
void XLogEcho(bool on);

}  // namespace tb
