// Directives: read after a "#" that starts a line, obeyed, and their line
// consumed. Conditionals skip whole groups of lines.

#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/Preprocessor.h"

#include <stdlib.h>
#include <string.h>

namespace {

// A report made once the directive's line end has been read names the
// directive's own line.
void OnDirectiveLine(void (*route)(const char*), const char* text, int token) {
    // Any other token, end of input included, means the line end has not been read yet, so the
    // current location is still the directive's.
    if (token != '\n') {
        route(text);
        return;
    }
    const int saved = CurrentLocation;
    PreviousSourceLine();
    route(text);
    CurrentLocation = saved;
}

// The token passed in counts: if it is already the newline, nothing is read and the next line
// stays untouched. End of input also stops the loop, as no newline would follow it.
int SkipToLineEnd(int token, PpTokenValue* v) {
    while (token != '\n' && token > 0) token = PpScan(v);
    return token;
}

// Per-level "#else seen" flags, never touched outside their table.
bool ElseTrackerValid() { return cpp->elseTracker >= 0 && cpp->elseTracker <= PP_MAX_IF_NESTING; }

// The index is checked because OpenConditional raises elseTracker even past the nesting limit,
// where the table has no slot.
void ClearElseSeen() {
    if (ElseTrackerValid()) cpp->elseSeen[cpp->elseTracker] = 0;
}

// The flag is cleared before the level is left, so the next conditional at this level starts
// without an #else. Lowering ifDepth is left to the callers, which differ in how they treat an
// unmatched #endif.
void CloseConditional() {
    ClearElseSeen();
    if (cpp->elseTracker > 0) cpp->elseTracker--;
}

// Opens one level; false (reported) past the nesting limit.
bool OpenConditional() {
    // Both counters go up even when the limit is exceeded, so that a matching #endif still brings
    // them back down.
    cpp->ifDepth++;
    cpp->elseTracker++;
    if (cpp->ifDepth > PP_MAX_IF_NESTING) {
        PpMessage("max #if nesting depth exceeded");
        return false;
    }
    return true;
}

bool SameDefinition(const PpMacro& a, const PpMacro& b) {
    // Comparing args for null separates "F" from "F()", which both have an argc of 0.
    if (a.argc != b.argc || (a.args == nullptr) != (b.args == nullptr)) return false;
    for (int i = 0; i < a.argc; ++i)
        if (a.args[i] != b.args[i]) return false;
    // Both bodies are read from the start, and their read positions stay wherever the comparison
    // ends.
    RestartTokenStream(a.body);
    RestartTokenStream(b.body);
    PpTokenValue va{}, vb{};
    for (;;) {
        const int ta = ReadToken(a.body, &va);
        const int tb = ReadToken(b.body, &vb);
        if (ta != tb) return false;
        // The token codes are equal here, so both streams have ended together.
        if (ta <= 0) return true;
        if ((ta == PP_INTCONSTANT || ta == '(') && va.number != vb.number) return false;
    }
}

// Runs only when the group before the #else was being read, so the group after it must be skipped.
// A second #else at one level ends the input by returning 0, which ReadDirective passes straight
// on.
int DirectiveElse(PpTokenValue* v) {
    if (!MarkElseSeen()) {
        PpMessage("#else after a #else");
        cpp->ifDepth = 0;
        cpp->compileError = 1;
        cpp->tokenSeen = 1;
        return 0;
    }
    if (cpp->ifDepth == 0) {
        PpMessage("#else mismatch");
        cpp->compileError = 1;
    }
    int token = PpScan(v);
    if (token != '\n') {
        PpWarning("unexpected tokens following #else preprocessor directive - expected a newline");
        token = SkipToLineEnd(token, v);
    }
    if (token <= 0) return token;
    // With stopAtElse at 0, no later #else or #elif can switch reading back on; only the matching
    // #endif ends the skip.
    return SkipGroup(0, v);
}

// Reached after a group that was taken, so the condition is read past without being evaluated and
// the rest of the chain is skipped up to its #endif.
int DirectiveElif(PpTokenValue* v) {
    if (cpp->ifDepth == 0) {
        PpMessage("#elif mismatch");
        cpp->compileError = 1;
    }
    const int token = SkipToLineEnd(PpScan(v), v);
    if (token <= 0) return token;
    return SkipGroup(0, v);
}

int DirectiveEndif(PpTokenValue* v) {
    CloseConditional();
    if (cpp->ifDepth > 0) {
        cpp->ifDepth--;
    } else {
        PpMessage("#endif mismatch");
        cpp->compileError = 1;
    }
    // Hands back the token after the directive's name; ReadDirective discards whatever else is on
    // the line.
    return PpScan(v);
}

int DirectiveInclude(PpTokenValue* v) {
    int token = PpScan(v);
    int name = 0;
    if (token == PP_STRCONSTANT)
        name = v->atom;
    else if (token == '<')
        name = ReadIncludeName();
    if (name == 0) {
        OnDirectiveLine(PpMessage, "include directive error", token);
        return token;
    }
    // The rest of the line has to be read before the file is pushed, because afterwards scanning
    // continues in the new file.
    token = SkipToLineEnd(PpScan(v), v);
    const int saved = CurrentLocation;
    // Returning a newline makes SkipToLineEnd in ReadDirective stop at once; another token would
    // cost the included file its first line.
    if (PushIncludeFile(GetAtomString(atable, name))) return '\n';
    CurrentLocation = saved;
    return token;
}

int DirectiveLine(PpTokenValue* v) {
    int token = PpScan(v);
    if (token == PP_INTCONSTANT) {
        // Each number takes effect as soon as it is read. A missing line number, or extra tokens
        // after one or two numbers, falls through to the report at the end.
        SetSourceLine(atoi(v->text));
        token = PpScan(v);
        if (token == PP_INTCONSTANT) {
            SetSourceString(atoi(v->text));
            token = PpScan(v);
        }
        if (token == '\n' || token <= 0) return token;
    }
    OnDirectiveLine(PpError, "#line", token);
    return token;
}

int DirectivePragma(PpTokenValue* v) {
    int token = PpScan(v);
    if (token == '\n') {
        OnDirectiveLine(PpError, "#pragma", token);
        return token;
    }
    // Collects a copy of each token's text for the handler. The array doubles when full, so the
    // 11th token raises the capacity from 10 to 20.
    int count = 0, capacity = 10;
    char** texts = static_cast<char**>(malloc(sizeof(char*) * static_cast<size_t>(capacity)));
    bool ok = texts != nullptr;
    while (ok && token != '\n') {
        if (token <= 0) {
            PpMessage("#pragma directive must end with a newline");
            break;
        }
        char one[2] = {static_cast<char>(token & 0xFF), 0};
        const char* text = token == PP_IDENTIFIER                                 ? GetAtomString(atable, v->atom)
                           : token == PP_INTCONSTANT || token == PP_FLOATCONSTANT ? v->text
                                                                                  : one;
        if (count == capacity) {
            capacity *= 2;
            // The result goes into a separate variable because texts stays valid when realloc
            // fails and still has to be freed below.
            char** grown = static_cast<char**>(realloc(texts, sizeof(char*) * static_cast<size_t>(capacity)));
            if (grown == nullptr) {
                ok = false;
                break;
            }
            texts = grown;
        }
        const size_t len = strlen(text);
        texts[count] = static_cast<char*>(malloc(len + 1));
        if (texts[count] == nullptr) {
            ok = false;
            break;
        }
        // The count goes up only once a copy is complete, so the cleanup loop frees exactly the
        // strings that were allocated.
        memcpy(texts[count++], text, len + 1);
        token = PpScan(v);
    }
    if (!ok) {
        PpInternalError("out of memory in #pragma");
    } else if (token == '\n') {
        // The handler reports at the directive's line.
        const int saved = CurrentLocation;
        PreviousSourceLine();
        // Not reached when the input ended before the newline. The strings are freed right after
        // the call, so they are valid for the handler only while it runs.
        if (cpp->parseContext != nullptr) cpp->parseContext->HandlePragma(texts, count);
        CurrentLocation = saved;
    }
    for (int i = 0; i < count; ++i) free(texts[i]);
    free(texts);
    return token;
}

int DirectiveError(PpTokenValue* v) {
    // The text buffer is shared with the macro redefinition and invalid directive reports, so it
    // is emptied before and after use.
    PpClearDirectiveText();
    int token = PpScan(v);
    while (token != '\n' && token > 0) {
        PpAppendDirectiveText(token == PP_STRCONSTANT ? GetAtomString(atable, v->atom) : PpTokenText(token, v));
        token = PpScan(v);
    }
    OnDirectiveLine(PpMessage, PpDirectiveTextString(), token);
    PpClearDirectiveText();
    cpp->compileError = 1;
    return token;
}

int DirectiveVersion(PpTokenValue* v) {
    int token = PpScan(v);
    if (cpp->tokenSeen)
        OnDirectiveLine(PpMessage, "#version must occur before any other statement in the program", token);
    if (token != PP_INTCONSTANT) {
        OnDirectiveLine(PpError, "#version", token);
        return token;
    }
    // Any version but 110 is reported, yet processing carries on with the rest of the line.
    if (atoi(v->text) != 110) PpMessage("Version number not supported by GL2");
    token = PpScan(v);
    if (token != '\n' && token > 0) PpError("#version");
    return token;
}

int DirectiveExtension(PpTokenValue* v) {
    int token = PpScan(v);
    if (token == '\n') {
        OnDirectiveLine(PpMessage, "extension name not specified", token);
        return token;
    }
    if (token != PP_IDENTIFIER) {
        PpError("#extension");
        return token;
    }
    // Identifiers are at most 127 characters, so the name always fits.
    char name[PP_MAX_IDENTIFIER + 1];
    // The name is saved now because the scans for the colon and the behavior overwrite the atom in
    // v.
    const char* text = GetAtomString(atable, v->atom);
    const size_t len = strnlen(text, PP_MAX_IDENTIFIER);
    memcpy(name, text, len);
    name[len] = 0;
    token = PpScan(v);
    if (token != ':') {
        OnDirectiveLine(PpMessage, "':' missing after extension name", token);
        return token;
    }
    token = PpScan(v);
    if (token != PP_IDENTIFIER) {
        OnDirectiveLine(PpMessage, "behavior for extension not specified", token);
        return token;
    }
    // Applied before the end of the line is checked, so stray tokens after the behavior are
    // reported but do not undo it.
    if (cpp->parseContext != nullptr) cpp->parseContext->UpdateExtensionBehavior(name, GetAtomString(atable, v->atom));
    token = PpScan(v);
    if (token != '\n' && token > 0) PpError("#extension");
    return token;
}

int DirectiveUndef(PpTokenValue* v) {
    int token = PpScan(v);
    if (token != PP_IDENTIFIER) {
        PpError("#undef");  // names the line after a directive cut short
        return token;
    }
    // The entry is marked, not removed. DefineMacro and DirectiveIfdef both test the mark, so the
    // name counts as undefined and can be defined anew without a redefinition report. An unknown
    // name is accepted silently.
    if (PpSymbol* sym = FindSymbol(MacroScope, v->atom)) sym->mac.undef = 1;
    token = PpScan(v);
    if (token != '\n' && token > 0) PpError("#undef");
    return token;
}

}  // namespace

