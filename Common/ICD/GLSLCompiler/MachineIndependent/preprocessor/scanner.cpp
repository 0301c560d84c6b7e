// The character reader and token scanner of string sources (shader strings
// and include files), and the token reader that feeds the lexer.

#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/Preprocessor.h"

#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Reads characters from a stack of input sources, groups them into tokens and hands the token
// texts to the lexer. FillLexerInput calls ReadTokenText, which scans through PpScan, sends '#'
// lines to ReadDirective and offers identifiers to ExpandMacro before returning a text. Below
// that, ScanPpToken pulls characters with GetCh, and StringSourceGetChar moves on to the next
// shader string or back to an includer when a text ends. The sources share the `cpp` record and
// CurrentLocation, so reading and pushing back a line end must change the line count in step. An
// internal error makes PpScan return -1, which ends the input.
int IncludeStringCounter = 1;

namespace {

// Reading the bottom source again gives -1 again, so callers may scan past the end.
int EndOfInputScan(PpInputSource*, PpTokenValue*) { return -1; }
int EndOfInputGetChar(PpInputSource*, PpTokenValue*) { return -1; }
void EndOfInputUngetChar(PpInputSource*, int, PpTokenValue*) {}

// `base` must stay the first member: the callbacks receive a PpInputSource pointer and cast it to
// this type.
struct StringSource {
    PpInputSource base;
    const unsigned char* p;  // read position; bytes are read unsigned
    char* buffer;            // an include file's text, owned; null for a shader string
    int line;
    int savedLine;  // location word parts when the include file was opened
    int savedString;
    int endNewline;  // an include file's closing line end was handed out
};

void ReleaseStringSource(PpInputSource* in) {
    StringSource* s = reinterpret_cast<StringSource*>(in);
    // An owned buffer marks an include file, which PushIncludeFile counted when it was opened.
    if (s->buffer != nullptr && cpp != nullptr && cpp->includeDepth > 0) cpp->includeDepth--;
    free(s->buffer);
    free(s);
}

// The text is not copied, so a shader string must outlive its source. The buffer passes to the
// source only on success; on null the caller still has to free it.
StringSource* NewStringSource(const char* text, char* buffer) {
    StringSource* s = static_cast<StringSource*>(calloc(1, sizeof *s));
    if (s == nullptr) return nullptr;
    s->base.scan = ScanPpToken;
    s->base.getch = StringSourceGetChar;
    s->base.ungetch = StringSourceUngetChar;
    s->base.release = ReleaseStringSource;
    s->p = reinterpret_cast<const unsigned char*>(text);
    s->buffer = buffer;
    s->line = 1;
    return s;
}

// Character operations always go through the current input: a string source
// may be replaced (next shader string) or popped (end of an include file)
// while a token is being read. The common case, a string source's next
// character that is neither its end nor a line end, is taken here directly.
inline int GetCh(PpTokenValue* v) {
    PpInputSource* in = cpp->currentInput;
    // The function pointer identifies the kind of source, which makes the cast valid. Zero bytes
    // and line ends go the long way, because StringSourceGetChar switches texts and counts lines
    // there.
    if (in->getch == StringSourceGetChar) {
        StringSource* s = reinterpret_cast<StringSource*>(in);
        const int ch = *s->p;
        if (ch != 0 && ch != '\n') {
            s->p++;
            return ch;
        }
    }
    return in->getch(in, v);
}
void UngetCh(int ch, PpTokenValue* v) { cpp->currentInput->ungetch(cpp->currentInput, ch, v); }

bool IsLetter(int ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_'; }
bool IsDigit(int ch) { return ch >= '0' && ch <= '9'; }
bool IsHexDigit(int ch) { return IsDigit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'); }
// ScanFloatTail consumes '.' and an exponent but pushes h, f and x back, so 2f gives the floating
// constant 2 followed by the identifier f.
bool IsFloatStart(int ch) { return ch == 'e' || ch == 'E' || ch == '.' || ch == 'h' || ch == 'f' || ch == 'x'; }

// Bounded spelling of a constant.
struct Spelling {
    char* text;
    int len;
    bool Add(int ch) {
        if (len >= PP_MAX_TOKEN_TEXT) return false;
        text[len++] = static_cast<char>(ch);
        text[len] = 0;
        return true;
    }
};

// Powers of ten by repeated squaring.
double PowerOfTen(int exponent) {
    // The sign is ignored; the caller divides for negative exponents. For 5 (binary 101) the
    // factors are 10 and 10^4, giving 10^5. Large exponents run to infinity.
    double result = 1.0, base = 10.0;
    unsigned n = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    while (n != 0) {
        if (n & 1u) result *= base;
        base *= base;
        n >>= 1;
    }
    return result;
}

// The rest of a floating constant from `ch` on; the integer digits are in
// the spelling already.
int ScanFloatTail(Spelling& sp, int ch, PpTokenValue* v) {
    // The digits are read as one whole number and then scaled. In 1.5e3 the mantissa is 15 with
    // one fraction digit, so the scale is 3 - 1 = 2 and the value 15 * 100 = 1500.
    int fracDigits = 0;
    bool tooLong = false;
    if (ch == '.') {
        if (!sp.Add(ch)) tooLong = true;
        ch = GetCh(v);
        while (IsDigit(ch)) {
            if (!sp.Add(ch)) {
                if (!tooLong) PpError("ERROR___FP_CONST_TOO_LONG");
                tooLong = true;
                sp.len = 1;  // restart the spelling after its first character
                sp.text[1] = 0;
                sp.Add(ch);
            }
            ++fracDigits;
            ch = GetCh(v);
        }
    }
    int exponent = 0;
    if (ch == 'e' || ch == 'E') {
        sp.Add(ch);
        ch = GetCh(v);
        bool negative = false;
        if (ch == '+' || ch == '-') {
            negative = ch == '-';
            sp.Add(ch);
            ch = GetCh(v);
        }
        // An exponent without digits is reported and counts as 0; the character that stood in its
        // place is pushed back at the end.
        if (!IsDigit(ch)) {
            PpError("ERROR___ERROR_IN_EXPONENT");
        } else {
            while (IsDigit(ch)) {
                sp.Add(ch);
                // The cap keeps the int from overflowing. Further digits are still consumed, and
                // the exponent is by then large enough to force infinity or zero.
                if (exponent < 100000) exponent = exponent * 10 + (ch - '0');
                ch = GetCh(v);
            }
        }
        if (negative) exponent = -exponent;
    }
    // The value of the mantissa digits, the point left out.
    double mantissa = 0.0;
    for (int i = 0; i < sp.len; ++i) {
        const char c = sp.text[i];
        // Exponent digits follow in the same spelling and must not join the mantissa.
        if (c == 'e' || c == 'E') break;
        if (IsDigit(c)) mantissa = mantissa * 10.0 + (c - '0');
    }
    double value = 0.0;
    // Skipping zero avoids 0 times infinity, which would turn 0e999999 into a NaN.
    if (mantissa != 0.0) {
        const int scale = exponent - fracDigits;
        // Dividing by a power of ten rounds less than multiplying by its inverse, since powers up
        // to 10^22 are exact in a double and 0.1 is not.
        value = scale < 0 ? mantissa / PowerOfTen(scale) : mantissa * PowerOfTen(scale);
    }
    v->real = static_cast<float>(value);
    // Catches values that fit a double but not a float, such as 1e39. The token is still returned
    // as a floating constant.
    if (isinf(v->real)) PpError(" ERROR___FP_CONST_OVERFLOW");
    UngetCh(ch, v);
    return PP_FLOATCONSTANT;
}

// Leaves the spelling in v->text and, for integers, the value in v->number. A leading 0 selects
// hexadecimal or octal; other digit runs are decimal. The character that ends the constant is
// pushed back for the next token.
int ScanNumber(int ch, PpTokenValue* v) {
    Spelling sp{v->text, 0};
    v->text[0] = 0;
    if (ch == '0') {
        sp.Add(ch);
        int next = GetCh(v);
        if (next == 'x' || next == 'X') {
            sp.Add(next);
            ch = GetCh(v);
            if (!IsHexDigit(ch)) {
                PpError("ERROR___ERROR_IN_HEX_CONSTANT");
                v->number = 0;
                UngetCh(ch, v);
                return PP_INTCONSTANT;
            }
            unsigned value = 0;
            bool overflow = false;
            while (IsHexDigit(ch)) {
                sp.Add(ch);
                // Below this bound a multiplication by 16 plus a digit still fits 32 bits.
                // 0xFFFFFFFF passes and is stored as -1; a ninth significant digit is reported
                // once and leaves the value as it was.
                if (value <= 0x0FFFFFFFu) {
                    // Setting bit 0x20 makes a letter lower case, so F and f both give 15.
                    const int d = IsDigit(ch) ? ch - '0' : (ch | 0x20) - 'a' + 10;
                    value = value * 16u + static_cast<unsigned>(d);
                } else if (!overflow) {
                    PpError("ERROR___HEX_CONST_OVERFLOW");
                    overflow = true;
                }
                ch = GetCh(v);
            }
            UngetCh(ch, v);
            v->number = static_cast<int>(value);
            return PP_INTCONSTANT;
        }
        if (next >= '0' && next <= '7') {
            unsigned value = 0;
            bool overflow = false;
            ch = next;
            while (ch >= '0' && ch <= '7') {
                sp.Add(ch);
                // The same bound for octal: 0x1FFFFFFF * 8 + 7 is exactly 0xFFFFFFFF.
                if (value <= 0x1FFFFFFFu) {
                    value = value * 8u + static_cast<unsigned>(ch - '0');
                } else if (!overflow) {
                    PpError("ERROR___OCT_CONST_OVERFLOW");
                    overflow = true;
                }
                ch = GetCh(v);
            }
            // Digits read as octal turn decimal if the constant proves floating: ScanFloatTail
            // works from the spelling, so 010.5 is 10.5.
            if (IsFloatStart(ch)) return ScanFloatTail(sp, ch, v);
            UngetCh(ch, v);
            v->number = static_cast<int>(value);
            return PP_INTCONSTANT;
        }
        ch = next;
    } else {
        sp.Add(ch);
        ch = GetCh(v);
    }
    // Decimal: digits past the spelling's room are read and dropped.
    while (IsDigit(ch)) {
        sp.Add(ch);
        ch = GetCh(v);
    }
    if (IsFloatStart(ch)) return ScanFloatTail(sp, ch, v);
    UngetCh(ch, v);
    unsigned value = 0;
    bool overflow = false;
    for (int i = 0; i < sp.len; ++i) {
        const unsigned d = static_cast<unsigned>(sp.text[i] - '0');
        // 0x0CCCCCCC is 214748364, so 2147483647 passes and 2147483648 is reported. The sum is
        // unsigned and wraps after that instead of being undefined.
        if (!overflow && (value > 0x0CCCCCCCu || (value == 0x0CCCCCCCu && d >= 8))) {
            PpError("ERROR___INTEGER_CONST_OVERFLOW");
            overflow = true;
        }
        value = value * 10u + d;
    }
    if (value == 0) {
        v->text[0] = '0';
        v->text[1] = 0;
    }
    v->number = static_cast<int>(value);
    return PP_INTCONSTANT;
}

// Longest operator after its first character, or the character itself.
int ScanOperator(int ch, PpTokenValue* v) {
    struct Pair {
        char first, second;
        int token;
    };
    static const Pair kPairs[] = {
        {'!', '=', PP_NE_OP},      {'%', '=', PP_MOD_ASSIGN}, {'%', '>', PP_RIGHT_BRACE},   {'&', '&', PP_AND_OP},
        {'&', '=', PP_AND_ASSIGN}, {'*', '=', PP_MUL_ASSIGN}, {'+', '+', PP_INC_OP},        {'+', '=', PP_ADD_ASSIGN},
        {'-', '-', PP_DEC_OP},     {'-', '=', PP_SUB_ASSIGN}, {':', '>', PP_RIGHT_BRACKET}, {'<', '<', PP_LEFT_OP},
        {'<', '=', PP_LE_OP},      {'<', '%', PP_LEFT_BRACE}, {'<', ':', PP_LEFT_BRACKET},  {'=', '=', PP_EQ_OP},
        {'>', '>', PP_RIGHT_OP},   {'>', '=', PP_GE_OP},      {'^', '^', PP_XOR_OP},        {'^', '=', PP_XOR_ASSIGN},
        {'|', '|', PP_OR_OP},      {'|', '=', PP_OR_ASSIGN},
    };
    static_assert(sizeof(kPairs) / sizeof(kPairs[0]) == 22);
    const int next = GetCh(v);
    for (const Pair& p : kPairs) {
        if (p.first != ch || p.second != next) continue;
        if (p.token == PP_LEFT_OP || p.token == PP_RIGHT_OP) {
            const int third = GetCh(v);
            if (third == '=') return p.token == PP_LEFT_OP ? PP_LEFT_ASSIGN : PP_RIGHT_ASSIGN;
            UngetCh(third, v);
        }
        return p.token;
    }
    UngetCh(next, v);
    return ch;
}

// '/' and '.' are left out because ScanPpToken has to tell comments and fractions apart first.
bool IsOperatorStart(int ch) {
    switch (ch) {
    case '!':
    case '%':
    case '&':
    case '*':
    case '+':
    case '-':
    case ':':
    case '<':
    case '=':
    case '>':
    case '^':
    case '|': return true;
    default: return false;
    }
}

// Include paths are honoured only relative and without "..".
bool IncludePathAllowed(const char* path) {
    if (path[0] == 0 || path[0] == '/') return false;
    for (const char* c = path; *c;) {
        const char* end = strchr(c, '/');
        const size_t len = end ? static_cast<size_t>(end - c) : strlen(c);
        // Just a whole component of two dots is refused: a/../b fails, while a..b/c passes.
        if (len == 2 && c[0] == '.' && c[1] == '.') return false;
        if (end == nullptr) break;
        c = end + 1;
    }
    return true;
}

// Report naming the directive's own line once its line end has been read.
void MessageOnDirectiveLine(const char* text) {
    const int saved = CurrentLocation;
    PreviousSourceLine();
    PpMessage(text);
    CurrentLocation = saved;
}

}  // namespace

// Its address marks the bottom of the stack. It has no release function, so PpDropInputs and
// PpPopInput stop before it.
PpInputSource EndOfInputSource = {nullptr, EndOfInputScan, EndOfInputGetChar, EndOfInputUngetChar, nullptr};

// ---------------------------------------------------------------------------

int PpPushInput(PpInputSource* in) {
    if (cpp->inputDepth >= PP_MAX_INPUT_DEPTH) {
        PpError("macro expansion nested too deeply");
        cpp->internalError = 1;  // end the input: the rest cannot be expanded soundly
        cpp->compileError = 1;
        return 0;
    }
    in->outer = cpp->currentInput;
    cpp->currentInput = in;
    cpp->inputDepth++;
    return 1;
}

int PpCountExpandedToken() {
    // Token number 4194304 is still accepted, and the next one ends the input.
    if (++cpp->expandedTokens <= PP_MAX_EXPANDED_TOKENS) return 1;
    PpError("macro expansion too large");
    cpp->internalError = 1;  // end the input, as for expansions nested too deeply
    cpp->compileError = 1;
    return 0;
}

void PpPopInput() {
    if (cpp->currentInput == &EndOfInputSource) return;
    // The popped record is not freed, so the caller must have kept its pointer.
    cpp->currentInput = cpp->currentInput->outer;
    cpp->inputDepth--;
}

void PpDropInputs() {
    if (cpp == nullptr) return;
    while (cpp->currentInput != nullptr && cpp->currentInput != &EndOfInputSource) {
        // The pointer is taken before the pop, since the stack no longer leads to the record
        // afterwards.
        PpInputSource* in = cpp->currentInput;
        PpPopInput();
        in->release(in);
    }
    cpp->currentInput = &EndOfInputSource;
    cpp->inputDepth = 0;
}

int PpScan(PpTokenValue* value) {
    // This test is what makes an internal error end the input, whichever source is on top.
    if (cpp->internalError) return -1;
    return cpp->currentInput->scan(cpp->currentInput, value);
}

// ---------------------------------------------------------------------------

int PushSourceString(const char* text) {
    StringSource* s = NewStringSource(text, nullptr);
    if (s == nullptr) {
        PpInternalError("out of memory while reading the source");
        return 0;
    }
    if (!PpPushInput(&s->base)) {
        // No release call is needed, as a shader string's source owns no buffer.
        free(s);
        return 0;
    }
    return 1;
}

int StringSourceGetChar(PpInputSource* in, PpTokenValue* value) {
    StringSource* s = reinterpret_cast<StringSource*>(in);
    for (;;) {
        const int ch = *s->p;
        if (ch != 0) {
            s->p++;
            if (ch == '\n') {
                s->line++;
                // The shared location moves with the line end itself, so a token scanned after it
                // already carries the new line.
                NextSourceLine();
            }
            return ch;
        }
        if (s->buffer != nullptr) {
            // An include file ends its last line, so neither a token nor a
            // directive runs on into the includer's text.
            if (!s->endNewline && s->p != reinterpret_cast<const unsigned char*>(s->buffer) && s->p[-1] != '\n') {
                // This line end is not in the file and is not counted in the location;
                // StringSourceUngetChar takes it back without touching the line either. An empty
                // file gets none.
                s->endNewline = 1;
                return '\n';
            }
            // End of an include file: back to the includer.
            SetSourceLine(s->savedLine);
            // The includer's position comes from the record, so it must be restored before the
            // release below frees it.
            SetSourceString(s->savedString);
            PpPopInput();
            s->base.release(&s->base);
            // The caller asked for one character, so it gets the includer's next one; `s` is gone
            // by now.
            return cpp->currentInput->getch(cpp->currentInput, value);
        }
        // Nothing is put between two shader strings, so a token may begin in one and end in the
        // next. Empty strings are passed over by the loop, and a null one ends the input.
        cpp->stringIndex++;
        if (cpp->stringIndex < cpp->stringCount && cpp->strings[cpp->stringIndex] != nullptr) {
            // Next shader string: same record, new text.
            s->p = reinterpret_cast<const unsigned char*>(cpp->strings[cpp->stringIndex]);
            s->line = 1;
            SetSourceString(cpp->stringIndex);
            SetSourceLine(1);
            continue;
        }
        PpPopInput();
        s->base.release(&s->base);
        // The index is reset once the last string is used up; later reads go to the source below.
        cpp->stringIndex = 0;
        return -1;
    }
}

void StringSourceUngetChar(PpInputSource* in, int ch, PpTokenValue*) {
    StringSource* s = reinterpret_cast<StringSource*>(in);
    // The end of input cannot be pushed back, so callers may pass -1 without testing for it.
    if (ch < 0) return;
    // Undoes the closing line end that StringSourceGetChar supplied, by clearing its flag so it
    // will be handed out again. The read position did not move for it.
    if (ch == '\n' && s->endNewline && *s->p == 0) {
        s->endNewline = 0;
        return;
    }
    const char* start = s->buffer != nullptr
                            ? s->buffer
                            : (cpp->stringIndex < cpp->stringCount ? cpp->strings[cpp->stringIndex] : nullptr);
    // At the start of a text there is no earlier character, and p[-1] would lie outside it.
    if (start != nullptr && s->p <= reinterpret_cast<const unsigned char*>(start)) return;
    // Just the character read last can be put back. Anything else came from another source, for
    // instance one popped meanwhile, and is ignored.
    if (s->p[-1] != ch) return;
    s->p--;
    if (ch == '\n') {
        s->line--;
        PreviousSourceLine();
    }
}

int ScanPpToken(PpInputSource*, PpTokenValue* v) {
    for (;;) {
        // Records whether blanks came directly before the token. Integer constants overwrite it
        // with their value, so it has this meaning for the other tokens alone.
        v->number = 0;
        int ch = GetCh(v);
        while (ch == ' ' || ch == '\t' || ch == '\r') {
            v->number = 1;
            ch = GetCh(v);
        }
        if (ch == -1) return -1;
        // Letters are below '|' in ASCII, so this early return takes none of them away from the
        // tests that follow.
        if (ch > '|') return ch;  // "}", "~", DEL and bytes 0x80-0xFF
        if (IsOperatorStart(ch)) return ScanOperator(ch, v);
        if (IsLetter(ch)) {
            char name[PP_MAX_TOKEN_TEXT + 1];
            int len = 0;
            while (IsLetter(ch) || IsDigit(ch)) {
                // An overlong name is read to its end so that its tail does not become a second
                // token. Names agreeing in their first PP_MAX_IDENTIFIER characters share one
                // atom.
                if (len < PP_MAX_TOKEN_TEXT) name[len++] = static_cast<char>(ch);
                ch = GetCh(v);
            }
            if (len > PP_MAX_IDENTIFIER) len = PP_MAX_IDENTIFIER;
            name[len] = 0;
            UngetCh(ch, v);
            v->atom = InternString(atable, name);
            return PP_IDENTIFIER;
        }
        if (IsDigit(ch)) return ScanNumber(ch, v);
        switch (ch) {
        case '.': {
            const int next = GetCh(v);
            if (IsDigit(next)) {
                // The digit goes back because ScanFloatTail expects to read it after the point.
                // For .5 the mantissa is 5 with one fraction digit, giving 0.5.
                UngetCh(next, v);
                Spelling sp{v->text, 0};
                v->text[0] = 0;
                return ScanFloatTail(sp, '.', v);
            }
            if (next == '.') {
                // Not a token of the language: an error, never a silent end.
                PpError("'..' is not a valid token");
                return -1;
            }
            UngetCh(next, v);
            return '.';
        }
        case '/': {
            const int next = GetCh(v);
            if (next == '/') {
                do {
                    ch = GetCh(v);
                } while (ch != '\n' && ch != -1);
                // The line end is passed on as a token, since it closes a directive and lets a '#'
                // start the next line.
                return ch == -1 ? -1 : '\n';
            }
            if (next == '*') {
                bool sawNewline = false;
                int prev = 0;
                ch = GetCh(v);
                while (!(prev == '*' && ch == '/')) {
                    if (ch == -1) {
                        PpError("ERROR___EOF_IN_COMMENT");
                        return -1;
                    }
                    if (ch == '\n') sawNewline = true;
                    prev = ch;
                    ch = GetCh(v);
                }
                // A comment spanning lines stands for a single line end, however many it holds.
                if (sawNewline) return '\n';
                continue;  // a comment is not a blank
            }
            if (next == '=') return PP_DIV_ASSIGN;
            UngetCh(next, v);
            return '/';
        }
        case '"': {
            char text[PP_MAX_STRING_TEXT + 1];
            int len = 0;
            ch = GetCh(v);
            while (ch != '"' && ch != '\n' && ch != -1) {
                // The backslash is dropped and the next character kept as it is, so an escaped
                // quote does not end the string and \n gives the letter n.
                if (ch == '\\') {
                    ch = GetCh(v);
                    if (ch == '\n' || ch == -1) break;
                }
                if (len < PP_MAX_STRING_TEXT) text[len++] = static_cast<char>(ch);
                ch = GetCh(v);
            }
            text[len] = 0;
            if (ch != '"') {
                // The line end goes back so that the line is still terminated for whoever reads
                // next.
                UngetCh(ch, v);
                PpError("ERROR___CPP_EOL_IN_STRING");
                return PP_ERROR;
            }
            v->atom = InternString(atable, text);
            return PP_STRCONSTANT;
        }
        default: return ch;
        }
    }
}

// ---------------------------------------------------------------------------

int PushIncludeFile(const char* path) {
    if (cpp->currentInput->getch == nullptr) {
        // A directive produced by a macro: the file could not be read back
        // into the macro's tokens.
        MessageOnDirectiveLine("include directive error");
        return 0;
    }
    if (!IncludePathAllowed(path)) {
        MessageOnDirectiveLine("include path must be relative and must not contain '..'");
        return 0;
    }
    if (cpp->includeDepth >= PP_MAX_INCLUDE_DEPTH) {
        MessageOnDirectiveLine("include files nested too deeply");
        return 0;
    }
    // O_NONBLOCK keeps the open from waiting on a pipe, and O_NOCTTY keeps a terminal from
    // becoming the controlling one, as the file's kind is not known until fstat.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        MessageOnDirectiveLine("error opening include file");
        return 0;
    }
    struct stat st;
    // Asking the open descriptor rather than the path means the check applies to the very file
    // that is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        MessageOnDirectiveLine("include file is not a regular file");
        return 0;
    }
    if (st.st_size > PP_MAX_INCLUDE_SIZE) {
        close(fd);
        MessageOnDirectiveLine("include file is too large");
        return 0;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    char* buffer = static_cast<char*>(malloc(size + 2));
    if (buffer == nullptr) {
        close(fd);
        MessageOnDirectiveLine("error allocating memory for include file");
        return 0;
    }
    size_t got = 0;
    // read may return fewer bytes than asked for. A file that shrank or failed leaves `got` short
    // and is refused below.
    while (got < size) {
        const ssize_t n = read(fd, buffer + got, size - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got != size) {
        free(buffer);
        MessageOnDirectiveLine("error reading include file");
        return 0;
    }
    // The zero byte is what StringSourceGetChar takes as the end of the text, so a zero inside the
    // file ends it there.
    buffer[size] = 0;
    buffer[size + 1] = 0;
    StringSource* s = NewStringSource(buffer, buffer);
    if (s == nullptr) {
        free(buffer);
        MessageOnDirectiveLine("error allocating memory for include file");
        return 0;
    }
    // Saved before the location is changed below; the end of the file restores it from here.
    s->savedLine = GetSourceLine();
    s->savedString = GetSourceString();
    if (!PpPushInput(&s->base)) {
        // The record is freed by hand, not released, because includeDepth has not been raised yet.
        s->buffer = nullptr;
        free(buffer);
        free(s);
        return 0;
    }
    cpp->includeDepth++;
    SetSourceLine(1);
    // Each opened file takes a new number, also when the same path is included twice.
    SetSourceString(IncludeStringCounter++);
    return 1;
}

// Reads raw characters up to '>', so the dots and slashes of a path are not split into tokens:
// dir/a.h> gives dir/a.h. Blanks are kept. The result is an atom, or 0 when the current source has
// no characters to read.
int ReadIncludeName() {
    PpInputSource* in = cpp->currentInput;
    if (in->getch == nullptr) return 0;
    char name[PP_MAX_STRING_TEXT + 1];
    int len = 0;
    PpTokenValue v;
    for (;;) {
        const int ch = GetCh(&v);
        if (ch == '\n') {
            // A missing '>' stops at the line end, which is left for the directive's reader.
            UngetCh(ch, &v);
            break;
        }
        if (ch <= 0 || ch == '>') break;
        if (len < PP_MAX_STRING_TEXT) name[len++] = static_cast<char>(ch);
    }
    name[len] = 0;
    return InternString(atable, name);
}

int CheckEndOfInput(int token) { return token == -1 ? 1 : 0; }

const char* PpTokenText(int token, const PpTokenValue* v) {
    // The next single-character call on this thread overwrites this buffer, and constants point
    // into `v`, so the result must be used or copied first.
    static thread_local char one[2];
    switch (token) {
    case PP_IDENTIFIER: return GetAtomString(atable, v->atom);
    case PP_INTCONSTANT:
    case PP_FLOATCONSTANT: return v->text;
    default:
        if (token > 0 && token < 256) {
            // A character stands for itself, also one without an atom, so
            // the lexer sees (and reports) exactly what the source holds.
            one[0] = static_cast<char>(token);
            one[1] = 0;
            return one;
        }
        return GetAtomString(atable, token);
    }
}

// Returns the text's length, 0 when the lexer's input ends, or `size` when the text and its
// terminator do not fit.
int ReadTokenText(char* buffer, int size) {
    PpTokenValue v;
    for (;;) {
        int token = PpScan(&v);
        if (token == '#') {
            // A directive has to be the first token of its line. Returning 0 here ends the lexer's
            // input.
            if (cpp->previousToken != '\n') {
                PpMessage("preprocessor command must not be preceded by any other statement in that line");
                return 0;
            }
            token = ReadDirective(&v);
            // previousToken is left alone in this branch, so a '#' on the next line is still seen
            // as the first token of its line.
            if (!CheckEndOfInput(token) && !cpp->internalError) continue;
            token = -1;
        }
        if (CheckEndOfInput(token) || cpp->internalError) {
            // An internal error cuts the input short, so an open #if is then no mistake of the
            // source and is not reported.
            if (cpp->ifDepth > 0 && !cpp->internalError) {
                PpMessage("#endif missing!! Compilation stopped");
                cpp->compileError = 1;
            }
            return 0;
        }
        // Set for line ends as well, which are not handed on below, because the '#' test depends
        // on seeing them.
        cpp->previousToken = token;
        // When ExpandMacro takes the name, nothing is handed on for it and the loop scans again.
        if (token == PP_IDENTIFIER && ExpandMacro(v.atom, &v)) {
            cpp->tokenSeen = 1;
            continue;
        }
        if (token == '\n') continue;
        cpp->tokenSeen = 1;
        const char* text = PpTokenText(token, &v);
        const int len = static_cast<int>(strlen(text));
        if (len >= size) {
            cpp->tokensBeforeEnd = 1;
            return size;
        }
        if (len == 0) return 0;
        memcpy(buffer, text, static_cast<size_t>(len));
        buffer[len] = 0;
        cpp->tokensBeforeEnd = 1;
        return len;
    }
}

int FillLexerInput(char* buffer, int size) {
    const int len = ReadTokenText(buffer, size);
    if (len == 0) return 0;
    if (len >= size) {
        PpInternalError("preprocessor token does not fit the lexer's buffer");
        return 0;
    }
    // The blank takes the terminator's place and keeps neighbours apart: two separate + tokens
    // arrive as "+ + " and not as ++. A text of 3 characters fills a buffer of 4 exactly, and the
    // result has no terminator.
    buffer[len] = ' ';
    return len + 1;
}
