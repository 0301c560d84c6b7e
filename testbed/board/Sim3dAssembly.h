// Primitive assembly of the simulated board's 3D path: the vertex numbers
// that the draw packets name, in order, become points, lines and triangles
// by the primitive class of register 0x22 (bits 0-3).
//
// The packets:
//   - 0x23 {first, end}: the vertex numbers first .. end - 1;
//   - 0x22 {a, b, c, d}: the four vertex numbers as written;
//   - 0x26 / 0x27 {address, end}: the 16- or 32-bit indices read from board
//     memory in [address, end) (IndexBytes: a 16-bit packet's end names
//     whole dwords, its bit 1 an end in the middle of the last one).
// Every vertex number is clamped to the draw bounds, register 0x19 (lowest)
// and 0x18 (one past the highest), the rule the CPU fetch of the same
// driver applies to indices.
//
// Continuation: a draw packet starts a new primitive, except that a packet
// right after another draw packet (no register write between them)
// continues it when either of the two is a list packet. That is how the
// driver's packets read: a fan drawn whole is one range from its centre,
// and a fan continued in a new batch is a list packet {centre, three rim
// vertices} that a range packet continues; a line loop's last batch is a range that a list packet of the
// last vertices, padded with vertex 0, continues, the padding closing the
// loop; a strip or fan continued in a new batch re-sends its overlap
// vertices in a range packet of its own, which starts anew. A repeated
// vertex makes a primitive of no length or area, which covers no pixel.
//
// Classes and what each vertex v (the n-th of its primitive, from 0) adds;
// p1, p2 and p3 are the vertices 1, 2 and 3 before it, c the first, and the
// provoking vertex (flat shading) is GL's:
//   0 points: the point v;
//   1 line list: at odd n the line (p1, v);
//   2 line strip: from n = 1 the line (p1, v);
//   3 triangle list: at n mod 3 = 2 the triangle (p2, p1, v);
//   4 triangle strip: from n = 2 the triangle (p2, p1, v), (p1, p2, v) at odd
//     n, so that every triangle keeps the first one's winding;
//   5 triangle fan: from n = 2 the triangle (c, p1, v);
//   6 quads: at n mod 4 = 3 the quad (p3, p2, p1, v) as (p3, p2, v) and
//     (p2, p1, v), v provoking both;
//   7 quad strip: at odd n from 3 the quad (p3, p2, v, p1) as (p3, p2, v) and
//     (p1, p3, v);
//   13 polygon: as a fan, its first vertex provoking.
// A class without a row is refused with its number.
//
// Polygons drawn as lines or points: each triangle carries which of its
// edges (edge i from its vertex i to vertex i + 1) are edges of the GL
// polygon it was assembled from, and which of its vertices are that
// polygon's own vertices met here first. A triangle of a list, strip or fan
// is a polygon of its own: all three of each. A quad's or a quad strip's
// two triangles share the diagonal, which neither draws, and the second
// brings only the one vertex the first has not; a polygon's triangles
// bring the rim edge (p1, v) and the vertex v, its first also the edge
// (c, p1) and the vertices c and p1, and its last the closing edge (v, c),
// known only when the polygon ends: each triangle takes the closing edge
// until the next one of its polygon comes and takes it over. A polygon
// continued from an earlier packet drew that packet's closing edge with
// it: its triangles say so (`continued`), for the pass to refuse.
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tb {

class Sim3dAssembly {
public:
    enum class Kind : std::uint8_t { Point, Line, Triangle };
    struct Primitive {
        Kind kind = Kind::Point;
        std::uint32_t count = 1;      // vertices used of v
        std::uint32_t v[3] = {};      // vertex numbers, in winding order
        std::uint32_t provoking = 0;  // the vertex number whose inputs a flat primitive takes
        std::uint8_t edges = 7;       // bit i: the edge v[i] to v[(i + 1) % 3] bounds the GL polygon
        std::uint8_t corners = 7;     // bit i: v[i] is a vertex of the GL polygon first met here
        bool continued = false;       // a polygon whose closing edge an earlier packet drew
        bool operator==(const Primitive& o) const {
            if (kind != o.kind || count != o.count || provoking != o.provoking) return false;
            for (std::uint32_t i = 0; i < count; ++i)
                if (v[i] != o.v[i]) return false;
            return true;
        }
    };
    // Board memory: a pointer to `bytes` bytes at a board address, or null.
    using Access = std::function<std::uint8_t*(std::uint32_t address, std::uint32_t bytes)>;

    // A draw packet names at most this many vertices: a range or index span
    // longer than any vertex or command buffer the driver makes is refused
    // before anything is assembled.
    static constexpr std::uint32_t kMaxVertices = 1u << 20;

    // The bytes [*begin, *end) an index packet (0x26 or 0x27, data {address,
    // end}) reads. 32-bit indices end at the end word. A 16-bit packet's end
    // word is the dword-aligned start plus whole dwords, with bit 1 set when
    // the data ends in the middle of its last dword (the last dword's upper
    // half is no index) and bit 0 set when it starts in the middle of its
    // first dword. False when the words name no byte range.
    static bool IndexBytes(std::uint32_t op, const std::vector<std::uint32_t>& data, std::uint32_t* begin,
                           std::uint32_t* end) {
        if (data.size() != 2) return false;
        *begin = data[0];
        *end = data[1];
        if (op == 0x26) {
            *end = data[1] & ~3u;
            if ((data[1] & 2) != 0 && *end < 2) return false;
            if ((data[1] & 2) != 0) *end -= 2;
            if ((data[1] & 1) != 0 && *begin > 0xFFFFFFFDu) return false;
            if ((data[1] & 1) != 0) *begin += 2;
        }
        return *end >= *begin;
    }

    // A register write came between two packets: the next packet starts anew.
    void Break() { lastWasDraw_ = false; }

    // One draw packet of primitive class `cls` with the draw bounds [lo, hi):
    // appends its primitives to `out`. False with the reason in Error() when
    // the packet cannot be assembled (nothing is appended then).
    bool Packet(std::uint32_t cls, std::uint32_t header, const std::vector<std::uint32_t>& data, std::uint32_t lo,
                std::uint32_t hi, const Access& at, std::vector<Primitive>* out) {
        error_.clear();
        const std::uint32_t op = (header >> 24) & ~0x40u;
        const bool list = op == 0x22;
        if (!Known(cls)) return Fail("primitive class " + std::to_string(cls) + " has no assembly");
        std::vector<std::uint32_t> numbers;
        switch (op) {
        case 0x23:
            if (data.size() != 2) return Fail("a range packet of " + std::to_string(data.size()) + " data words");
            if (data[1] < data[0]) return Fail("a range that ends before it starts");
            if (data[1] - data[0] > kMaxVertices)
                return Fail("a range of " + std::to_string(data[1] - data[0]) + " vertices");
            for (std::uint32_t k = data[0]; k != data[1]; ++k) numbers.push_back(k);
            break;
        case 0x22:
            if (data.size() != 4) return Fail("a list packet of " + std::to_string(data.size()) + " data words");
            numbers = data;
            break;
        case 0x26:
        case 0x27: {
            const std::uint32_t size = op == 0x26 ? 2 : 4;
            if (data.size() != 2) return Fail("an index packet of " + std::to_string(data.size()) + " data words");
            std::uint32_t begin = 0, end = 0;
            if (!IndexBytes(op, data, &begin, &end)) return Fail("index data that ends before it starts");
            const std::uint32_t bytes = end - begin;
            if (bytes % size != 0) return Fail("index data of " + std::to_string(bytes) + " bytes");
            if (bytes / size > kMaxVertices) return Fail("index data of " + std::to_string(bytes / size) + " indices");
            const std::uint8_t* p = bytes != 0 && at ? at(begin, bytes) : nullptr;
            if (bytes != 0 && p == nullptr) return Fail("index data outside board memory");
            for (std::uint32_t k = 0; k < bytes; k += size) {
                std::uint32_t i = p[k] | std::uint32_t(p[k + 1]) << 8;
                if (size == 4) i |= std::uint32_t(p[k + 2]) << 16 | std::uint32_t(p[k + 3]) << 24;
                numbers.push_back(i);
            }
            break;
        }
        default: {
            char b[48];
            std::snprintf(b, sizeof b, "draw packet %08X has no vertex numbers", header);
            return Fail(b);
        }
        }
        if (hi <= lo) return Fail("empty draw bounds [" + std::to_string(lo) + ", " + std::to_string(hi) + ")");
        const bool continues = lastWasDraw_ && (list || lastWasList_) && cls == class_;
        if (!continues) n_ = 0;
        // A polygon's last triangle can take back its closing edge only
        // while it is still in the list this packet appends to.
        openPolygon_ = continues && class_ == 13 && n_ > 2;
        if (out != lastOut_ || lastPolygonTriangle_ >= out->size()) havePolygonTriangle_ = false;
        lastOut_ = out;
        class_ = cls;
        for (std::uint32_t v : numbers) Add(v < lo ? lo : v >= hi ? hi - 1 : v, out);
        lastWasDraw_ = true;
        lastWasList_ = list;
        return true;
    }

    const std::string& Error() const { return error_; }

private:
    static bool Known(std::uint32_t cls) { return cls <= 7 || cls == 13; }

    void Emit(std::vector<Primitive>* out, Kind kind, std::uint32_t a, std::uint32_t b, std::uint32_t c,
              std::uint32_t provoking, std::uint8_t edges = 7, std::uint8_t corners = 7) {
        Primitive p;
        p.kind = kind;
        p.count = kind == Kind::Point ? 1 : kind == Kind::Line ? 2 : 3;
        p.v[0] = a, p.v[1] = b, p.v[2] = c;
        p.provoking = provoking;
        p.edges = edges;
        p.corners = corners;
        out->push_back(p);
    }

    // The polygon's triangle (c, p1, v) at its n-th vertex (n >= 2).
    void EmitPolygonTriangle(std::vector<Primitive>* out, std::uint32_t n, std::uint32_t v) {
        if (n > 2 && havePolygonTriangle_) (*out)[lastPolygonTriangle_].edges &= std::uint8_t(~4u);
        const bool continued = n > 2 && !havePolygonTriangle_ && openPolygon_;
        Emit(out, Kind::Triangle, c_, p1_, v, c_, std::uint8_t(n == 2 ? 7 : 6), std::uint8_t(n == 2 ? 7 : 4));
        out->back().continued = continued;
        lastPolygonTriangle_ = out->size() - 1;
        havePolygonTriangle_ = true;
    }

    void Add(std::uint32_t v, std::vector<Primitive>* out) {
        const std::uint32_t n = n_;
        if (n == 0) c_ = v;
        switch (class_) {
        case 0: Emit(out, Kind::Point, v, 0, 0, v); break;
        case 1:
            if (n % 2 == 1) Emit(out, Kind::Line, p1_, v, 0, v);
            break;
        case 2:
            if (n >= 1) Emit(out, Kind::Line, p1_, v, 0, v);
            break;
        case 3:
            if (n % 3 == 2) Emit(out, Kind::Triangle, p2_, p1_, v, v);
            break;
        case 4:
            if (n >= 2) {
                if (n % 2 == 0)
                    Emit(out, Kind::Triangle, p2_, p1_, v, v);
                else
                    Emit(out, Kind::Triangle, p1_, p2_, v, v);
            }
            break;
        case 5:
            if (n >= 2) Emit(out, Kind::Triangle, c_, p1_, v, v);
            break;
        case 13:
            if (n >= 2) EmitPolygonTriangle(out, n, v);
            break;
        case 6:
            // The quad (p3, p2, p1, v): the diagonal (p2, v) is inner.
            if (n % 4 == 3) {
                Emit(out, Kind::Triangle, p3_, p2_, v, v, 5, 7);
                Emit(out, Kind::Triangle, p2_, p1_, v, v, 3, 2);
            }
            break;
        case 7:
            // The quad (p3, p2, v, p1): the diagonal (p3, v) is inner.
            if (n >= 3 && n % 2 == 1) {
                Emit(out, Kind::Triangle, p3_, p2_, v, v, 3, 7);
                Emit(out, Kind::Triangle, p1_, p3_, v, v, 5, 1);
            }
            break;
        default: break;
        }
        p3_ = p2_, p2_ = p1_, p1_ = v;
        ++n_;
    }

    bool Fail(const std::string& why) {
        error_ = why;
        return false;
    }

    std::uint32_t class_ = 0, n_ = 0, c_ = 0, p1_ = 0, p2_ = 0, p3_ = 0;
    bool lastWasDraw_ = false, lastWasList_ = false;
    // The last triangle of the open polygon, in the list `lastOut_`.
    const std::vector<Primitive>* lastOut_ = nullptr;
    std::size_t lastPolygonTriangle_ = 0;
    bool havePolygonTriangle_ = false, openPolygon_ = false;
    std::string error_;
};

}  // namespace tb
