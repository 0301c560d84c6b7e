// Token streams: recorded runs of preprocessor tokens, replayed as input.
// Scopes and symbols: macro definitions in a binary tree keyed by atom key.

#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/Preprocessor.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

PpScope* AllScopes = nullptr;

namespace {

PpTokenBlock* NewBlock(PpMemoryPool* pool) {
    const size_t bytes = sizeof(PpTokenBlock) + PP_TOKEN_BLOCK;
    PpTokenBlock* b = static_cast<PpTokenBlock*>(pool ? PpPoolAlloc(pool, bytes) : malloc(bytes));
    if (b == nullptr) return nullptr;
    b->next = nullptr;
    b->current = 0;
    b->count = 0;
    b->max = PP_TOKEN_BLOCK;
    b->data = reinterpret_cast<unsigned char*>(b + 1);
    return b;
}

int PutByte(PpTokenStream* s, int byte) {
    PpTokenBlock* b = s->current;
    if (b->count >= b->max) {
        PpTokenBlock* n = NewBlock(s->pool);
        if (n == nullptr) return -1;
        b->next = n;
        s->current = b = n;
    }
    b->data[b->count++] = static_cast<unsigned char>(byte);
    return 0;
}

int PutText(PpTokenStream* s, const char* text) {
    for (; *text; ++text)
        if (PutByte(s, static_cast<unsigned char>(*text)) != 0) return -1;
    return PutByte(s, 0);
}

int GetByte(PpTokenStream* s) {
    PpTokenBlock* b = s->current;
    if (b == nullptr) return -1;
    if (b->current >= b->count) {
        b = b->next;
        s->current = b;
        if (b == nullptr) return -1;
        b->current = 0;
        if (b->count == 0) return -1;
    }
    return b->data[b->current++];
}

// Reads a zero-terminated text, keeping at most `max` characters for which
// `keep` holds (all when null); the rest up to the zero byte is dropped.
void GetText(PpTokenStream* s, char* out, int max, int (*keep)(int)) {
    int len = 0, ch;
    while ((ch = GetByte(s)) > 0) {
        if (len < max && (keep == nullptr || keep(ch))) out[len++] = static_cast<char>(ch);
    }
    out[len] = 0;
}

int IdentifierChar(int ch) { return isalnum(ch) || ch == '_'; }
int FloatChar(int ch) { return isdigit(ch) || ch == 'e' || ch == 'E' || ch == '.' || ch == '+' || ch == '-'; }

struct TokenStreamSource {
    PpInputSource base;
    PpTokenStream* stream;
    int atom;
    int (*final)(PpState*);
};

int TokenStreamInputScan(PpInputSource* in, PpTokenValue* value) {
    TokenStreamSource* src = reinterpret_cast<TokenStreamSource*>(in);
    const int token = ReadToken(src->stream, value);
    if (token > 0) return PpCountExpandedToken() ? token : -1;
    int (*final)(PpState*) = src->final;
    PpPopInput();
    free(src);
    if (final != nullptr && final(cpp) == 0) return -1;
    return PpScan(value);
}

void ReleaseHeapSource(PpInputSource* in) { free(in); }

struct PushedBackSource {
    PpInputSource base;
    int token;
    PpTokenValue value;
};

int PushedBackScan(PpInputSource* in, PpTokenValue* value) {
    PushedBackSource* src = reinterpret_cast<PushedBackSource*>(in);
    const int token = src->token;
    *value = src->value;
    PpPopInput();
    free(src);
    return token;
}

void DetachScope(void* arg) {
    PpScope* scope = static_cast<PpScope*>(arg);
    if (scope->prev)
        scope->prev->next = scope->next;
    else if (AllScopes == scope)
        AllScopes = scope->next;
    if (scope->next) scope->next->prev = scope->prev;
    scope->next = scope->prev = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------

PpTokenStream* CreateTokenStream(const char* name, PpMemoryPool* pool) {
    char copy[64];
    size_t n = 0;
    for (const char* c = name; *c && n + 1 < sizeof copy; ++c) {
        if (isalnum(static_cast<unsigned char>(*c)))
            copy[n++] = *c;
        else if (*c == '.' || *c == '/')
            copy[n++] = '_';
    }
    copy[n] = 0;
    PpTokenStream* s = static_cast<PpTokenStream*>(pool ? PpPoolAlloc(pool, sizeof *s) : malloc(sizeof *s));
    if (s == nullptr) return nullptr;
    s->pool = pool;
    s->name = static_cast<char*>(pool ? PpPoolAlloc(pool, n + 1) : malloc(n + 1));
    s->head = s->current = NewBlock(pool);
    if (s->name == nullptr || s->head == nullptr) {
        if (pool == nullptr) {
            free(s->name);
            free(s->head);
            free(s);
        }
        return nullptr;
    }
    memcpy(s->name, copy, n + 1);
    return s;
}

void DestroyTokenStream(PpTokenStream* s) {
    if (s == nullptr || s->pool != nullptr) return;
    PpTokenBlock* b = s->head;
    while (b != nullptr) {
        PpTokenBlock* next = b->next;
        free(b);
        b = next;
    }
    free(s->name);
    free(s);
}

int AppendToken(PpTokenStream* s, int token, const PpTokenValue* value) {
    int rc = PutByte(s, token > 256 ? ((token & 0x7F) | 0x80) : (token & 0x7F));
    if (rc == 0) {
        switch (token) {
        case PP_IDENTIFIER:
        case PP_TYPEIDENTIFIER:
        case PP_STRCONSTANT: rc = PutText(s, GetAtomString(atable, value->atom)); break;
        case PP_INTCONSTANT:
        case PP_FLOATCONSTANT: rc = PutText(s, value->text); break;
        case '(': rc = PutByte(s, value->number ? 1 : 0); break;
        default: break;
        }
    }
    if (rc != 0) PpInternalError("out of memory while recording tokens");
    return rc;
}

void RestartTokenStream(PpTokenStream* s) {
    if (s->head == nullptr) return;
    s->current = s->head;
    s->head->current = 0;
}

int ReadToken(PpTokenStream* s, PpTokenValue* value) {
    int ch = GetByte(s);
    if (ch < 0) return -1;
    if (ch >= 128) ch += 128;
    char text[PP_MAX_STRING_TEXT + 1];
    switch (ch) {
    case PP_IDENTIFIER:
    case PP_TYPEIDENTIFIER:
        GetText(s, text, PP_MAX_TOKEN_TEXT, IdentifierChar);
        value->atom = InternString(atable, text);
        return PP_IDENTIFIER;
    case PP_STRCONSTANT:
        GetText(s, text, PP_MAX_STRING_TEXT, nullptr);
        value->atom = InternString(atable, text);
        return PP_STRCONSTANT;
    case PP_FLOATCONSTANT:
        GetText(s, value->text, PP_MAX_TOKEN_TEXT, FloatChar);
        value->real = static_cast<float>(strtod(value->text, nullptr));
        return PP_FLOATCONSTANT;
    case PP_INTCONSTANT:
        GetText(s, value->text, PP_MAX_TOKEN_TEXT, nullptr);
        value->number = PpIntegerValue(value->text);
        return PP_INTCONSTANT;
    case '(': value->number = GetByte(s); return '(';
    default: return ch;
    }
}

int PpIntegerValue(const char* text) {
    unsigned value = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        for (const char* c = text + 2; isxdigit(static_cast<unsigned char>(*c)); ++c) {
            if (value > 0x0FFFFFFFu) break;
            const int d = isdigit(static_cast<unsigned char>(*c)) ? *c - '0' : (tolower(*c) - 'a' + 10);
            value = value * 16u + static_cast<unsigned>(d);
        }
    } else if (text[0] == '0' && text[1] >= '0' && text[1] <= '7') {
        for (const char* c = text; *c >= '0' && *c <= '7'; ++c) {
            if (value > 0x1FFFFFFFu) break;
            value = value * 8u + static_cast<unsigned>(*c - '0');
        }
    } else {
        for (const char* c = text; isdigit(static_cast<unsigned char>(*c)); ++c)
            value = value * 10u + static_cast<unsigned>(*c - '0');
    }
    return static_cast<int>(value);
}

void PrintTokenStream(PpTokenStream* s, PpTokenValue* value) {
    RestartTokenStream(s);
    char line[PP_MAX_STRING_TEXT + 8];
    int token;
    while ((token = ReadToken(s, value)) > 0) {
        switch (token) {
        case PP_IDENTIFIER:
        case PP_TYPEIDENTIFIER: snprintf(line, sizeof line, "%s ", GetAtomString(atable, value->atom)); break;
        case PP_STRCONSTANT: snprintf(line, sizeof line, "\"%s\"", GetAtomString(atable, value->atom)); break;
        case PP_INTCONSTANT:
        case PP_FLOATCONSTANT: continue;
        default:
            if (token < 127)
                snprintf(line, sizeof line, "%c", token);
            else
                snprintf(line, sizeof line, "%s ", GetAtomString(atable, token));
            break;
        }
        PpDebugLog(line);
    }
}

int PushTokenStreamInput(PpTokenStream* stream, int atom, int (*final)(PpState*)) {
    TokenStreamSource* src = static_cast<TokenStreamSource*>(calloc(1, sizeof *src));
    if (src == nullptr) {
        PpInternalError("out of memory while expanding a macro");
        return 0;
    }
    RestartTokenStream(stream);
    src->base.scan = TokenStreamInputScan;
    src->base.release = ReleaseHeapSource;
    src->stream = stream;
    src->atom = atom;
    src->final = final;
    if (!PpPushInput(&src->base)) {
        free(src);
        return 0;
    }
    return 1;
}

int PushBackToken(int token, const PpTokenValue* value) {
    PushedBackSource* src = static_cast<PushedBackSource*>(calloc(1, sizeof *src));
    if (src == nullptr) {
        PpInternalError("out of memory while reading tokens");
        return 0;
    }
    src->base.scan = PushedBackScan;
    src->base.release = ReleaseHeapSource;
    src->token = token;
    src->value = *value;
    // Pushing back never fails on depth: it replaces the token just taken.
    src->base.outer = cpp->currentInput;
    cpp->currentInput = &src->base;
    cpp->inputDepth++;
    return 1;
}

// ---------------------------------------------------------------------------

PpScope* CreateScope(PpMemoryPool* pool) {
    PpScope* scope = static_cast<PpScope*>(PpPoolAlloc(pool, sizeof(PpScope)));
    if (scope == nullptr) return nullptr;
    scope->pool = pool;
    scope->parent = nullptr;
    scope->symbols = nullptr;
    scope->prev = nullptr;
    scope->next = AllScopes;
    if (PpPoolAddCleanup(pool, DetachScope, scope) != 0) return nullptr;
    if (AllScopes) AllScopes->prev = scope;
    AllScopes = scope;
    return scope;
}

PpSymbol* CreateSymbol(int location, PpScope* scope, int atom, int kind) {
    PpSymbol* sym = static_cast<PpSymbol*>(PpPoolAlloc(scope->pool, sizeof(PpSymbol)));
    if (sym == nullptr) return nullptr;
    memset(sym, 0, sizeof *sym);
    sym->name = atom;
    sym->location = location;
    sym->kind = kind;
    return sym;
}

PpSymbol* InsertSymbol(int location, PpScope* scope, int atom, int kind) {
    PpSymbol* sym = CreateSymbol(location, scope, atom, kind);
    if (sym == nullptr) return nullptr;
    const int key = GetAtomKey(atable, atom);
    PpSymbol** link = &scope->symbols;
    while (*link != nullptr) {
        const int nodeKey = GetAtomKey(atable, (*link)->name);
        if (key == nodeKey) return *link;  // already present: not entered
        link = key < nodeKey ? &(*link)->left : &(*link)->right;
    }
    *link = sym;
    return sym;
}

PpSymbol* FindSymbolInScope(PpScope* scope, int atom) {
    const int key = GetAtomKey(atable, atom);
    PpSymbol* sym = scope->symbols;
    while (sym != nullptr) {
        const int nodeKey = GetAtomKey(atable, sym->name);
        if (key == nodeKey) return sym;
        sym = key < nodeKey ? sym->left : sym->right;
    }
    return nullptr;
}

PpSymbol* FindSymbol(PpScope* scope, int atom) {
    for (; scope != nullptr; scope = scope->parent) {
        if (PpSymbol* sym = FindSymbolInScope(scope, atom)) return sym;
    }
    return nullptr;
}
