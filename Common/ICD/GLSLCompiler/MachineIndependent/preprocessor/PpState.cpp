// The preprocessor's state record, its set-up and release, the macro pool,
// the location word and the routes by which the preprocessor reports.

#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/Preprocessor.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

PpState* cpp = nullptr;
PpScope* MacroScope = nullptr;
int CurrentLocation = 0;

// Assigned by SetUpCPP at every start, so they hold no usable atoms before the first one.
int bindAtom, constAtom, defaultAtom, defineAtom, definedAtom, elifAtom, elseAtom, endifAtom, ifAtom, ifdefAtom,
    ifndefAtom, includeAtom, lineAtom, pragmaAtom, texunitAtom, undefAtom, errorAtom, builtinLineAtom, builtinFileAtom,
    builtinVersionAtom, versionAtom, extensionAtom;

namespace {

PpAtomTable s_atomTable;
// The table as every start makes it (fixed and keyword atoms), kept from the
// first start: copying it costs less than entering each atom again.
PpAtomTable s_startAtoms;
int s_stateCount = 0;  // a state record is freed only when one was allocated

struct KeywordAtom {
    const char* text;
    int* atom;
};

// Interned in this order, so they take atoms 290 to 311 of a fresh table.
const KeywordAtom kKeywordAtoms[] = {
    {"bind", &bindAtom},
    {"const", &constAtom},
    {"default", &defaultAtom},
    {"define", &defineAtom},
    {"defined", &definedAtom},
    {"elif", &elifAtom},
    {"else", &elseAtom},
    {"endif", &endifAtom},
    {"if", &ifAtom},
    {"ifdef", &ifdefAtom},
    {"ifndef", &ifndefAtom},
    {"include", &includeAtom},
    {"line", &lineAtom},
    {"pragma", &pragmaAtom},
    {"texunit", &texunitAtom},
    {"undef", &undefAtom},
    {"error", &errorAtom},
    {"__LINE__", &builtinLineAtom},
    {"__FILE__", &builtinFileAtom},
    {"__VERSION__", &builtinVersionAtom},
    {"version", &versionAtom},
    {"extension", &extensionAtom},
};
// Atoms 290 to 311 make 22 entries. Adding, removing or moving a row shifts the numbers of the
// rows after it.
static_assert(sizeof(kKeywordAtoms) / sizeof(kKeywordAtoms[0]) == 22);

void ResetState(PpState* s) {
    s->parseContext = nullptr;
    s->ifDepth = 0;
    s->elseTracker = 0;
    for (int& seen : s->elseSeen) seen = 0;
    s->compileError = 0;
    s->tokensBeforeEnd = 0;
}

void FormatLocation(char* buffer, size_t size) {
    const int line = GetSourceLine();
    if (line != 0)
        snprintf(buffer, size, "%d:%d", GetSourceString(), line);
    else
        snprintf(buffer, size, "%d:? ", GetSourceString());
}

// Builds one line from several host calls, such as "WARNING: 0:12: text". Without a host the
// message is dropped.
void WriteInfoLine(const char* prefix, const char* text) {
    if (cpp == nullptr || cpp->parseContext == nullptr) return;
    char location[64];
    FormatLocation(location, sizeof location);
    PpHost* host = cpp->parseContext;
    host->WriteInfo(prefix);
    host->WriteInfo(location);
    host->WriteInfo(": ");
    host->WriteInfo(text);
    host->WriteInfo("\n");
}

// Common route of PpError and PpMessage, which differ only in the reason they pass.
void ReportAt(const char* reason, const char* text) {
    if (cpp == nullptr || cpp->parseContext == nullptr) return;
    cpp->parseContext->ReportError(CurrentLocation, reason, "", text);
    cpp->parseContext->MarkErrorRecovered();
}

// Blocks of a pool: a link to the next block, then the data.
struct PpPoolBlockHead {
    PpPoolBlockHead* next;
};

// `mask` is the alignment less one: 13 with mask 7 becomes 20 & ~7 = 16.
uintptr_t AlignUp(uintptr_t p, size_t mask) { return (p + mask) & ~static_cast<uintptr_t>(mask); }

}  // namespace

struct PpPoolBlock : PpPoolBlockHead {};

// ---------------------------------------------------------------------------

