// The device object's texel box copier on a bordered volume: each border
// texel (index 0 of a dimension) is kept at the far end of the storage,
// every other texel one place down, in all three dimensions, and the copy
// back restores the client image.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/ICD/GL/Texture/TexelBoxCopier.h"

namespace {

TEST(TexelCopier, BorderedVolumesMapEveryDimension) {
    constexpr int n = 6;  // 4 x 4 x 4 plus the border
    std::vector<uint32_t> a(n * n * n), b(n * n * n, 0), back(n * n * n, 0);
    for (size_t i = 0; i < a.size(); ++i) a[i] = 0x1000u + uint32_t(i);
    auto at = [](int x, int y, int z) { return (size_t(z) * n + y) * n + x; };
    TexelBoxCopier copier;
    const TexelCopyBox whole = {0, 0, 0, n, n, n};
    copier.Set(n, n, n, n, n, n, whole, whole, 0, 0, reinterpret_cast<MUINT8*>(a.data()),
               reinterpret_cast<MUINT8*>(b.data()), 32, 1, 0, 1, 31);
    ASSERT_EQ(copier.Execute(), 1u);
    struct Row {
        int gl[3], storage[3];
    };
    const Row rows[] = {
        {{0, 0, 0}, {5, 5, 5}}, {{1, 1, 1}, {0, 0, 0}}, {{5, 3, 0}, {4, 2, 5}},
        {{2, 0, 4}, {1, 5, 3}}, {{0, 5, 1}, {5, 4, 0}}, {{5, 5, 5}, {4, 4, 4}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(b[at(r.storage[0], r.storage[1], r.storage[2])], a[at(r.gl[0], r.gl[1], r.gl[2])])
            << r.gl[0] << "," << r.gl[1] << "," << r.gl[2];
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                auto m = [](int c) { return c == 0 ? n - 1 : c - 1; };
                ASSERT_EQ(b[at(m(x), m(y), m(z))], a[at(x, y, z)]) << x << "," << y << "," << z;
            }
    copier.Set(n, n, n, n, n, n, whole, whole, 0, 0, reinterpret_cast<MUINT8*>(back.data()),
               reinterpret_cast<MUINT8*>(b.data()), 32, 1, 0, 0, 31);
    ASSERT_EQ(copier.Execute(), 1u);
    EXPECT_EQ(back, a);
}

}  // namespace
