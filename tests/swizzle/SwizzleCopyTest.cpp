// The region copy: bytes land where the address function says, round trips
// give the original bytes, page tables and byte swaps apply, and bad
// requests are refused before any byte moves.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/mm/MmDevice.h"
#include "core/mm/MmSurfaceAddressing.h"
#include "core/mm/MmSurfaceLayout.h"
#include "swizzle/SwizzleDevice.h"

namespace {

using swiztest::Dev;

// The generator is seeded, so a given length and seed give the same bytes on each run and a
// failure can be repeated. Each byte is the low 8 bits of one generator output and may well be
// zero, which matters to tests that count non-zero bytes.
std::vector<MUINT8> Random(size_t n, MUINT32 seed) {
    std::vector<MUINT8> v(n);
    std::mt19937 rng(seed);
    for (MUINT8& b : v) b = static_cast<MUINT8>(rng());
    return v;
}

// A surface with its memory and a linear buffer.
struct Rig {
    // Dev points its device at its own record, so a Rig has to stay where it was built: the device
    // in a copy would still point into the first one. It is declared first so that it exists
    // before the layout is initialised on it.
    Dev dev;
    MmSurfaceLayout layout;
    MmSurfaceAddressing addr;
    std::vector<MUINT8> surface, linear;
    // The EXPECT checks report a failed setup but do not stop the test, since a constructor cannot
    // use the ASSERT forms.
    Rig(MUINT32 m, MUINT32 q, MUINT32 format, MUINT32 mode, MUINT32 w, MUINT32 h, MUINT32 d, MUINT32 flags = 0)
        : dev(m, q) {
        EXPECT_EQ(layout.Init(&dev.device, format, 0, mode, w, h, d, 0, 0, flags), MTRUE);
        EXPECT_EQ(addr.Select(layout, m, q), MTRUE);
        // The surface is sized with base address 0, so an address from the address function is
        // also an index into this vector. It has no slack at the end, which the refusal tests rely
        // on.
        surface.assign(addr.UpperBound(0), 0);
    }
    // Builds a request that borrows the rig's buffers. The pointer and length of the linear buffer
    // are taken here, so linear must be filled before the call and not resized until the copy is
    // done. Direction 0 writes the surface from the linear buffer and direction 1 reads it back.
    MmSurfaceCopyRequest Request(MUINT32 dir, Rect32 surf, MINT32 linLeft, MINT32 linTop, MUINT32 pitch) {
        MmSurfaceCopyRequest r;
        r.m_poLayout = &layout;
        r.m_uiDirection = dir;
        r.m_pbLinear = linear.data();
        r.m_ullLinearBytes = linear.size();
        r.m_uiLinearPitch = pitch;
        r.m_pbSurfaceMemory = surface.data();
        r.m_ullSurfaceBytes = surface.size();
        // The linear rectangle takes its size from the surface one and only its origin from the
        // caller: surface {8, 4, 72, 36} with linear origin (2, 1) gives {2, 1, 66, 33}.
        const Rect32 lin = {linLeft, linTop, linLeft + (surf.right - surf.left), linTop + (surf.bottom - surf.top)};
        r.m_oSrcRect = dir == 1 ? surf : lin;
        r.m_oDstRect = dir == 1 ? lin : surf;
        return r;
    }
};

// The flags here go to the layout's Init; copy flags are set on the request instead.
struct CopyCase {
    MUINT32 m, q, format, mode, w, h, d, flags;
};

// Every family in both tile shapes and a linear layout; wide rows so that
// whole periods of the swizzle repeat along a row.
const CopyCase kCopyCases[] = {
    {0, 0, 2, 1, 512, 64, 1, 0},   {1, 1, 2, 1, 48, 32, 1, 0},   {2, 0, 2, 1, 512, 64, 1, 0},
    {2, 0, 2, 1, 64, 16, 1, 0},    {0, 1, 70, 1, 512, 64, 1, 0}, {2, 1, 70, 1, 60, 32, 1, 0},
    {0, 0, 48, 1, 1024, 64, 1, 0}, {1, 0, 48, 1, 64, 16, 1, 0},  {2, 0, 48, 1, 1024, 64, 1, 0},
    {0, 0, 56, 1, 256, 64, 1, 0},  {2, 0, 56, 1, 256, 64, 1, 0}, {2, 0, 56, 1, 64, 16, 1, 0},
    {1, 0, 52, 1, 256, 64, 1, 0},  {2, 0, 52, 1, 256, 64, 1, 0}, {0, 0, 2, 1, 512, 64, 1, MM_INIT_CLASS3},
    {0, 0, 2, 0, 700, 20, 1, 0},   {0, 0, 70, 0, 333, 7, 1, 0},
};

TEST(SwizzleCopy, ElementsLandAtTheirAddressesAndComeBack) {
    std::mt19937 rng(7);
    for (const CopyCase& c : kCopyCases) {
        Rig s(c.m, c.q, c.format, c.mode, c.w, c.h, c.d, c.flags);
        // Whole bytes per element, so the table of this test must not hold formats below 8 bits;
        // those have their own test below.
        const MUINT32 bytes = s.layout.m_uiBitsPerElement / 8;
        for (int round = 0; round < 3; ++round) {
            const MINT32 left = static_cast<MINT32>(rng() % (c.w / 2)), top = static_cast<MINT32>(rng() % (c.h / 2));
            // The remainder runs from 0 to w - left - 1, so right lies between left + 1 and w: the
            // rectangle is neither empty nor wider than the surface. The bottom edge follows the
            // same rule.
            const MINT32 right = left + 1 + static_cast<MINT32>(rng() % (c.w - left));
            const MINT32 bottom = top + 1 + static_cast<MINT32>(rng() % (c.h - top));
            // Three spare elements per row: two before the data, matching linLeft, and one after
            // it. A copy that mixed up the pitch with the row width would therefore go wrong from
            // the second row on.
            const MUINT32 pitch = (right - left + 3) * bytes;
            const MINT32 linLeft = 2, linTop = 1;
            // One row more than the rectangle has, because the data starts at linear row 1.
            s.linear = Random(pitch * (bottom - top + 1), rng());
            const std::vector<MUINT8> original = s.linear;
            // Clears what the previous round left behind, so the non-zero count further down
            // covers this copy alone.
            std::fill(s.surface.begin(), s.surface.end(), 0);
            MmSurfaceCopyRequest in = s.Request(0, {left, top, right, bottom}, linLeft, linTop, pitch);
            ASSERT_EQ(CopySurfaceRegion(&s.dev.device, &in), MTRUE);
            MmSurfaceAddressing& a = s.addr;
            size_t placed = 0;
            for (MINT32 y = top; y < bottom; ++y)
                for (MINT32 x = left; x < right; ++x) {
                    const MUINT64 A = a.Address(0, x, y, 0);
                    // Surface coordinates become linear ones by removing the rectangle's origin
                    // and adding the linear one. With left 10 and top 4, element (11, 5) is
                    // expected from linear row 2, column 3.
                    const MUINT8* want = &original[(linTop + y - top) * pitch + (linLeft + x - left) * bytes];
                    ASSERT_EQ(std::memcmp(&s.surface[A], want, bytes), 0)
                        << "format " << c.format << " M " << c.m << " element " << x << "," << y;
                    placed += bytes;
                }
            // Nothing else was written.
            size_t nonzero = 0;
            for (MUINT8 v : s.surface) nonzero += v != 0;
            // The bound is not an equality because random source bytes can themselves be zero.
            EXPECT_LE(nonzero, placed);

            // Wiping the linear buffer means that the matching bytes below must have come back
            // from the surface.
            std::fill(s.linear.begin(), s.linear.end(), 0);
            MmSurfaceCopyRequest out = s.Request(1, {left, top, right, bottom}, linLeft, linTop, pitch);
            ASSERT_EQ(CopySurfaceRegion(&s.dev.device, &out), MTRUE);
            for (MINT32 y = 0; y < bottom - top; ++y) {
                const size_t at = (linTop + y) * pitch + linLeft * bytes;
                // Compares the rectangle's own bytes in each row; the spare columns were cleared
                // above and are left out.
                ASSERT_EQ(std::memcmp(&s.linear[at], &original[at], (right - left) * bytes), 0)
                    << "format " << c.format << " M " << c.m << " row " << y;
            }
        }
    }
}

// Formats whose unit is not a whole byte per element: 1-bit and the 4 x 4
// block formats. A full-surface round trip gives the original bytes.
TEST(SwizzleCopy, BitAndBlockFormatsRoundTrip) {
    const CopyCase cases[] = {
        {0, 0, 0, 1, 1024, 64, 1, 0}, {2, 0, 0, 1, 256, 32, 1, 0},  {0, 1, 16, 1, 256, 128, 1, 0},
        {2, 0, 16, 1, 64, 32, 1, 0},  {1, 0, 21, 1, 256, 64, 1, 0}, {2, 0, 23, 1, 64, 32, 1, 0},
        {0, 0, 16, 0, 64, 16, 1, 0},
    };
    for (const CopyCase& c : cases) {
        Rig s(c.m, c.q, c.format, c.mode, c.w, c.h, c.d);
        // Enough to tell the two kinds apart in this table, where format 0 is the 1-bit one and
        // the others are all block formats.
        const bool block = c.format != 0;
        // Linear rows: one byte per 8 bits; a block row (4 pixel rows) per step of 4.
        const MUINT32 rowBytes = block ? c.w * 4 * s.layout.m_uiBitsPerElement / 8 : c.w / 8;
        // The pitch counts bytes per pixel row even for blocks. At 4 bits per element and width
        // 256, a block row takes 256 * 4 * 4 / 8 = 512 bytes, so the pitch is 128 and block rows
        // start at 0, 512, 1024 as y goes 0, 4, 8.
        const MUINT32 pitch = block ? rowBytes / 4 : rowBytes;
        s.linear = Random(pitch * c.h, c.format + c.m);
        const std::vector<MUINT8> original = s.linear;
        MmSurfaceCopyRequest in = s.Request(0, {0, 0, 0, 0}, 0, 0, pitch);
        // The rectangles passed in are empty, so the extent has to come from this flag.
        in.m_uiFlags = MM_COPY_WHOLE;
        ASSERT_EQ(CopySurfaceRegion(&s.dev.device, &in), MTRUE);
        std::fill(s.linear.begin(), s.linear.end(), 0);
        MmSurfaceCopyRequest out = s.Request(1, {0, 0, 0, 0}, 0, 0, pitch);
        out.m_uiFlags = MM_COPY_WHOLE;
        ASSERT_EQ(CopySurfaceRegion(&s.dev.device, &out), MTRUE);
        // The whole buffers can be compared because these rows have no padding: all bytes of the
        // linear buffer belong to the surface.
        EXPECT_EQ(s.linear, original) << "format " << c.format << " M " << c.m;
    }
}

// Boxes over slices: the linear side's front slice and slice pitch, and the
// surface side's slices through z.
TEST(SwizzleCopy, BoxesCopySlices) {
    for (MUINT32 m : {0u, 2u}) {
        Rig s(m, 0, 2, 1, 128, 64, 4);
        // The order is left, top, right, bottom, front, back, with the far edges exclusive: 64 x
        // 32 elements in slices 1 to 3.
        const MINT32 box[6] = {8, 4, 72, 36, 1, 4};
        const MUINT32 pitch = 64 * 4, slicePitch = pitch * 32;
        // Five slices, as the linear box ends at slice 5. Its first two are not copied, so
        // ignoring the front slice would pick up different random data.
        s.linear = Random(slicePitch * 5, 11);
        const std::vector<MUINT8> original = s.linear;
        MmSurfaceCopyRequest r = s.Request(0, {0, 0, 0, 0}, 0, 0, pitch);
        r.m_uiFlags = MM_COPY_BOXES;
        std::memcpy(r.m_aiDstBox, box, sizeof box);
        const MINT32 linBox[6] = {0, 0, 64, 32, 2, 5};
        std::memcpy(r.m_aiSrcBox, linBox, sizeof linBox);
        r.m_uiLinearSlicePitch = slicePitch;
        ASSERT_EQ(CopySurfaceRegion(&s.dev.device, &r), MTRUE);
        for (MUINT32 z = 1; z < 4; ++z)
            for (MUINT32 y = 4; y < 36; ++y)
                for (MUINT32 x = 8; x < 72; x += 7) {
                    const MUINT64 A = s.addr.Address(0, x, y, z);
                    // Surface slice 1 pairs with linear slice 2. The first element checked, (8, 4,
                    // 1), is expected at 2 * 8192 = 16384.
                    const size_t L = (2 + z - 1) * slicePitch + (y - 4) * pitch + (x - 8) * 4;
                    ASSERT_EQ(std::memcmp(&s.surface[A], &original[L], 4), 0) << x << "," << y << "," << z;
                }
    }
}

// Offsets: x and y offsets move the surface rectangle; the surface offset
// moves every surface address.
TEST(SwizzleCopy, OffsetsMoveTheSurfaceSide) {
    Rig s(0, 0, 2, 1, 256, 64, 1);
    s.linear = Random(64 * 4 * 16, 5);
    // Larger than the surface by the offset used below, so the moved copy still fits.
    std::vector<MUINT8> moved(s.surface.size() + 8192, 0);
    MmSurfaceCopyRequest r = s.Request(0, {0, 0, 64, 16}, 0, 0, 64 * 4);
    r.m_uiFlags = MM_COPY_ADD_X | MM_COPY_ADD_Y | MM_COPY_ADD_OFFSET;
    // The rectangle 0..64 x 0..16 becomes 32..96 x 16..32 on the surface, while the linear side
    // still starts at its origin.
    r.m_uiXOffset = 32;
    r.m_uiYOffset = 16;
    r.m_uiSurfaceOffset = 8192;
    r.m_pbSurfaceMemory = moved.data();
    r.m_ullSurfaceBytes = moved.size();
    ASSERT_EQ(CopySurfaceRegion(&s.dev.device, &r), MTRUE);
    for (MUINT32 y = 0; y < 16; ++y)
        for (MUINT32 x = 0; x < 64; ++x) {
            const MUINT64 A = s.addr.Address(0, x + 32, y + 16, 0) + 8192;
            ASSERT_EQ(std::memcmp(&moved[A], &s.linear[y * 256 + x * 4], 4), 0);
        }
}

// With the page table, each surface page goes to its own physical page,
// also where a piece starts inside one page and runs into the next.
TEST(SwizzleCopy, PageTableSendsEveryPageToItsEntry) {
    for (const CopyCase& c : {CopyCase{0, 0, 2, 0, 1000, 20, 1, 0}, CopyCase{0, 0, 2, 1, 256, 64, 1, 0}}) {
        Rig s(c.m, c.q, c.format, c.mode, c.w, c.h, c.d);
        // Rounds up so that a partly used last page also gets an entry: 80000 bytes need 20 pages.
        const MUINT32 pages = static_cast<MUINT32>((s.surface.size() + 4095) / 4096);
        std::vector<MUINT32> table(pages), order(pages);
        for (MUINT32 i = 0; i < pages; ++i) order[i] = i;
        // Standard libraries may shuffle differently for the same seed. That does no harm here,
        // since the table and the check both read the order actually produced.
        std::shuffle(order.begin(), order.end(), std::mt19937(3));
        // An entry holds the physical page number from bit 12 up, with bit 3 marking it valid:
        // page 5 gives 0x5008.
        for (MUINT32 i = 0; i < pages; ++i) table[i] = (order[i] << 12) | 8;
        s.linear = Random(c.w * 4 * c.h, 9);
        std::vector<MUINT8> physical(pages * 4096, 0);
        MmSurfaceCopyRequest r = s.Request(0, {0, 0, MINT32(c.w), MINT32(c.h)}, 0, 0, c.w * 4);
        r.m_uiFlags = MM_COPY_PAGE_TABLE;
        r.m_puiPageTable = table.data();
        r.m_uiPageCount = pages;
        r.m_pbSurfaceMemory = physical.data();
        r.m_ullSurfaceBytes = physical.size();
        ASSERT_EQ(CopySurfaceRegion(&s.dev.device, &r), MTRUE);
        // The same copy without a table fills s.surface, which then serves as the reference for
        // the paged result.
        MmSurfaceCopyRequest flat = s.Request(0, {0, 0, MINT32(c.w), MINT32(c.h)}, 0, 0, c.w * 4);
        ASSERT_EQ(CopySurfaceRegion(&s.dev.device, &flat), MTRUE);
        // The upper bits of the address select the page and the low 12 bits are kept. If surface
        // page 1 went to physical page 5, byte 0x1234 is looked up at 0x5234.
        for (size_t a = 0; a < s.surface.size(); ++a)
            ASSERT_EQ(physical[(order[a >> 12] << 12) | (a & 0xFFF)], s.surface[a])
                << "mode " << c.mode << " byte " << a;

        // A page without a valid entry: refused, nothing written.
        std::fill(physical.begin(), physical.end(), 0);
        // Only the last entry loses its valid bit. A copy that checked entries as it went would
        // already have written the earlier pages, which the zero check below would show.
        table[pages - 1] &= ~8u;
        ASSERT_EQ(CopySurfaceRegion(&s.dev.device, &r), MFALSE);
        for (MUINT8 v : physical) ASSERT_EQ(v, 0);
    }
}

// Formats 61 and 62: the two halves of an element lie 128 bytes apart.
TEST(SwizzleCopy, SplitElementHalves) {
    Rig s(0, 0, 61, 1, 64, 32, 1);
    s.linear = Random(64 * 8 * 32, 21);
    MmSurfaceCopyRequest r = s.Request(0, {0, 0, 64, 32}, 0, 0, 64 * 8);
    ASSERT_EQ(CopySurfaceRegion(&s.dev.device, &r), MTRUE);
    for (MUINT32 y = 0; y < 32; ++y)
        for (MUINT32 x = 0; x < 64; ++x) {
            const MUINT64 A = s.addr.Address(0, x, y, 0);
            const MUINT8* lin = &s.linear[y * 512 + x * 8];
            ASSERT_EQ(std::memcmp(&s.surface[A], lin, 4), 0);
            // The address function gives the place of the first half only; the second 4 bytes are
            // found by adding 128 to it.
            ASSERT_EQ(std::memcmp(&s.surface[A + 128], lin + 4, 4), 0);
        }
    const std::vector<MUINT8> original = s.linear;
    std::fill(s.linear.begin(), s.linear.end(), 0);
    MmSurfaceCopyRequest back = s.Request(1, {0, 0, 64, 32}, 0, 0, 64 * 8);
    ASSERT_EQ(CopySurfaceRegion(&s.dev.device, &back), MTRUE);
    EXPECT_EQ(s.linear, original);
}

TEST(SwizzleCopy, ByteSwapAtTheDestination) {
    // 16-bit elements of a layout with init flag bit 2: 11 22 33 44 -> 22 11 44 33.
    Rig s(0, 0, 70, 0, 8, 1, 1, MM_INIT_BIT2);
    // One linear row of 16 bytes, of which the two-element rectangle copies the first four.
    s.linear = {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    MmSurfaceCopyRequest r = s.Request(0, {0, 0, 2, 1}, 0, 0, 16);
    r.m_uiFlags = MM_COPY_SWAP;
    ASSERT_EQ(CopySurfaceRegion(&s.dev.device, &r), MTRUE);
    EXPECT_EQ(std::vector<MUINT8>(s.surface.begin(), s.surface.begin() + 4),
              (std::vector<MUINT8>{0x22, 0x11, 0x44, 0x33}));
    // Without the layout's flag the swap flag does nothing.
    Rig plain(0, 0, 70, 0, 8, 1, 1);
    plain.linear = s.linear;
    MmSurfaceCopyRequest p = plain.Request(0, {0, 0, 2, 1}, 0, 0, 16);
    p.m_uiFlags = MM_COPY_SWAP;
    ASSERT_EQ(CopySurfaceRegion(&plain.dev.device, &p), MTRUE);
    EXPECT_EQ(plain.surface[0], 0x11);

    struct Row {
        MUINT32 bpp;
        std::vector<MUINT8> in, out;
    };
    const Row rows[] = {
        {16, {1, 2, 3, 4, 5, 6}, {2, 1, 4, 3, 6, 5}},
        {32, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}},
        {8, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {64, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Row& row : rows) {
        std::vector<MUINT8> v = row.in;
        // The last argument is a length in bytes, not elements: 6 bytes at 16 bits are three
        // swaps. The 8-bit and 64-bit rows are expected to stay as they are.
        SwapElementBytes(v.data(), row.bpp, static_cast<MUINT32>(v.size()));
        EXPECT_EQ(v, row.out) << row.bpp;
    }
}

TEST(SwizzleCopy, ClipClampsToTheSurface) {
    Rig s(0, 0, 2, 1, 100, 40, 1);
    s.linear = Random(200 * 4 * 60, 13);
    // The linear rectangle comes out as {-5, -5, 195, 55}. The check below expects its origin to
    // be clamped to 0 on its own, not shifted by the 20 columns and 10 rows cut from the surface
    // side.
    MmSurfaceCopyRequest r = s.Request(0, {-20, -10, 180, 50}, -5, -5, 200 * 4);
    r.m_uiFlags = MM_COPY_CLIP;
    ASSERT_EQ(CopySurfaceRegion(&s.dev.device, &r), MTRUE);
    // The clamped rectangle 0..100 x 0..40 from linear origin (0, 0).
    for (MUINT32 y = 0; y < 40; ++y)
        for (MUINT32 x = 0; x < 100; x += 9)
            ASSERT_EQ(std::memcmp(&s.surface[s.addr.Address(0, x, y, 0)], &s.linear[y * 800 + x * 4], 4), 0);
}

// Requests that would reach outside the surface, its memory or the linear
// buffer are refused whole: false, and neither side changes.
TEST(SwizzleCopy, BadRequestsAreRefusedBeforeAnyByteMoves) {
    struct Row {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything; an edit
        // works through its two arguments alone.
        void (*edit)(MmSurfaceCopyRequest&, MmSurfaceLayout&);
    };
    const Row rows[] = {
        {"rectangle past the pitch", [](MmSurfaceCopyRequest& r, MmSurfaceLayout&) { r.m_oDstRect.right = 300; }},
        {"negative rectangle", [](MmSurfaceCopyRequest& r, MmSurfaceLayout&) { r.m_oDstRect.left = -8; }},
        {"negative linear origin", [](MmSurfaceCopyRequest& r, MmSurfaceLayout&) { r.m_oSrcRect.top = -1; }},
        {"linear buffer too small", [](MmSurfaceCopyRequest& r, MmSurfaceLayout&) { r.m_ullLinearBytes -= 1; }},
        {"surface memory too small", [](MmSurfaceCopyRequest& r, MmSurfaceLayout&) { r.m_ullSurfaceBytes -= 4096; }},
        {"surface offset past the memory",
         [](MmSurfaceCopyRequest& r, MmSurfaceLayout&) {
             r.m_uiFlags |= MM_COPY_ADD_OFFSET;
             // The rig's memory ends exactly at the surface's upper bound, so even 256 bytes of
             // offset reach past it.
             r.m_uiSurfaceOffset = 0x100;
         }},
        {"base near 4 GiB",
         [](MmSurfaceCopyRequest& r, MmSurfaceLayout&) {
             r.m_uiSurfaceAddress = 0xFFFFF000u;
             // Claims a full 4 GiB so that the memory size is not the reason for refusal: the base
             // leaves 4096 bytes below 4 GiB and the surface needs at least 65536. The real buffer
             // is far smaller, so the refusal must come before any access.
             r.m_ullSurfaceBytes = 1ull << 32;
         }},
        {"x offset wraps nothing",
         [](MmSurfaceCopyRequest& r, MmSurfaceLayout&) {
             r.m_uiFlags |= MM_COPY_ADD_X;
             // In 32-bit arithmetic this offset would act as -16 and turn 0..256 into -16..240.
             // The sum must be refused rather than wrapped.
             r.m_uiXOffset = 0xFFFFFFF0u;
         }},
        {"format without a copy", [](MmSurfaceCopyRequest&, MmSurfaceLayout& l) { l.m_uiFormat = 96; }},
        {"layout not initialised", [](MmSurfaceCopyRequest&, MmSurfaceLayout& l) { l.m_uiState = 0; }},
        {"page table too short",
         [](MmSurfaceCopyRequest& r, MmSurfaceLayout&) {
             // Static because the request keeps just the pointer and is used after the lambda has
             // returned. The single entry is valid, but 256 x 64 elements of 4 bytes fill 16
             // pages.
             static const MUINT32 table[1] = {8};
             r.m_uiFlags |= MM_COPY_PAGE_TABLE;
             r.m_puiPageTable = table;
             r.m_uiPageCount = 1;
         }},
    };
    for (const Row& row : rows) {
        for (MUINT32 dir : {0u, 1u}) {
            // A new rig for each run, since some edits change the layout itself.
            Rig s(0, 0, 2, 1, 256, 64, 1);
            s.linear = Random(256 * 4 * 64, 17);
            // A known non-zero fill shows both stray data and stray clearing.
            std::fill(s.surface.begin(), s.surface.end(), 0x5A);
            const std::vector<MUINT8> lin = s.linear, surf = s.surface;
            // Edits name the surface side as the destination; turned round
            // for the other direction.
            MmSurfaceCopyRequest probe = s.Request(0, {0, 0, 256, 64}, 0, 0, 256 * 4);
            row.edit(probe, s.layout);
            if (dir == 1) {
                // With direction 1 the source is the surface, so the swap keeps each edit on the
                // side it was written for.
                std::swap(probe.m_oSrcRect, probe.m_oDstRect);
                probe.m_uiDirection = 1;
            }
            EXPECT_EQ(CopySurfaceRegion(&s.dev.device, &probe), MFALSE) << row.what << " dir " << dir;
            EXPECT_EQ(s.linear, lin) << row.what;
            EXPECT_EQ(s.surface, surf) << row.what;
        }
    }
}

}  // namespace

// The banded copy of whole swizzle periods against the piece-by-piece walk
// (taken here through an identity page table): the same bytes in the same
// places, for every element size and both tile shapes, regions starting and
// ending inside periods and bands, clipped regions and a surface offset.
TEST(SwizzleCopy, BandedCopyMatchesPieceByPieceWalk) {
    const CopyCase cases[] = {
        {0, 0, 2, 1, 1024, 40, 1, 0},  {2, 0, 2, 1, 1024, 40, 1, 0},
        {1, 1, 2, 1, 640, 24, 1, 0},   {0, 1, 70, 1, 768, 40, 1, 0},
        {0, 0, 48, 1, 1024, 24, 1, 0}, {2, 0, 48, 1, 1024, 40, 1, 0},
        {0, 0, 56, 1, 512, 24, 1, 0},  {2, 0, 56, 1, 512, 40, 1, 0},
        {2, 0, 52, 1, 512, 24, 1, 0},  {0, 0, 2, 1, 512, 24, 1, MM_INIT_CLASS3},
        {0, 1, 16, 1, 512, 72, 1, 0},  {2, 0, 21, 1, 512, 40, 1, 0},
    };
    struct Region {
        Rect32 rect;
        MUINT32 flags;
    };
    std::mt19937 rng(29);
    for (const CopyCase& c : cases) {
        Rig s(c.m, c.q, c.format, c.mode, c.w, c.h, c.d, c.flags);
        const MINT32 w = MINT32(c.w), h = MINT32(c.h);
        const Region regions[] = {
            {{0, 0, w, h}, 0},
            {{37, 5, w - 19, h - 3}, 0},
            {{-40, -7, w + 50, h + 9}, MM_COPY_CLIP},
            {{8, 1, w - 8, h - 1}, MM_COPY_ADD_OFFSET},
        };
        // One page plus 640 bytes: the offset is a multiple neither of the page size nor of 256,
        // so the moved surface does not line up with pages.
        constexpr MUINT32 kOffset = 4096 + 640;
        // Sixteen bytes is the largest element size in the table, so one pitch serves all cases;
        // the 64 extra columns leave room for the linear start at column 3.
        const MUINT32 pitch = (c.w + 64) * 16;
        const size_t surfaceBytes = s.surface.size() + kOffset;
        const MUINT32 pages = static_cast<MUINT32>((surfaceBytes + 4095) / 4096);
        std::vector<MUINT32> identity(pages);
        // Entry i names page i, so translation changes no address and any difference between the
        // two results comes from the way the copy walks.
        for (MUINT32 i = 0; i < pages; ++i) identity[i] = (i << 12) | 8;
        // Random contents on both sides, instead of zeros, also reveal writes outside the region.
        const std::vector<MUINT8> surface = Random(surfaceBytes, rng());
        const std::vector<MUINT8> linear = Random(size_t(pitch) * (c.h + 16), rng());
        for (const Region& g : regions) {
            for (MUINT32 dir : {0u, 1u}) {
                std::vector<MUINT8> results[2][2];  // [walk][surface, linear]
                for (int walk = 0; walk < 2; ++walk) {
                    std::vector<MUINT8> surf = surface;
                    // Restored before Request takes its pointer and length, so both walks start
                    // from identical data.
                    s.linear = linear;
                    MmSurfaceCopyRequest r = s.Request(dir, g.rect, 3, 2, pitch);
                    r.m_uiFlags = g.flags;
                    // Filled in for all regions, though only the last one sets the flag that goes
                    // with it.
                    r.m_uiSurfaceOffset = kOffset;
                    r.m_pbSurfaceMemory = surf.data();
                    r.m_ullSurfaceBytes = surf.size();
                    if (walk) {
                        r.m_uiFlags |= MM_COPY_PAGE_TABLE;
                        r.m_puiPageTable = identity.data();
                        r.m_uiPageCount = pages;
                    }
                    ASSERT_EQ(CopySurfaceRegion(&s.dev.device, &r), MTRUE)
                        << "format " << c.format << " M " << c.m << " walk " << walk;
                    results[walk][0] = std::move(surf);
                    results[walk][1] = s.linear;
                }
                // Both buffers are compared, so a walk that alone disturbed its source side or
                // bytes around the region would show up too.
                const bool same = results[0][0] == results[1][0] && results[0][1] == results[1][1];
                EXPECT_TRUE(same) << "format " << c.format << " M " << c.m << " direction " << dir << " region "
                                  << g.rect.left << "," << g.rect.top << " flags " << g.flags;
                // The copy did move bytes.
                EXPECT_NE(dir == 1 ? results[0][1] : results[0][0], dir == 1 ? linear : surface);
            }
        }
    }
}
