// Shader-model-4.0 token streams written at test time from readable rows in
// the published numbering: operands are built with R(0).Mask(1), CB(0, 3)
// .Swz("xyzw"), ImmF(1, 2, 3, 4) and the like, instructions with Op(...).
// The stream can be wrapped in the container the outside reader takes (with
// its checksum), for cross-checks.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace sm4tb {

// One operand as it is written into the stream.
struct Operand {
    uint32_t type = 0;
    uint32_t comps = 2;                           // component-count code: 0 none, 1 one, 2 four
    uint32_t select = 0;                          // 0 mask, 1 swizzle, 2 select one
    uint32_t bits = 0xF;                          // mask, swizzle or selected component
    uint32_t modifier = 0;                        // 1 negate, 2 absolute, 3 both
    std::vector<uint32_t> values;                 // immediates
    std::vector<uint32_t> indices;                // immediate parts
    std::vector<std::vector<uint32_t>> relative;  // encoded relative operand per index (empty: none)
    std::vector<uint32_t> rawExtended;            // extra extended tokens ahead of the modifier

    Operand& Mask(uint32_t m) {
        comps = 2;
        select = 0;
        bits = m;
        return *this;
    }
    // "xyzw"-style swizzle of four letters, or one letter for select-one.
    Operand& Swz(const char* s);
    Operand& One() {
        comps = 1;
        return *this;
    }
    Operand& None() {
        comps = 0;
        return *this;
    }
    Operand& Neg() {
        modifier |= 1;
        return *this;
    }
    Operand& Abs() {
        modifier |= 2;
        return *this;
    }
    // Index i is relative to the operand o, with immediate part base.
    Operand& Rel(uint32_t i, const Operand& o, uint32_t base = 0);
    std::vector<uint32_t> Encode() const;
};

Operand R(uint32_t i);
Operand V(uint32_t i);
Operand V2(uint32_t vertex, uint32_t i);  // geometry-shader input v[vertex][i]
Operand O(uint32_t i);
Operand X(uint32_t array, uint32_t element);
Operand CB(uint32_t slot, uint32_t element);
Operand ICB(uint32_t element);
Operand T(uint32_t i);
Operand S(uint32_t i);
Operand L(uint32_t i);
Operand Null();
Operand PrimId();
Operand ODepth();
Operand ImmF(float x);
Operand ImmF(float x, float y, float z, float w);
Operand ImmU(uint32_t x);
Operand ImmU(uint32_t x, uint32_t y, uint32_t z, uint32_t w);

uint32_t F(float f);

class Builder {
public:
    // Program type 0 pixel, 1 vertex, 2 geometry; version 4.0.
    explicit Builder(uint32_t kind, uint32_t major = 4, uint32_t minor = 0)
        : kind_(kind), major_(major), minor_(minor) {}

    // One instruction: opcode, operands in order, opcode-token control bits
    // (already shifted into place, e.g. Sat(), Nz()), extra tokens after the
    // operands, extended opcode tokens.
    Builder& Op(uint32_t opcode, std::initializer_list<Operand> ops = {}, uint32_t controls = 0,
                std::initializer_list<uint32_t> tail = {}, std::initializer_list<uint32_t> extended = {});
    // Raw tokens as they stand.
    Builder& Raw(std::initializer_list<uint32_t> tokens);
    // CUSTOMDATA of a class with data words (class 3: immediate constant buffer).
    Builder& CustomData(uint32_t cls, const std::vector<uint32_t>& words);

    // Common declarations.
    Builder& DclTemps(uint32_t n) { return Op(104, {}, 0, {n}); }
    Builder& DclInput(const Operand& v) { return Op(95, {v}); }
    Builder& DclOutput(const Operand& o) { return Op(101, {o}); }
    Builder& DclOutputSiv(const Operand& o, uint32_t name) { return Op(103, {o}, 0, {name}); }
    Builder& DclConstantBuffer(uint32_t slot, uint32_t size, bool dynamic = false);
    Builder& DclIndexableTemp(uint32_t reg, uint32_t count, uint32_t comps = 4) {
        return Op(105, {}, 0, {reg, count, comps});
    }
    Builder& DclResource(uint32_t reg, uint32_t dim, uint32_t returnType = 0x5555);
    Builder& DclSampler(uint32_t reg, uint32_t mode = 0);

    // The tokens: version, length, instructions.
    std::vector<uint32_t> Tokens() const;
    // The container with a shader chunk and empty signatures, checksum set.
    std::vector<uint8_t> Container() const;

    static uint32_t Sat() { return 1u << 13; }
    static uint32_t Nz() { return 1u << 18; }

private:
    uint32_t kind_, major_, minor_;
    std::vector<uint32_t> body_;
};

// The container checksum over the bytes after the checksum field.
void ContainerChecksum(const uint8_t* data, size_t size, uint32_t out[4]);

// Runs the outside reader on a container; returns its exit status and puts
// what it printed in *output.
int RunOutsideReader(const std::vector<uint8_t>& container, std::string* output);
bool OutsideReaderAvailable();

}  // namespace sm4tb
