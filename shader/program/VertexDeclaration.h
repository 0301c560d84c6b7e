// The vertex declaration: where each vertex attribute lies in the vertex
// streams, as an element layout with the byte stride of each stream; and
// the small builder through which the link step makes one from a format
// code, a state record, a token stream or an array of vertex elements.
//
// The declaration fills from vertex elements here; the fills from a format
// code, a state record and a token stream belong to the bytecode front ends
// and refuse until they are built.
#pragma once

#include "shader/program/ShaderVariantKey.h"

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

// Byte size of each declaration type 0 to 17.
inline constexpr MUINT8 kVertexTypeBytes[18] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8, 0};

class NotifierB : public NotifierA {
public:
    static constexpr MUINT32 kStreams = 16;
    NotifierB() = default;
    ~NotifierB() override = default;

    // Fills the layout from the elements up to the end marker or the count
    // (at most 64 elements); 0 when the declaration already holds elements,
    // the array is missing or empty, or a 65th element follows.
    MBOOL SetElements(const VertexElement9* pElements, MUINT32 uiMaxCount);
    MBOOL SetFvf(MUINT32 uiCode);
    MBOOL SetFromState(const MUINT32* puiRecord);
    MBOOL SetFromTokens(const void* pvTokens, MUINT32 uiBytes);

    MUINT32 uiVertexSize = 0;
    MUINT32 uiFvf = 0;
    MUINT32 auiFormatRecord[7] = {0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    MUINT16 ausStride[kStreams] = {};
};

// The base of the bytecode front ends: a version or kind word.
class ShaderFrontEnd : public MObject {
public:
    virtual ~ShaderFrontEnd() = default;
    virtual MUINT32 GetKind() const = 0;
};

class VertexDeclarationBuilder final : public ShaderFrontEnd {
public:
    static constexpr MUINT32 kFromFormat = 0, kFromTokens = 0x100, kFromElements = 0x300;

    VertexDeclarationBuilder() = default;
    ~VertexDeclarationBuilder() override;
    MUINT32 GetKind() const override { return m_uiKind; }

    MBOOL BuildFromFvf(MUINT32 uiCode, NotifierB** ppOut);
    MBOOL BuildFromState(const MUINT32* puiRecord, NotifierB** ppOut);
    MBOOL BuildFromTokens(const void* pvTokens, MUINT32 uiBytes, NotifierB** ppOut);
    MBOOL BuildFromElements(const VertexElement9* pElements, MUINT32 uiCount, NotifierB** ppOut);

private:
    template <class Fill>
    MBOOL Build(MUINT32 uiKind, NotifierB** ppOut, Fill fill);

    MUINT32 m_uiKind = 0;
    NotifierB* m_poDeclaration = nullptr;
    MUINT32 m_bHandedOut = 0;
};
