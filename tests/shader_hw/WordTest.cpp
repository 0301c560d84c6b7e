// The single-word encoders, the select and five-word encoders and the marker
// bit, checked field by field against the word's bit table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shader/hw/HwInstructionWord.h"
#include "testbed/shaderunit/WordFields.h"

namespace {

using shadertest::Decode;
using shadertest::Fields;
using W = HwInstructionWord;

// One encoder call and the complete word it must produce. A default Fields stands for the empty
// word (SelectWords expects Fields{} for 0x001FC00FFFFF8000), so a field left out of expected
// still asserts that the encoder kept its empty value. That is why some operands are written out
// as zero: .b = 0 means register 0, while a missing .b means the field still holds its empty 0x7F.
struct Row {
    std::string name;
    // Each call is wrapped in a lambda with its arguments fixed inside, so encoders with different
    // parameter lists fit one type and the test loop supplies just the word.
    std::function<void(W*)> encode;
    // Compared as a whole, so a stray write to a field the row does not mention fails as well.
    Fields expected;
};

// Each encoder with distinct arguments, so that an argument landing in the
// wrong field shows; expected values follow the encoder table.
std::vector<Row> EncoderRows() {
    // To read a row, take Op1A with 3, 33, 9 and selector 3: dest is 6 (3 doubled), c is 33 (a
    // code, kept), b is 18 and slot is 17. Selectors 0, 1, 2, 3 and 4 give slots 28, 29, 30, 17
    // and 8. Rows that repeat an encoder cover its forms: Op1C with m 1 stores its argument 6 in c
    // as 12, with m 2 or 3 it stores a plain 6 in e, and p58 becomes 3 for m 1 and 3 but not for m
    // 2.
    return {
        {"Op30A",
         [](W* w) { W::EncodeOp30A(w, 5, 40, 6, 1, 1, 2, 3); },
         {.slot = 29,
          .mode = 6,
          .dest = 3,
          .b = 40,
          .c = 10,
          .p36 = 1,
          .p38 = 3,
          .p40 = 2,
          .op = 30,
          .p58 = 3,
          .cls = 10}},
        {"Op30B",
         [](W* w) { W::EncodeOp30B(w, 99, 77, 7, 2, 2, 2, 1, 0); },
         {.slot = 30, .mode = 2, .dest = 64, .b = 14, .p36 = 2, .p40 = 1, .e = 77, .op = 30, .cls = 10}},
        {"Op30C flag 0",
         [](W* w) { W::EncodeOp30C(w, 0); },
         {.slot = 28, .mode = 5, .dest = 64, .c = 8, .p40 = 3, .op = 30, .p58 = 3, .cls = 10}},
        {"Op30C flag 7",
         [](W* w) { W::EncodeOp30C(w, 7); },
         {.slot = 28,
          .mode = 5,
          .dest = 64,
          .c = 8,
          .p36 = 3,
          .p40 = 3,
          .p42 = 3,
          .p44 = 3,
          .op = 31,
          .p58 = 3,
          .cls = 10}},
        {"Op30D",
         [](W* w) { W::EncodeOp30D(w); },
         {.slot = 28, .mode = 4, .dest = 64, .c = 30, .p40 = 3, .op = 30, .p58 = 3, .cls = 10}},
        {"Op1A",
         [](W* w) { W::EncodeOp1A(w, 3, 33, 9, 3, 1, 3, 2); },
         {.slot = 17, .dest = 6, .b = 18, .c = 33, .p38 = 1, .p40 = 2, .p44 = 3, .op = 1, .p58 = 3, .cls = 10}},
        {"Op1B",
         [](W* w) { W::EncodeOp1B(w, 31, 0, 5, 4, 3, 3, 1); },
         {.slot = 8, .dest = 62, .b = 0, .p38 = 2, .p40 = 3, .e = 5, .op = 1, .cls = 10}},
        {"Op1C m 1",
         [](W* w) { W::EncodeOp1C(w, 2, 6, 4, 0, 0, 0, 0, 1); },
         {.slot = 28, .dest = 4, .b = 8, .c = 12, .op = 1, .p58 = 3, .cls = 10}},
        {"Op1C m 2",
         [](W* w) { W::EncodeOp1C(w, 2, 6, 4, 0, 0, 0, 0, 2); },
         {.slot = 28, .dest = 4, .b = 8, .e = 6, .op = 1, .cls = 10}},
        {"Op1C m 3",
         [](W* w) { W::EncodeOp1C(w, 2, 6, 4, 0, 0, 0, 0, 3); },
         {.slot = 28, .dest = 4, .b = 8, .e = 6, .op = 1, .p58 = 3, .cls = 10}},
        {"Op1D",
         [](W* w) { W::EncodeOp1D(w, 1, 2, 90, 2, 1, 0, 1); },
         {.slot = 30, .mode = 4, .dest = 2, .b = 4, .p38 = 2, .p40 = 2, .e = 90, .op = 1, .cls = 10}},
        {"Op2A",
         [](W* w) { W::EncodeOp2A(w, 1, 2, 100); },
         {.slot = 29, .dest = 2, .b = 4, .p36 = 3, .p44 = 2, .e = 100, .op = 2, .cls = 10}},
        {"Op2B k 1 m 1",
         [](W* w) { W::EncodeOp2B(w, 4, 5, 6, 7, 1, 1, 1, 2, 3, 1, 0, 1, 1); },
         {.slot = 29,
          .mode = 4,
          .dest = 8,
          .a = 14,
          .b = 12,
          .c = 10,
          .p36 = 1,
          .p38 = 3,
          .p40 = 2,
          .p42 = 3,
          .p44 = 2,
          .op = 2,
          .p58 = 3,
          .cls = 10}},
        {"Op2B k 2 m 0",
         [](W* w) { W::EncodeOp2B(w, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 1, 0, 2); },
         {.slot = 28, .dest = 8, .a = 7, .b = 12, .p44 = 1, .e = 5, .op = 2, .cls = 11}},
        {"Op2B k 3",
         [](W* w) { W::EncodeOp2B(w, 4, 5, 6, 7, 0, 0, 0, 0, 0, 1, 1, 2, 3); },
         {.slot = 28, .dest = 8, .a = 7, .b = 12, .p42 = 3, .p44 = 3, .e = 5, .op = 2, .cls = 11}},
        {"Op3",
         [](W* w) { W::EncodeOp3(w, 4, 5, 6, 7, 1, 2, 2, 1, 0, 1, 1, 1); },
         {.slot = 30,
          .mode = 4,
          .dest = 8,
          .a = 14,
          .b = 12,
          .c = 10,
          .p36 = 2,
          .p40 = 1,
          .p42 = 3,
          .p44 = 3,
          .op = 3,
          .p58 = 3,
          .cls = 10}},
        {"Op4A",
         [](W* w) { W::EncodeOp4A(w, 10, 11, 12, 2, 1, 3, 1); },
         {.slot = 30,
          .dest = 20,
          .a = 24,
          .c = 22,
          .p36 = 3,
          .p38 = 3,
          .p40 = 2,
          .p42 = 3,
          .op = 4,
          .p58 = 3,
          .cls = 10}},
        {"Op4B",
         [](W* w) { W::EncodeOp4B(w, 10, 11, 12, 1, 2, 1); },
         {.slot = 29, .dest = 20, .a = 24, .c = 22, .p36 = 2, .p40 = 1, .p42 = 3, .op = 4, .p58 = 3, .cls = 10}},
        {"Op4C",
         [](W* w) { W::EncodeOp4C(w, 10, 11, 12, 1, 2, 1); },
         {.slot = 29,
          .mode = 4,
          .dest = 20,
          .a = 24,
          .c = 22,
          .p36 = 2,
          .p40 = 1,
          .p42 = 3,
          .op = 4,
          .p58 = 3,
          .cls = 10}},
        {"Op4D",
         [](W* w) { W::EncodeOp4D(w, 1, 9, 2, 1, 0, 3, 3); },
         {.slot = 29, .dest = 2, .a = 4, .p36 = 3, .p38 = 3, .p42 = 3, .e = 9, .op = 4, .cls = 10}},
        {"Op10",
         [](W* w) { W::EncodeOp10(w, 5, 6, 7, 0, 1, 3, 2); },
         {.slot = 28,
          .dest = 10,
          .a = 12,
          .b = 14,
          .c = 12,
          .p36 = 3,
          .p38 = 1,
          .p40 = 2,
          .p42 = 2,
          .op = 10,
          .p58 = 1,
          .cls = 10}},
        {"Op16 choice 2",
         [](W* w) { W::EncodeOp16(w, 1, 2, 3, 4, 7, 2); },
         {.slot = 30,
          .mode = 7,
          .dest = 2,
          .a = 8,
          .b = 6,
          .c = 4,
          .p36 = 1,
          .p42 = 3,
          .p44 = 3,
          .op = 16,
          .p58 = 3,
          .cls = 10}},
        {"Op16 choice 1",
         [](W* w) { W::EncodeOp16(w, 1, 2, 3, 4, 0, 1); },
         {.slot = 29, .dest = 2, .a = 8, .b = 6, .c = 4, .p36 = 1, .p42 = 3, .p44 = 3, .op = 16, .p58 = 3, .cls = 10}},
        {"Op16 choice 5",
         [](W* w) { W::EncodeOp16(w, 1, 2, 3, 4, 0, 5); },
         {.slot = 28, .dest = 2, .a = 8, .b = 6, .c = 4, .p36 = 1, .p42 = 3, .p44 = 3, .op = 16, .p58 = 3, .cls = 10}},
        {"Op17",
         [](W* w) { W::EncodeOp17(w, 3, 4, 1, 2, 1, 3); },
         {.slot = 29, .dest = 6, .c = 8, .p36 = 2, .p40 = 1, .p44 = 3, .op = 17, .p58 = 3, .cls = 10}},
        {"Op20A",
         [](W* w) { W::EncodeOp20A(w, 4, 50, 0, 3, 2, 3); },
         {.slot = 28, .dest = 8, .p36 = 1, .p40 = 3, .p44 = 3, .e = 50, .op = 20, .cls = 10}},
        {"Op20B of template 26",
         [](W* w) { W::EncodeOp20B(w, 15, 127, 0, 0, 3, 2); },
         {.slot = 28, .dest = 30, .a = 127, .p36 = 3, .p40 = 3, .p42 = 3, .p44 = 3, .op = 20, .cls = 10}},
        {"Op20C",
         [](W* w) { W::EncodeOp20C(w, 15, 1, 1, 0, 1, 0); },
         {.slot = 29, .dest = 30, .a = 2, .p36 = 2, .p38 = 3, .p42 = 3, .op = 20, .cls = 10}},
        {"Op20D",
         [](W* w) { W::EncodeOp20D(w, 15, 1, 2, 0, 2, 0); },
         {.slot = 30, .mode = 4, .dest = 30, .a = 2, .p36 = 1, .p40 = 3, .p42 = 3, .p44 = 3, .op = 20, .cls = 10}},
        {"Op22 mask 15",
         [](W* w) { W::EncodeOp22(w, 1, 2, 3, 15, 0, 1, 3, 2); },
         {.slot = 28,
          .mode = 6,
          .dest = 2,
          .b = 6,
          .c = 4,
          .p36 = 3,
          .p38 = 1,
          .p40 = 2,
          .p42 = 3,
          .p44 = 3,
          .op = 22,
          .p58 = 3,
          .cls = 10}},
        {"Op22 mask 4",
         [](W* w) { W::EncodeOp22(w, 1, 2, 3, 4, 0, 0, 0, 0); },
         {.slot = 28, .dest = 2, .b = 6, .c = 4, .p42 = 3, .op = 22, .p58 = 3, .cls = 10}},
        {"Op24A",
         [](W* w) { W::EncodeOp24A(w, 2, 3); },
         {.slot = 28, .mode = 3, .dest = 4, .a = 32, .b = 6, .p38 = 1, .e = 32, .op = 24, .cls = 11}},
        {"Op24B",
         [](W* w) { W::EncodeOp24B(w, 2, 3); },
         {.slot = 28, .dest = 4, .a = 32, .b = 6, .p36 = 3, .p38 = 1, .p40 = 3, .e = 32, .op = 24, .cls = 11}},
        {"Op25A",
         [](W* w) { W::EncodeOp25A(w, 1, 2, 3, 1, 3, 1, 2); },
         {.slot = 29,
          .dest = 2,
          .a = 6,
          .b = 6,
          .c = 4,
          .p36 = 2,
          .p38 = 1,
          .p40 = 3,
          .p42 = 3,
          .op = 25,
          .p58 = 3,
          .cls = 10}},
        {"Op25B",
         [](W* w) { W::EncodeOp25B(w, 1, 3, 70, 2, 1, 2, 1); },
         {.slot = 30,
          .dest = 2,
          .a = 6,
          .b = 6,
          .c = 6,
          .p36 = 1,
          .p38 = 2,
          .p40 = 2,
          .p42 = 3,
          .e = 70,
          .op = 25,
          .cls = 10}},
        {"Op25C of the blending fragment",
         [](W* w) { W::EncodeOp25C(w, 4, 4, 43, 1, 0, 2, 2); },
         {.slot = 29,
          .mode = 3,
          .dest = 8,
          .a = 8,
          .b = 8,
          .c = 8,
          .p36 = 1,
          .p38 = 1,
          .p42 = 3,
          .e = 43,
          .op = 25,
          .cls = 10}},
        {"Op25D",
         [](W* w) { W::EncodeOp25D(w, 1, 2, 3, 0, 0, 0, 0); },
         {.slot = 28, .mode = 3, .dest = 2, .a = 6, .b = 6, .c = 4, .p42 = 3, .op = 25, .p58 = 3, .cls = 10}},

        // Operand codes: registers below 32 double, 32 and above are codes,
        // seven bits survive.
        {"register 31",
         [](W* w) { W::EncodeOp1A(w, 31, 0, 0, 0, 0, 0, 0); },
         {.slot = 28, .dest = 62, .b = 0, .c = 0, .p44 = 3, .op = 1, .p58 = 3, .cls = 10}},
        {"register 32",
         [](W* w) { W::EncodeOp1A(w, 32, 0, 0, 0, 0, 0, 0); },
         {.slot = 28, .dest = 32, .b = 0, .c = 0, .p44 = 3, .op = 1, .p58 = 3, .cls = 10}},
        {"register 128",
         [](W* w) { W::EncodeOp1A(w, 128, 127, 0, 0, 0, 0, 0); },
         {.slot = 28, .dest = 0, .b = 0, .c = 127, .p44 = 3, .op = 1, .p58 = 3, .cls = 10}},
        // Pair masks: 1 sets the higher bit, 2 the lower, 4 nothing.
        {"pair mask 1",
         [](W* w) { W::EncodeOp17(w, 0, 0, 0, 1, 0, 0); },
         {.slot = 28, .dest = 0, .c = 0, .p40 = 2, .p44 = 3, .op = 17, .p58 = 3, .cls = 10}},
        {"pair mask 2",
         [](W* w) { W::EncodeOp17(w, 0, 0, 0, 2, 0, 0); },
         {.slot = 28, .dest = 0, .c = 0, .p40 = 1, .p44 = 3, .op = 17, .p58 = 3, .cls = 10}},
        {"pair mask 4",
         [](W* w) { W::EncodeOp17(w, 0, 0, 0, 4, 4, 0); },
         {.slot = 28, .dest = 0, .c = 0, .p44 = 3, .op = 17, .p58 = 3, .cls = 10}},
        // Selectors 5 to 8 act as 0.
        {"selector 5",
         [](W* w) { W::EncodeOp17(w, 0, 0, 5, 0, 0, 0); },
         {.slot = 28, .dest = 0, .c = 0, .p44 = 3, .op = 17, .p58 = 3, .cls = 10}},
        {"selector 6",
         [](W* w) { W::EncodeOp17(w, 0, 0, 6, 0, 0, 0); },
         {.slot = 28, .dest = 0, .c = 0, .p44 = 3, .op = 17, .p58 = 3, .cls = 10}},
        {"selector 7",
         [](W* w) { W::EncodeOp17(w, 0, 0, 7, 0, 0, 0); },
         {.slot = 28, .dest = 0, .c = 0, .p44 = 3, .op = 17, .p58 = 3, .cls = 10}},
        {"selector 8",
         [](W* w) { W::EncodeOp17(w, 0, 0, 8, 0, 0, 0); },
         {.slot = 28, .dest = 0, .c = 0, .p44 = 3, .op = 17, .p58 = 3, .cls = 10}},
        {"selector 3",
         [](W* w) { W::EncodeOp17(w, 0, 0, 3, 0, 0, 0); },
         {.slot = 17, .dest = 0, .c = 0, .p44 = 3, .op = 17, .p58 = 3, .cls = 10}},
        {"selector 4",
         [](W* w) { W::EncodeOp17(w, 0, 0, 4, 0, 0, 0); },
         {.slot = 8, .dest = 0, .c = 0, .p44 = 3, .op = 17, .p58 = 3, .cls = 10}},
        // The header alone writes only the slot code and the five pairs.
        {"header",
         [](W* w) {
             // The other rows pass the prefilled word straight to an encoder that resets it.
             // EncodeHeader only adds to what is there, so this row must lay down the empty word
             // first; otherwise the loop's fill pattern would remain in the operand, op and class
             // fields.
             w->m_ullBits = kHwEmptyWord;
             // Selector 2 becomes slot 30, as in the full encoders. Mode, dest, a, b, c, e, op and
             // cls are absent from the expectation, so a header that touched one of them would
             // fail here.
             W::EncodeHeader(w, 2, 1, 2, 3, 1, 2);
         },
         {.slot = 30, .p36 = 1, .p38 = 3, .p40 = 2, .p42 = 1, .p58 = 2}},
    };
}

// Runs the table against Decode, then pins one word as a literal. The table alone could not notice
// a field that encoder and Decode both placed at the same wrong bit; the literal can.
TEST(InstructionWord, EncodersWriteTheirFields) {
    // The vector returned here lives until the loop ends, so holding each row by reference is
    // valid.
    for (const Row& row : EncoderRows()) {
        // The pattern has ones and zeros in every byte, and its top nibble is class 5. An encoder
        // that merely ORed its fields in would leave some of these bits behind and fail the
        // comparison.
        W w = {0x5A5A5A5A5A5A5A5Aull};  // the encoder starts from the empty word
        row.encode(&w);
        // A non-fatal check, so one wrong encoder does not hide the rows after it; the name tells
        // which row failed.
        EXPECT_EQ(Decode(w.m_ullBits), row.expected) << row.name;
    }
    // Left without a value on purpose of the check: the encoder has to write all 64 bits before
    // the word is read.
    W d;
    W::EncodeOp30D(&d);
    // Taken apart from the low end, 0x9C is slot 28 with mode 4 above it in bits 5 to 7, and bit
    // 14 is the top bit of dest, giving 64. The highest nibble 0xA is class 10. The unused
    // operands a, b and e keep their seven ones.
    EXPECT_EQ(d.m_ullBits, 0xAFDFC303DFFFC09Cull);
}

// EncodeSelectWord looks only at whether each of its two arguments is zero, so nine argument pairs
// must fall onto four words.
TEST(InstructionWord, SelectWords) {
    // Indexed by k from the loop below: 0 for both arguments zero, 1 for only the second set, 2
    // for only the first set, 3 for both set. With both zero the result is the plain empty word,
    // which is still written out.
    const Fields expected[4] = {
        Fields{},
        {.slot = 30, .dest = 28, .a = 18, .p36 = 3, .p40 = 3, .p42 = 3, .p44 = 3, .op = 20, .cls = 10},
        {.slot = 29, .dest = 28, .a = 8, .p36 = 1, .p40 = 3, .p42 = 3, .p44 = 3, .op = 20, .cls = 10},
        {.slot = 28, .dest = 28, .a = 18, .b = 0x7F, .c = 8, .p36 = 1, .p42 = 1, .e = 0, .op = 4, .p58 = 2, .cls = 10},
    };
    // The same four words as raw bits, in the same order. In the second, the low half 0x1C1E holds
    // slot 30 in its five lowest bits and dest 28 from bit 8 up.
    const uint64_t words[4] = {0x001FC00FFFFF8000ull, 0xA29FFF3FFFC91C1Eull, 0xA29FFF1FFFC41C1Dull,
                               0xA88004111FC91C1Cull};
    // Both lists hold zero, one and a larger value, so an encoder that tested for exactly 1, or
    // stored the number itself, would give a different word for 5 or 9.
    for (MUINT32 first : {0u, 1u, 5u})
        for (MUINT32 second : {0u, 1u, 9u}) {
            W w;
            W::EncodeSelectWord(&w, first, second);
            // For example first 5 and second 0 give k = 2, the word with slot 29; first 5 and
            // second 9 give k = 3, the one word of the four with op 4.
            const int k = (first != 0 ? 2 : 0) + (second != 0 ? 1 : 0);
            EXPECT_EQ(w.m_ullBits, words[k]) << first << " " << second;
            // Also checks Decode against known bits, which the table of encoder rows relies on.
            EXPECT_EQ(Decode(w.m_ullBits), expected[k]) << first << " " << second;
        }
}

// The five words form a sequence on two registers. Words 1 to 4 write register y; word 2 also
// reads x in c, and word 5 writes x, with x in a and y in c. With x = 3 and y = 5 the codes are 6
// and 10, so word 2 has c = 6 and word 5 has dest = 6, a = 6 and c = 10.
TEST(InstructionWord, FiveWords) {
    struct Case {
        // Kept in the order in which EncodeFiveWords takes them after the slots.
        MUINT32 x, flag, y;
        Fields words[5];
    };
    // The flag acts in two places by two different tests. Word 2 gets p40 = 3 for flag 1 but not
    // for 0 or 2, while word 5 gets slot 30 for both 1 and 2 and slot 29 for 0. Flag 2 is the
    // value that tells the two tests apart. The first case uses y = 0 so that register 0 is seen
    // to be written as code 0 rather than left empty.
    const Case cases[] = {
        {9,
         1,
         0,
         {{.slot = 28, .dest = 0, .p36 = 1, .p40 = 3, .p44 = 3, .e = 39, .op = 20, .cls = 10},
          {.slot = 30, .dest = 0, .b = 0, .c = 18, .p38 = 3, .p40 = 3, .p44 = 3, .e = 22, .op = 22, .p58 = 3, .cls = 8},
          {.slot = 29,
           .dest = 0,
           .b = 0,
           .c = 0,
           .p36 = 3,
           .p40 = 3,
           .p42 = 3,
           .p44 = 3,
           .e = 22,
           .op = 22,
           .p58 = 3,
           .cls = 8},
          {.slot = 30, .dest = 0, .a = 0, .c = 0, .p36 = 3, .p38 = 3, .p42 = 3, .op = 4, .p58 = 3, .cls = 10},
          {.slot = 30, .dest = 18, .a = 18, .c = 0, .p36 = 3, .p40 = 3, .p42 = 3, .op = 4, .p58 = 3, .cls = 10}}},
        {3,
         0,
         5,
         {{.slot = 28, .dest = 10, .p36 = 1, .p40 = 3, .p44 = 3, .e = 39, .op = 20, .cls = 10},
          {.slot = 30, .dest = 10, .b = 10, .c = 6, .p38 = 3, .p44 = 3, .e = 22, .op = 22, .p58 = 3, .cls = 8},
          {.slot = 29,
           .dest = 10,
           .b = 10,
           .c = 10,
           .p36 = 3,
           .p40 = 3,
           .p42 = 3,
           .p44 = 3,
           .e = 22,
           .op = 22,
           .p58 = 3,
           .cls = 8},
          {.slot = 30, .dest = 10, .a = 10, .c = 10, .p36 = 3, .p38 = 3, .p42 = 3, .op = 4, .p58 = 3, .cls = 10},
          {.slot = 29, .dest = 6, .a = 6, .c = 10, .p36 = 3, .p40 = 3, .p42 = 3, .op = 4, .p58 = 3, .cls = 10}}},
        // An even non-zero flag: no Pair40 in word 2, but the second slot in word 5.
        {3,
         2,
         5,
         {{.slot = 28, .dest = 10, .p36 = 1, .p40 = 3, .p44 = 3, .e = 39, .op = 20, .cls = 10},
          {.slot = 30, .dest = 10, .b = 10, .c = 6, .p38 = 3, .p44 = 3, .e = 22, .op = 22, .p58 = 3, .cls = 8},
          {.slot = 29,
           .dest = 10,
           .b = 10,
           .c = 10,
           .p36 = 3,
           .p40 = 3,
           .p42 = 3,
           .p44 = 3,
           .e = 22,
           .op = 22,
           .p58 = 3,
           .cls = 8},
          {.slot = 30, .dest = 10, .a = 10, .c = 10, .p36 = 3, .p38 = 3, .p42 = 3, .op = 4, .p58 = 3, .cls = 10},
          {.slot = 30, .dest = 6, .a = 6, .c = 10, .p36 = 3, .p40 = 3, .p42 = 3, .op = 4, .p58 = 3, .cls = 10}}},
    };
    for (const Case& c : cases) {
        W words[5];
        // The encoder takes an array of pointers, one for each word, so its output need not be
        // contiguous; here the pointers happen to lead to neighbours.
        W* const slots[5] = {&words[0], &words[1], &words[2], &words[3], &words[4]};
        // The return value is the number of words written, the same 5 for each flag.
        EXPECT_EQ(W::EncodeFiveWords(slots, c.x, c.flag, c.y), 5u);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Decode(words[i].m_ullBits), c.words[i]) << "flag " << c.flag << " word " << i + 1;
    }
}

