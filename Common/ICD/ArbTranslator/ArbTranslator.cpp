// The translator object: construction and destruction, the translate driver's
// shared steps, the logs and error lines, options, interning and name
// mangling.
#include "Common/ICD/ArbTranslator/ArbTranslator.h"

#include <stdlib.h>
#include <string.h>

// Sets up and tears down a translator, turns its recorded state into a translation result, formats
// its logs and gives names their interned or mangled form. Failures are collected in shared
// fields: ReportError writes a line, counts it and keeps the first location, while a failed
// allocation sets allocationFailed. RunTranslation reads those fields after the parse, so
// ResetForTranslation has to clear them before it. A fatal scanner condition takes a shorter path:
// it reports, sets allocationFailed and jumps out through fatalJump.
IArbTranslator::~IArbTranslator() = default;

// The atom table is given the address of pool, so pool must stay declared before atoms in the
// class: members are built in declaration order, whatever the order written here.
ArbTranslator::ArbTranslator(const ArbProgramLimits* pLimits, const MUINT32* pExtensionFlags)
    : limits(*pLimits), extensionFlags(*pExtensionFlags), pool(0, 0), atoms(&pool), symbols(nullptr) {}

ArbTranslator::~ArbTranslator() {
    // The translator owns the element lists, which paramArrays and the symbol table hold only as
    // bare pointers. A list must hang from just one of the two, or it would be deleted twice.
    for (ParamArrayBinding& binding : paramArrays) MDelete(binding.elements);
    for (const auto* node = symbols.First(); node != nullptr; node = symbols.Next(node)) {
        MDelete(node->value.elements);
    }
}

// ---- the translate driver's shared steps

void ArbTranslator::ResetForTranslation() {
    line = 1;
    // Column and character number are those of the last character read, hence 0 at the start;
    // ArbScannerFatal adds 1 to point at the next one.
    column = 0;
    characterNumber = 0;
    pool.ClearOutOfMemory();
    allocationFailed = false;
    errorCount = 0;
    warningCount = 0;
    firstErrorRecorded = false;
    // A firstChar of -1 is what GetErrorPosition gives while no error is recorded.
    firstErrorLocation = {0, 0, -1, 0, 0, -1};
}

ArbTranslateResult ArbTranslator::RunTranslation(int parseResult) {
    // Memory failure is tested first, so it wins even when ERROR lines were also written, as after
    // ReportAtomTableFull.
    if (parseResult == 2 || pool.OutOfMemory() || allocationFailed) return ArbOutOfMemory;
    // A location recorded by RecordActionError alone leaves errorCount at 0, which gives
    // ArbFailedSilently.
    if (parseResult == 1 || firstErrorRecorded) return errorCount >= 1 ? ArbErrorsReported : ArbFailedSilently;
    return ArbTranslated;
}

void ArbScannerFatal(ArbTranslator* translator, const char* message) {
    // The message goes to the info log at the scanner's position; the
    // translation then fails as out of memory, and the process goes on.
    const ArbSourceLocation at = {translator->line, translator->column + 1, translator->characterNumber + 1,
                                  translator->line, translator->column,     translator->characterNumber};
    translator->ReportError(&at, message, nullptr, nullptr);
    translator->allocationFailed = true;
    if (translator->fatalJump == nullptr) abort();  // scanners run only inside a translation
    // The jump runs no destructors, so no frame between the setjmp and this call may hold an
    // object that needs one.
    longjmp(*translator->fatalJump, 1);
}

// ---- logs

namespace {
// The stored size includes the terminator: a log holding "abc" has size 4 and length 3.
MINT32 LogLength(const ArbMessageLog& log) { return log.text.Empty() ? 0 : static_cast<MINT32>(log.text.Size() - 1); }
const char* LogText(const ArbMessageLog& log) { return log.text.Empty() ? "" : log.text.Data(); }

// Appends formatted text to a log; false when its storage cannot grow.
bool AppendFormatted(ArbMessageLog* log, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The first pass only measures. It uses up args, so the list is started again for the pass
    // that writes.
    const int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A line that cannot be formatted is dropped without counting as a memory failure.
    if (n < 0) return true;
    const MUINT32 used = static_cast<MUINT32>(LogLength(*log));
    if (!log->text.Reserve(used + static_cast<MUINT32>(n) + 1)) return false;
    // Writing starts on the old terminator, so the lines join into one string.
    char* into = log->text.Data() + used;
    va_start(args, format);
    vsnprintf(into, static_cast<size_t>(n) + 1, format, args);
    va_end(args);
    log->text.SetSize(used + static_cast<MUINT32>(n) + 1);  // text and terminator
    // Here into points at the new text alone, so earlier lines are not printed again.
    if ((log->mode & 2) != 0) fputs(into, stdout);
    return true;
}
}  // namespace

const char* ArbTranslator::GetInfoLog() const { return LogText(infoLog); }
const char* ArbTranslator::GetAuxLog() const { return LogText(auxLog); }
MINT32 ArbTranslator::GetInfoLogLength() const { return LogLength(infoLog); }
MINT32 ArbTranslator::GetAuxLogLength() const { return LogLength(auxLog); }

