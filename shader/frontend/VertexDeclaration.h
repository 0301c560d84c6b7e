// The vertex declaration: where each vertex attribute lies in the vertex
// streams, as an element layout with the byte stride of each stream. It is
// filled once, from bytecode vertex elements, an FVF code, an older-format
// declaration token stream or the driver's packed fixed-function vertex
// format; and the small front end through which the store and the link
// step make one.
#pragma once

#include "shader/frontend/FrontEnd.h"
#include "shader/program/ShaderVariantKey.h"

struct HwProgramSet;

// The second word of a program input's element: the components in bits
// 0-3, the default-1.0 bits in 4-7, the class mask in 13-16, the half-swap
// flag in 17 (x, y and z, w exchanged), the wide flag in 18 and the high
// flag in 19.
namespace BinderInputBits {
inline constexpr MUINT32 kDefaultShift = 4, kClassShift = 13, kSwap = 1u << 17, kWide = 1u << 18, kHigh = 1u << 19;
}
class GsModule;
class Sm4Program;

// A vertex element of the bytecode interface (8 bytes).
struct VertexElement9 {
    MUINT16 usStream;  // 0xFF ends the array
    MUINT16 usOffset;  // bytes
    MUINT8 ucType;
    MUINT8 ucMethod;
    MUINT8 ucUsage;
    MUINT8 ucUsageIndex;
};
static_assert(sizeof(VertexElement9) == 8);

// Declaration types 0 to 17 and their sizes in bytes; the driver's own
// builders add 19, 20 and 22, and the program binder fetches 18 to 23.
enum VertexDeclType : MUINT32 {
    kDeclFloat1 = 0,
    kDeclFloat2 = 1,
    kDeclFloat3 = 2,
    kDeclFloat4 = 3,
    kDeclColor = 4,
    kDeclUbyte4 = 5,
    kDeclShort2 = 6,
    kDeclShort4 = 7,
    kDeclUbyte4N = 8,
    kDeclShort2N = 9,
    kDeclShort4N = 10,
    kDeclUshort2N = 11,
    kDeclUshort4N = 12,
    kDeclUdec3 = 13,
    kDeclDec3N = 14,
    kDeclFloat16x2 = 15,
    kDeclFloat16x4 = 16,
    kDeclUnused = 17,
    kDeclDriver18 = 18,
    kDeclDriverColour = 19,
    kDeclDriver20 = 20,
    kDeclDriver21 = 21,
    kDeclDriver22 = 22,
    kDeclDriver23 = 23,
};
// The sizes of types 0 to 22: the published ones, then the driver's own
// four signed bytes (18, 19 normalised), two and four unsigned 16-bit
// integers (20, 21) and 22, which takes no bytes of the vertex.
inline constexpr MUINT8 kVertexTypeBytes[23] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8, 0, 4, 4, 4, 8, 0};
static_assert(kVertexTypeBytes[kDeclUnused] == 0 && kVertexTypeBytes[kDeclDriver21] == 8 &&
              sizeof kVertexTypeBytes == kDeclDriver22 + 1);
// The components an element of each type gives (the unused type none).
inline constexpr MUINT8 kVertexTypeComponents[18] = {1, 2, 3, 4, 4, 4, 2, 4, 4, 2, 4, 2, 4, 3, 3, 2, 4, 0};
static_assert(kVertexTypeComponents[kDeclFloat2] == 2 && kVertexTypeComponents[kDeclColor] == 4 &&
              kVertexTypeComponents[kDeclUnused] == 0);
// Declaration usages; the driver's builders add 14 and 16 to 19.
enum VertexDeclUsage : MUINT32 {
    kUsagePosition = 0,
    kUsageBlendWeight = 1,
    kUsageBlendIndices = 2,
    kUsageNormal = 3,
    kUsagePointSize = 4,
    kUsageTexCoord = 5,
    kUsagePositionT = 9,
    kUsageColour = 10,
    kUsageFog = 11,
    kUsageGeneric = 16,
};

// A block of constants an older-format declaration carries.
struct VertexConstantBlock {
    VertexConstantBlock* pNext;
    VertexConstantBlock* pPrev;
    MUINT32 uiAddress;
    MUINT32 uiCount;  // four-float vectors
    float (*pVectors)[4];
};

class NotifierB : public NotifierA {
public:
    static constexpr MUINT32 kStreams = 16;

    NotifierB();
    // Frees the constant blocks; listeners are told through the base.
    ~NotifierB() override;

