// Atom table: a string store, an open-addressing hash table over it, and the
// maps from atom to string and to key.

#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/Preprocessor.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Turns strings into small integers and back. EnterString hashes a string to a slot and, for a new
// one, appends its text to the store; InternString then gives the slot the next free atom, while
// InternFixedAtom binds an atom picked by the caller. Slots and maps hold offsets into the store,
// not pointers, so the store may move when it grows. When probing fails, IncreaseHashTableSize
// builds a larger table and re-enters the strings under their old atoms. CreateAtomTable or
// CopyAtomTable has to fill a table before strings are entered.
PpAtomTable* atable = nullptr;

namespace {

// Each character's atom is its own code, so '#' is atom 35 and the scanner can return a plain
// character as its token.
constexpr char kSingleCharAtoms[] = "~!%^&*()-+=|,.<>/?;:[]{}#";
static_assert(sizeof(kSingleCharAtoms) - 1 == 25);

struct FixedToken {
    const char* text;
    int atom;
};

// Entered in this order: the order decides which slots collide.
constexpr FixedToken kFixedTokens[] = {
    {"&&", PP_AND_OP},
    {"&=", PP_AND_ASSIGN},
    {"-=", PP_SUB_ASSIGN},
    {"%=", PP_MOD_ASSIGN},
    {"+=", PP_ADD_ASSIGN},
    {"/=", PP_DIV_ASSIGN},
    {"*=", PP_MUL_ASSIGN},
    {":>", PP_RIGHT_BRACKET},
    {"==", PP_EQ_OP},
    {"^^", PP_XOR_OP},
    {"^=", PP_XOR_ASSIGN},
    {"<float-const>", PP_FLOATCONSTANT},
    {">=", PP_GE_OP},
    {">>", PP_RIGHT_OP},
    {">>=", PP_RIGHT_ASSIGN},
    {"<ident>", PP_IDENTIFIER},
    {"<int-const>", PP_INTCONSTANT},
    {"<=", PP_LE_OP},
    {"<<", PP_LEFT_OP},
    {"<<=", PP_LEFT_ASSIGN},
    {"<:", PP_LEFT_BRACKET},
    {"<%", PP_LEFT_BRACE},
    {"--", PP_DEC_OP},
    {"%>", PP_RIGHT_BRACE},
    {"!=", PP_NE_OP},
    {"||", PP_OR_OP},
    {"|=", PP_OR_ASSIGN},
    {"++", PP_INC_OP},
    {"<string-const>", PP_STRCONSTANT},
    {"<type-ident>", PP_TYPEIDENTIFIER},
};
static_assert(sizeof(kFixedTokens) / sizeof(kFixedTokens[0]) == 30);

// Tries after the home slot, so a stored string sits in one of four slots.
constexpr int kMaxProbes = 3;

// Characters count as signed bytes; arithmetic wraps at 32 bits.
int HashString(const char* s) {
    int32_t h = 0;
    for (; *s; ++s) {
        const int32_t c = static_cast<signed char>(*s);
        // For "a" (97) the hash is 97 * 197 = 19109, which SlotOf maps to slot 686 of 2047. The
        // products are unsigned because signed overflow is undefined.
        const int32_t mixed = static_cast<int32_t>(static_cast<uint32_t>(h) * 13507u + static_cast<uint32_t>(c) * 197u);
        h = mixed ^ (h >> 2);
    }
    return h;
}

// A second hash with other factors gives the probe distance, so strings sharing a home slot tend
// to part on the next try. For "a" it is 97 * 37 = 3589, and from slot 686 the next is (686 +
// 3589) % 2047 = 181.
int HashStep(const char* s) {
    int32_t d = 0;
    for (; *s; ++s) {
        const int32_t c = static_cast<signed char>(*s);
        const int32_t mixed = static_cast<int32_t>(static_cast<uint32_t>(d) * 729u + static_cast<uint32_t>(c) * 37u);
        d = mixed ^ (d >> 1);
    }
    return d;
}

// Clearing the sign bit keeps the remainder from going negative and indexing before the table.
int SlotOf(int h, int size) { return (h & 0x7FFFFFFF) % size; }

int NextSlot(int slot, int d, int size) {
    const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(slot) + static_cast<uint32_t>(d));
    return (sum & 0x7FFFFFFF) % size;
}

// The slot must be in use: a free one has index 0 and would compare against the empty string at
// the start of the store.
bool SameString(const PpAtomTable* t, int slot, const char* s) {
    return strcmp(t->stable.strings + t->htable.entry[slot].index, s) == 0;
}

