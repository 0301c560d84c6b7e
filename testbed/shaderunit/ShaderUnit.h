// A model of the board's shader unit for checking what lowered code
// computes. It watches a compile context's lowering (every record an
// appender or a fixed sequence lowers, every node made outside one) and
// runs it on virtual registers: one table of what each operation computes,
// taken from what the code generator's appenders, sequences and node
// factories promise, never from their code.
//
// The model is strict where the board is: an appender that cannot apply a
// source modifier, a node that would read two constants, a read of a
// register nothing wrote are reported as errors, so that a lowering which
// leaves such a case behind fails its test instead of computing by luck.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shader/codegen/CodeGenContext.h"

namespace shaderunit {

struct Vec4 {
    float v[4];
};

class Machine final : public CodeGenTrace {
public:
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    void Attach(CodeGenContext& ctx) {
        ctx.m_pTrace = this;
        m_ctx = &ctx;
    }

    void OnRecord(MUINT32 uiForm, const CodeGenInstr& rec) override;
    void OnNode(RefCounted* pNode) override;
    void OnFlow(MUINT32 uiForm, OperandWord operand, MINT32 iLevel, MUINT32 uiCrossing,
                const CodeGenInstr* pRec) override;

    // Runs every event seen since the last run, in order: straight-line
    // code, the control-flow events are passed over.
    void Run();
    // Runs the events as the block tree they were appended into, from the
    // root block (the main program's function block): a conditional block
    // by the condition appended before it (an else block where the if block
    // did not run), a loop or region by the x component of its integer
    // constant, a function block where a call put it, a jump by its level
    // count. Forgets the events afterwards, unless they are kept for
    // another run.
    void RunTree(const CodeGenBlock* root, bool keepEvents = false);
    // Forgets every register value (the built-in constants are loaded
    // again) and every error.
    void ClearRegisters();

    // Small test textures by unit: point sampled with wrapping, level
    // floor(LOD) clamped to the last; one pixel has no derivatives, so the
    // LOD is the coordinate's w for explicit-LOD fetches, max(w, 0) for
    // biased ones and 0 otherwise; a projected fetch divides x and y by w.
    //
    // A unit with array slices (the slices of an array texture, or the
    // blocks of an emulated one) has one level per slice: slice k of a fetch
    // reads slices[k], a slice beyond them reads 0. The unit's addressing of
    // coordinates outside [0, 1) is wrap, clamp to the edge texel, or the
    // border colour.
    enum Addressing { kWrap, kClamp, kBorder };
    struct Texture {
        uint32_t width = 1, height = 1;
        std::vector<std::vector<Vec4>> levels;  // level l: (width >> l) x (height >> l), rows of texels
        std::vector<std::vector<Vec4>> slices;  // each width x height
        Addressing addressing = kWrap;
        Vec4 border{};
        // A volume of that many slices of width x height, one after another
        // in level 0: the fetch's r coordinate (the third) picks the slice,
        // addressed as s and t are. A fetch whose record carries no third
        // coordinate is an error.
        uint32_t volumeSlices = 1;
        // A depth texture the unit compares (the sampler's compare bit), by
        // the comparison code of DepthCompare: the point-sampled texel's x
        // is the depth, the fetch's r the reference, and the fetch gives
        // (c, c, c, 1). A fetch whose record carries no r is an error.
        bool compare = false;
        uint32_t comparison = 0;
    };
    std::map<uint32_t, Texture> textures;

    // DSX (91) and DSY (92) of one component, in the order the run takes
    // them: the hook gets the source and gives the difference across the
    // element's 2x2 quad (false: no neighbour holds one, an error). Unset,
    // the derivatives are 0.
    std::function<bool(MUINT32 uiOpcode, float source, float* pResult)> derivative;

    // The boolean constants the conditions test (bit n: constant n).
    uint32_t boolConstants = 0;
    // Integer constants by register; a register not given here is read
    // from the program's integer-constant records.
    std::map<uint32_t, std::array<int32_t, 4>> intConstants;
    // Forgets the events not yet run (registers are kept).
    void DropEvents();
    size_t EventCount() const { return m_events.size(); }

    // Four-component register n of a kind (halves 2n and 2n + 1).
    void Set(MUINT32 uiKind, MUINT32 n, Vec4 v);
    Vec4 Get(MUINT32 uiKind, MUINT32 n);
    // One lane of a half register number.
    void SetLane(MUINT32 uiKind, MUINT32 uiHalf, MUINT32 uiLane, float f);
    float Lane(MUINT32 uiKind, MUINT32 uiHalf, MUINT32 uiLane);
    bool Written(MUINT32 uiKind, MUINT32 uiHalf, MUINT32 uiLane) const;

