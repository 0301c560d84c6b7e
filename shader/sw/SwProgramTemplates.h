// Three program-generator templates of the software shader execution: an
// alpha-discard fragment (2604), the second-colour output of the shader
// store's program builder (178), and the two-variant comparison fragment of a
// render target (222). Each fills its slot buffer from the state it is given;
// a new generation empties the buffer first, so the words of the last one
// are the words emitted.
#pragma once

#include "shader/hw/HwProgramSet.h"
#include "shader/program/GenProgramTemplate.h"

struct ProgramGenState;

// The word encoders the three templates are written with, by the letters the
// template tables use.
namespace swtemplates {
template <class... A>
inline void EncodeA(HwInstructionWord* w, A... a) {
    HwInstructionWord::EncodeOp30A(w, a...);
}  // compare into p
template <class... A>
inline void EncodeB(HwInstructionWord* w, A... a) {
    HwInstructionWord::EncodeOp30B(w, a...);
}  // compare with a constant
template <class... A>
inline void EncodeC(HwInstructionWord* w, A... a) {
    HwInstructionWord::EncodeOp20C(w, a...);
}  // select move
template <class... A>
inline void EncodeD(HwInstructionWord* w, A... a) {
    HwInstructionWord::EncodeOp20B(w, a...);
}  // move
inline void EncodeE(InstructionSlotBuffer& s, MUINT32 r, MUINT32 x, MUINT32 t, MUINT32 pair) {
    s.EmitSequenceB(r, x, t, pair);
}
template <class... A>
inline void EncodeF(HwInstructionWord* w, A... a) {
    HwInstructionWord::EncodeOp16(w, a...);
}
template <class... A>
inline void EncodeG(HwInstructionWord* w, A... a) {
    HwInstructionWord::EncodeOp2B(w, a...);
}
}  // namespace swtemplates

class GenProgramTemplate2604 final : public GenProgramTemplate {
public:
    static constexpr MUINT32 kNumber = 2604;
    // The flag byte: bit 5 turns the fragment on, bit 6 adds the five-word
    // prefix.
    static constexpr MUINT8 kFlagOn = 0x20, kFlagPrefix = 0x40;

    GenProgramTemplate2604() : GenProgramTemplate(kNumber) {}
    void Generate(MUINT8 ucFlags);
    // Reads the output-control byte of the generator's state.
    void Generate(const ProgramGenState& roState);
    void Emit(HwProgram* poProgram) const;
};

class GenProgramTemplate178 final : public GenProgramTemplate {
public:
    static constexpr MUINT32 kNumber = 178;

    GenProgramTemplate178() : GenProgramTemplate(kNumber) {}
    // a, b, c: registers (the store's builder passes 16, 8 and 9); D and E
    // the first and second component masks, two bits per register.
    void Generate(MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 uiMaskD, MUINT32 uiMaskE);
    // Two words moving the components of register R selected by M from
    // register X (and Y) through the unit of the selector.
    void EmitComponentPair(MUINT32 uiSelector, MUINT32 R, MUINT32 M, MUINT32 X, MUINT32 Y, MUINT32 uiOption);
    void Emit(HwProgram* poProgram, MUINT32 uiMaskD, MUINT32 uiMaskE) const;
};

// The state fields template 222 reads; the generator fills them from its
// state record.
struct Template222State {
    MUINT32 uiTestMode;   // T, 2 bits
    MUINT32 uiFunction;   // F, 4 bits: 1 never ... 8 always
    MUINT32 bNegate;      // N
    MUINT32 bPreMove;     // K
    MUINT32 uiTestMode2;  // T2, 2 bits
    MUINT32 uiCodeG;      // G, 2 bits
    MUINT32 uiCodeH;      // H, 4 bits
};

class GenProgramTemplate222 final : public GenProgramTemplate {
public:
    static constexpr MUINT32 kNumber = 222;

    GenProgramTemplate222() : GenProgramTemplate(kNumber) {}
    // The hardware compare code of a comparison function (2-7; 3 otherwise).
    static MUINT32 CompareCode(MUINT32 uiFunction);
    // Render target i, variant m; nothing at all when enable is 0. Appends
    // the words to P and the binding record to B.
    void Generate(MUINT32 i, MUINT32 m, const Template222State& roState, MUINT32 uiEnable, HwProgramSet* poSet,
                  HwProgram* poProgram);
    // The generator's prepare and constant steps: nothing to do here.
    void Prepare() {}
    void WriteConstants() {}
};