int StartPreprocessor() {
    // Starting while already running first releases the old state, including its macros.
    if (s_stateCount > 0) {
        StopPreprocessor();
    }
    cpp = static_cast<PpState*>(calloc(1, sizeof(PpState)));
    if (cpp == nullptr) return 1;
    s_stateCount = 1;
    ResetState(cpp);
    atable = &s_atomTable;
    // A filled string table shows that an earlier start managed to save its atoms.
    const bool bFromStartAtoms = s_startAtoms.stable.strings != nullptr;
    if (bFromStartAtoms ? !CopyAtomTable(atable, &s_startAtoms) : !CreateAtomTable(atable, PP_DEFAULT_HASH_SIZE)) {
        ReleaseAtomTable(atable);
        atable = nullptr;
        free(cpp);
        cpp = nullptr;
        s_stateCount = 0;
        return 1;
    }
    if (!SetUpCPP()) {
        StopPreprocessor();
        return 1;
    }
    // Without memory for the copy the next start builds its table afresh.
    if (!bFromStartAtoms) CopyAtomTable(&s_startAtoms, atable);
    cpp->currentInput = &EndOfInputSource;
    cpp->previousToken = '\n';
    cpp->tokenSeen = 0;
    return 0;
}

int StopPreprocessor() {
    if (s_stateCount > 0) {
        // Inputs go first: releasing a macro source still writes the busy flag of its symbol, so
        // the macro scope must outlive it.
        PpDropInputs();
        if (atable != nullptr) ReleaseAtomTable(atable);
        atable = nullptr;
        free(cpp);
        cpp = nullptr;
        s_stateCount = 0;
    }
    // Runs even without a state record; a second call finds MacroScope null and does nothing.
    FreeCPP();
    return 0;
}

// StopPreprocessor leaves this copy in place for the next start, so it has to be released
// separately.
void ReleaseStartAtoms() { ReleaseAtomTable(&s_startAtoms); }

// Needs `atable` to be set. Returns 1 on success, the reverse of StartPreprocessor, which returns
// 0.
int SetUpCPP() {
    for (const KeywordAtom& k : kKeywordAtoms) *k.atom = InternAtom(atable, k.text);
    PpMemoryPool* pool = CreatePpPool(0, 0);
    if (pool == nullptr) return 0;
    MacroScope = CreateScope(pool);
    if (MacroScope == nullptr) {
        ReleasePpPool(pool);
        return 0;
    }
    return 1;
}

int FreeCPP() {
    if (MacroScope != nullptr) {
        // The pool pointer is read out of the scope first, because the scope is created from that
        // same pool and goes with it.
        PpMemoryPool* pool = MacroScope->pool;
        MacroScope = nullptr;
        ReleasePpPool(pool);
    }
    return 1;
}

// Stores the pointers, not the text, so strings, lengths and host must stay valid while tokens are
// read. Macros defined earlier remain, since MacroScope is not touched.
int PpBeginSourceStrings(const char* const* strings, const int* lengths, int count, PpHost* host) {
    PpDropInputs();
    cpp->parseContext = host;
    cpp->stringIndex = 0;
    cpp->strings = strings;
    cpp->stringCount = count;
    cpp->stringLengths = lengths;
    cpp->tokenSeen = 0;
    cpp->previousToken = '\n';
    cpp->internalError = 0;
    cpp->expandedTokens = 0;
    CurrentLocation = 1;
    return count > 0 ? PushSourceString(strings[0]) : 1;
}

// ---------------------------------------------------------------------------

PpMemoryPool* CreatePpPool(size_t blockSize, unsigned alignment) {
    if (blockSize == 0) blockSize = 65536;
    if (alignment == 0) alignment = 8;
    // Accepts powers of two only, as the masks require: 8 & 7 is 0, but 12 & 11 is 8 and is
    // refused.
    if ((alignment & (alignment - 1)) != 0) return nullptr;
    if (blockSize < sizeof(PpMemoryPool) || blockSize % alignment != 0) return nullptr;
    void* block = malloc(blockSize);
    if (block == nullptr) return nullptr;
    // The pool record sits at the start of its own first block, so freeing the pool frees that
    // block too.
    PpMemoryPool* pool = static_cast<PpMemoryPool*>(block);
    pool->next = nullptr;
    pool->alignMask = alignment - 1;
    pool->free = reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(pool + 1), pool->alignMask));
    pool->end = static_cast<char*>(block) + blockSize;
    pool->blockSize = blockSize;
    pool->cleanup = nullptr;
    return pool;
}

void* PpPoolAlloc(PpMemoryPool* pool, size_t size) {
    const size_t mask = pool->alignMask;
    // With the default alignment of 8 an empty request becomes 7 and then rounds up to 8, so it
    // still gets an address of its own.
    if (size == 0) size = mask;
    // Keeps the rounding and the header added below from wrapping around to a small size.
    if (size > SIZE_MAX / 2) return nullptr;
    size = (size + mask) & ~mask;
    if (size <= static_cast<size_t>(pool->end - pool->free)) {
        void* p = pool->free;
        pool->free += size;
        return p;
    }
    // A new block: its link, then the request at the first aligned address.
    const size_t request = (sizeof(PpPoolBlockHead) + size + mask) & ~mask;
    // An oversized request gets a block to itself, and the current block stays in use for later
    // small ones. Otherwise the new block becomes current and the rest of the old one is left
    // unused.
    const bool alone = request >= pool->blockSize;
    // The extra `mask` bytes leave room to move the start up to an aligned address.
    const size_t bytes = (alone ? request : pool->blockSize) + mask;
    PpPoolBlock* block = static_cast<PpPoolBlock*>(malloc(bytes));
    if (block == nullptr) return nullptr;
    block->next = pool->next;
    pool->next = block;
    char* p = reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(block) + sizeof(PpPoolBlockHead), mask));
    if (!alone) {
        pool->free = p + size;
        pool->end = reinterpret_cast<char*>(block) + bytes;
    }
    return p;
}

