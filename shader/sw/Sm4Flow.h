// The control-flow table of a shader-model-4.0 program (one entry per LOOP,
// SWITCH and LABEL) and the stack of open frames of a run over it, used by
// the compile-time flattening walk and by the geometry-shader interpreter.
#pragma once

#include "core/runtime/RecordArray.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class Sm4Program;

enum FlowKind : MUINT32 { kFlowLoop = 0, kFlowSwitch = 1, kFlowLabel = 2 };

struct FlowEntry {
    MUINT32 uiKind;   // FlowKind
    MUINT32 uiOwn;    // loop and switch: own table position; label: label number
    MUINT32 uiStart;  // instruction index of the LOOP, SWITCH or LABEL
    MUINT32 uiEnd;    // loop and switch: index of the ENDLOOP or ENDSWITCH; call frames: the calling instruction
};

struct FlowFrame {
    FlowFrame* poNext;  // towards the bottom of the stack
    FlowFrame* poPrev;
    FlowEntry oEntry;
};

class FlowTable {
public:
    static constexpr MUINT32 kNotFound = 0xFFFFFFFFu;

    // Builds the table of a program: entries for LOOP, SWITCH and LABEL with
    // the ends of loops and switches; 0 on unbalanced flow or no memory.
    MBOOL Scan(const Sm4Program& oProgram);
    // The table position of the loop or switch starting at an instruction.
    MUINT32 FindFlowEntry(MUINT32 uiInstruction) const;
    // The table position of a label.
    MUINT32 FindLabel(MUINT32 uiLabel) const;
    const FlowEntry& operator[](MUINT32 i) const { return m_aEntries[i]; }
    MUINT32 Size() const { return m_aEntries.Size(); }
    void Clear() { m_aEntries.Clear(); }

    RecordArray<FlowEntry> m_aEntries;
};

class FlowStack {
public:
    FlowStack() = default;
    ~FlowStack() { Clear(); }
    FlowStack(const FlowStack&) = delete;
    FlowStack& operator=(const FlowStack&) = delete;

    MBOOL Push(const FlowEntry& e);
    void Pop();
    // Pops frames until one of the kind is on top: 1 when there is one.
    MBOOL PopFramesToKind(MUINT32 uiKind);
    FlowFrame* Top() const { return m_poTop; }
    MUINT32 Count() const { return m_uiCount; }
    bool Empty() const { return m_poTop == nullptr; }
    void Clear() {
        while (m_poTop != nullptr) Pop();
    }

private:
    FlowFrame* m_poTop = nullptr;
    MUINT32 m_uiCount = 0;
};
