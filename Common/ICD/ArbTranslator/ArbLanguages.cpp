// The vertex and fragment translators: one template over the language's
// scanner, parser, options and fixed atom, and the two factories.
#include <string.h>

#include "Common/ICD/ArbTranslator/ArbScannerSupport.h"

namespace {

// Turns a vertex or fragment program into a translation by driving that language's generated
// scanner and parser through one class template. A traits struct gives the prefixed C functions
// fixed names, so the template never mentions a language. The factories construct a translator and
// then call Init, which has to succeed before Translate or TranslateStream will do any work. Both
// of those go through Run, which resets the state, hands the input to the scanner, parses, and
// gives the parser's return value to RunTranslation. HandleOption records program options as flags
// in the ArbTranslator base.
struct ArbOption {
    const char* name;
    // A pointer to member lets a constant table name a flag without an object; HandleOption
    // applies it to its own translator.
    bool ArbTranslator::*flag;
};

constexpr ArbOption kFragmentOptions[] = {
    {"ARB_fog_exp", &ArbTranslator::fogExp},
    {"ARB_fog_exp2", &ArbTranslator::fogExp2},
    {"ARB_fog_linear", &ArbTranslator::fogLinear},
    {"ARB_precision_hint_fastest", &ArbTranslator::precisionHintFastest},
    {"ARB_precision_hint_nicest", &ArbTranslator::precisionHintNicest},
    {"ARB_fragment_program_shadow", &ArbTranslator::fragmentProgramShadow},
};
// Each language searches its own table alone, so ARB_position_invariant in a fragment program is
// reported as unrecognized.
constexpr ArbOption kVertexOptions[] = {
    {"ARB_position_invariant", &ArbTranslator::positionInvariant},
};

// A macro is needed because a template cannot paste names: with P as ArbFpLang_, Parse calls
// ArbFpLang_parse. Options has to be the array itself, since sizeof on the options pointer would
// give a wrong count.
#define ARB_LANGUAGE_TRAITS(Name, P, Language, Options, Fragment)                                     \
    struct Name {                                                                                     \
        static constexpr const ArbLanguage& language = Language;                                      \
        static constexpr const ArbOption* options = Options;                                          \
        static constexpr size_t optionCount = sizeof Options / sizeof Options[0];                     \
        static constexpr bool fragment = Fragment;                                                    \
        static int LexInit(ArbTranslator* t, void** s) { return P##lex_init_extra(t, s); }            \
        static int LexDestroy(void* s) { return P##lex_destroy(s); }                                  \
        static const char* Text(void* s) { return P##get_text(s); }                                   \
        static int Parse(ArbTranslator* t, void* s) { return P##parse(t, s); }                        \
        static void ScanText(const char* text, int length, void* s) { P##ScanText(text, length, s); } \
        static void ScanStream(FILE* stream, void* s) { P##ScanStream(stream, s); }                   \
        static int Skip(void* s) { return P##SkipToSemicolon(s); }                                    \
    };
ARB_LANGUAGE_TRAITS(FragmentTraits, ArbFpLang_, kArbFragmentLanguage, kFragmentOptions, true)
ARB_LANGUAGE_TRAITS(VertexTraits, ArbVpLang_, kArbVertexLanguage, kVertexOptions, false)

template <class L>
class ArbLanguageTranslator final : public ArbTranslator {
public:
    ArbLanguageTranslator(const ArbProgramLimits* pLimits, const MUINT32* pExtensionFlags)
        : ArbTranslator(pLimits, pExtensionFlags) {
        // A nonzero return means that no scanner exists. The null pointer records this for Init,
        // which then refuses, and for the destructor, which then skips LexDestroy.
        if (L::LexInit(this, &scanner) != 0) {
            scanner = nullptr;
            ArbScannerReleaseAll(this);
        }
    }
    ~ArbLanguageTranslator() override {
        if (scanner != nullptr) L::LexDestroy(scanner);
        ArbScannerReleaseAll(this);  // what a fatal condition left unattached
    }

    bool Init() override {
        if (initialized || scanner == nullptr) return false;
        // The flag is set only after the atom is in, so a failure here leaves the translator
        // refusing work with ArbNotInitialized. A second call to Init also returns false.
        if (atoms.AddFixedAtom("**LAST_TOKEN**", L::language.lastToken) == 0) return false;
        initialized = true;
        return true;
    }

    ArbTranslateResult Translate(const char* text, MINT32 length) override {
        if (!initialized) return ArbNotInitialized;
        // A zero or negative length means that the text is null-terminated and is measured here.
        const int n = length > 0 ? length : static_cast<int>(strlen(text));
        return Run([&] { L::ScanText(text, n, scanner); });
    }

    ArbTranslateResult TranslateStream(FILE* stream) override {
        if (!initialized) return ArbNotInitialized;
        return Run([&] { L::ScanStream(stream, scanner); });
    }

    ArbStatus HandleOption(ArbSemanticValue* result, const ArbSemanticValue* keyword,
                           const ArbSemanticValue* name) override {
        const char* text = name->slot[0].text;
        const ArbOption* option = nullptr;
        for (size_t i = 0; i < L::optionCount; ++i) {
            // The comparison is exact, including case.
            if (strcmp(text, L::options[i].name) == 0) option = &L::options[i];
        }
        if (option == nullptr) {
            ReportError(&name->loc, "unrecognized program option", text, nullptr);
            return ArbReported;
        }
        this->*option->flag = true;
        // Tested after the new flag is set, so it sees the combination: fogExp with fogExp2, or
        // either with fogLinear, is an error, while repeating the same fog option passes.
        if ((fogExp || fogExp2) && (fogLinear || (fogExp && fogExp2))) {
            ReportError(&name->loc, "cannot use more than one fog options", text, nullptr);
            return ArbReported;
        }
        if (precisionHintFastest && precisionHintNicest) {
            ReportError(&name->loc,
                        "ARB_precision_hint_fastest and ARB_precision_hint_nicest cannot be used simultaneously",
                        nullptr, nullptr);
            return ArbReported;
        }
        return ArbTranslator::HandleOption(result, keyword, name);
    }

    bool IsFragmentProgram() const override { return L::fragment; }
    bool IsVertexProgram() const override { return !L::fragment; }
    const char* ScannerText() override { return L::Text(scanner); }
    int SkipToSemicolon() override { return L::Skip(scanner); }

private:
    // Runs one translation; a fatal scanner condition unwinds to here and
    // fails it as out of memory. Only plain records live in the frames between.
    template <class Start>
    ArbTranslateResult Run(const Start& start) {
        ResetForTranslation();
        jmp_buf jump;
        // The jump buffer lives in this frame, so the pointer has to be cleared before Run
        // returns; a later jump through it would land in a dead frame.
        fatalJump = &jump;
        // The value 2 is what a Bison parser returns when memory runs out, and it stands if a jump
        // skips the assignment below. It is volatile because a plain local changed after setjmp is
        // indeterminate after longjmp.
        volatile int parsed = 2;
        if (setjmp(jump) == 0) {
            start();
            parsed = L::Parse(this, scanner);
        }
        fatalJump = nullptr;
        return RunTranslation(parsed);
    }

    void* scanner = nullptr;
    bool initialized = false;
};

template <class L>
IArbTranslator* Create(const ArbProgramLimits* limits, const MUINT32* extensionFlags) {
    ArbLanguageTranslator<L>* translator = MNew<ArbLanguageTranslator<L>>(limits, extensionFlags);
    if (translator == nullptr) return nullptr;
    // The constructor cannot return a failure, so a scanner that did not start shows up here, and
    // the caller gets null instead of an unusable translator.
    if (!translator->Init()) {
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace

IArbTranslator* CreateArbVertexTranslator(const ArbProgramLimits* limits, const MUINT32* extensionFlags) {
    return Create<VertexTraits>(limits, extensionFlags);
}

IArbTranslator* CreateArbFragmentTranslator(const ArbProgramLimits* limits, const MUINT32* extensionFlags) {
    return Create<FragmentTraits>(limits, extensionFlags);
}
