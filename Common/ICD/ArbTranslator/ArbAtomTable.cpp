/*
 * Gives each distinct text a small number and finds either from the other: a hash array leads from
 * text to number, an ordered map from number back to text. AddAtom and AddFixedAtom both go
 * through LookUpSlot, which probes the array and grows it when the probes fail, and then through
 * Enter, which fills map and slot together. Slot pointers last only until the next growth, which
 * replaces the array, while the pooled texts stay where they are.
 */
#include "Common/ICD/ArbTranslator/ArbAtomTable.h"

MINT32 ReverseAtomBits(MINT32 n) {
    const MUINT32 kBias = 0x80000000u;
    MUINT32 v = static_cast<MUINT32>(n);
    if (v == 0) return static_cast<MINT32>(kBias);
    MUINT32 r = 0;
    int c = 0;
    while (v != 0) {
        r = (r << 1) | (v & 1);
        v >>= 1;
        ++c;
    }
    // Left-aligns the reversed bits below bit 31, so 6 (binary 110) becomes 011, then 0x30000000,
    // and 0xB0000000 after the bias. The test keeps a 32-bit input from shifting by a negative
    // count.
    const MUINT32 shifted = c > 30 ? r : r << (31 - c);
    return static_cast<MINT32>(shifted - kBias);
}

ArbAtomTable::~ArbAtomTable() { Clear(); }

void ArbAtomTable::Clear() {
    map.Clear();
    if (entries != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(entries);
    entries = nullptr;
    size = 0;
    sizeStep = 0;
    counter = 0;
}

// Both hashes run over the bytes as signed chars in 32-bit arithmetic with
// arithmetic right shifts; products wrap.
MINT32 ArbAtomTable::FirstHash(const char* text) {
    MUINT32 h = 0;
    for (const signed char* p = reinterpret_cast<const signed char*>(text); *p != 0; ++p) {
        const MUINT32 c = static_cast<MUINT32>(static_cast<MINT32>(*p));
        h = static_cast<MUINT32>(static_cast<MINT32>(h) >> 2) ^ (c * 197u + h * 13507u);
    }
    return static_cast<MINT32>(h);
}

MINT32 ArbAtomTable::SecondHash(const char* text) {
    MUINT32 h = 0;
    for (const signed char* p = reinterpret_cast<const signed char*>(text); *p != 0; ++p) {
        const MUINT32 c = static_cast<MUINT32>(static_cast<MINT32>(*p));
        h = static_cast<MUINT32>(static_cast<MINT32>(h) >> 1) ^ (c * 37u + h * 729u);
    }
    return static_cast<MINT32>(h);
}

// The slot for text: its own entry, or the first empty one on its probe
// sequence; null after three collisions.
ArbAtomTable::Entry* ArbAtomTable::FindSlot(Entry* entries, MUINT32 size, const char* text) {
    MUINT32 position = (static_cast<MUINT32>(FirstHash(text)) & 0x7FFFFFFFu) % size;
    const MUINT32 step = static_cast<MUINT32>(SecondHash(text));
    for (int collisions = 0;; ++collisions) {
        Entry* e = &entries[position];
        if (e->text == nullptr || strcmp(e->text, text) == 0) return e;
        // The third occupied slot ends the search. "A" hashes to 12805 and 2405, so in a table of
        // 3923 it tries slots 1036, 3441 and 1923.
        if (collisions == 2) return nullptr;
        position = ((position + step) & 0x7FFFFFFFu) % size;
    }
}

bool ArbAtomTable::Grow() {
    MUINT32 fresh;
    if (size == 0) {
        sizeStep = 7;
        fresh = 3923;
    } else {
        // The step advances even when this call fails later, so the next try aims at a larger
        // size: 3923, then 9011, then 18251. The old array stays in use until the new one is
        // complete.
        sizeStep += 2;
        const MUINT64 s2 = static_cast<MUINT64>(sizeStep) * static_cast<MUINT64>(sizeStep);
        const MUINT64 n = (s2 + 29) * s2 + 101;
        if (n > 0x0FFFFFFFu) return false;
        fresh = static_cast<MUINT32>(n);
    }
    if (g_poAllocator == nullptr) return false;
    Entry* table = static_cast<Entry*>(g_poAllocator->Alloc(fresh * static_cast<MUINT32>(sizeof(Entry))));
    if (table == nullptr) return false;
    memset(static_cast<void*>(table), 0, fresh * sizeof(Entry));
    for (MUINT32 i = 0; i < size; ++i) {
        const Entry& old = entries[i];
        if (old.atom == 0 || old.text == nullptr) continue;
        Entry* slot = FindSlot(table, fresh, old.text);
        if (slot == nullptr || slot->text != nullptr) {
            g_poAllocator->Free(table);
            return false;
        }
        *slot = old;
    }
    if (entries != nullptr) g_poAllocator->Free(entries);
    entries = table;
    size = fresh;
    return true;
}

ArbAtomTable::Entry* ArbAtomTable::LookUpSlot(const char* text) {
    for (int pass = 0; pass < 8; ++pass) {
        if (entries != nullptr) {
            Entry* slot = FindSlot(entries, size, text);
            if (slot != nullptr) return slot;
        }
        Grow();
    }
    return nullptr;
}

bool ArbAtomTable::Enter(Entry* slot, const char* text, MINT32 atom) {
    const char* copy = pool->CopyText(text);
    if (copy == nullptr) return false;
    bool inserted = false;
    // The map goes first: if it already holds the number, the slot stays empty and the text is not
    // half entered.
    if (!map.Insert(atom, copy, nullptr, &inserted) || !inserted) return false;
    slot->atom = atom;
    slot->text = copy;
    return true;
}

MINT32 ArbAtomTable::AddAtom(const char* text, bool reversed) {
    Entry* slot = LookUpSlot(text);
    if (slot == nullptr) return 0;
    if (slot->text != nullptr || slot->atom != 0) return slot->atom;
    const MINT32 atom = reversed ? ReverseAtomBits(counter + 1) : counter + 1;
    if (!Enter(slot, text, atom)) return 0;
    // Counted only after success, so a failed entry uses up no number.
    counter += 1;
    return atom;
}

MINT32 ArbAtomTable::AddFixedAtom(const char* text, MINT32 atom) {
    Entry* slot = LookUpSlot(text);
    if (slot == nullptr || slot->text != nullptr) return 0;
    if (!Enter(slot, text, atom)) return 0;
    // The counter is set, not raised: after a fixed atom of 100 the next is 101. Enter fixed atoms
    // in rising order, or later numbers run into ones already taken.
    counter = atom;
    return atom;
}

const char* ArbAtomTable::AtomText(MINT32 atom) const {
    const auto* node = map.LowerBound(atom);
    return node != nullptr && node->key == atom ? node->value : nullptr;
}