// Returns 1 for the first #else of the current level and 0 for a repeated one. DirectiveElse and
// SkipGroup share the flag, so an #else met while skipping counts as well.
int MarkElseSeen() {
    if (!ElseTrackerValid()) return 1;  // levels past the limit are already reported
    if (cpp->elseSeen[cpp->elseTracker] == 0) {
        cpp->elseSeen[cpp->elseTracker] = 1;
        return 1;
    }
    return 0;
}

// Returns the token that ended the line, or -1 when memory runs out. The symbol is looked up and
// changed only after the whole definition has been read, so a malformed parameter list leaves an
// earlier definition as it was.
int DefineMacro(PpTokenValue* v) {
    int token = PpScan(v);
    if (token != PP_IDENTIFIER) {
        OnDirectiveLine(PpError, "#define", token);
        return token;
    }
    const int name = v->atom;
    PpMemoryPool* pool = MacroScope->pool;
    PpMacro mac{};
    token = PpScan(v);
    // Only a "(" whose number is 0 opens a parameter list; any other one is the first token of the
    // body.
    if (token == '(' && v->number == 0) {
        int params[PP_MAX_MACRO_ARGS];
        int argc = 0;
        token = PpScan(v);
        if (token != ')') {
            while (token == PP_IDENTIFIER) {
                // Keeps the writes inside the fixed array; a name beyond the limit is read but not
                // stored.
                if (argc < PP_MAX_MACRO_ARGS) params[argc++] = v->atom;
                token = PpScan(v);
                if (token != ',') break;
                token = PpScan(v);
            }
            if (token != ')') {
                OnDirectiveLine(PpError, "#define", token);
                return token;
            }
        }
        mac.argc = argc;
        // At least one slot is requested, so args is non-null even for "F()". That is what marks
        // the macro as taking a parameter list.
        mac.args = static_cast<int*>(PpPoolAlloc(pool, sizeof(int) * static_cast<size_t>(argc > 0 ? argc : 1)));
        if (mac.args == nullptr) {
            PpInternalError("out of memory in #define");
            return -1;
        }
        memcpy(mac.args, params, sizeof(int) * static_cast<size_t>(argc));
        token = PpScan(v);
    }
    mac.body = CreateTokenStream(GetAtomString(atable, name), pool);
    if (mac.body == nullptr) {
        PpInternalError("out of memory in #define");
        return -1;
    }
    while (token != '\n' && token > 0) {
        // A backslash before a newline joins the lines: both are dropped and the body goes on with
        // the next line's first token. Before anything else, the backslash is kept as a token of
        // its own.
        if (token == '\\') {
            token = PpScan(v);
            if (token == '\n') {
                token = PpScan(v);
                continue;
            }
            if (AppendToken(mac.body, '\\', v) != 0) return -1;
            if (token <= 0) break;
        }
        if (AppendToken(mac.body, token, v) != 0) return -1;
        token = PpScan(v);
    }

    PpSymbol* sym = FindSymbol(MacroScope, name);
    if (sym == nullptr) {
        sym = InsertSymbol(0, MacroScope, name, PpMacroSymbol);
        if (sym == nullptr) {
            PpInternalError("out of memory in #define");
            return -1;
        }
    } else if (!sym->mac.undef && !SameDefinition(sym->mac, mac)) {
        PpClearDirectiveText();
        PpAppendDirectiveText("Macro Redefined");
        PpAppendDirectiveText(GetAtomString(atable, name));
        OnDirectiveLine(PpMessage, PpDirectiveTextString(), token);
        PpClearDirectiveText();
    }
    // The new definition replaces the old one even after a redefinition report. Its undef mark is
    // 0, so this also revives a name removed by #undef.
    sym->mac = mac;
    return token;
}

