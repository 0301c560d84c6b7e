// The words and punctuation of the two program languages, as data: which
// token each gives and what its value carries. One scanner serves both
// languages by reading the descriptor of its own.
#pragma once

#include "Common/ICD/ArbTranslator/ArbTypes.h"

// What a keyword's token value carries besides its location.
enum ArbWordClass : MUINT8 {
    ArbWordPlain,   // header, directive, punctuation: the token code
    ArbWordOpcode,  // the token code, the ArbOpcode and the saturate flag
    ArbWordTarget,  // the token code and the ArbTextureTarget
    ArbWordNamed,   // the keyword's constant text and the token code
};

struct ArbKeyword {
    const char* text;
    MINT32 token;
    ArbWordClass wordClass;
    MINT32 detail;    // ArbOpcode or ArbTextureTarget
    MINT32 saturate;  // 1 for the _SAT opcodes
};

// Everything a scanner needs to know of its language.
struct ArbLanguage {
    const char* header;  // "!!ARBfp1.0" or "!!ARBvp1.0"
    MINT32 headerToken;
    const ArbKeyword* words;  // the initial state's keywords, sorted by text
    MUINT32 wordCount;
    const ArbKeyword* fields;  // the field state's keywords
    MUINT32 fieldCount;
    const ArbKeyword* punctuation;  // one- and two-character tokens, sorted by text
    MUINT32 punctuationCount;
    MINT32 identifier;
    MINT32 intConstant;
    MINT32 floatConstant;
    MINT32 xyzwSwizzle;
    MINT32 rgbaSwizzle;  // 0: the language has no rgba swizzles
    MINT32 dot;
    MINT32 doubleDot;
    MINT32 exclamation;
    MINT32 lastToken;  // the highest token code, seeded as an atom
};

extern const ArbLanguage kArbFragmentLanguage;
extern const ArbLanguage kArbVertexLanguage;

// The keyword of a word in the initial state, or null.
const ArbKeyword* ArbFindWord(const ArbLanguage& language, const char* text, MUINT32 length);
// The punctuation token of a text, or null.
const ArbKeyword* ArbFindPunctuation(const ArbLanguage& language, const char* text, MUINT32 length);
