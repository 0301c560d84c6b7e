// Interning of texts: each distinct text gets a number (its atom) and one
// copy in the translator's pool. A hash array finds a text in at most three
// probes; when three probes fail the array is rebuilt at the next size.
#pragma once

#include "Common/ICD/ArbTranslator/ArbOrderedMap.h"

// The atom of n with its significant bits reversed, offset into the negative
// range; the table offers it for callers that want spread-out atoms.
MINT32 ReverseAtomBits(MINT32 n);

class ArbAtomTable {
public:
    explicit ArbAtomTable(ArbPool* pool) : pool(pool), map(pool) {}
    virtual ~ArbAtomTable();
    ArbAtomTable(const ArbAtomTable&) = delete;
    ArbAtomTable& operator=(const ArbAtomTable&) = delete;

    // The atom of text, made when new; 0 when the table cannot take it.
    MINT32 AddAtom(const char* text, bool reversed = false);
    // Enters text with a chosen atom; later atoms continue from it. 0 when
    // the text is present or cannot be entered.
    MINT32 AddFixedAtom(const char* text, MINT32 atom);
    // The pooled text of an atom, null when no text has it.
    const char* AtomText(MINT32 atom) const;
    // Forgets every atom and frees the hash array.
    void Clear();

    MUINT32 HashSize() const { return size; }

    static MINT32 FirstHash(const char* text);
    static MINT32 SecondHash(const char* text);

private:
    struct Entry {
        MINT32 atom;
        const char* text;
    };
    static Entry* FindSlot(Entry* entries, MUINT32 size, const char* text);
    bool Grow();
    Entry* LookUpSlot(const char* text);
    bool Enter(Entry* slot, const char* text, MINT32 atom);

    ArbPool* pool;
    Entry* entries = nullptr;
    MUINT32 size = 0;
    MINT32 sizeStep = 0;
    ArbOrderedMap<const char*> map;
    MINT32 counter = 0;
};
