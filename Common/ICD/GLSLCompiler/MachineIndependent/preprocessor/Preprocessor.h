// The GLSL preprocessor: one global state record (`cpp`), a stack of input
// sources, directives, macro expansion and #if expressions. It cuts the shader
// strings into preprocessor tokens and hands the lexer their texts one by one.
// One parse at a time uses these globals; the compiler interface serialises
// compilations.
#pragma once

#include <stddef.h>

#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/PpHost.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/atom.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/tokens.h"

enum : int {
    PP_MAX_IF_NESTING = 64,
    PP_MAX_INCLUDE_DEPTH = 16,
    PP_MAX_INCLUDE_SIZE = 1 << 20,
    PP_MAX_INPUT_DEPTH = 1024,  // input sources stacked by macro expansion
    // Tokens one compile's macro expansions may yield. Arguments used more
    // than once grow by a factor at every level of nesting, so a short
    // source can ask for billions; no real shader comes near this.
    PP_MAX_EXPANDED_TOKENS = 1 << 22,
    PP_MAX_EXPRESSION_DEPTH = 256,  // nesting of one #if expression
    PP_DIRECTIVE_TEXT_SIZE = 512,
};

// ---------------------------------------------------------------------------
// Input sources. The first fields are the operations; the bottom of the stack
// is always EndOfInputSource.
struct PpInputSource {
    PpInputSource* outer;
    int (*scan)(PpInputSource* in, PpTokenValue* value);
    int (*getch)(PpInputSource* in, PpTokenValue* value);
    void (*ungetch)(PpInputSource* in, int ch, PpTokenValue* value);
    void (*release)(PpInputSource* in);  // frees the source and what it owns
};

extern PpInputSource EndOfInputSource;

// ---------------------------------------------------------------------------
// The state record.
struct PpState {
    int errorMode;  // "error" becomes fixed atom 266
    int dumpAtoms;  // report failed atom-table probes
    PpInputSource* currentInput;
    int previousToken;
    int tokenSeen;
    PpHost* parseContext;
    int ifDepth;
    int elseSeen[PP_MAX_IF_NESTING + 1];
    int elseTracker;
    int compileError;
    int stringIndex;
    const int* stringLengths;
    int stringCount;
    const char* const* strings;
    unsigned tokensBeforeEnd : 1;
    // Sound stop: set by an internal error (no memory, a full atom store); the
    // token reader then ends the input.
    int internalError;
    int inputDepth;      // sources above EndOfInputSource
    int expandedTokens;  // yielded by macro bodies and arguments since the compile began
    int includeDepth;    // open include files
    int directiveTextLength;
    char directiveText[PP_DIRECTIVE_TEXT_SIZE];
};

extern PpState* cpp;
extern PpScope* MacroScope;
extern int CurrentLocation;
extern int IncludeStringCounter;

// Keyword atoms, interned right after the fixed atoms.
extern int bindAtom, constAtom, defaultAtom, defineAtom, definedAtom, elifAtom, elseAtom, endifAtom, ifAtom, ifdefAtom,
    ifndefAtom, includeAtom, lineAtom, pragmaAtom, texunitAtom, undefAtom, errorAtom, builtinLineAtom, builtinFileAtom,
    builtinVersionAtom, versionAtom, extensionAtom;

int StartPreprocessor();
int StopPreprocessor();
// Frees the copy of the starting atom table the first start keeps; the next
// start builds it again.
void ReleaseStartAtoms();
int SetUpCPP();
int FreeCPP();

// The preprocessor's half of starting a parse of a set of strings: pushes the
// first string, installs the parse's host and resets the reading state. Any
// source left from an earlier set is dropped first. 1, or 0 when no memory.
int PpBeginSourceStrings(const char* const* strings, const int* lengths, int count, PpHost* host);

// ---------------------------------------------------------------------------
// Block pool of the macro definitions.
struct PpPoolCleanup {
    PpPoolCleanup* next;
    void (*fn)(void* arg);
    void* arg;
};

struct PpMemoryPool {
    struct PpPoolBlock* next;
    char* free;
    char* end;
    size_t blockSize;
    size_t alignMask;
    PpPoolCleanup* cleanup;
};

PpMemoryPool* CreatePpPool(size_t blockSize, unsigned alignment);
void* PpPoolAlloc(PpMemoryPool* pool, size_t size);
int PpPoolAddCleanup(PpMemoryPool* pool, void (*fn)(void*), void* arg);
void ReleasePpPool(PpMemoryPool* pool);

// ---------------------------------------------------------------------------
// Location word: source-string number in the high 16 bits, line in the low 16.
void SetSourceLine(int line);
void SetSourceString(int string);
int GetSourceString();
int GetSourceLine();
void NextSourceLine();
void PreviousSourceLine();

// ---------------------------------------------------------------------------
// Message routes, all at CurrentLocation; the text is always literal.
void PpError(const char* text);    // reason "syntax error"
void PpMessage(const char* text);  // empty reason
void PpWarning(const char* text);
void PpDebugLog(const char* text);
// "INTERNAL ERROR: " line; fails the compilation and ends its input.
void PpInternalError(const char* text);
// Collected message text of a directive.
void PpAppendDirectiveText(const char* text);
void PpClearDirectiveText();
const char* PpDirectiveTextString();

// ---------------------------------------------------------------------------
// Scanner (string sources, include files, the token reader).
int PushSourceString(const char* text);
int StringSourceGetChar(PpInputSource* in, PpTokenValue* value);
void StringSourceUngetChar(PpInputSource* in, int ch, PpTokenValue* value);
int ScanPpToken(PpInputSource* in, PpTokenValue* value);
int PushIncludeFile(const char* path);
int ReadIncludeName();
int CheckEndOfInput(int token);
int ReadTokenText(char* buffer, int size);
int FillLexerInput(char* buffer, int size);

// Stack helpers shared by every kind of source.
int PpPushInput(PpInputSource* in);  // 0 when the stack is full (reported)
void PpPopInput();                   // pops the top; the caller frees it
void PpDropInputs();                 // releases every source down to the bottom
int PpScan(PpTokenValue* value);     // the next token of the current input
// Counts one token a macro expansion yields; 0 (reported, the input ended)
// once the compile's expansions pass PP_MAX_EXPANDED_TOKENS.
int PpCountExpandedToken();

// Text of a token as it is handed on or collected into a message.
const char* PpTokenText(int token, const PpTokenValue* value);

// ---------------------------------------------------------------------------
// #if expressions.
struct PpBinaryOp {
    int token;
    int precedence;
    int (*op)(int, int);
};
struct PpUnaryOp {
    int token;
    int (*op)(int);
};
extern const PpBinaryOp binop[18];
extern const PpUnaryOp unop[4];

int EvaluateExpression(int token, int precedence, int* result, int* error, PpTokenValue* value);

// ---------------------------------------------------------------------------
// Macro expansion.
int ExpandMacro(int atom, PpTokenValue* value);
int PpIsBuiltInName(int atom);

// ---------------------------------------------------------------------------
// Directives.
int ReadDirective(PpTokenValue* value);
int DefineMacro(PpTokenValue* value);
int SkipGroup(int stopAtElse, PpTokenValue* value);
int DirectiveIf(PpTokenValue* value);
int DirectiveIfdef(int wanted, PpTokenValue* value);
int MarkElseSeen();
