// The fixed-function texture environment of units 0 to 3 as a chain of
// fixed fragment stages: one stage per enabled unit with a complete texture,
// its colour and alpha operations taken from the unit's environment mode or
// combine functions. The render core turns the built state into a pixel
// program; one builder lives in each hardware state emitter.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "shader/fixed/FixedFragmentState.h"

class GLApiExec;
class TextureObject;
struct TextureUnit;
// What one operation of a fixed environment mode computes.
enum class StageForm : MUINT8;

class TextureStageBuilder {
public:
    // Argument sources of the stage operations.
    static constexpr MUINT32 kSourcePrevious = 4;
    static constexpr MUINT32 kSourceConstantA = 14;
    static constexpr MUINT32 kSourceConstantB = 15;
    static constexpr MUINT32 kSourcePrimary = 16;
    static constexpr MUINT32 kNoSource = FixedFragmentOp::kNoSource;
    // Argument modifiers and selects.
    static constexpr MUINT32 kModComplement = 15, kModExpand = 4, kModComplementExpand = 5;
    static constexpr MUINT32 kModBias = 2, kModComplementBias = 3;
    static constexpr MUINT32 kSelectAlpha = 4;
    // Operation codes.
    static constexpr MUINT32 kOpSelect = 0, kOpAdd = 1, kOpSubtract = 2, kOpMultiply = 3, kOpDot3 = 4, kOpLerp = 7;
    // The constant-A word of a unit whose stage uses no constant A.
    static constexpr MUINT32 kNoConstantA = 65535;

    explicit TextureStageBuilder(GLApiExec* poExec);

    // Rebuilds the chain from the current texture state. With
    // bConstantPrimaryColor the primary colour is the current colour, held
    // as constant B, instead of the interpolated one.
    void BuildStages(bool bConstantPrimaryColor);

    const FixedFragmentState& State() const { return m_oState; }
    // The unit whose environment colour a unit's stage uses (kNoConstantA
    // when it uses none), and whether it uses constant B.
    MUINT32 ConstantAUnit(MUINT32 uiUnit) const { return m_auiConstantAUnit[uiUnit]; }
    MUINT8 ConstantBUsed(MUINT32 uiUnit) const { return m_aucConstantBUsed[uiUnit]; }

private:
    // The operations of a fixed mode, by the unit's base format.
    void ApplyFixedMode(MUINT32 uiMode, GLenum eBaseFormat);
    void SetForm(FixedFragmentOp& oOp, StageForm eForm) const;
    void CombineStage();
    void BuildCombineOp(FixedFragmentOp& oOp, MUINT32 uiFunction, const MUINT32* puiSources, const MUINT32* puiOperands,
                        MUINT32 uiScale);
    void MapCombineArgument(FixedFragmentArg& oArg, MUINT32 uiSource, MUINT32 uiOperand) const;
    static void SwapColorAlphaSelect(FixedFragmentArg& oArg);
    static bool StageReadsSource(const FixedFragmentStage& oStage, MUINT32 uiSource);
    void MarkSourceUsed(MUINT32 uiSource);
    // The GL format of the base image (the texture mode of depth textures).
    static GLenum BaseFormat(const TextureObject& oTexture);
    void CurrentColour(MUINT32* puiWords) const;

    FixedFragmentState m_oState;
    MUINT32 m_uiCurrentUnit = 0;
    MUINT32 m_uiPreviousSource = kSourcePrimary;
    FixedFragmentStage* m_poCurrentStage = nullptr;
    FixedFragmentOp m_oDefaultOp;
    const TextureUnit* m_poUnitState = nullptr;
    TextureObject* m_poTexture = nullptr;
    GLApiExec* m_poExec;
    bool m_bConstantPrimaryColor = false;
    MUINT32 m_auiConstantAUnit[4];
    MUINT8 m_aucConstantBUsed[4];
};
