// Macro expansion: the body of a macro is pushed as an input source with its
// parameters replaced by the (pre-expanded) argument tokens; what it yields is
// rescanned by the caller. A macro is busy, and so not expanded again, while
// its own body is being read.

#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/Preprocessor.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

struct MacroSource {
    // Must stay the first member, because the callbacks cast the PpInputSource pointer back to
    // MacroSource.
    PpInputSource base;
    PpSymbol* symbol;      // for the busy flag
    // Keeps the argc that `args` was sized with, even if the symbol changes while the body is
    // being read.
    PpMacro mac;           // the definition as it was when the expansion began
    PpTokenStream** args;  // one stream per parameter; null for an object-like macro
};

void DestroyArgs(PpTokenStream** args, int count) {
    if (args == nullptr) return;
    for (int i = count - 1; i >= 0; --i) DestroyTokenStream(args[i]);
    free(args);
}

// Makes the macro expandable again and frees the record. The source must already be off the input
// stack.
void ReleaseMacroSource(PpInputSource* in) {
    MacroSource* src = reinterpret_cast<MacroSource*>(in);
    src->symbol->mac.busy = 0;
    DestroyArgs(src->args, src->mac.argc);
    free(src);
}

// Yields the next body token. A parameter name pushes its argument stream and reading goes on from
// there; at the end of the body the source removes itself and reads from the input below, so the
// caller sees no gap.
int MacroInputScan(PpInputSource* in, PpTokenValue* v) {
    MacroSource* src = reinterpret_cast<MacroSource*>(in);
    const int token = ReadToken(src->mac.body, v);
    if (token == PP_IDENTIFIER) {
        int i = src->mac.argc - 1;
        while (i >= 0 && src->mac.args[i] != v->atom) --i;
        if (i >= 0) {
            if (!PushTokenStreamInput(src->args[i], v->atom, nullptr)) return -1;
            return PpScan(v);
        }
    }
    // Body tokens count towards a limit; once PpCountExpandedToken refuses, the scan reports end
    // of input.
    if (token > 0) return PpCountExpandedToken() ? token : -1;
    PpPopInput();
    ReleaseMacroSource(in);
    return PpScan(v);
}

// Borrows the directive text buffer, so text gathered there before is lost. It is cleared again
// afterwards to leave nothing for the next user.
void ReportWithName(const char* text, int atom) {
    PpClearDirectiveText();
    PpAppendDirectiveText(text);
    PpAppendDirectiveText(GetAtomString(atable, atom));
    PpMessage(PpDirectiveTextString());
    PpClearDirectiveText();
}

// Returns end of input however often it is read and never pops itself, so a scan inside the
// argument cannot run on into the tokens below.
int GuardScan(PpInputSource*, PpTokenValue*) { return -1; }
int GuardGetChar(PpInputSource*, PpTokenValue*) { return -1; }
void GuardUngetChar(PpInputSource*, int, PpTokenValue*) {}
void GuardRelease(PpInputSource*) {}

// Replaces an argument that names a macro by its expansion, read through the
// input stack on top of a guard that ends the input with the argument.
PpTokenStream* PreExpandArgument(PpTokenStream* arg, PpTokenValue* v) {
    RestartTokenStream(arg);
    bool namesMacro = false;
    int token;
    while ((token = ReadToken(arg, v)) > 0) {
        if (token == PP_IDENTIFIER && FindSymbol(MacroScope, v->atom) != nullptr) {
            namesMacro = true;
            break;
        }
    }
    // An argument without macro names is handed back as it is, which saves the copy.
    if (!namesMacro) return arg;
    PpTokenStream* expanded = CreateTokenStream("macro arg", nullptr);
    if (expanded == nullptr) {
        PpInternalError("out of memory while expanding a macro");
        return arg;
    }
    PpInputSource guard = {nullptr, GuardScan, GuardGetChar, GuardUngetChar, GuardRelease};
    if (!PpPushInput(&guard)) {
        DestroyTokenStream(expanded);
        return arg;
    }
    if (PushTokenStreamInput(arg, 0, nullptr)) {
        while ((token = PpScan(v)) > 0) {
            // An expanded name is dropped, since its replacement arrives through the next scans. A
            // name that was not expanded is appended; ExpandMacro has put its atom back in `v` by
            // then.
            if (token == PP_IDENTIFIER && ExpandMacro(v->atom, v)) continue;
            if (AppendToken(expanded, token, v) != 0) break;
        }
    }
    // Whatever the expansion left above the guard ends with the argument.
    while (cpp->currentInput != &guard && cpp->currentInput != &EndOfInputSource) {
        PpInputSource* in = cpp->currentInput;
        PpPopInput();
        in->release(in);
    }
    // The guard is a local variable, so it must be off the stack before this function returns.
    if (cpp->currentInput == &guard) PpPopInput();
    // The old stream is gone after this, so the caller has to store the returned pointer in its
    // place.
    DestroyTokenStream(arg);
    return expanded;
}

}  // namespace

