// The front ends: a pixel or vertex shader, as a bytecode stream or as
// fixed-function state, carried up its translator chain to one program at
// the 3.0 level. A front end lives on its caller's stack; it owns the
// intermediate programs, and the final one until it hands it out.
#pragma once

#include "shader/frontend/TokenTranslator.h"

class ShaderFrontEnd : public MObject {
public:
    virtual ~ShaderFrontEnd() = default;
    // The version word of the last translation (low half of the version
    // token; 0 without a stream).
    virtual MUINT32 GetVersion() const = 0;
};

// A chain of three translator levels.
template <class Level1, class Level2, class Final>
class ChainFrontEnd : public ShaderFrontEnd {
public:
    ~ChainFrontEnd() override {
        delete m_poStage1;
        m_poStage1 = nullptr;
        delete m_poStage2;
        m_poStage2 = nullptr;
        if (m_bHandedOut == 0) delete m_poFinal;
        m_poFinal = nullptr;
        m_bHandedOut = 0;
    }
    MUINT32 GetVersion() const override { return m_uiVersion; }

    const Level1* Stage1() const { return m_poStage1; }
    const Level2* Stage2() const { return m_poStage2; }
    const Final* FinalProgram() const { return m_poFinal; }

protected:
    // The version word of the stream at the reader, which does not move.
    void ReadVersion(const TokenReader* pReader) {
        MUINT32 t = 0;
        m_uiVersion = pReader != nullptr && pReader->Peek(&t) ? (t & 0xFFFF) : 0;
    }
    // Each translator stands in its field before its operation runs.
    template <class T>
    static T* Make(T*& rField) {
        rField = MNew<T>();
        return rField;
    }
    MBOOL HandOut(Final** ppOut) {
        *ppOut = m_poFinal;
        m_bHandedOut = 1;
        return MTRUE;
    }

    MUINT32 m_uiVersion = 0;
    Level1* m_poStage1 = nullptr;
    Level2* m_poStage2 = nullptr;
    Final* m_poFinal = nullptr;
    MUINT32 m_bHandedOut = 0;
};

class PixelFrontEnd final : public ChainFrontEnd<PsTranslator1x, PsTranslator2x, PsTranslator30> {
public:
    // Versions up to 0x104 start at 1.x, to 0x201 at 2.x, to 0x300 at 3.0;
    // above, fail. Without a stream the program is built from the pixel
    // record (fixed fragment state or texture stages). 1 with the 3.0
    // program in *ppOut; 0 with *ppOut null.
    MBOOL Translate(const PixelStageGroup* pPixel, TokenReader* pReader, const ShaderInterface* pInterface,
                    PsTranslator30** ppOut);
};

class VertexFrontEnd final : public ChainFrontEnd<VsTranslator1x, VsTranslator2x, VsTranslator30> {
public:
    // Versions up to 0x101 start at 1.x, to 0x201 at 2.x, to 0x300 at 3.0;
    // above, fail. Without a stream the program is built from the
    // fixed-function description.
    MBOOL Translate(const VertexStageGroup* pVertex, const LightingGroup* pFixed, const NotifierB* pDeclaration,
                    TokenReader* pReader, VsFixedFunctionDesc* pDesc, VsTranslator30** ppOut);
};
