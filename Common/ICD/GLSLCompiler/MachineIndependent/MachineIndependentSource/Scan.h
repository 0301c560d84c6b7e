// The lexer of the GLSL front end and the parse entry that the compiler
// interface calls. The lexer reads the preprocessed token texts one by one
// (the preprocessor separates them by blanks and has removed directives,
// macros and comments), turns them into the grammar's tokens and fills the
// token's value. The preprocessor reaches the parse context through the
// lexer: pragmas and extension behaviours land here.
//
// The lexer's input buffer and start condition are process-wide, like the
// preprocessor's state: one parse runs at a time.
#pragma once

#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseHelper.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParserValue.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/PpHost.h"

enum : int {
    LexerBufferSize = 16384,  // room for one preprocessed token text and its blank
};

// Parses one set of source strings into the context's tree (root). The
// preprocessor must have been started. 0 on success, 1 when no strings were
// given, a string was null, or the preprocessor or the parse counted an error.
int ParseSourceStrings(const char* const* strings, const int* lengths, int count, TParseHelper& context);

// The next token for the parser; fills the value and answers the token code,
// 0 at the end of the input (or after an error that ends the token stream).
int LexNextToken(TParserValue* value, TParseHelper& context);

// The parser's report of a syntax error ("syntax error", "memory exhausted").
void ReportSyntaxError(TParseHelper& context, const char* message);

// Puts the lexer back into its initial start condition; called before a compilation.
void ResetLexerStart();

// Drops whatever input the lexer still holds: the next token is read afresh.
void RestartLexerInput();

// The text of the token matched last, zero-terminated.
const char* LexerMatchText();

// "#pragma" lines: optimize and debug set the context's flags, others are ignored.
void HandlePragmaTokens(TParseHelper& context, const char* const* texts, int count);

// "require" 0, "enable" 1, "warn" 2, "disable" 3; another word is reported and gives 3.
MUINT32 ParseExtensionBehavior(const char* word);

// One "#extension name : behavior" line.
void UpdateExtensionBehavior(TParseHelper& context, const char* name, const char* behavior);

// What the preprocessor reaches of the parse: its messages go to the context's
// info log, pragmas and extension lines to the handlers above. The parse
// entry hands one to the preprocessor; tests of the lexer do the same.
class LexerHost final : public PpHost {
public:
    explicit LexerHost(TParseHelper& rContext) : context(rContext) {}

    void ReportError(int location, const char* reason, const char* token, const char* text) override {
        context.reportError(static_cast<MUINT32>(location), reason, token, "%s", text);
    }
    void MarkErrorRecovered() override { context.markErrorRecovered(); }
    void WriteInfo(const char* text) override { context.sink.info.write(text); }
    void WriteDebug(const char* text) override { context.sink.debug.write(text); }
    void HandlePragma(const char* const* texts, int count) override { HandlePragmaTokens(context, texts, count); }
    void UpdateExtensionBehavior(const char* name, const char* behavior) override {
        ::UpdateExtensionBehavior(context, name, behavior);
    }

private:
    TParseHelper& context;
};

// The generated parser over the lexer: 0 accepted, 1 syntax error or an
// action's abort, 2 when the parser's stacks could not grow.
int RunGrammarParser(TParseHelper& context);

// Nonzero: the parser traces its steps to standard error.
extern int glsl_yydebug;
