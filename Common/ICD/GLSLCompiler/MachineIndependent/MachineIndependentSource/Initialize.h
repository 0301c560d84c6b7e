// The built-in declarations of the shading language and their identification.
//
// Built-in functions, constants, uniforms, attributes and varyings are written
// as shader text and parsed by the compiler's own front end into a symbol-table
// level. Three texts exist: the fixed text of each language (parsed once per
// process into the shared built-in tables), the resource text (the limits of
// the caller's TBuiltInResource and the arrays they size, parsed into a fresh
// level of every compilation) and the one-line prelude that defines the
// rectangle-texture extension macro ahead of every shader.
//
// After a parse, IdentifyBuiltIns / IdentifyResourceBuiltIns enter the special
// variables that no declaration can make and give the built-in functions their
// operator codes.
#pragma once

#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/Common.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"

// Pieces of built-in text of one language, each parsed as one source string,
// in list order, into the same level. Storage from the calling thread's pool.
typedef TVector<TString> TBuiltInStrings;

// The number of languages, and so of lists in a caller's TBuiltInStrings array.
constexpr MUINT32 kBuiltInLanguageCount = 4;

// "#define GL_ARB_texture_rectangle 1\n": static, the same pointer every call.
const char* GetBuiltInPrelude();

// Appends the five fixed pieces of the vertex language to pStrings[0] and the
// five of the fragment language to pStrings[1]; the pack and unpack lists are
// not touched.
void InitializeBuiltInStrings(TBuiltInStrings* pStrings);

// Appends the resource piece (twelve limits and seventeen arrays sized by
// them) to the fragment list, then the same text to the vertex list.
void InitializeResourceBuiltInStrings(TBuiltInStrings* pStrings, const TBuiltInResource& resources);

// Enters the special variables of the language into the innermost level and
// binds the operator codes of the built-in functions of level 0. A language
// outside 0..3 is an internal fault ("Language not supported") and binds nothing more.
void IdentifyBuiltIns(EShLanguage language, TSymbolTable& symbols);

// Enters gl_FragData (sized by maxDrawBuffers) into the innermost level of a
// fragment table; nothing for the other languages.
void IdentifyResourceBuiltIns(EShLanguage language, TSymbolTable& symbols, const TBuiltInResource& resources);
