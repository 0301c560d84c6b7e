// Structured blocks of the code generator's program tree. A block holds an
// ordered child list (blocks and hardware nodes, one reference each). The
// compile walks the tree once with a pass context: every block visits its
// children in order, possibly several times, and brackets them with the
// opening and closing records of the pass form.
#pragma once

#include "shader/codegen/CgContainers.h"
#include "shader/codegen/RefCounted.h"

enum CodeGenBlockKind : MUINT32 {
    kCondBlock = 0,
    kLoopBlock = 1,
    kRegionBlock = 2,
    kFunctionBlock = 3,
    kSwitchBlock = 4,
    kPlainBlock = 5,
};

class CodeGenBlock : public RefCounted {
public:
    MUINT32 m_uiPassCount = 1;  // passes over the children still to run
    MUINT32 m_uiKind = kPlainBlock;
    MUINT32 m_uiStaticCount = 0;  // the iteration count came from a constant record
    RefList* m_pChildren = nullptr;
    MUINT32 m_uiModeWord = 0;  // execution mode of the block's instructions
    MINT32 m_iIdentifier = 0;  // function, loop or region number, or the creator's own
    MUINT32 m_uiLoopFlag = 0;  // the context's loop flag when the block was made

    // A new plain block holding its first reference, or null.
    static CodeGenBlock* Create() { return CreateBlock<CodeGenBlock>(); }

    ~CodeGenBlock() override;

    // Enter, then the children once per pass with EndPass after each pass,
    // then Leave; the block stays on the pass context's block stack
    // meanwhile. 0 at the first failure.
    MUINT32 Accept(PassContext& P) final;
    MUINT32 Encode(HwProgram&) final { return 0; }
    MUINT32 Expand(HwProgram&, const IrInstr&) final { return 0; }

    CodeGenBlock();

    // Called once before the first pass: sets the pass count, may emit.
    virtual MUINT32 Enter(PassContext& P);
    virtual MUINT32 EndPass(PassContext& P);
    virtual MUINT32 Leave(PassContext& P);

    MINT32 ChildCount() const { return m_pChildren != nullptr ? m_pChildren->m_iCount : 0; }
    RefCounted* Child(MINT32 i) const { return m_pChildren->At(i); }
    // Links a node at the end (or the front) of the child list with a
    // reference of its own; 0 when the list cannot grow.
    MBOOL AppendChild(RefCounted* p) { return m_pChildren->AppendRef(p); }
    MBOOL PrependChild(RefCounted* p) { return m_pChildren->PrependRef(p); }

protected:
    // A block of the class, holding its first reference; null when the
    // block or its child list cannot be allocated.
    template <class B>
    static B* CreateBlock() {
        B* b = CreateRefCounted<B>();
        if (b != nullptr && b->m_pChildren == nullptr) {
            b->Release();
            return nullptr;
        }
        return b;
    }

    // The marker rules shared by the classes (see BlockMarkers.cpp).
    MUINT32 AppendMarker(PassContext& P, MUINT32 uiKind, MUINT32 uiFlag, MUINT32 uiDest, MUINT32 uiInverted,
                         MUINT32 uiIdentifierWord);
    // 1 when the mode word is nonzero.
    MUINT32 OwnRule() const { return m_uiModeWord != 0 ? 1 : 0; }
    // 1 when the conditional stack's top is 0 and the mode word nonzero.
    MUINT32 StackRule(const PassContext& P) const;
};

class CodeGenCondBlock : public CodeGenBlock {
public:
    MUINT32 m_uiRegister = 0;     // boolean-constant register (mode 0); all ones otherwise
    MUINT32 m_uiSense = 1;        // nonzero: the body runs when the condition holds
    MUINT32 m_uiMode = 0;         // 0 boolean constant; 1, 3 predicate; 2, 4 comparison
    MUINT32 m_uiCreatorWord = 0;  // written and copied by the creators only

    static CodeGenCondBlock* Create() { return CreateBlock<CodeGenCondBlock>(); }
    CodeGenCondBlock() { m_uiKind = kCondBlock; }