int PpPoolAddCleanup(PpMemoryPool* pool, void (*fn)(void*), void* arg) {
    pool->free = reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(pool->free), 3));
    // Rounding may step past the end; the negative remainder would then look like a huge free
    // space to PpPoolAlloc.
    if (pool->free > pool->end) pool->free = pool->end;
    PpPoolCleanup* c = static_cast<PpPoolCleanup*>(PpPoolAlloc(pool, sizeof(PpPoolCleanup)));
    if (c == nullptr) return -1;
    // Linked in at the head, so cleanups run in reverse order of registration.
    c->next = pool->cleanup;
    c->fn = fn;
    c->arg = arg;
    pool->cleanup = c;
    return 0;
}

void ReleasePpPool(PpMemoryPool* pool) {
    if (pool == nullptr) return;
    // Runs before any block is freed, because the cleanup records themselves live in the pool.
    for (PpPoolCleanup* c = pool->cleanup; c != nullptr; c = c->next) c->fn(c->arg);
    PpPoolBlock* block = pool->next;
    free(pool);
    while (block != nullptr) {
        PpPoolBlock* next = static_cast<PpPoolBlock*>(block->next);
        free(block);
        block = next;
    }
}

// ---------------------------------------------------------------------------

void SetSourceLine(int line) {
    // Replaces the lower half and keeps the string number. A line above 65535 loses its upper
    // bits: 65537 becomes 1.
    CurrentLocation = static_cast<int>((static_cast<uint32_t>(CurrentLocation) & 0xFFFF0000u) |
                                       (static_cast<uint32_t>(line) & 0xFFFFu));
}

void SetSourceString(int string) {
    CurrentLocation =
        static_cast<int>((static_cast<uint32_t>(CurrentLocation) & 0xFFFFu) | (static_cast<uint32_t>(string) << 16));
}

int GetSourceString() { return CurrentLocation >> 16; }

int GetSourceLine() { return CurrentLocation & 0xFFFF; }

void NextSourceLine() { CurrentLocation = static_cast<int>(static_cast<uint32_t>(CurrentLocation) + 1u); }

void PreviousSourceLine() {
    if ((CurrentLocation & 0xFFFF) != 0) CurrentLocation -= 1;
}

// ---------------------------------------------------------------------------

void PpError(const char* text) { ReportAt("syntax error", text); }

void PpMessage(const char* text) { ReportAt("", text); }

// Goes to the info log alone and does not mark the parse as recovered from an error.
void PpWarning(const char* text) { WriteInfoLine("WARNING: ", text); }

void PpDebugLog(const char* text) {
    if (cpp == nullptr || cpp->parseContext == nullptr) return;
    cpp->parseContext->WriteDebug(text);
    cpp->parseContext->WriteDebug("\n");
}

void PpInternalError(const char* text) {
    if (cpp == nullptr) return;
    // Only the first internal error is written until PpBeginSourceStrings clears the flag; later
    // ones still mark the compile as failed.
    if (!cpp->internalError) WriteInfoLine("INTERNAL ERROR: ", text);
    cpp->internalError = 1;
    cpp->compileError = 1;
    if (cpp->parseContext != nullptr) cpp->parseContext->MarkErrorRecovered();
}

void PpAppendDirectiveText(const char* text) {
    const int room = PP_DIRECTIVE_TEXT_SIZE - cpp->directiveTextLength;
    // With one byte left there is room for the terminator only.
    if (room <= 1) return;
    const int n = snprintf(cpp->directiveText + cpp->directiveTextLength, static_cast<size_t>(room), " %s", text);
    // snprintf returns the length it wanted, not what it wrote. With room for 10 and 11 characters
    // wanted, 9 are stored and the length grows by 9, so overlong text is cut silently.
    cpp->directiveTextLength += n < room ? n : room - 1;
}

void PpClearDirectiveText() {
    cpp->directiveTextLength = 0;
    cpp->directiveText[0] = 0;
}

// Points into the shared buffer, so the text lasts until the next append or clear.
const char* PpDirectiveTextString() { return cpp->directiveText; }
