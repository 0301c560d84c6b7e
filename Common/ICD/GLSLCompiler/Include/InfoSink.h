// Diagnostic and dump text of the compiler. A TInfoSink holds two streams:
// info (the info log shown to the application) and debug (dumps).
#pragma once

#include <string>
#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/Common.h"

enum TInfoSeverity : MUINT32 {
    SeverityNone = 0,
    SeverityWarning = 1,
    SeverityError = 2,
    SeverityInternalError = 3,
    SeverityUnimplemented = 4,
    SeverityNote = 5,
};

// Prefix text of a severity ("ERROR: " and so on); unknown codes have their own.
const char* GetSeverityPrefix(MUINT32 uiSeverity);

// outputFlags bits.
enum : MUINT32 {
    InfoOutputStdout = 2,  // also write to standard output
    InfoOutputText = 4,    // append to text
};

class TInfoStream {
public:
    TInfoStream() : outputFlags(InfoOutputText) { formatBuffer[0] = 0; }

    void write(const char* psz);
    void writeRepeated(int iCount, char c);
    void writeStdString(const std::string& s);
    void writeString(const TString& s);  // up to the first NUL
    // Formatted text, cut to its first 511 characters; an empty format adds nothing.
    void writeFormatted(const char* pszFormat, ...) R7V_PRINTF(2, 3);

    void prefix(MUINT32 uiSeverity);
    // "string:line" (or "string:? " without a line), then ": ".
    void location(MUINT32 uiLocation);
    // prefix, location, text, newline.
    void writeMessage(MUINT32 uiSeverity, const char* pszText, MUINT32 uiLocation);

    const std::string& getText() const { return text; }
    const char* c_str() const { return text.c_str(); }
    size_t size() const { return text.size(); }
    void erase() { text.clear(); }

    std::string text;     // on the global heap: outlives every compilation's pool
    MUINT32 outputFlags;  // InfoOutputText | InfoOutputStdout
    char formatBuffer[512];

private:
    void append(const char* pch, size_t cch);
};

class TInfoSink {
public:
    TInfoStream info;
    TInfoStream debug;
};

// Formats a source location the way every diagnostic writes it: "%d:%d" with
// the string number (upper 16 bits, signed) and the line, or "%d:? " when the
// line is 0. Returns the buffer.
const char* FormatSourceLocation(MUINT32 uiLocation, char* pchBuffer, size_t cchBuffer);