    // From bytecode vertex elements up to the end marker (stream 0xFF) or
    // the count; refused when filled, empty, past 64 elements, or for an
    // element with a stream above 15, a type above 17, or an offset above
    // 252 or not a multiple of 4.
    MBOOL SetElements(const VertexElement9* pElements, MUINT32 uiMaxCount);
    // From an FVF code (stored even when refused).
    MBOOL SetFvf(MUINT32 uiCode);
    // From an older-format declaration token stream.
    MBOOL SetDeclarationTokens(const void* pvTokens, MUINT32 uiBytes);
    // From the seven words of the packed fixed-function vertex format.
    MBOOL SetFromFormat(const MUINT32* puiRecord);
    // The inputs of programs first..last of a set as an element layout: the
    // register in the stream field, the usage, index and components of the
    // input binding (type 1) that names the value. Input declarations,
    // flagged paired inputs (coordinates a program samples through) and unit
    // bindings (a pixel program's interpolated inputs; the unit in the
    // stream field, one input for the two halves of a value) whose link
    // value has no input binding are the rasteriser's own values and add
    // nothing. Each input takes 1.0 for a w its element does not supply,
    // as GL's vertex attributes do ((x, y, 0, 1) for two components). A
    // unit binding says which half of its value the unit holds: when the
    // code generator placed z and w on the even unit of the pair (and x, y
    // on the odd one), the input carries the half-swap flag, so that its
    // fetch puts each half where the program reads it. Refused when the
    // layout is already filled, a program is out of range, or more than 64
    // inputs result.
    MBOOL SetFromPrograms(const HwProgramSet& roSet, MUINT32 uiFirst, MUINT32 uiLast);
    // Element layouts of program outputs (shader/objects/ElementLayouts.cpp):
    // the stream field is the output slot and the second word holds the mask
    // (bits 0-3) and the register index (bits 4-8). Programs first..last of
    // a set, their outputs bound by type-6 bindings; refused when filled,
    // without a set, for first above last, for an output entry with no
    // binding, or past 64 elements.
    MBOOL SetFromProgramOutputs(const HwProgramSet* poSet, MUINT32 uiFirst, MUINT32 uiLast);
    // The output records of a CPU geometry-shader module, and the output
    // declarations of a CPU shader-model-4.0 vertex program followed by the
    // screen position and the clip code; both append.
    MBOOL SetFromGsOutputs(const GsModule* poModule);
    MBOOL SetFromSm4Outputs(const Sm4Program* poProgram);
    // The vertex size of an FVF code, in bytes; 0 when refused.
    static MBOOL GetFvfVertexSize(MUINT32 uiCode, MUINT32* puiBytes);

    VertexConstantBlock oBlocks;  // sentinel of the circular list
    MUINT32 uiBlockCount = 0;
    MUINT32 uiVertexSize = 0;
    MUINT32 uiFvf = 0;
    MUINT32 auiFormatRecord[7] = {0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    MUINT16 ausStride[kStreams] = {};

private:
    // Appends an element (component mask 15); 0 past 64 elements.
    MBOOL Add(MUINT32 uiStream, MUINT32 uiOffsetUnits, MUINT32 uiType, MUINT32 uiUsage, MUINT32 uiIndex,
              MUINT32 uiMethod = 0);
    void FreeBlocks();
};

// Builds one declaration and hands it out; the version word tells which
// form it came from (0 FVF or packed format, 256 token stream, 768
// elements).
class VertexDeclarationBuilder final : public ShaderFrontEnd {
public:
    static constexpr MUINT32 kFromFormat = 0, kFromTokens = 0x100, kFromElements = 0x300;

    VertexDeclarationBuilder() = default;
    ~VertexDeclarationBuilder() override;
    MUINT32 GetVersion() const override { return m_uiVersion; }
    MUINT32 GetKind() const { return m_uiVersion; }

    MBOOL BuildFromFvf(MUINT32 uiCode, NotifierB** ppOut);
    MBOOL BuildFromState(const MUINT32* puiRecord, NotifierB** ppOut);
    MBOOL BuildFromTokens(const void* pvTokens, MUINT32 uiBytes, NotifierB** ppOut);
    MBOOL BuildFromElements(const VertexElement9* pElements, MUINT32 uiCount, NotifierB** ppOut);

private:
    template <class Fill>
    MBOOL Build(MUINT32 uiVersion, NotifierB** ppOut, Fill fill);

    MUINT32 m_uiVersion = 0;
    NotifierB* m_poDeclaration = nullptr;
    MUINT32 m_bHandedOut = 0;
};
using DeclarationFrontEnd = VertexDeclarationBuilder;
