// The attribute converters of the hardware vertex paths: small stateless
// objects, one per combination of source representation, component count and
// hardware output format, that write one attribute (AttributeConverter) or a
// run of array elements (AttributeArrayConverter) into the hardware vertex
// layout. Every class comes from one template over its shape; the shapes are
// read from the selection tables of AttributeConverterSet.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

class AttributeConverter {
public:
    // Reads one attribute value at pvSource and writes it at pvDestination.
    virtual void Convert(const void* pvSource, void* pvDestination) const = 0;
    // Convert for uiCount values: value k read at pvSource + k * uiSourceStep
    // (a step of 0 reads the same value each time), written at pvDestination
    // + k * uiDestinationStride. The table's converters run their own
    // conversion in the loop; this form calls Convert for each value.
    virtual void ConvertRun(const void* pvSource, MUINT32 uiSourceStep, MUINT32 uiCount, MUINT32 uiDestinationStride,
                            void* pvDestination) const;
    // The bytes a converter that moves its source unchanged writes (the
    // source's first bytes, nothing filled in), 0 for one that writes
    // nothing, -1 for every other converter.
    virtual MINT32 CopiedBytes() const { return -1; }
    virtual ~AttributeConverter();

protected:
    constexpr AttributeConverter() = default;
};

class AttributeArrayConverter {
public:
    // Element puiIndices[i] of the array at pvBase (elements uiSourceStride
    // bytes apart) into the hardware element i (uiDestinationStride apart).
    virtual void GatherIndexed(const void* pvBase, const GLuint* puiIndices, MUINT32 uiCount, MUINT32 uiSourceStride,
                               MUINT32 uiDestinationStride, void* pvDestination) const = 0;
    // Elements 0 to uiCount - 1 of the array at pvSource.
    virtual void ConvertStrided(const void* pvSource, MUINT32 uiCount, MUINT32 uiSourceStride,
                                MUINT32 uiDestinationStride, void* pvDestination) const = 0;
    virtual ~AttributeArrayConverter();

protected:
    constexpr AttributeArrayConverter() = default;
};

// The GL component types by type index (GL type - GL_BYTE), GL_2_BYTES to
// GL_4_BYTES included so that indices match the tables' rows.
enum class ComponentType : MUINT8 {
    Byte,
    UByte,
    Short,
    UShort,
    Int,
    UInt,
    Float,
    TwoBytes,
    ThreeBytes,
    FourBytes,
    Double
};
// Rows of every selection table: the low four bits of a GL type.
constexpr MUINT32 kTypeRows = 16;

// What a converter writes.
enum class ConverterOutput : MUINT8 {
    Nothing,   // the attribute is not in the layout
    Float32,   // 32-bit floats
    UNorm8,    // unsigned bytes, 255 means 1.0
    SNorm16,   // signed 16-bit values, 32767 means 1.0
    UNorm16,   // unsigned 16-bit values, 65535 means 1.0
    Int16,     // signed 16-bit integers, 1 means 1.0
    ZeroWord,  // one 32-bit zero
    CopyWord,  // one 32-bit word copied
};

// The vertex attribute a converter serves: colours and normals read integer
// sources as normalised fixed point, the others as plain values.
enum class ConverterAttribute : MUINT8 { None, Position, Normal, Colour, Fog, TexCoord, EdgeFlag };

struct ConverterShape {
    ConverterAttribute attribute = ConverterAttribute::None;
    ComponentType source = ComponentType::Float;
    MUINT8 components = 0;
    ConverterOutput output = ConverterOutput::Nothing;
    MUINT8 outputComponents = 0;
};
