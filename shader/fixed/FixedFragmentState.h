// Description of the fixed-function fragment stages that the draw-time
// program cache turns into a pixel program when no pixel shader is bound:
// up to ten stages, each with a colour operation and an optional separate
// alpha operation of up to three arguments, and up to four further blocks of
// parameters. The cache looks programs up by the state's 32-bit key.
//
// The operation, destination, field and source numbers are the GL side's
// encoding; a source of 255 means no argument.
#pragma once

#include <type_traits>

#include "core/runtime/MTypes.h"

struct FixedFragmentArg {
    MUINT32 m_uiSource;
    MUINT32 m_uiField1;
    MUINT32 m_uiField2;
};

struct FixedFragmentOp {
    static constexpr MUINT32 kNoSource = 255;

    MUINT32 m_uiOperation;
    MUINT32 m_uiDestination;
    MUINT32 m_uiDestField1;
    MUINT32 m_uiDestField2;
    FixedFragmentArg m_aArgs[3];

    void Reset();
};

struct FixedFragmentStage {
    FixedFragmentOp m_oColour;
    MUINT32 m_uiAlphaEnable;  // non-zero: the alpha operation takes part in the key
    FixedFragmentOp m_oAlpha;
    MUINT32 m_uiField1;
    MUINT32 m_auiWordsA[4];
    MUINT32 m_uiField2;
    MUINT32 m_auiWordsB[4];

    void Reset();
    MBOOL ComputeKey(MUINT32* puiKey) const;
};

struct FixedFragmentBlock {
    MUINT32 m_uiEnable;
    MUINT32 m_uiWord1;
    MUINT32 m_uiWord2;
    MUINT32 m_auiWords3To6[4];
    MUINT32 m_auiWords7To9[3];
};

struct FixedFragmentPair {
    MUINT32 m_uiWord;
    MFLOAT32 m_fValue;
};

struct FixedFragmentState {
    static constexpr MUINT32 kMaxStages = 10;
    static constexpr MUINT32 kMaxBlocks = 4;

    MUINT32 m_uiStageCount;
    FixedFragmentStage m_aStages[kMaxStages];
    MUINT32 m_uiReserved;
    MUINT32 m_uiBlockCount;
    FixedFragmentBlock m_aBlocks[kMaxBlocks];
    FixedFragmentPair m_aPairs[4];

    void Reset();
    // Leading blocks whose enable word is set.
    MUINT32 CountActiveBlocks() const;
    // One past the last block whose enable word is set: the units a draw
    // samples, blocks left off below them included.
    MUINT32 CountBlocksInUse() const;
    MBOOL ComputeKey(MUINT32* puiKey) const;
};

static_assert(sizeof(FixedFragmentOp) == 13 * 4 && std::is_standard_layout_v<FixedFragmentOp>);
static_assert(sizeof(FixedFragmentStage) == 37 * 4);
static_assert(sizeof(FixedFragmentBlock) == 10 * 4);
static_assert(sizeof(FixedFragmentState) == (1 + 10 * 37 + 2 + 4 * 10 + 8) * 4);
