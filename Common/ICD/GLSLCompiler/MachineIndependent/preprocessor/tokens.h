// Token values, token streams (recorded runs of preprocessor tokens that can
// be replayed as input), and the scopes that hold macro definitions.
#pragma once

#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/atom.h"

struct PpMemoryPool;
struct PpInputSource;

enum : int {
    PP_MAX_TOKEN_TEXT = 128,  // spelling of a constant, without its zero
    PP_MAX_IDENTIFIER = 127,
    PP_MAX_STRING_TEXT = 512,
    PP_TOKEN_BLOCK = 256,
    PP_MAX_MACRO_ARGS = 64,
};

struct PpTokenValue {
    int number;  // integer value; for scanned tokens first the "blank before" flag
    float real;
    int atom;
    char text[PP_MAX_TOKEN_TEXT + 1];
};

struct PpTokenBlock {
    PpTokenBlock* next;
    int current;  // read position
    int count;    // bytes written
    int max;      // capacity
    unsigned char* data;
};

struct PpTokenStream {
    char* name;
    PpTokenBlock* head;
    PpTokenBlock* current;
    PpMemoryPool* pool;  // owner of the blocks; null for a heap stream
};

struct PpMacro {
    int argc;
    int* args;  // parameter atoms; non-null for every function-like macro
    PpTokenStream* body;
    unsigned busy : 1;
    unsigned undef : 1;
};

enum PpSymbolKind : int { PpMacroSymbol = 0 };

struct PpSymbol {
    PpSymbol* left;
    PpSymbol* right;
    int name;
    int location;
    int kind;
    PpMacro mac;
};

struct PpScope {
    PpScope* next;
    PpScope* prev;
    PpScope* parent;
    PpMemoryPool* pool;
    PpSymbol* symbols;
};

extern PpScope* AllScopes;

PpTokenStream* CreateTokenStream(const char* name, PpMemoryPool* pool);
void DestroyTokenStream(PpTokenStream* stream);
// 0, or -1 when no memory was left (reported as an internal error).
int AppendToken(PpTokenStream* stream, int token, const PpTokenValue* value);
void RestartTokenStream(PpTokenStream* stream);
int ReadToken(PpTokenStream* stream, PpTokenValue* value);
void PrintTokenStream(PpTokenStream* stream, PpTokenValue* value);
int PushTokenStreamInput(PpTokenStream* stream, int atom, int (*final)(struct PpState*));
int PushBackToken(int token, const PpTokenValue* value);

PpScope* CreateScope(PpMemoryPool* pool);
PpSymbol* CreateSymbol(int location, PpScope* scope, int atom, int kind);
PpSymbol* InsertSymbol(int location, PpScope* scope, int atom, int kind);
PpSymbol* FindSymbolInScope(PpScope* scope, int atom);
PpSymbol* FindSymbol(PpScope* scope, int atom);

// Converts the recorded spelling of an integer constant with the scanner's
// rules (hexadecimal, octal or decimal), so a replayed constant keeps its value.
int PpIntegerValue(const char* text);
