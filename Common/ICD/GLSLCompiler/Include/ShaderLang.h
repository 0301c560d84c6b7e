// The compiler interface through which the GL side uses the shading-language
// compiler: process and thread set-up, the one-time build of the shared
// built-in tables, compiler / linker / uniform-map handles, compilation of a
// shader's source strings, linking, and the getters of the info log and the
// back end's records.
//
// Every entry except the process entries and ShDeleteHandle prepares the
// calling thread first and answers 0 or null when that fails. Compilations
// may run on several threads at once: the preprocessor and the lexer, whose
// state is process-wide, run under one lock inside this interface.
#pragma once

#include "core/runtime/MTypes.h"

// The kinds of shader the compiler knows.
enum EShLanguage : MUINT32 {
    LanguageVertex = 0,
    LanguageFragment = 1,
    LanguagePack = 2,
    LanguageUnpack = 3,
};

// The limits that size the built-in constants of a compilation, each the
// value of the built-in constant named beside it.
struct TBuiltInResource {
    MINT32 maxLights;                     // gl_MaxLights
    MINT32 maxClipPlanes;                 // gl_MaxClipPlanes
    MINT32 maxTextureUnits;               // gl_MaxTextureUnits
    MINT32 maxTextureCoords;              // gl_MaxTextureCoords
    MINT32 maxVertexAttribs;              // gl_MaxVertexAttribs
    MINT32 maxVertexUniformComponents;    // gl_MaxVertexUniformComponents
    MINT32 maxVaryingFloats;              // gl_MaxVaryingFloats
    MINT32 maxVertexTextureImageUnits;    // gl_MaxVertexTextureImageUnits
    MINT32 maxCombinedTextureImageUnits;  // gl_MaxCombinedTextureImageUnits
    MINT32 maxTextureImageUnits;          // gl_MaxTextureImageUnits
    MINT32 maxFragmentUniformComponents;  // gl_MaxFragmentUniformComponents
    MINT32 maxDrawBuffers;                // gl_MaxDrawBuffers
};
static_assert(sizeof(TBuiltInResource) == 48, "twelve 32-bit limits");

// The limits the GL side passes.
inline constexpr TBuiltInResource kDefaultBuiltInResource = {8, 6, 4, 8, 16, 512, 60, 4, 20, 16, 512, 4};

// The hidden varying (a vec2) that carries a vertex's clip z and w to the
// fragment shaders that read gl_FragCoord.z or .w: the board's position input
// holds a pixel's x and y only. Every vertex shader that writes gl_Position
// writes it; the link matches it by name like any varying.
inline constexpr const char kFragCoordDepthVarying[] = "__Tolvan_FragCoordDepth";
// The board's registers that the link checks: a vertex shader's outputs
// (gl_Position among them) and a fragment shader's inputs. The hidden
// varying is added only where it fits.
inline constexpr MUINT32 kVertexOutputRegisters = 15;
inline constexpr MUINT32 kFragmentInputRegisters = 16;

// A compiler, linker or uniform-map handle; null for none.
typedef void* ShHandle;

// Debug options of a compilation.
enum : MUINT32 {
    ShDebugPrintTree = 1,  // print the intermediate tree into the debug log
};

// ---- process and thread
MBOOL ShStartup();
MBOOL ShStartThread();
MBOOL ShStopThread();
MBOOL ShShutdown();
// Builds the shared built-in tables of the vertex and fragment languages once
// per process; later calls answer true at once.
MBOOL ShBuildBuiltInTables();
// Empties and destroys the pool of the shared built-in tables; always true.
MBOOL ShReleaseBuiltInTables();

// ---- handles
// Null when the thread cannot be prepared, the language is not one of the
// four, or no memory is left.
ShHandle ShCreateCompiler(EShLanguage language, MUINT32 uiOptions);
ShHandle ShCreateLinker(MUINT32 uiValueA, MUINT32 uiValueB);
ShHandle ShCreateUniformMap();
void ShDeleteHandle(ShHandle handle);

// ---- compilation and linking
// 1 for success, 0 for failure. bGenerateCode 0 asks for checking only.
// The resource record is required (a null one fails).
MINT32 ShCompileShader(ShHandle compiler, const char* const* ppszStrings, MINT32 iCount, MINT32 bGenerateCode,
                       const TBuiltInResource* pResources, MUINT32 uiDebugOptions);
MINT32 ShLink(ShHandle linker, const ShHandle* pHandles, MINT32 iCount);

// ---- getters (0 or null for a null handle or one of the wrong kind)
const char* ShGetInfoLogText(ShHandle handle);
MINT32 ShGetInfoLogLength(ShHandle handle);
const char* ShGetDebugLogText(ShHandle handle);
MINT32 ShGetDebugLogLength(ShHandle handle);
const MUINT32* ShGetObjectCodeEntry(ShHandle handle, MUINT32* pSizeBytes);
const void* ShGetAttributeMap(ShHandle handle);
const void* ShGetSymbolMapB(ShHandle handle);
const void* ShGetVaryingMap(ShHandle handle);
const void* ShGetOutputFlags(ShHandle handle);
const void* ShGetResourceCounts(ShHandle handle);
const void* ShGetLinkedCode(ShHandle handle, MUINT32 uiValue);
MINT32 ShSetAttributeBindings(ShHandle handle, const void* pTable);
MINT32 ShSetFixedBindings(ShHandle handle, const void* pTable);
MINT32 ShSetExcludedAttributes(ShHandle handle, const MINT32* pList, MINT32 iCount);
// -1 when the handle is null or not a uniform map.
MINT32 ShLookupUniform(ShHandle handle, const char* pszName);