// Does nothing unless dumpAtoms is set. `h` is the home slot, not the raw hash, so the loop walks
// the same four slots as FindAtomSlot.
void ReportProbeFailure(const PpAtomTable* t, const char* s, int h, int d) {
    if (cpp == nullptr || !cpp->dumpAtoms) return;
    char line[PP_MAX_STRING_TEXT + 128];
    snprintf(line, sizeof line, "*** Hash failed with more than %d collisions. Must increase hash table size. ***",
             kMaxProbes);
    PpError(line);
    snprintf(line, sizeof line, "*** New string \"%s\", hash=%04x, delta=%04x", s, h, d);
    PpError(line);
    int slot = h;
    for (int i = 1; i <= kMaxProbes + 1; ++i) {
        snprintf(line, sizeof line, "*** Collides on try %d at hash entry %04x with \"%s\"", i, slot,
                 GetAtomString(t, t->htable.entry[slot].value));
        PpError(line);
        slot = NextSlot(slot, d, t->htable.size);
    }
}

// The slot of `s`: free or holding the same string; -1 when four probes fail.
int FindAtomSlot(PpAtomTable* t, const char* s) {
    const int h = SlotOf(HashString(s), t->htable.size);
    if (t->htable.entry[h].index == 0 || SameString(t, h, s)) return h;
    const int d = HashStep(s);
    int slot = h;
    for (int k = 0; k < kMaxProbes; ++k) {
        slot = NextSlot(slot, d, t->htable.size);
        if (t->htable.entry[slot].index == 0) {
            // Counts the try at which a new string found room; finding a stored string changes no
            // counter.
            t->htable.counts[k]++;
            return slot;
        }
        if (SameString(t, slot, s)) return slot;
    }
    ReportProbeFailure(t, s, h, d);
    return -1;
}

// Key of an atom: its significant bits mirrored into a 20-bit field.
int ReverseBits(int atom) {
    uint32_t n = static_cast<uint32_t>(atom);
    uint32_t r = 0;
    int count = 0;
    while (n != 0) {
        r = (r << 1) | (n & 1u);
        n >>= 1;
        ++count;
    }
    // Atom 6 is binary 110: the loop yields 011 after three bits, and the shift by 17 gives
    // 393216. Atom 0 gives 0.
    if (count < 20) r <<= (20 - count);
    return static_cast<int>(r);
}

// Grows both maps to `size` entries; -1 when memory runs out.
int GrowAtomMaps(PpAtomTable* t, int size) {
    if (size <= t->size) return 0;
    const int old = t->amap ? t->size : 0;
    int* amap = static_cast<int*>(realloc(t->amap, sizeof(int) * static_cast<size_t>(size)));
    // The result is stored at once because realloc has already freed the old block. If the other
    // map then fails, size keeps its old value, which both maps still cover.
    if (amap) t->amap = amap;
    int* arev = static_cast<int*>(realloc(t->arev, sizeof(int) * static_cast<size_t>(size)));
    if (arev) t->arev = arev;
    if (!amap || !arev) return -1;
    memset(t->amap + old, 0, sizeof(int) * static_cast<size_t>(size - old));
    memset(t->arev + old, 0, sizeof(int) * static_cast<size_t>(size - old));
    t->size = size;
    return 0;
}

// Finds or stores the string; the hash slot, or -1 when the table is full.
int EnterString(PpAtomTable* t, const char* s) {
    int slot = FindAtomSlot(t, s);
    // Slot numbers of the old table mean nothing after it grows, so the search starts over. The
    // string must not point into this table's own store, which growing frees.
    while (slot < 0) {
        if (!IncreaseHashTableSize(t)) {
            PpInternalError("out of memory in the atom table");
            return -1;
        }
        slot = FindAtomSlot(t, s);
    }
    if (t->htable.entry[slot].index == 0) {
        const int offset = AddString(&t->stable, s);
        if (offset == 0) return -1;
        t->htable.entries++;
        t->htable.entry[slot].index = offset;
        // Value 0 tells the caller that the string has no atom yet.
        t->htable.entry[slot].value = 0;
    }
    return slot;
}

}  // namespace

