/*
 * Puts a configuration record into its starting state in two independent passes. Fill marks words
 * 0 to 51 with a recognisable pattern, and SetDefaults then writes the caller's three arguments, a
 * constant table and the self-referencing pointers. Fill has to run first, since it would
 * overwrite the defaults.
 */
#include "WDDM/RsDeviceConfig.h"

#include <cstring>

namespace {

struct DefaultWord {
    MUINT32 uiWord;
    MUINT32 uiValue;
};

// Bytes 0x42, 0x08, 0x00, 0x80 in memory order.
constexpr MUINT32 kMultisampleWord = 0x80000842u;
// 6.0 as a 32-bit float.
constexpr MUINT32 kSixPointZero = 0x40C00000u;

// Every default but words 0..2 (the arguments) and 44..48 (the pointers).
constexpr DefaultWord kDefaults[] = {
    {4, 0xF0000000u},
    {5, 0x18800000u},
    {7, 1},
    {8, 768},
    {9, 768},
    {10, 1},
    {11, 0},
    {12, 1},
    {13, 1},
    {14, 1},
    {15, 0},
    {16, 1},
    {17, 0x00010000u},
    {18, 0},
    {19, 1},
    {20, 0x04FFFFFFu},
    {21, 0},
    {22, 1},
    {23, 1},
    {24, 7},
    {25, kMultisampleWord},
    {26, kSixPointZero},
    {27, 0},
    {28, 0},
    {29, 0},
    {31, 1},
    {32, 0},
    {33, 0x00400000u},
    {34, 0x00100000u},
    {35, 0x00060000u},
    {36, 0x00460000u},
    {37, 1},
    {38, 1},
    {39, 1},
    {40, 1},
    {41, 2},
    {42, 0},
    {43, 704},
    {49, 0},
    {50, 1},
    {51, 1},
    {64, 1},
    {65, 3},
    {66, 35},
    {67, 0},
    {68, 3},
    {69, 0},
};
static_assert(sizeof(kDefaults) / sizeof(kDefaults[0]) == 47, "47 default words besides a, b, c and the pointers");

// Word() subtracts 49 from any number past 43, so an entry for word 44 would wrap to a huge
// unsigned index into the tail array.
constexpr bool DefaultsAvoidPointers() {
    for (const DefaultWord& d : kDefaults)
        if (d.uiWord >= RsDeviceConfig::kFirstPointer &&
            d.uiWord < RsDeviceConfig::kFirstPointer + RsDeviceConfig::kPointers)
            return false;
    return true;
}
static_assert(DefaultsAvoidPointers());

}  // namespace

void RsDeviceConfig::Fill(RsDeviceConfig* poConfig) {
    for (MUINT32 n = 0; n < kFilledWords; ++n) {
        if (n >= kFirstPointer && n < kFirstPointer + kPointers)
            std::memset(&poConfig->Pointer(n), 0xFE, sizeof(MUINT32*));
        else
            poConfig->Word(n) = kFillPattern;
    }
}

MBOOL RsDeviceConfig::SetDefaults(RsDeviceConfig* poConfig, MUINT32 uiA, MUINT32 uiB, MUINT32 uiC) {
    poConfig->Word(0) = uiA;
    poConfig->Word(1) = uiB;
    poConfig->Word(2) = uiC;
    // Words 3, 6 and 30 have no entry and keep what they held, 0xFEFEFEFE after Fill; neither
    // method writes words 52 to 63.
    for (const DefaultWord& d : kDefaults) poConfig->Word(d.uiWord) = d.uiValue;
    // Word 44 gets the address of word 65, which now holds 3. A bytewise copy of the record would
    // still point into this one.
    for (MUINT32 i = 0; i < kPointers; ++i) poConfig->Pointer(kFirstPointer + i) = &poConfig->Word(kPointerTarget + i);
    return MTRUE;
}
