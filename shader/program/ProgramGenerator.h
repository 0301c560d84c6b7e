// The program generator of a pipeline, in the form the render context's
// pipeline needs until program generation lands: it holds the main, output-
// binding, fog and aux-binding groups, wires the pipeline's group pointers
// to them with their defaults, and generates no programs.
#pragma once

#include "WDDM/Context/RsStateGroups.h"
#include "shader/program/FixedFragments.h"

class RsPipeline;
class RsContextHolder;
struct VertexPassRecord;

class ProgramGenerator {
public:
    ProgramGenerator() = default;
    ~ProgramGenerator() = default;
    ProgramGenerator(const ProgramGenerator&) = delete;
    ProgramGenerator& operator=(const ProgramGenerator&) = delete;

    // Takes the pipeline, its holder and the holder's device (0 when one is
    // missing), points group pointers 1-4 at the records and sets their defaults.
    MBOOL Init(RsPipeline* poPipeline);
    MBOOL Generate() { return MTRUE; }
    // Binds the main group's colour targets and depth surface as the
    // surfaces the programs write.
    MBOOL Finish();

    // Viewport and scissor rectangles {left, top, right, bottom} into the
    // vertex-stage part of a pass.
    static void ApplySelectorRects(const MINT32* piRects, HwStateGroup6* poPart);
    // Completes words 3 onward of a primitive setup record from the pass's
    // program records and the line-style bit.
    static void CompleteSetupRecord(const VertexPassRecord* poPass, MUINT32* puiRecordFrom3, MUINT32 uiLineStyle);

    MainStateGroup oMain{};
    OutputBindingGroup oOutput{};
    FogStateGroup oFog{};
    AuxBindingGroup oAux{};
    ProgramEncoderBase oEncoder;

private:
    RsPipeline* m_poPipeline = nullptr;
    RsContextHolder* m_poHolder = nullptr;
    RsDrawDevice* m_poDevice = nullptr;
};