// Returns the text's offset, or 0 on failure, which no string can have because nextFree starts at
// 1. The store doubles until text and terminator fit: from 16384 bytes, six doublings reach
// PP_MAX_STRING_SIZE and a seventh is refused. Growth moves the store, so pointers from
// GetAtomString or AtomChars go stale.
int AddString(PpStringTable* st, const char* s) {
    const size_t len = strlen(s);
    if (static_cast<size_t>(st->nextFree) + len + 1 >= static_cast<size_t>(st->size)) {
        size_t newSize = static_cast<size_t>(st->size);
        while (static_cast<size_t>(st->nextFree) + len + 1 >= newSize) newSize *= 2;
        if (newSize > static_cast<size_t>(PP_MAX_STRING_SIZE)) {
            PpInternalError("preprocessor string store is full");
            return 0;
        }
        char* grown = static_cast<char*>(malloc(newSize));
        if (grown == nullptr) {
            PpInternalError("out of memory in the atom table");
            return 0;
        }
        memcpy(grown, st->strings, static_cast<size_t>(st->size));
        free(st->strings);
        st->strings = grown;
        st->size = static_cast<int>(newSize);
    }
    const int offset = st->nextFree;
    memcpy(st->strings + offset, s, len + 1);
    st->nextFree += static_cast<int>(len) + 1;
    return offset;
}

// Wipes the record first, so it must own nothing on entry. On a return of 0 it may hold part of
// its storage, which the caller has to release.
int CreateAtomTable(PpAtomTable* t, int hashSize) {
    if (hashSize < 1) hashSize = PP_DEFAULT_HASH_SIZE;
    memset(t, 0, sizeof *t);
    t->stable.strings = static_cast<char*>(malloc(PP_INITIAL_STRING_SIZE));
    if (t->stable.strings == nullptr) return 0;
    t->stable.strings[0] = 0;
    t->stable.nextFree = 1;
    t->stable.size = PP_INITIAL_STRING_SIZE;
    t->htable.entry = static_cast<PpHashEntry*>(calloc(static_cast<size_t>(hashSize), sizeof(PpHashEntry)));
    if (t->htable.entry == nullptr) return 0;
    t->htable.size = hashSize;
    if (GrowAtomMaps(t, PP_INITIAL_ATOM_MAP) != 0 || t->amap == nullptr) return 0;

    if (InternFixedAtom(t, "<undefined>", 0) != 0) return 0;
    // Atoms without a spelling of their own, such as 258, read as "<undefined>"; the entries below
    // replace the others.
    for (int i = 0; i < PP_FIRST_USER_ATOM; ++i) t->amap[i] = t->amap[0];

    char one[2] = {0, 0};
    for (const char* c = kSingleCharAtoms; *c; ++c) {
        one[0] = *c;
        if (InternFixedAtom(t, one, static_cast<unsigned char>(*c)) < 0) return 0;
    }
    for (const FixedToken& f : kFixedTokens) {
        if (InternFixedAtom(t, f.text, f.atom) != f.atom) return 0;
    }
    // Without errorMode, "error" gets no fixed atom and becomes an ordinary user atom when first
    // seen.
    if (cpp != nullptr && cpp->errorMode) {
        if (InternFixedAtom(t, "error", PP_ERROR) != PP_ERROR) return 0;
    }
    // The marker must land on 289: the highest fixed atom, 288, has moved nextFree there. Another
    // number means the fixed entries do not match the header.
    return InternAtom(t, "<*** end fixed atoms ***>") == PP_FIRST_USER_ATOM ? 1 : 0;
}

int CopyAtomTable(PpAtomTable* t, const PpAtomTable* from) {
    *t = *from;
    // The pointers just copied still belong to `from`. All four are replaced before the check, or
    // ReleaseAtomTable would free the source's storage.
    t->stable.strings = static_cast<char*>(malloc(static_cast<size_t>(from->stable.size)));
    t->htable.entry = static_cast<PpHashEntry*>(malloc(sizeof(PpHashEntry) * static_cast<size_t>(from->htable.size)));
    t->amap = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(from->size)));
    t->arev = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(from->size)));
    if (t->stable.strings == nullptr || t->htable.entry == nullptr || t->amap == nullptr || t->arev == nullptr) {
        ReleaseAtomTable(t);
        return 0;
    }
    memcpy(t->stable.strings, from->stable.strings, static_cast<size_t>(from->stable.nextFree));
    memcpy(t->htable.entry, from->htable.entry, sizeof(PpHashEntry) * static_cast<size_t>(from->htable.size));
    memcpy(t->amap, from->amap, sizeof(int) * static_cast<size_t>(from->size));
    memcpy(t->arev, from->arev, sizeof(int) * static_cast<size_t>(from->size));
    return 1;
}

// The record itself stays with the caller. Pointers and sizes are cleared, so a second release
// frees nothing.
void ReleaseAtomTable(PpAtomTable* t) {
    free(t->stable.strings);
    free(t->htable.entry);
    free(t->amap);
    free(t->arev);
    t->stable.strings = nullptr;
    t->stable.nextFree = 0;
    t->stable.size = 0;
    t->htable.entry = nullptr;
    t->htable.size = 0;
    t->htable.entries = 0;
    t->amap = nullptr;
    t->arev = nullptr;
    t->nextFree = 0;
    t->size = 0;
}

