// What the scanners of both languages share: location tracking, the value of
// each token class, number conversion, the field-state word split and the
// lexical errors. The scanners themselves come from ArbLang.l.
#pragma once

#include <stdio.h>

#include "Common/ICD/ArbTranslator/ArbKeywords.h"
#include "Common/ICD/ArbTranslator/ArbTranslator.h"

// Advances the translator's counters over text and fills loc with its span;
// echoes the text when the translator asks for it.
void ArbTokenLocation(ArbTranslator* translator, const char* text, int length, ArbSourceLocation* loc, FILE* echo);
// Advances the counters over one character read outside any token.
void ArbAdvanceOne(ArbTranslator* translator, int c);

// Fills value with the payload of a keyword and gives its token.
int ArbKeywordToken(const ArbKeyword* keyword, ArbSemanticValue* value);
// An identifier or swizzle: the text interned; token 0 when the table is full.
int ArbInternedToken(ArbTranslator* translator, int token, const char* text, int length, ArbSemanticValue* value);
// A word of the initial state: a keyword of the language or an identifier.
int ArbWordToken(ArbTranslator* translator, const ArbLanguage& language, const char* text, int length,
                 ArbSemanticValue* value);
// An integer in base 16 (after 0x), 8 (after a leading 0) or 10; values above
// 2147483647 give 2147483647.
int ArbIntegerToken(const ArbLanguage& language, const char* text, int length, ArbSemanticValue* value);
// A float read in double precision and rounded to single precision.
int ArbFloatToken(const ArbLanguage& language, const char* text, int length, ArbSemanticValue* value);
// Reports a lexical error at value's location and ends the token stream.
int ArbLexicalError(ArbTranslator* translator, const char* message, const char* text, int length,
                    ArbSemanticValue* value);

// The longest field keyword or swizzle that begins a word of the field state.
struct ArbFieldMatch {
    int length;                 // 0: nothing matches
    const ArbKeyword* keyword;  // a field keyword or coordinate letter, or null for a swizzle
    int swizzleToken;
};
ArbFieldMatch ArbMatchField(const ArbLanguage& language, const char* text, int length);
int ArbFieldToken(ArbTranslator* translator, const ArbFieldMatch& match, const char* text, ArbSemanticValue* value);

// The scanners' memory: blocks from the process allocator, listed in the
// translator so that those a fatal condition left unattached are freed with it.
void* ArbScannerAlloc(ArbTranslator* translator, size_t size);
void* ArbScannerRealloc(ArbTranslator* translator, void* data, size_t size);
void ArbScannerFree(ArbTranslator* translator, void* data);
void ArbScannerReleaseAll(ArbTranslator* translator);

// The prefixed scanner operations of one language, as the translator uses them.
struct yy_buffer_state;
#define ARB_SCANNER_OPERATIONS(P)                                                    \
    int P##lex_init_extra(ArbTranslator* translator, void** scanner);                \
    int P##lex_destroy(void* scanner);                                               \
    int P##lex(ArbSemanticValue* value, ArbSourceLocation* location, void* scanner); \
    char* P##get_text(void* scanner);                                                \
    int P##parse(ArbTranslator* T, void* scanner);                                   \
    void P##ScanText(const char* text, int length, void* scanner);                   \
    void P##ScanStream(FILE* stream, void* scanner);                                 \
    int P##SkipToSemicolon(void* scanner);
ARB_SCANNER_OPERATIONS(ArbFpLang_)
ARB_SCANNER_OPERATIONS(ArbVpLang_)