int DirectiveIf(PpTokenValue* v) {
    int token = PpScan(v);
    // Past the nesting limit the result is 0, which callers treat as end of input.
    if (!OpenConditional()) return 0;
    int result = 0, error = 0;
    token = EvaluateExpression(token, 0, &result, &error, v);
    if (token != '\n') {
        if (token > 0) PpWarning("unexpected tokens following the preprocessor directive - expected a newline");
        token = SkipToLineEnd(token, v);
    }
    // After an error in the expression the group is read as if the condition held, and the level
    // stays open for its #endif.
    if (result == 0 && !error && token > 0) return SkipGroup(1, v);
    return token;
}

int DirectiveIfdef(int wanted, PpTokenValue* v) {
    int token = PpScan(v);
    if (!OpenConditional()) return 0;
    if (token != PP_IDENTIFIER) {
        OnDirectiveLine(PpError, wanted ? "ifdef" : "ifndef", token);
        return token;
    }
    const PpSymbol* sym = FindSymbol(MacroScope, v->atom);
    // Built-in names count as defined without a table entry. For #ifndef on such a name, wanted is
    // 0 and defined is 1, so the group is skipped.
    const int defined = (sym != nullptr && !sym->mac.undef) || PpIsBuiltInName(v->atom);
    token = PpScan(v);
    if (token != '\n') {
        if (token > 0)
            PpWarning(wanted ? "unexpected tokens following #ifdef preprocessor directive - expected a newline"
                             : "unexpected tokens following #ifndef preprocessor directive - expected a newline");
        token = SkipToLineEnd(token, v);
    }
    if (defined != wanted && token > 0) return SkipGroup(1, v);
    return token;
}