    // The constant store that loads read: register r of bank b.
    std::map<uint32_t, Vec4> constantStore;
    // An address value a names constant register round(a / addressUnit);
    // the drawn base addresses c[0xFA08 ...] hold r x addressUnit.
    float addressUnit = 1.0f / 2048.0f;
    // Writes the drawn base addresses of constant registers 0 to n - 1 and
    // the bank rows for the given unit.
    void LoadConstantBases(MUINT32 n, float unit);

    std::vector<std::string> errors;
    std::string Errors() const;
    static constexpr size_t kMaxErrors = 64;
    // Off: a read of a general register lane that nothing wrote, or of a
    // sampler register, gives NaN without an error, as a lane whose value
    // does not matter may be read.
    bool strictReads = true;
    // A tree run stops (with an error) after this many events.
    uint64_t stepLimit = 1u << 24;

    struct Event {
        MUINT32 form;  // a CgTraceForm, or kNodeEvent
        CodeGenInstr rec;
        RefCounted* node;
        const CodeGenBlock* block = nullptr;  // the current block when it was appended
        OperandWord operand = kEmptyOperand;  // of a control-flow event
        MINT32 level = 0;
        MUINT32 crossing = 0;
    };
    static constexpr MUINT32 kNodeEvent = 0xFFFF;
    // The events not yet run, in order.
    const std::vector<Event>& Events() const { return m_events; }

private:
    void RunRecord(MUINT32 uiForm, const CodeGenInstr& rec);
    void RunPairRecord(MUINT32 uiForm, const CodeGenInstr& rec);
    void RunVectorRecord(MUINT32 uiForm, const CodeGenInstr& rec);
    void RunNode(RefCounted* pNode);
    // The texel of a w x h image at (u, v) under the unit's addressing.
    Vec4 Texel(const Texture& t, const std::vector<Vec4>& image, uint32_t w, uint32_t h, float u, float v);
    // A source component as a node reads it, the modifier applied.
    float ReadSource(OperandWord s, MUINT32 c);
    bool CompareRecord(const CodeGenInstr& rec);
    bool PredicateHolds(OperandWord p);
    // The body of a block once: kNormal at its end, else the number of
    // blocks a jump leaves counting this one (0: to the end of this one).
    int RunBody(const CodeGenBlock* b, int depth);
    // A child block as its parent's node; kNormal, or the blocks still to
    // leave after it.
    int RunChild(const CodeGenBlock* b, bool run, int depth);
    void Error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // The lanes written since the registers were last cleared, in pages of
    // 128 registers of one kind, made when first written and kept (only
    // their marks cleared), so that a run for each of many elements writes
    // its registers without allocating.
    class Registers {
    public:
        void Set(MUINT32 uiKind, MUINT32 uiHalf, MUINT32 uiLane, float f);
        const float* Find(MUINT32 uiKind, MUINT32 uiHalf, MUINT32 uiLane) const;
        void Clear();

    private:
        struct Page {
            float lanes[256];
            uint64_t written[4] = {0, 0, 0, 0};
        };
        std::vector<std::unique_ptr<Page>> m_pages;  // by kind and register / 128
        std::vector<size_t> m_touched;               // pages with marks
    };

    std::vector<Event> m_events;
    Registers m_regs;
    CodeGenContext* m_ctx = nullptr;
    // The events of each block, as RunTree last indexed them (kept while
    // the events stay, so that a tree run for many elements indexes once).
    std::map<const CodeGenBlock*, std::vector<size_t>> m_tree;
    size_t m_treeEvents = 0;
    uint64_t m_steps = 0;

public:
    // The program is a vertex program: two input sources are refused where
    // the board has one input port.
    bool m_vertexInputs = false;
};

// Whether a node of the tree is a block (not one of the four node classes).
bool IsBlock(const RefCounted* p);
// Whether a node is a plain hardware node, or a sample node.
bool IsHwNode(const RefCounted* p);
bool IsSampleNode(const RefCounted* p);

// The built-in constant vectors of the constant source table, as the board
// reads them from registers 2 x code (halves x, y) and 2 x code + 1 (z, w).
void LoadBuiltinConstants(Machine& m);
// The bits of one built-in vector by its code (31969 to 32003); false for
// any other code.
bool BuiltinConstantBits(uint32_t code, uint32_t out[4]);

}  // namespace shaderunit
