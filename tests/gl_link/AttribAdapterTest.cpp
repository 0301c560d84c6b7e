// The software vertex path's attribute adapters: every component count,
// passing form and element type reaches the four-float setter with z = 0
// and w = 1 where missing, integers converted exactly, doubles rounded and
// floats passed bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Common/ICD/OS/WDDM/AttribAdapters.h"

namespace {

struct Path {
    void SetAttrib4f(float x, float y, float z, float w) {
        v[0] = x, v[1] = y, v[2] = z, v[3] = w;
        ++calls;
    }
    float v[4] = {};
    int calls = 0;
};
using Adapters = AttribAdapters<Path, &Path::SetAttrib4f>;

bool Bits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

TEST(AttribAdapters, EveryFormReachesTheFourFloatSetter) {
    Path p;
    const short s2[2] = {-3, 7};
    Adapters::Call(Adapters::Index(2, 1, 0), &p, static_cast<const short*>(s2));
    EXPECT_EQ(p.v[0], -3.0f);
    EXPECT_EQ(p.v[1], 7.0f);
    EXPECT_EQ(p.v[2], 0.0f);
    EXPECT_EQ(p.v[3], 1.0f);

    Adapters::Call(Adapters::Index(3, 0, 1), &p, 16777217, -2, 5);
    EXPECT_EQ(p.v[0], 16777216.0f) << "the nearest float of 2^24 + 1";
    EXPECT_EQ(p.v[2], 5.0f);
    EXPECT_EQ(p.v[3], 1.0f);

    const double d4[4] = {0.1, -1e40, 1e-50, 2.5};
    Adapters::Call(Adapters::Index(4, 1, 3), &p, static_cast<const double*>(d4));
    EXPECT_TRUE(Bits(p.v[0], 0.1f)) << "rounded to the nearest float";
    EXPECT_TRUE(std::isinf(p.v[1]) && p.v[1] < 0);
    EXPECT_EQ(p.v[2], 0.0f);
    EXPECT_EQ(p.v[3], 2.5f);

    // Floats pass bit for bit, a NaN's payload and a negative zero included.
    float nan;
    const MUINT32 payload = 0x7FC01234u;
    std::memcpy(&nan, &payload, 4);
    Adapters::Call(Adapters::Index(2, 0, 2), &p, nan, -0.0f);
    EXPECT_TRUE(Bits(p.v[0], nan));
    EXPECT_TRUE(Bits(p.v[1], -0.0f));
    Adapters::Call(Adapters::Index(4, 0, 2), &p, 1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(p.v[3], 4.0f) << "the path's own setter";
}

TEST(AttribAdapters, TheTableHoldsTwentyFourEntriesInItsOrder) {
    const AttribSetterEntry* t = Adapters::Table();
    for (MUINT32 i = 0; i < Adapters::kEntries; ++i) {
        EXPECT_NE(t[i].pfn, nullptr) << i;
        EXPECT_EQ(t[i].uiAdjust, 0u) << i;
    }
    EXPECT_EQ(Adapters::Index(4, 1, 3), 23u);
    // Each entry reaches the setter once, with the components its row names.
    Path p;
    const int i3[3] = {1, 2, 3};
    Adapters::Call(Adapters::Index(3, 1, 1), &p, static_cast<const int*>(i3));
    Adapters::Call(Adapters::Index(4, 0, 0), &p, short(9), short(8), short(7), short(6));
    EXPECT_EQ(p.calls, 2);
    EXPECT_EQ(p.v[0], 9.0f);
    EXPECT_EQ(p.v[3], 6.0f);
}

}  // namespace
