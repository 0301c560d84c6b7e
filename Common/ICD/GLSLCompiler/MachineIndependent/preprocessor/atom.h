// The preprocessor's atom table: every identifier and multi-character operator
// becomes a small integer. Atoms 1-255 are single characters, 257-288 the fixed
// operators and token classes (also the preprocessor's token codes), and user
// atoms start at PP_FIRST_USER_ATOM in the order names are first seen.
#pragma once

// Fixed atoms and preprocessor token codes.
enum PpFixedAtom : int {
    PP_AND_OP = 257,
    PP_SUB_ASSIGN = 259,
    PP_MOD_ASSIGN = 260,
    PP_ADD_ASSIGN = 261,
    PP_DIV_ASSIGN = 262,
    PP_MUL_ASSIGN = 263,
    PP_EQ_OP = 264,
    PP_XOR_OP = 265,
    PP_ERROR = 266,
    PP_FLOATCONSTANT = 267,
    PP_GE_OP = 268,
    PP_RIGHT_OP = 269,
    PP_IDENTIFIER = 270,
    PP_INTCONSTANT = 271,
    PP_LE_OP = 272,
    PP_LEFT_OP = 273,
    PP_DEC_OP = 274,
    PP_NE_OP = 275,
    PP_OR_OP = 276,
    PP_INC_OP = 277,
    PP_STRCONSTANT = 278,
    PP_TYPEIDENTIFIER = 279,
    PP_RIGHT_ASSIGN = 280,
    PP_LEFT_ASSIGN = 281,
    PP_AND_ASSIGN = 282,
    PP_OR_ASSIGN = 283,
    PP_XOR_ASSIGN = 284,
    PP_LEFT_BRACKET = 285,
    PP_RIGHT_BRACKET = 286,
    PP_LEFT_BRACE = 287,
    PP_RIGHT_BRACE = 288,
    PP_FIRST_USER_ATOM = 289,
};

enum : int {
    PP_DEFAULT_HASH_SIZE = 2047,
    PP_INITIAL_STRING_SIZE = 16384,
    PP_MAX_STRING_SIZE = 1048576,  // the store never grows past this
    PP_INITIAL_ATOM_MAP = 1024,
};

struct PpStringTable {
    char* strings;
    int nextFree;  // offset 0 is never used: it means "no string"
    int size;
};

struct PpHashEntry {
    int index;  // string offset, 0 = free slot
    int value;  // atom, 0 = none yet
};

struct PpHashTable {
    PpHashEntry* entry;
    int size;
    int entries;
    int counts[4];  // collisions on the first, second and third probe
};

struct PpAtomTable {
    PpStringTable stable;
    PpHashTable htable;
    int* amap;     // atom -> string offset
    int* arev;     // atom -> key (bit-reversed atom)
    int nextFree;  // next free atom
    int size;      // capacity of amap and arev
};

// The table of the running parse; null outside a parse.
extern PpAtomTable* atable;

int CreateAtomTable(PpAtomTable* table, int hashSize);
void ReleaseAtomTable(PpAtomTable* table);
// Makes `table` a copy of `from` in storage of its own; 0 (nothing held) when
// memory runs out.
int CopyAtomTable(PpAtomTable* table, const PpAtomTable* from);
// Both return 0 ("<undefined>") when the table cannot take the string; the
// failure is reported as an internal error of the running parse.
int InternString(PpAtomTable* table, const char* text);
int InternAtom(PpAtomTable* table, const char* text);
int InternFixedAtom(PpAtomTable* table, const char* text, int atom);
const char* GetAtomString(const PpAtomTable* table, int atom);
const char* AtomChars(const PpAtomTable* table, int atom);
int GetAtomKey(const PpAtomTable* table, int atom);
int AddString(PpStringTable* stable, const char* text);
int IncreaseHashTableSize(PpAtomTable* table);
void DumpAtomTable(const PpAtomTable* table);