int PpIsBuiltInName(int atom) {
    return atom == builtinLineAtom || atom == builtinFileAtom || atom == builtinVersionAtom;
}

// Returns 1 when the name has been consumed, which includes failures already reported, and the
// caller should scan on. Returns 0 when the name stands as an ordinary token.
int ExpandMacro(int atom, PpTokenValue* v) {
    if (PpIsBuiltInName(atom)) {
        PpTokenValue constant = *v;
        constant.number = atom == builtinLineAtom ? GetSourceLine() : atom == builtinFileAtom ? GetSourceString() : 110;
        snprintf(constant.text, sizeof constant.text, "%d", constant.number);
        PushBackToken(PP_INTCONSTANT, &constant);
        return 1;
    }
    PpSymbol* sym = FindSymbol(MacroScope, atom);
    if (sym == nullptr || sym->mac.undef || sym->mac.busy) return 0;

    const PpMacro mac = sym->mac;
    PpTokenStream** args = nullptr;
    // A non-null parameter list marks a function-like macro, even one with no parameters.
    if (mac.args != nullptr) {
        int token = PpScan(v);
        if (token != '(') {
            // Without a parenthesis the name is no call. The token read ahead goes back, and the
            // atom it overwrote in `v` is restored for the caller.
            PushBackToken(token, v);
            v->atom = atom;
            return 0;
        }
        if (mac.argc > 0) {
            args = static_cast<PpTokenStream**>(calloc(static_cast<size_t>(mac.argc), sizeof *args));
            bool ok = args != nullptr;
            for (int i = 0; ok && i < mac.argc; ++i)
                ok = (args[i] = CreateTokenStream("macro arg", nullptr)) != nullptr;
            if (!ok) {
                DestroyArgs(args, mac.argc);
                PpInternalError("out of memory while expanding a macro");
                return 1;
            }
        }
        int i = 0;
        bool recorded = false;
        do {
            int depth = 0;
            for (;;) {
                token = PpScan(v);
                if (token <= 0) {
                    ReportWithName("EOF in Macro ", atom);
                    DestroyArgs(args, mac.argc);
                    return 1;
                }
                // With no parameters there is no stream to record into, so any token but the
                // closing parenthesis leaves at once and is reported below as too many arguments.
                if (mac.argc == 0 && token != ')') break;
                // Commas inside nested parentheses belong to the argument: F(1,(2,3)) gives the
                // two arguments 1 and (2,3).
                if (depth == 0 && (token == ',' || token == ')')) break;
                if (token == '(') depth++;
                if (token == ')') depth--;
                AppendToken(args[i], token, v);
                recorded = true;
            }
            if (token == ')') {
                // F() for a one-parameter macro counts as no argument and is reported as too few.
                if (!(mac.argc == 1 && !recorded)) i++;
                break;
            }
            i++;
        } while (i < mac.argc);

        if (i < mac.argc) {
            ReportWithName("Too few args in Macro ", atom);
        } else if (token != ')') {
            // The token that ended the loop may itself open a parenthesis, as in F((x)) with no
            // parameters, and must be matched before the call's own end is found.
            int depth = token == '(' ? 1 : 0;
            for (;;) {
                token = PpScan(v);
                if (token <= 0) {
                    ReportWithName("EOF in Macro ", atom);
                    DestroyArgs(args, mac.argc);
                    return 1;
                }
                if (token == ')') {
                    if (depth == 0) break;
                    depth--;
                }
                if (token == '(') depth++;
            }
            ReportWithName("Too many args in Macro ", atom);
        }
        // Done before the busy flag is set, so in F(F(1)) the inner call is still expanded.
        for (int k = 0; k < mac.argc; ++k) args[k] = PreExpandArgument(args[k], v);
    }

    MacroSource* src = static_cast<MacroSource*>(calloc(1, sizeof *src));
    if (src == nullptr) {
        DestroyArgs(args, mac.argc);
        PpInternalError("out of memory while expanding a macro");
        return 1;
    }
    src->base.scan = MacroInputScan;
    src->base.release = ReleaseMacroSource;
    src->symbol = sym;
    src->mac = mac;
    src->args = args;
    if (!PpPushInput(&src->base)) {
        DestroyArgs(args, mac.argc);
        free(src);
        return 1;
    }
    // Set only after the push has succeeded, since the flag is cleared when the source is
    // released.
    sym->mac.busy = 1;
    RestartTokenStream(mac.body);
    return 1;
}