// The marker has no field of its own but is folded into the class nibble, so whether it can be set
// depends on the class already there.
TEST(InstructionWord, MarkerBit) {
    struct Case {
        MUINT32 cls, set;
        // The return value of SetMarker. False means the word could not take the marker and must
        // come back unchanged.
        bool result;
        MUINT32 after;
    };
    // Setting turns class 0 into 1 and adds 4 to classes 8, 10 and 11, so 10 (binary 1010) becomes
    // 14 (1110). Classes 1 and 14 already carry the marker and stay as they are, with success.
    // Classes 2, 5 and 7 refuse it. Clearing reverses this, 14 to 10 and 1 to 0, and succeeds
    // without a change where there is nothing to remove, even for class 5.
    const Case cases[] = {
        {0, 1, true, 1},   {1, 1, true, 1},  {10, 1, true, 14}, {8, 1, true, 12}, {11, 1, true, 15},
        {14, 1, true, 14}, {5, 1, false, 5}, {2, 1, false, 2},  {7, 1, false, 7}, {10, 0, true, 10},
        {14, 0, true, 10}, {1, 0, true, 0},  {5, 0, true, 5},   {0, 0, true, 0},
    };
    for (const Case& c : cases) {
        // The low 60 bits hold a varied pattern, so damage outside the class would show; the case
        // supplies the top nibble.
        W w = {SetHwField(0x0123456789ABCDEFull, HwField::Class, c.cls)};
        // Masks off bits 60 to 63 and must be taken before SetMarker changes the word.
        const uint64_t rest = w.m_ullBits & ~(uint64_t{0xF} << 60);
        EXPECT_EQ(W::SetMarker(&w, c.set), c.result) << c.cls << " " << c.set;
        EXPECT_EQ(w.m_ullBits >> 60, c.after) << c.cls << " " << c.set;
        EXPECT_EQ(w.m_ullBits & ~(uint64_t{0xF} << 60), rest) << "only the class changes";
    }
    // An all-zero word differs from the empty word in its operand fields, but its class is 0 too,
    // so it follows the rule for class 0.
    W filler = {0};
    EXPECT_TRUE(W::SetMarker(&filler, 1));
    EXPECT_EQ(filler.m_ullBits, uint64_t{1} << 60) << "a zero filler takes the marker in bit 60";
}

}  // namespace