    MUINT32 Enter(PassContext& P) override;
    MUINT32 Leave(PassContext& P) override;
};

class CodeGenLoopBlock : public CodeGenBlock {
public:
    MUINT32 m_uiRegister = 0;        // integer-constant register
    MINT32 m_iNesting = 0;           // enclosing loops over the same register; -1 in a called function
    MUINT32 m_uiIterationCount = 0;  // set by Enter, 0 to 255
    MUINT32 m_uiInlineBarrier = 0;   // nonzero: a short loop is not walked inline
    // Nonzero: the inner loop of an object-code loop whose count the board's
    // counter cannot hold, run inside an outer loop of its own; a break
    // leaves both.
    MUINT32 m_uiCountSplit = 0;
    LoopLink m_link;  // its layout across sub-programs (none by default)

    LoopLink GetLoopLink() override { return m_link; }
    MUINT32 LayOutAsSubPrograms() override;

    static CodeGenLoopBlock* Create() { return CreateBlock<CodeGenLoopBlock>(); }
    CodeGenLoopBlock() { m_uiKind = kLoopBlock; }

    MUINT32 Enter(PassContext& P) override;
    MUINT32 EndPass(PassContext& P) override;
    MUINT32 Leave(PassContext& P) override;

private:
    // Steps shared by Enter and Leave: the marker kind (opener or closer).
    MUINT32 SettleCount(PassContext& P, MUINT32 uiHardwareKind, MUINT32 uiInlineKind, bool bCheckRegister,
                        MUINT32* puiKind);
};

class CodeGenRegionBlock : public CodeGenBlock {
public:
    MUINT32 m_uiRegister = 0;
    MINT32 m_iNesting = 0;
    MUINT32 m_uiIterationCount = 0;  // 0 to 255
    MUINT32 m_uiInitialCounter = 0;  // 0 to 255
    MINT32 m_iStep = 0;              // -128 to 127

    static CodeGenRegionBlock* Create() { return CreateBlock<CodeGenRegionBlock>(); }
    CodeGenRegionBlock() { m_uiKind = kRegionBlock; }

    MUINT32 Enter(PassContext& P) override;
    MUINT32 EndPass(PassContext& P) override;
    MUINT32 Leave(PassContext& P) override;
};

// The block of a SWITCH: one conditional block per CASE or DEFAULT label;
// walked as a plain block.
class CodeGenSwitchBlock : public CodeGenBlock {
public:
    MUINT32 m_uiSelector = 0;     // operand word of the selector in split-integer form
    MUINT32 m_uiMatchedFlag = 0;  // temporary whose x holds 1 once a case body ran
    MUINT32 m_uiSavedBase = 0;    // the temporary base when the SWITCH was lowered
    MUINT32 m_uiCaseOpen = 0;     // a case or default body is open

    static CodeGenSwitchBlock* Create() { return CreateBlock<CodeGenSwitchBlock>(); }
    CodeGenSwitchBlock() { m_uiKind = kSwitchBlock; }
};

class CodeGenFunction : public CodeGenBlock {
public:
    static CodeGenFunction* Create() { return CreateBlock<CodeGenFunction>(); }
    CodeGenFunction() { m_uiKind = kFunctionBlock; }
    ~CodeGenFunction() override;

    // Adds the identifier once, in order of first addition; 0 when the
    // list cannot grow.
    MBOOL AddCallee(MUINT32 uiIdentifier);
    // The identifier at the index, or 0 outside the list.
    MUINT32 GetCallee(MINT32 iIndex) const;
    MUINT32 CalleeCount() const { return m_vCallees.Size(); }

    MUINT32 Enter(PassContext& P) override;
    MUINT32 Leave(PassContext& P) override;

    CgVector<MUINT32> m_vCallees;
    CgMap<MUINT32, MUINT32> m_mFirst;   // for the lowering's own use
    CgMap<MUINT32, MUINT32> m_mSecond;  // for the lowering's own use
    MUINT32 m_uiExtra = 0;
};
