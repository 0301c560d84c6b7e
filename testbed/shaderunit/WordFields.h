// The instruction word's fields read straight from its bit table, for
// checking encoders without the driver's own field code.
#pragma once

#include <cstdint>
#include <ostream>

namespace shadertest {

// The four operand fields default to 0x7F, no operand, so a test sets only what it expects.
// Encoding a default value gives 0x001FC00FFFFF8000.
struct Fields {
    uint32_t slot = 0, mode = 0, dest = 0, a = 0x7F, b = 0x7F, c = 0x7F;
    uint32_t p36 = 0, p38 = 0, p40 = 0, p42 = 0, p44 = 0, e = 0x7F, op = 0, p58 = 0, cls = 0;
    bool operator==(const Fields&) const = default;
};

// Both ends are inclusive, so 15 to 21 is seven bits with mask 0x7F. The range must be shorter
// than 64 bits, or the shift is undefined, and the result keeps 32.
inline uint32_t Bits(uint64_t w, int lo, int hi) {
    return static_cast<uint32_t>((w >> lo) & ((uint64_t{1} << (hi - lo + 1)) - 1));
}

// The ranges cover all 64 bits without gap or overlap, so encoding the result gives back the same
// word.
inline Fields Decode(uint64_t w) {
    Fields f;
    f.slot = Bits(w, 0, 4);
    f.mode = Bits(w, 5, 7);
    f.dest = Bits(w, 8, 14);
    f.a = Bits(w, 15, 21);
    f.b = Bits(w, 22, 28);
    f.c = Bits(w, 29, 35);
    f.p36 = Bits(w, 36, 37);
    f.p38 = Bits(w, 38, 39);
    f.p40 = Bits(w, 40, 41);
    f.p42 = Bits(w, 42, 43);
    f.p44 = Bits(w, 44, 45);
    f.e = Bits(w, 46, 52);
    f.op = Bits(w, 53, 57);
    f.p58 = Bits(w, 58, 59);
    f.cls = Bits(w, 60, 63);
    return f;
}

inline std::ostream& operator<<(std::ostream& os, const Fields& f) {
    return os << "{slot " << f.slot << " mode " << f.mode << " dest " << f.dest << " a " << f.a << " b " << f.b << " c "
              << f.c << " p36 " << f.p36 << " p38 " << f.p38 << " p40 " << f.p40 << " p42 " << f.p42 << " p44 " << f.p44
              << " e " << f.e << " op " << f.op << " p58 " << f.p58 << " class " << f.cls << "}";
}

}  // namespace shadertest

namespace shadertest {

// The word with these fields.
inline uint64_t Encode(const Fields& f) {
    // Cuts a value to its field so that it cannot spill into the next one: a dest of 128 becomes
    // 0. Decoding therefore returns equal fields only if each value fitted.
    auto put = [](uint64_t v, int lo, int hi) { return (v & ((uint64_t{1} << (hi - lo + 1)) - 1)) << lo; };
    return put(f.slot, 0, 4) | put(f.mode, 5, 7) | put(f.dest, 8, 14) | put(f.a, 15, 21) | put(f.b, 22, 28) |
           put(f.c, 29, 35) | put(f.p36, 36, 37) | put(f.p38, 38, 39) | put(f.p40, 40, 41) | put(f.p42, 42, 43) |
           put(f.p44, 44, 45) | put(f.e, 46, 52) | put(f.op, 53, 57) | put(f.p58, 58, 59) | put(f.cls, 60, 63);
}

}  // namespace shadertest
