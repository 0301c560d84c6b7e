// Helpers of the reader tests: object-code streams built word by word in the
// back end's record layout, and a compile context watched by the shader-unit
// model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/TextureUnits.h"
#include "shader/codegen/TokenReader.h"
#include "testbed/shaderunit/ShaderUnit.h"
#include "tests/shader_common/AllocatorFixture.h"

namespace readertest {

// One 14-word operand: kind, register id, mask or swizzle, and the words
// of relative access.
struct Operand {
    // Swizzles hold two bits per component, x lowest, so 0xE4 reads x, y, z, w in order.
    uint32_t kind = 0, id = 0, mask = 0xF, swizzle = 0xE4, size = 1;
    bool relative = false;
    uint32_t indexKind = 7, indexComponent = 0, offset = 0, relSize = 1, indexId = 0, first = 0, last = 0;

    void Write(uint32_t* w) const {
        // From bit 0 up: kind 5 bits, relative 1, index kind 5, index component 2, mask 4, swizzle
        // 8. A default operand is therefore 0x01C9E1C0, not 0. Words not assigned here keep their
        // content, so the caller must pass zeroed ones.
        w[0] = (kind & 31) | (relative ? 1u << 5 : 0) | (indexKind & 31) << 6 | (indexComponent & 3) << 11 |
               (mask & 0xF) << 13 | (swizzle & 0xFF) << 17;
        w[2] = id;
        w[4] = size;
        w[5] = offset;
        w[6] = relSize;
        w[8] = indexId;
        w[10] = first;
        w[11] = last;
    }
};
inline constexpr uint32_t kDefault = 0xFFFF;  // mask 0xF, swizzle 0xE4
inline Operand Reg(uint32_t kind, uint32_t id, uint32_t maskOrSwizzle = kDefault) {
    Operand o;
    o.kind = kind;
    o.id = id;
    // One number fills both fields, and Write cuts the mask to four bits: 0x1B gives swizzle 0x1B
    // and mask 0xB.
    if (maskOrSwizzle != kDefault) o.mask = o.swizzle = maskOrSwizzle;
    return o;
}

// An instruction record (93 words).
struct Instr {
    uint32_t opcode = 0, control = 0, destModifier = 0, flags = 0;
    Operand pred{}, dest{};
    Operand src[4]{};
    uint32_t srcModifier[4] = {0, 0, 0, 0};
    uint32_t predModifier = 0;

    std::vector<uint32_t> Words() const {
        // Predicate at 2-15 and its modifier at 16, destination at 17-30, sources from 31, 45, 59
        // and 73, their modifiers at 87-90; words 91 and 92 stay 0.
        std::vector<uint32_t> w(93, 0);
        w[0] = (opcode & 0xFFFF) | (control & 0xFF) << 16 | (destModifier & 0xFF) << 24;
        w[1] = flags;
        pred.Write(&w[2]);
        w[16] = predModifier;
        dest.Write(&w[17]);
        for (int i = 0; i < 4; ++i) src[i].Write(&w[31 + 14 * i]);
        for (int i = 0; i < 4; ++i) w[87 + i] = srcModifier[i];
        return w;
    }
};
// Operands not given are still written in their default form, as are the predicate and the fourth
// source.
inline Instr Op(uint32_t opcode, Operand dest = {}, Operand s0 = {}, Operand s1 = {}, Operand s2 = {}) {
    Instr i;
    i.opcode = opcode;
    i.dest = dest;
    i.src[0] = s0;
    i.src[1] = s1;
    i.src[2] = s2;
    return i;
}

// Word 1 of a declaration record.
constexpr uint32_t DeclWord(uint32_t mask, uint32_t type, uint32_t usage, uint32_t index, uint32_t low2 = 0,
                            uint32_t bind = 0) {
    // DeclWord(0xF, 0, 0, 1) gives 0x0803C000: the mask in bits 14-17 and the index from bit 27.
    // Values too wide for their field are cut.
    return (low2 & 3) | (bind & 1) << 4 | (mask & 0xF) << 14 | (type & 0xF) << 18 | (usage & 31) << 22 |
           (index & 31) << 27;
}

// Appends records in call order behind the version word; each builder returns the stream, so calls
// chain.
class Stream {
public:
    explicit Stream(uint32_t version = 0xFFFD0100) { w.push_back(version); }
    Stream& Decl(uint32_t tag, uint32_t id, uint32_t word1, uint32_t count) {
        for (uint32_t x : {tag, id, word1, count, 0u, 0u}) w.push_back(x);
        return *this;
    }
    // The four values are raw bits, so floats go through Bits first: 1.0f is 0x3F800000.
    Stream& Constant(uint32_t id, uint32_t type, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
        for (uint32_t x : {47u, id, type << 2, a, b, c, d}) w.push_back(x);
        return *this;
    }
    Stream& Add(const Instr& i) {
        const std::vector<uint32_t> r = i.Words();
        w.insert(w.end(), r.begin(), r.end());
        return *this;
    }
    // The main program as the back end writes it: a plain block (0x8006)
    // around a group (28, label n), and their ends (26, 0x8007).
    Stream& Begin(uint32_t label = 0) { return Add(Op(0x8006)).Add(Op(28, {}, Reg(18, label))); }
    // Closes in the reverse order of Begin, the group before the plain block.
    Stream& End() { return Add(Op(26)).Add(Op(0x8007)); }
    Stream& Word(uint32_t x) {
        w.push_back(x);
        return *this;
    }
    // Counts the version word as well: a stream of just Begin and End has 1 + 4 * 93 = 373 words.
    uint32_t Size() const { return static_cast<uint32_t>(w.size()); }
    // Good only until the next append, which may move the vector's storage.
    const uint32_t* Data() const { return w.data(); }
    std::vector<uint32_t> w;
};

inline uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

class ReaderTest : public shadertest::WithAllocator {
protected:
    void SetUp() override {
        WithAllocator::SetUp();
        ctx = MNew<CodeGenContext>();
        ASSERT_NE(ctx, nullptr);
        std::memset(&keys, 0, sizeof keys);
    }
    void TearDown() override {
        MDelete(ctx);
        WithAllocator::TearDown();
    }
    MBOOL Read(const Stream& s, const void* vectors = nullptr, const void* scalars = nullptr) {
        return ctx->ReadTokenStream(s.Size(), s.Data(), &settings, &keys, vectors, scalars);
    }
    // Clears the context alone; settings and keys keep their values for the next Read.
    void Fresh() { ctx->Reset(); }

    CodeGenContext* ctx = nullptr;
    PixelInputSettings settings{0, 0};
    TextureUnitKeyTable keys;
};

// A reader fixture whose context also runs on the shader-unit model.
template <class Base>
class OnMachine : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        // The machine attaches to a context that must already exist, hence the base's SetUp first.
        // Base is a template parameter, so its members are reached through this->.
        m = new shaderunit::Machine;
        m->Attach(*this->ctx);
        shaderunit::LoadBuiltinConstants(*m);
    }
    void TearDown() override {
        // The context outlives the machine, so its trace pointer is cleared before the machine is
        // deleted.
        this->ctx->m_pTrace = nullptr;
        delete m;
        Base::TearDown();
    }
    shaderunit::Machine* m = nullptr;
};

}  // namespace readertest
