// Records shared by the ARB program translator, its scanners and its parsers:
// source locations, the value record of tokens and reduced rules, opcodes,
// texture targets, operation status, translation results, the limits the
// program state hands in and the resource counts it reads back.
#pragma once

#include <stdint.h>

#include "core/runtime/MTypes.h"

// The span of a token or rule in the program text. Columns and character
// numbers count from 1.
struct ArbSourceLocation {
    MINT32 firstLine;
    MINT32 firstColumn;
    MINT32 firstChar;
    MINT32 lastLine;
    MINT32 lastColumn;
    MINT32 lastChar;
};
static_assert(sizeof(ArbSourceLocation) == 24, "six 32-bit integers");

// One payload slot of a value record: a number, a float, a text or a pointer,
// by the token class or rule that fills it.
union ArbSlot {
    intptr_t n;
    MFLOAT32 f;
    const char* text;
    void* ptr;
};
static_assert(sizeof(ArbSlot) == sizeof(void*), "one pointer-width word");

// The value every token and every reduced rule carries: its location and five
// payload slots. Slot meanings by class:
//   slot 0: text (interned identifier, GLSL text, keyword text), integer,
//           float, list pointer, or the token code of an opcode
//   slot 1: atom of the text, token code, ArbOpcode, or a sign text
//   slot 2: vector count of a name, saturate flag, register or mask text
//   slot 3: suffix text, texture unit, attribute class or matrix index
//   slot 4: texture target or attribute index
struct ArbSemanticValue {
    ArbSourceLocation loc;
    ArbSlot slot[5];
};

// Instruction index carried by an opcode token; one numbering for both
// languages.
enum ArbOpcode : MINT32 {
    ArbOpABS,
    ArbOpFLR,
    ArbOpFRC,
    ArbOpLIT,
    ArbOpMOV,
    ArbOpCOS,
    ArbOpEX2,
    ArbOpEXP,
    ArbOpLG2,
    ArbOpLOG,
    ArbOpRCP,
    ArbOpRSQ,
    ArbOpSIN,
    ArbOpSCS,
    ArbOpPOW,
    ArbOpADD,
    ArbOpDP3,
    ArbOpDP4,
    ArbOpDPH,
    ArbOpDST,
    ArbOpMAX,
    ArbOpMIN,
    ArbOpMUL,
    ArbOpSGE,
    ArbOpSLT,
    ArbOpSUB,
    ArbOpXPD,
    ArbOpCMP,
    ArbOpLRP,
    ArbOpMAD,
    ArbOpSWZ,
    ArbOpARL,
    ArbOpTEX,
    ArbOpTXP,
    ArbOpTXB,
    ArbOpKIL,
    ArbOpCount
};
static_assert(ArbOpKIL == 35 && ArbOpSWZ == 30 && ArbOpPOW == 14, "instruction indices");

// Texture target of a sampling instruction.
enum ArbTextureTarget : MINT32 {
    ArbTarget1D,
    ArbTarget2D,
    ArbTarget3D,
    ArbTargetCube,
    ArbTargetRect,
    ArbTargetShadow1D,
    ArbTargetShadow2D,
    ArbTargetShadowRect,
    ArbTargetCount
};
static_assert(ArbTargetShadowRect == 7, "eight texture targets");

// Result of every translator operation that a grammar action calls.
enum ArbStatus : MINT32 {
    ArbDone = 0,      // the result value is filled
    ArbReported = 1,  // an ERROR line was written; the parser recovers
    ArbFatal = 2,     // memory or an internal inconsistency; the parse stops
};

// Result of a translation.
enum ArbTranslateResult : MINT32 {
    ArbTranslated = 0,
    ArbErrorsReported = 1,
    ArbOutOfMemory = 2,
    ArbFailedSilently = 3,  // failed without any ERROR line
    ArbNotInitialized = 4,
};

// The limits of a program target, copied by the translator at construction.
// The first ten words bound binding indices; the rest are carried unread.
struct ArbProgramLimits {
    MINT32 vertexUnitLimit;
    MINT32 textureCoordLimit;
    MINT32 paletteMatrixLimit;
    MINT32 programMatrixLimit;
    MINT32 clipPlaneLimit;
    MINT32 lightLimit;
    MINT32 vertexAttribLimit;
    MINT32 textureUnitLimit;
    MINT32 envParamLimit;
    MINT32 localParamLimit;
    MINT32 carried[8];
};
static_assert(sizeof(ArbProgramLimits) == 18 * 4, "eighteen 32-bit words");

// The limits the program state hands to each factory.
inline constexpr ArbProgramLimits kArbVertexProgramLimits = {
    1, 8, 0, 8, 6, 8, 16, 0, 512, 512, {4096, 1024, 1024, 256, 32, 512, 16, 16}};
inline constexpr ArbProgramLimits kArbFragmentProgramLimits = {
    1, 8, 0, 8, 6, 8, 0, 16, 512, 512, {4096, 1024, 1024, 256, 32, 512, 16, 0}};

// Bits of the extension word handed to the factories.
enum : MUINT32 {
    ArbExtMatrixPalette = 1,
    ArbExtTextureRectangle = 2,
    ArbExtTextureRectangleExt = 4,
    ArbExtVertexWeighting = 8,
    ArbExtVertexBlend = 16,
};
// The program state announces the two rectangle-texture extensions only.
inline constexpr MUINT32 kArbProgramExtensions = ArbExtTextureRectangle | ArbExtTextureRectangleExt;
static_assert(kArbProgramExtensions == 6, "extension word of the program state");

// What a translated program uses, as glGetProgramivARB reports it.
struct ArbResourceCounts {
    MINT32 instructions;
    MINT32 texInstructions;
    MINT32 texIndirections;
    MINT32 temporaries;
    MINT32 parameters;
    MINT32 attributes;
    MINT32 addressRegisters;
};
static_assert(sizeof(ArbResourceCounts) == 7 * 4, "seven 32-bit counts");