MINT32 ArbTranslator::GetErrorPosition() const { return firstErrorLocation.firstChar; }

// Formats one ERROR or WARNING line and appends it to the log. The detail of
// a format is cut at 511 characters; the line itself may be longer.
void ArbTranslator::AppendLog(ArbMessageLog* log, const char* kind, const ArbSourceLocation* at, const char* reason,
                              const char* token, const char* format, va_list args) {
    char detail[512] = "";
    const char* separator = "";
    if (format != nullptr && format[0] != '\0') {
        vsnprintf(detail, sizeof detail, format, args);
        separator = ", ";
    }
    const bool ok = token != nullptr && token[0] != '\0'
                        ? AppendFormatted(log, "%s: (line %d, column %d) '%s' : %s%s%s\n", kind, at->firstLine,
                                          at->firstColumn, token, reason, separator, detail)
                        : AppendFormatted(log, "%s: (line %d, column %d) : %s%s%s\n", kind, at->firstLine,
                                          at->firstColumn, reason, separator, detail);
    if (!ok) allocationFailed = true;
}

void ArbTranslator::ReportError(const ArbSourceLocation* at, const char* reason, const char* token, const char* format,
                                ...) {
    // Later errors are still logged and counted, but the location stays that of the first.
    if (!firstErrorRecorded) {
        firstErrorRecorded = true;
        firstErrorLocation = *at;
    }
    va_list args;
    va_start(args, format);
    AppendLog(&infoLog, "ERROR", at, reason, token, format, args);
    va_end(args);
    ++errorCount;
}

void ArbTranslator::ReportWarning(const ArbSourceLocation* at, const char* reason, const char* token,
                                  const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendLog(&infoLog, "WARNING", at, reason, token, format, args);
    va_end(args);
    ++warningCount;
}

// Marks the translation as failed without writing a line or raising errorCount.
void ArbTranslator::RecordActionError(const ArbSourceLocation* at) {
    if (firstErrorRecorded) return;
    firstErrorRecorded = true;
    firstErrorLocation = *at;
}

bool ArbTranslator::DumpFinalProgram() {
    fputs("\n\n// FINAL program\n\n", stdout);
    if (statements != nullptr) {
        // The list is circular through its sentinel, so the walk ends on returning to head, not on
        // null.
        for (const ArbStatement* s = statements->head.next; s != &statements->head; s = s->next) {
            if (s->text != nullptr) printf("%s\n", s->text);
        }
    }
    return true;
}

// ---- options, interning, names

ArbStatus ArbTranslator::HandleOption(ArbSemanticValue* result, const ArbSemanticValue*, const ArbSemanticValue* name) {
    // Slot 0 is cleared before name is read, so result and name must be different records.
    result->slot[0].text = nullptr;
    const MINT32 atom = atoms.AddAtom(name->slot[0].text);
    if (atom == 0) {
        ReportAtomTableFull(&name->loc, name->slot[0].text);
        return ArbFatal;
    }
    result->slot[0].text = atoms.AtomText(atom);
    return result->slot[0].text != nullptr ? ArbDone : ArbFatal;
}

// The atom table can only run out of memory: the translation fails as such.
void ArbTranslator::ReportAtomTableFull(const ArbSourceLocation* at, const char* text) {
    ReportError(at, "atom table", text, nullptr);
    allocationFailed = true;
}

const char* ArbTranslator::InternIdentifier(const ArbSourceLocation* at, const char* text) {
    const MINT32 atom = atoms.AddAtom(text);
    if (atom == 0) {
        ReportAtomTableFull(at, text);
        return nullptr;
    }
    return atoms.AtomText(atom);
}

const char* ArbTranslator::MangleName(const char* name, ArbPool* pool) {
    static const char kPrefix[] = "__ARB__";
    static const char kDollar[] = "__dollar__";
    size_t dollars = 0;
    const size_t n = strlen(name);
    for (size_t i = 0; i < n; ++i) dollars += name[i] == '$';
    // Each '$' is already counted once in n, so it adds only the 9 further characters of its
    // 10-character replacement. For "a$b" that is 7 + 3 + 9 = 19, the length of
    // "__ARB__a__dollar__b".
    const size_t length = sizeof kPrefix - 1 + n + dollars * (sizeof kDollar - 2);
    char* out = static_cast<char*>(pool->Allocate(length + 1));
    if (out == nullptr) return nullptr;
    char* at = out;
    memcpy(at, kPrefix, sizeof kPrefix - 1);
    at += sizeof kPrefix - 1;
    for (size_t i = 0; i < n; ++i) {
        if (name[i] == '$') {
            memcpy(at, kDollar, sizeof kDollar - 1);
            at += sizeof kDollar - 1;
        } else {
            *at++ = name[i];
        }
    }
    *at = '\0';
    return out;
}

// True also covers a key that was already present; inserted tells the two cases apart. A failure
// sets allocationFailed, so the translation ends as out of memory.
bool ArbTranslator::InsertSymbol(MINT32 key, const ArbSymbol& symbol, ArbSymbol** entry, bool* inserted) {
    if (symbols.Insert(key, symbol, entry, inserted)) return true;
    allocationFailed = true;
    return false;
}