// A known string returns its atom and a new one takes nextFree. If the maps cannot grow, the
// string stays stored with value 0 and a later call tries to number it again.
int InternString(PpAtomTable* t, const char* s) {
    const int slot = EnterString(t, s);
    if (slot < 0) return 0;
    PpHashEntry& e = t->htable.entry[slot];
    if (e.value != 0) return e.value;
    if (t->nextFree >= t->size && GrowAtomMaps(t, t->nextFree * 2) != 0) {
        PpInternalError("out of memory in the atom table");
        return 0;
    }
    const int atom = t->nextFree;
    t->arev[atom] = ReverseBits(atom);
    t->amap[atom] = e.index;
    e.value = atom;
    t->nextFree++;
    return atom;
}

int InternAtom(PpAtomTable* t, const char* s) { return InternString(t, s); }

int InternFixedAtom(PpAtomTable* t, const char* s, int atom) {
    const int slot = EnterString(t, s);
    if (slot < 0) return -1;
    if (t->nextFree >= t->size || t->size <= atom) {
        // With capacity 1024, atom 1500 grows the maps to 2048 entries and atom 3000 to 3001.
        const int size = atom >= 2 * t->size ? atom + 1 : 2 * t->size;
        if (GrowAtomMaps(t, size) != 0) {
            PpInternalError("out of memory in the atom table");
            return -1;
        }
    }
    t->amap[atom] = t->htable.entry[slot].index;
    t->htable.entry[slot].value = atom;
    // Skipped atoms get their keys here too: the first character entered, '~' (126), moves
    // nextFree from 1 to 127.
    while (atom >= t->nextFree) {
        t->arev[t->nextFree] = ReverseBits(t->nextFree);
        t->nextFree++;
    }
    return atom;
}

// Gives printable text for any value, including -1 and numbers out of range, so messages can pass
// a token unchecked.
const char* GetAtomString(const PpAtomTable* t, int atom) {
    if (atom > 0 && atom < t->nextFree) {
        const int offset = t->amap[atom];
        if (offset > 0 && offset < t->stable.nextFree) return t->stable.strings + offset;
        return "<internal error: bad soffset>";
    }
    if (atom == 0) return "<null atom>";
    if (atom == -1) return "<EOF>";
    return "<invalid atom>";
}

// There is no range check: the atom must be a valid index of amap.
const char* AtomChars(const PpAtomTable* t, int atom) { return t->stable.strings + t->amap[atom]; }

// Values outside the table, such as -1, are their own key.
int GetAtomKey(const PpAtomTable* t, int atom) {
    if (atom >= 1 && atom < t->nextFree) return t->arev[atom];
    return atom;
}

// 2047 slots become 4095. `old` holds on to the previous storage until the new table is complete,
// so a failure can put it back unchanged.
int IncreaseHashTableSize(PpAtomTable* t) {
    const PpAtomTable old = *t;
    if (!CreateAtomTable(t, old.htable.size * 2 + 1)) {
        ReleaseAtomTable(t);
        *t = old;
        return 0;
    }
    // The fixed atoms and the marker are in the new table already, so copying starts after them.
    // The rest are entered under their old numbers, because atoms already handed out must keep
    // their meaning.
    for (int atom = t->nextFree; atom < old.nextFree; ++atom) {
        const char* s = old.stable.strings + old.amap[atom];
        // The string is in the old table, so its slot is found.
        const int h = FindAtomSlot(const_cast<PpAtomTable*>(&old), s);
        if (h < 0 || InternFixedAtom(t, s, old.htable.entry[h].value) < 0) {
            ReleaseAtomTable(t);
            *t = old;
            return 0;
        }
    }
    PpAtomTable released = old;
    ReleaseAtomTable(&released);
    return 1;
}

// The collision counters describe the current hash table alone, since growing it starts them again
// from zero.
void DumpAtomTable(const PpAtomTable* t) {
    char line[PP_MAX_STRING_TEXT + 32];
    for (int i = 0; i < t->nextFree; ++i) {
        snprintf(line, sizeof line, "%d: \"%s\"", i, GetAtomString(t, i));
        PpDebugLog(line);
    }
    snprintf(line, sizeof line, "Hash table: size=%d, entries=%d, collisions=", t->htable.size, t->htable.entries);
    PpDebugLog(line);
    for (int i = 0; i < kMaxProbes; ++i) {
        snprintf(line, sizeof line, " %d", t->htable.counts[i]);
        PpDebugLog(line);
    }
}
