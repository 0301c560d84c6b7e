// What the preprocessor needs of the parse it runs in: where its messages go
// and who acts on "#pragma" and "#extension". The parse entry hands one in
// with the source strings; tests supply their own.
#pragma once

class PpHost {
public:
    // One counted error line at `location`: reason, quoted token and the
    // extra text, taken literally (never as a format).
    virtual void ReportError(int location, const char* reason, const char* token, const char* text) = 0;
    // Marks the parse as having recovered from an error.
    virtual void MarkErrorRecovered() = 0;
    // Raw text appended to the info log (warnings, internal errors).
    virtual void WriteInfo(const char* text) = 0;
    // Raw text appended to the debug log.
    virtual void WriteDebug(const char* text) = 0;
    // The texts of one "#pragma" line.
    virtual void HandlePragma(const char* const* texts, int count) = 0;
    // One "#extension name : behavior" line.
    virtual void UpdateExtensionBehavior(const char* name, const char* behavior) = 0;

protected:
    ~PpHost() = default;
};