// Reads lines without obeying them until the current conditional ends or, with stopAtElse set, an
// #else or a true #elif takes over. The local depth counts conditionals opened inside the skipped
// text: a nested #if raises it to 1, its #endif brings it back to 0, and the next #endif makes it
// -1 and ends the skip.
int SkipGroup(int stopAtElse, PpTokenValue* v) {
    int depth = 0;
    int token = PpScan(v);
    while (token > 0) {
        // Each pass starts with the first token of a line, so a "#" further along does not count
        // as a directive.
        if (token != '#') {
            token = SkipToLineEnd(token, v);
            if (token <= 0) break;
            token = PpScan(v);
            continue;
        }
        token = PpScan(v);
        // The token goes back to the top of the loop, so a newline right after "#" ends this line
        // without swallowing the next.
        if (token != PP_IDENTIFIER) continue;
        const int atom = v->atom;
        if (atom == ifAtom || atom == ifdefAtom || atom == ifndefAtom) {
            depth++;
            if (!OpenConditional()) {
                // Levels past the limit are counted but have no "#else" flag.
            }
        } else if (atom == endifAtom) {
            CloseConditional();
            if (cpp->ifDepth > 0) cpp->ifDepth--;
            if (--depth < 0) return token;
        } else if (depth == 0 && stopAtElse && atom == elseAtom) {
            token = PpScan(v);
            if (!MarkElseSeen()) {
                PpMessage("#else after a #else");
                cpp->compileError = 1;
            }
            if (token != '\n') {
                if (token > 0)
                    PpWarning("unexpected tokens following #else preprocessor directive - expected a newline");
                token = SkipToLineEnd(token, v);
            }
            return token;
        } else if (depth == 0 && stopAtElse && atom == elifAtom) {
            // DirectiveIf opens a level of its own, so the present one is given up first.
            // Otherwise each #elif would nest one deeper and a single #endif could not close the
            // chain.
            if (cpp->ifDepth > 0) {
                cpp->elseTracker--;
                cpp->ifDepth--;
            }
            return DirectiveIf(v);
        } else if (atom == elseAtom) {
            // An #else that cannot end the skip, because it is nested or stopAtElse is 0, is still
            // checked for being a repeat.
            if (!MarkElseSeen()) {
                PpMessage("#else after a #else");
                cpp->compileError = 1;
            }
        }
        token = SkipToLineEnd(PpScan(v), v);
        if (token <= 0) break;
        token = PpScan(v);
    }
    return token;
}

