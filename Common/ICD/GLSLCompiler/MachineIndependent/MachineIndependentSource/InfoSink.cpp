/*
 * Builds the compiler's log text and sends it to a string, to stdout or to both, as outputFlags
 * selects. The write functions all end in append, the one place that tests the flags. A message
 * goes out as severity prefix, source location, text and newline, in that order and as separate
 * appends.
 */
#include "Common/ICD/GLSLCompiler/Include/InfoSink.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

const char* GetSeverityPrefix(MUINT32 uiSeverity) {
    static const char* const kPrefixes[] = {
        "", "WARNING: ", "ERROR: ", "INTERNAL ERROR: ", "UNIMPLEMENTED: ", "NOTE: ",
    };
    // The severity value indexes the table, so SeverityNote has to equal 5, the index of the last
    // prefix.
    static_assert(sizeof(kPrefixes) / sizeof(kPrefixes[0]) == SeverityNote + 1);
    if (uiSeverity <= SeverityNote) return kPrefixes[uiSeverity];
    return "UNKOWN ERROR: ";
}

const char* FormatSourceLocation(MUINT32 uiLocation, char* pchBuffer, size_t cchBuffer) {
    const int iString = static_cast<MINT32>(uiLocation) >> 16;
    const int iLine = static_cast<int>(uiLocation & 0xFFFF);
    if (iLine != 0) {
        snprintf(pchBuffer, cchBuffer, "%d:%d", iString, iLine);
    } else {
        snprintf(pchBuffer, cchBuffer, "%d:? ", iString);
    }
    return pchBuffer;
}

void TInfoStream::append(const char* pch, size_t cch) {
    if (outputFlags & InfoOutputText) {
        // Grow by half again ahead of need so that appends stay amortised.
        if (text.capacity() < text.size() + cch + 2) text.reserve(text.capacity() + text.capacity() / 2 + cch + 2);
        text.append(pch, cch);
    }
    if (outputFlags & InfoOutputStdout) {
        fwrite(pch, 1, cch, stdout);
    }
}

void TInfoStream::write(const char* psz) { append(psz, strlen(psz)); }

void TInfoStream::writeRepeated(int iCount, char c) {
    char achChunk[64];
    memset(achChunk, c, sizeof achChunk);
    while (iCount > 0) {
        // A count of 150 goes out as 64, 64 and 22; zero or a negative count writes nothing.
        const int iPart = iCount < static_cast<int>(sizeof achChunk) ? iCount : static_cast<int>(sizeof achChunk);
        append(achChunk, static_cast<size_t>(iPart));
        iCount -= iPart;
    }
}

void TInfoStream::writeStdString(const std::string& s) { append(s.data(), s.size()); }

// Stops at the first zero byte inside the string, whereas writeStdString passes on all its bytes.
void TInfoStream::writeString(const TString& s) { append(s.data(), strnlen(s.data(), s.size())); }

void TInfoStream::writeFormatted(const char* pszFormat, ...) {
    if (pszFormat == nullptr || pszFormat[0] == 0) return;
    va_list args;
    va_start(args, pszFormat);
    // A result longer than formatBuffer is cut to fit and still ends in a zero, which write needs
    // to find the length.
    int iLen = vsnprintf(formatBuffer, sizeof formatBuffer, pszFormat, args);
    va_end(args);
    if (iLen < 0) return;
    write(formatBuffer);
}

void TInfoStream::prefix(MUINT32 uiSeverity) { write(GetSeverityPrefix(uiSeverity)); }

void TInfoStream::location(MUINT32 uiLocation) {
    char achBuffer[64];
    write(FormatSourceLocation(uiLocation, achBuffer, sizeof achBuffer));
    write(": ");
}

void TInfoStream::writeMessage(MUINT32 uiSeverity, const char* pszText, MUINT32 uiLocation) {
    prefix(uiSeverity);
    location(uiLocation);
    write(pszText);
    write("\n");
}
