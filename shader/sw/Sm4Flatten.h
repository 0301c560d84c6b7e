// Compile-time flattening of shader-model-4.0 programs whose flow control is
// beyond the code generator: the program is walked once on the CPU against
// the known constant buffers, with every shader input unknown. Instructions
// whose needed lanes are all known become moves of constants, the others are
// emitted unchanged, loops are unrolled into always-taken IF blocks, branches
// and switches are decided and calls inlined.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "shader/sw/Sm4Flow.h"
#include "shader/sw/Sm4Program.h"

// One register component during flattening.
struct ValueSlot {
    MUINT8 ucState;    // kUnknown, kKnown (raw bits) or kKnownFloat (flushed)
    MINT32 iProducer;  // output record of the constant move that makes the value, -1 none
    MUINT32 uiValue;

    static constexpr MUINT8 kUnknown = 0;
    static constexpr MUINT8 kKnown = 1;
    static constexpr MUINT8 kKnownFloat = 2;
};

// Whole instruction records held by value, growing by doubling.
class Sm4RecordArray {
public:
    Sm4RecordArray() = default;
    ~Sm4RecordArray() { FreeStorage(); }
    Sm4RecordArray(const Sm4RecordArray&) = delete;
    Sm4RecordArray& operator=(const Sm4RecordArray&) = delete;

    MUINT32 Size() const { return m_uiSize; }
    MUINT32 Capacity() const { return m_uiCapacity; }
    Sm4Instruction& operator[](MUINT32 i) { return m_poRecords[i]; }
    const Sm4Instruction& operator[](MUINT32 i) const { return m_poRecords[i]; }
    MBOOL Reserve(MUINT32 n);
    MBOOL Append(const Sm4Instruction& r);
    void FreeStorage();

private:
    Sm4Instruction* m_poRecords = nullptr;
    MUINT32 m_uiSize = 0;
    MUINT32 m_uiCapacity = 0;
};

class Sm4FlattenState : public MObject {
public:
    static constexpr MUINT32 kTemps = 4096;
    static constexpr MUINT32 kIndexable = 4096;
    static constexpr MUINT32 kOutputs = 32;
    static constexpr MUINT32 kWindows = 15;
    static constexpr MUINT32 kWindowVectors = 2048;
    static constexpr MUINT32 kReservedRecords = 16384;
    // Bounds of one walk: a program whose known flow would run longer, or
    // emit more, is not flattened.
    static constexpr MUINT32 kMaxSteps = 1u << 20;
    static constexpr MUINT32 kMaxRecords = 1u << 16;

    using Register = ValueSlot[4];

    Sm4FlattenState();
    ~Sm4FlattenState() = default;

    // Fills the control-flow table; 0 on unbalanced flow or no memory.
    MBOOL ScanControlFlow(const Sm4Program& oProgram);
    // Reads a source into four lanes; the operand may be rewritten (known
    // relative indices folded, fully known sources made literals).
    MBOOL FetchOperand(Sm4Operand* poOperand, ValueSlot* paLanes, MUINT32 uiDeclaration, MUINT32 uiIntegerNegate);
    // Writes four lanes to a destination (saturating them in place first).
    MBOOL WriteDestination(Sm4Operand* poOperand, ValueSlot* paLanes);
    // One step of the walk: 1 to go on, 0 when the walk must fail.
    MBOOL ExecuteInstruction(const Sm4Instruction& oInstruction);

    MUINT32 m_uiPc = 0;
    MUINT32 m_uiCallDepth = 0;
    Register m_aTemps[kTemps];
    Register m_aIndexable[kIndexable];
    // Fifteen windows of 2048 vectors of four 32-bit words, or null.
    const MUINT32* const* m_ppWindows = nullptr;
    const MUINT32* m_puiImmediateBuffer = nullptr;
    MUINT32 m_uiImmediateVectors = 0;
    Register m_aDepth;
    Register m_aOutputs[kOutputs];
    Register m_aZero;
    FlowTable m_oFlow;
    FlowStack m_oFrames;
    MUINT32 m_uiNextIndexable = 0;
    RecordArray<MUINT32> m_aIndexableBases;
    Sm4RecordArray m_aOutput;
    ValueSlot m_oSelector;
    MUINT32 m_uiSkip = 0;
    MUINT32 m_uiSteps = 0;

private:
    // The register a read or write names; null with *pbHandled for "no
    // register" cases (unknown read, dropped write).
    ValueSlot* Pick(const Sm4Operand& o, bool bWrite, MUINT32* puiOutcome, ValueSlot* paScratch);
    MBOOL FoldRelative(Sm4Operand* poOperand, bool bWrite, MUINT32 uiDeclaration, bool* pbUnknown);
    MBOOL Emit(Sm4Instruction* poWork, ValueSlot (*paSrc)[4], MUINT32 uiMask);
    MBOOL EmitEndIf(Sm4Instruction* poWork);
    MBOOL AppendRecord(const Sm4Instruction& r);
    MBOOL Call(Sm4Instruction* poWork, MUINT32 uiLabel);
    MBOOL Return(Sm4Instruction* poWork);
};
