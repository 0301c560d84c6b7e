// Fuzz target over the GLSL compiler: each input is one shader's text,
// compiled with code generation as a vertex and as a fragment shader.
#include <cstdint>

#include "core/runtime/GlobalAllocator.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool up = (GlobalAllocator::Acquire(), fuzz::CompilerUp());
    if (!up) return 0;
    // The compiler's entry takes terminated strings: the text and its end.
    std::unique_ptr<char[]> text(new char[size + 1]);
    if (size != 0) std::memcpy(text.get(), data, size);
    text[size] = '\0';
    const char* strings[] = {text.get()};
    for (EShLanguage language : {LanguageVertex, LanguageFragment}) {
        ShHandle h = ShCreateCompiler(language, 4);
        if (h == nullptr) continue;
        ShCompileShader(h, strings, 1, 1, &kDefaultBuiltInResource, 0);
        (void)ShGetInfoLogText(h);
        ShDeleteHandle(h);
    }
    return 0;
}
