// Box copies on an engine that copies only with equal x and y directions:
// overlapping copies inside one pixmap read back from board memory equal a
// copy from a snapshot, whatever the directions the copy asks for.
#include "testbed/xserver/ExaRig.h"

namespace {

using et::ExaScreen;

struct OneDirection : ExaScreen {
    PixmapPtr p = nullptr;
    OneDirection() : ExaScreen(1024 * 1024, 4096, {}, false) {
        info->flags |= EXA_TWO_BITBLT_DIRECTIONS;
        up = exaDriverInit(&screen, info);
        p = Pixmap(16, 8, 32);
        exaMoveInPixmap(p);
    }
    ~OneDirection() { Destroy(p); }
    CARD32* Pixel(int x, int y) {
        et::Surface* s = static_cast<et::Surface*>(exaGetPixmapDriverPrivate(p));
        return reinterpret_cast<CARD32*>(&board.memory[s->offset + y * s->pitch + x * 4]);
    }
};

TEST(ExaCopy, OneDirectionEnginesCopyOverlapsCorrectly) {
    struct Row {
        const char* what;
        int dx, dy;
        Bool reverse, upsidedown;
        std::array<int, 2> direction;  // of the one preparation
        int copies;                    // for the two boxes of 3 rows
    } rows[] = {
        {"source left and below: whole boxes downwards", -2, 1, TRUE, FALSE, {1, 1}, 2},
        {"source right and above: whole boxes upwards", 2, -1, FALSE, TRUE, {-1, -1}, 2},
        {"same rows, source left: rows right to left", -3, 0, TRUE, FALSE, {-1, -1}, 6},
        {"same rows, source right: rows left to right", 3, 0, FALSE, TRUE, {1, 1}, 6},
    };
    for (const Row& r : rows) {
        OneDirection s;
        ASSERT_TRUE(s.up && exaPixmapHasGpuCopy(s.p));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) *s.Pixel(x, y) = static_cast<CARD32>(y << 8 | x);
        // The caller hands the boxes over in the order the copy must take:
        // bottom to top when upside down.
        BoxRec boxes[2] = {{4, 1, 10, 4}, {4, 4, 9, 7}};
        if (r.upsidedown) std::swap(boxes[0], boxes[1]);
        s.board.directions.clear();
        const int before = s.board.copies;
        ASSERT_TRUE(
            exaHWCopyNtoN(&s.p->drawable, &s.p->drawable, nullptr, boxes, 2, r.dx, r.dy, r.reverse, r.upsidedown))
            << r.what;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                bool inside = false;
                for (const BoxRec& b : boxes) inside |= x >= b.x1 && x < b.x2 && y >= b.y1 && y < b.y2;
                const CARD32 want =
                    inside ? static_cast<CARD32>((y + r.dy) << 8 | (x + r.dx)) : static_cast<CARD32>(y << 8 | x);
                ASSERT_EQ(*s.Pixel(x, y), want) << r.what << " at " << x << "," << y;
            }
        ASSERT_EQ(s.board.directions.size(), 1u) << r.what;
        EXPECT_EQ(s.board.directions[0], r.direction) << r.what;
        EXPECT_EQ(s.board.copies - before, r.copies) << r.what;
    }
}

}  // namespace