// Dispatches on the word after "#" and makes sure the whole line is consumed. A "#" followed by
// anything but an identifier runs no handler, and its line is dropped without a report.
int ReadDirective(PpTokenValue* v) {
    int token = PpScan(v);
    bool wasVersion = false;
    if (token == PP_IDENTIFIER) {
        const int atom = v->atom;
        if (atom == defineAtom) {
            token = DefineMacro(v);
        } else if (atom == elseAtom) {
            token = DirectiveElse(v);
            if (token == 0) return 0;
        } else if (atom == elifAtom) {
            token = DirectiveElif(v);
        } else if (atom == endifAtom) {
            token = DirectiveEndif(v);
        } else if (atom == ifAtom) {
            token = DirectiveIf(v);
        } else if (atom == ifdefAtom) {
            token = DirectiveIfdef(1, v);
        } else if (atom == ifndefAtom) {
            token = DirectiveIfdef(0, v);
        } else if (atom == includeAtom) {
            token = DirectiveInclude(v);
        } else if (atom == lineAtom) {
            token = DirectiveLine(v);
        } else if (atom == pragmaAtom) {
            token = DirectivePragma(v);
        } else if (atom == undefAtom) {
            token = DirectiveUndef(v);
        } else if (atom == errorAtom) {
            token = DirectiveError(v);
        } else if (atom == versionAtom) {
            token = DirectiveVersion(v);
            wasVersion = true;
        } else if (atom == extensionAtom) {
            token = DirectiveExtension(v);
        } else {
            PpClearDirectiveText();
            PpAppendDirectiveText("Invalid Directive");
            PpAppendDirectiveText(GetAtomString(atable, atom));
            PpMessage(PpDirectiveTextString());
            PpClearDirectiveText();
        }
    }
    // Handlers may stop in the middle of a line. A returned newline passes through unchanged, as
    // do 0 and the -1 from DefineMacro.
    token = SkipToLineEnd(token, v);
    // DirectiveVersion tests this flag, so any other directive before a #version causes it to be
    // reported as late.
    cpp->tokenSeen = wasVersion ? 0 : 1;
    return token;
}
