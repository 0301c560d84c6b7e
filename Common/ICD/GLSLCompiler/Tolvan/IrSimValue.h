// The simulated contents of one register or register range: one quad of four
// 32-bit components per register, reference counted. The object comes from
// the global allocator, its quads from the compiling thread's pool.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/InfoSink.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrOperand.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPool.h"

struct IrSimQuad {
    MUINT32 c[4];
};

// How a new value is filled: zeros (folding evaluator) or the executor's test
// pattern, which gives every register of every kind distinct contents.
enum class IrSimFill : MUINT32 { Zero, TestPattern };

class IrSimValue : public MObject {
public:
    // n quads for the operand: its range size when relative, else its
    // register count. A value whose quads could not all be allocated holds
    // fewer (see complete()).
    IrSimValue(const IrOperand& operand, IrSimFill eFill);
    virtual ~IrSimValue() { entries.reset(); }

    bool complete() const { return entries.size() == wanted; }
    MUINT32 count() const { return entries.size(); }
    // Register n's quad; null when n is not below the count.
    IrSimQuad* element(MUINT32 n) { return n < entries.size() ? &entries[n] : nullptr; }
    const IrSimQuad* element(MUINT32 n) const { return n < entries.size() ? &entries[n] : nullptr; }

    // Every quad of a equals b's quad at the same index, component by
    // component as floats (NaN unequal, +0 equal -0). A value without quads
    // equals anything; b with fewer quads than a is unequal.
    static bool equals(const IrSimValue* pA, const IrSimValue* pB);
    // Appends the quads to the sink's debug stream: "(x, y, z, w)" as floats
    // or hexadecimal, separated by ", "; no newline.
    void dump(TInfoSink& sink, bool bFloat) const;

    TMemoryPool* pool;
    IrPoolVector<IrSimQuad> entries;
    MUINT32 undefined = 1;  // cleared by the first write
    MUINT32 referenceCount = 0;

private:
    MUINT32 wanted;
};

// A reference to a value: null or a counted pointer.
namespace IrSimValueRef {
inline void acquire(IrSimValue* p) {
    if (p != nullptr) ++p->referenceCount;
}
// Drops one reference; the last one destroys the value. The pointer is nulled.
inline void release(IrSimValue*& p) {
    if (p != nullptr && --p->referenceCount == 0) delete p;
    p = nullptr;
}
}  // namespace IrSimValueRef

// Register number (or symbol id) to value; each entry holds one reference.
typedef IrSortedMap<MUINT32, IrSimValue*> IrSimValueMap;

// Releases every value of the map and empties it.
void IrClearValueMap(IrSimValueMap& map);
