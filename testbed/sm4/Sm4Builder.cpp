/*
 * Encodes operands and instructions into shader-model-4.0 tokens, collects them in a body and can
 * wrap the result in a checksummed container for an external command to read. Operand::Encode
 * turns one operand into words, Op joins such words behind an opcode token carrying their length,
 * and Tokens puts the version and total length in front. Op, Raw and CustomData append to the
 * body, so call order is stream order. Tokens and Container leave the builder unchanged and
 * reflect what the body holds when they are called.
 */
#include "testbed/sm4/Sm4Builder.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sm4tb {

// Copies the bit pattern instead of converting the value: F(1.0f) is 0x3F800000.
uint32_t F(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// ---- operands

Operand& Operand::Swz(const char* s) {
    auto lane = [](char c) -> uint32_t { return c == 'x' ? 0 : c == 'y' ? 1 : c == 'z' ? 2 : 3; };
    if (s[1] == 0) {
        comps = 2;
        select = 2;
        bits = lane(s[0]);
        return *this;
    }
    comps = 2;
    // Two bits per letter, the first letter lowest: "xyzw" becomes 0 | 1<<2 | 2<<4 | 3<<6 = 0xE4.
    // Places left out of a shorter string stay 0, which selects x.
    select = 1;
    bits = 0;
    for (int i = 0; i < 4 && s[i] != 0; ++i) bits |= lane(s[i]) << (2 * i);
    return *this;
}

// Encodes o at once, so later changes to it have no effect here. An index that already exists gets
// its immediate part replaced by base; indices skipped by the resize become 0 with no relative
// part.
Operand& Operand::Rel(uint32_t i, const Operand& o, uint32_t base) {
    if (relative.size() <= i) relative.resize(i + 1);
    relative[i] = o.Encode();
    if (indices.size() <= i) indices.resize(i + 1);
    indices[i] = base;
    return *this;
}

// Word order is operand token, extended tokens, immediates, then indices. CB(0, 3).Swz("xyzw")
// gives 2 | 1<<2 | 0xE4<<4 | 8<<12 | 2<<20 = 0x00208E46, followed by 0 and 3.
std::vector<uint32_t> Operand::Encode() const {
    std::vector<uint32_t> t;
    uint32_t tok = comps & 3;
    if (comps == 2) tok |= (select << 2) | (bits << 4);
    tok |= (type & 0xFF) << 12;
    // These types are written without indices, whatever the list holds. Type 12 is not among them,
    // but ODepth gives it an empty list, so its dimension is 0 too.
    const bool indexed = type != 4 && type != 5 && type != 11 && type != 13;
    const uint32_t dim = indexed ? static_cast<uint32_t>(indices.size()) : 0;
    tok |= dim << 20;
    for (uint32_t i = 0; i < dim; ++i) {
        const bool rel = i < relative.size() && !relative[i].empty();
        // Three bits per index from bit 22: 0 is an immediate, 2 a relative operand alone, 3 an
        // immediate plus a relative operand. A base of 0 therefore saves a word, and the index
        // loop at the end must use the same test or the token would announce words that do not
        // follow.
        const uint32_t rep = rel ? (indices[i] != 0 ? 3u : 2u) : 0u;
        tok |= rep << (22 + 3 * i);
    }
    const bool ext = modifier != 0 || !rawExtended.empty();
    if (ext) tok |= 0x80000000u;
    t.push_back(tok);
    for (size_t k = 0; k < rawExtended.size(); ++k) {
        // Bit 31 of an extended token announces another one behind it. The modifier token comes
        // last, so it leaves the bit clear.
        const bool more = modifier != 0 || k + 1 < rawExtended.size();
        t.push_back(rawExtended[k] | (more ? 0x80000000u : 0));
    }
    // Negate gives 0x41, absolute 0x81 and both 0xC1.
    if (modifier != 0) t.push_back(1u | (modifier << 6));
    for (uint32_t v : values) t.push_back(v);
    for (uint32_t i = 0; i < dim; ++i) {
        const bool rel = i < relative.size() && !relative[i].empty();
        if (!rel || indices[i] != 0) t.push_back(indices[i]);
        if (rel) t.insert(t.end(), relative[i].begin(), relative[i].end());
    }
    return t;
}

// Leaves the component fields at their defaults, four components with the full mask 0xF, until the
// caller adds Mask, Swz, One or None.
static Operand Reg(uint32_t type, std::initializer_list<uint32_t> idx) {
    Operand o;
    o.type = type;
    o.indices = idx;
    return o;
}

Operand R(uint32_t i) { return Reg(0, {i}); }
Operand V(uint32_t i) { return Reg(1, {i}); }
Operand V2(uint32_t vertex, uint32_t i) { return Reg(1, {vertex, i}); }
Operand O(uint32_t i) { return Reg(2, {i}); }
Operand X(uint32_t array, uint32_t element) { return Reg(3, {array, element}); }
Operand CB(uint32_t slot, uint32_t element) { return Reg(8, {slot, element}); }
Operand ICB(uint32_t element) { return Reg(9, {element}); }
Operand T(uint32_t i) { return Reg(7, {i}).None(); }
Operand S(uint32_t i) { return Reg(6, {i}).None(); }
Operand L(uint32_t i) { return Reg(10, {i}).None(); }
Operand Null() { return Reg(13, {}).None(); }
Operand PrimId() { return Reg(11, {}).One(); }
Operand ODepth() { return Reg(12, {}).One(); }
Operand ImmU(uint32_t x) {
    Operand o = Reg(4, {});
    o.comps = 1;
    o.values = {x};
    return o;
}
Operand ImmU(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    Operand o = Reg(4, {});
    o.comps = 2;
    o.select = 1;
    // The identity swizzle, so the four values are read in the order given.
    o.bits = 0xE4;
    o.values = {x, y, z, w};
    return o;
}
Operand ImmF(float x) { return ImmU(F(x)); }
Operand ImmF(float x, float y, float z, float w) { return ImmU(F(x), F(y), F(z), F(w)); }

// ---- the builder

Builder& Builder::Op(uint32_t opcode, std::initializer_list<Operand> ops, uint32_t controls,
                     std::initializer_list<uint32_t> tail, std::initializer_list<uint32_t> extended) {
    std::vector<uint32_t> t;
    // Placeholder for the opcode token, whose length field is known only once everything else has
    // been appended.
    t.push_back(0);
    for (size_t k = 0; k < extended.size(); ++k) {
        const bool more = k + 1 < extended.size();
        t.push_back(extended.begin()[k] | (more ? 0x80000000u : 0));
    }
    for (const Operand& o : ops) {
        const std::vector<uint32_t> e = o.Encode();
        t.insert(t.end(), e.begin(), e.end());
    }
    t.insert(t.end(), tail.begin(), tail.end());
    // The length counts the opcode token itself and starts at bit 24. Bit 31 marks extended
    // tokens, so an instruction has to stay below 128 tokens. DclTemps(2) gives 104 | 2<<24 =
    // 0x02000068, then 2.
    t[0] = opcode | controls | (static_cast<uint32_t>(t.size()) << 24) | (extended.size() != 0 ? 0x80000000u : 0);
    body_.insert(body_.end(), t.begin(), t.end());
    return *this;
}

Builder& Builder::Raw(std::initializer_list<uint32_t> tokens) {
    body_.insert(body_.end(), tokens.begin(), tokens.end());
    return *this;
}

Builder& Builder::CustomData(uint32_t cls, const std::vector<uint32_t>& words) {
    body_.push_back(53u | (cls << 11));
    // Custom data keeps its length in a whole word of its own, counting the two header words: four
    // data words give 6.
    body_.push_back(static_cast<uint32_t>(words.size() + 2));
    body_.insert(body_.end(), words.begin(), words.end());
    return *this;
}

Builder& Builder::DclConstantBuffer(uint32_t slot, uint32_t size, bool dynamic) {
    // The buffer size travels in the place of the element index.
    Operand cb = CB(slot, size);
    cb.Swz("xyzw");
    return Op(89, {cb}, dynamic ? 1u << 11 : 0);
}

Builder& Builder::DclResource(uint32_t reg, uint32_t dim, uint32_t returnType) {
    return Op(88, {T(reg)}, dim << 11, {returnType});
}

Builder& Builder::DclSampler(uint32_t reg, uint32_t mode) { return Op(90, {S(reg)}, mode << 11); }

std::vector<uint32_t> Builder::Tokens() const {
    std::vector<uint32_t> t;
    t.push_back((kind_ << 16) | (major_ << 4) | minor_);
    // The length includes the two header tokens, so an empty body gives 2.
    t.push_back(static_cast<uint32_t>(body_.size() + 2));
    t.insert(t.end(), body_.begin(), body_.end());
    return t;
}

// ---- the container

namespace {

// Writes the low byte first whatever the host's byte order.
void Put32(std::vector<uint8_t>* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Overwrites bytes that an earlier Put32 must already have reserved.
void Set32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Tag(const char* s) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// MD5 block transform (RFC 1321).
void Md5Block(uint32_t h[4], const uint8_t* p) {
    static const uint32_t K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const uint32_t S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                   5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                   4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                   6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = p[4 * i] | p[4 * i + 1] << 8 | p[4 * i + 2] << 16 | uint32_t(p[4 * i + 3]) << 24;
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f, g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        const uint32_t t = d;
        d = c;
        c = b;
        const uint32_t x = a + f + K[i] + m[g];
        // A left rotation; the counts in S run from 4 to 23, so neither shift reaches 32.
        b = b + ((x << S[i]) | (x >> (32 - S[i])));
        a = t;
    }
    // Adding to the incoming state chains the blocks, which must therefore be passed in data
    // order.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
}

}  // namespace

// MD5 over the bytes, except that the last block carries the bit length in
// its first word and (length in bits / 4) | 1 in its last, the data moving
// behind the first word when there is room.
void ContainerChecksum(const uint8_t* data, size_t size, uint32_t out[4]) {
    uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const size_t full = size / 64 * 64;
    for (size_t i = 0; i < full; i += 64) Md5Block(h, data + i);
    const size_t left = size - full;
    const uint32_t bits = static_cast<uint32_t>(size * 8);
    const uint32_t tail = (bits >> 2) | 1;
    uint8_t block[64] = {};
    // The short form needs 4 bytes in front, the 0x80 marker and 4 bytes at offset 60. With 55
    // bytes left the marker lands at 59; with 56 it would land on the tail word, so the data gets
    // a block of its own.
    if (left >= 56) {
        memcpy(block, data + full, left);
        block[left] = 0x80;
        Md5Block(h, block);
        memset(block, 0, 64);
        memcpy(block, &bits, 4);
        memcpy(block + 60, &tail, 4);
        Md5Block(h, block);
    } else {
        memcpy(block, &bits, 4);
        memcpy(block + 4, data + full, left);
        block[4 + left] = 0x80;
        memcpy(block + 60, &tail, 4);
        Md5Block(h, block);
    }
    memcpy(out, h, 16);
}

std::vector<uint8_t> Builder::Container() const {
    const std::vector<uint32_t> tokens = Tokens();
    // Chunks: empty input and output signatures, then the program.
    std::vector<std::vector<uint8_t>> chunks;
    for (const char* sig : {"ISGN", "OSGN"}) {
        std::vector<uint8_t> c;
        Put32(&c, Tag(sig));
        Put32(&c, 8);
        Put32(&c, 0);  // element count
        Put32(&c, 8);  // offset of the elements
        chunks.push_back(c);
    }
    std::vector<uint8_t> shdr;
    Put32(&shdr, Tag("SHDR"));
    Put32(&shdr, static_cast<uint32_t>(tokens.size() * 4));
    for (uint32_t t : tokens) Put32(&shdr, t);
    chunks.push_back(shdr);

    std::vector<uint8_t> b;
    Put32(&b, Tag("DXBC"));
    for (int i = 0; i < 4; ++i) Put32(&b, 0);
    Put32(&b, 1);
    const size_t sizeAt = b.size();
    Put32(&b, 0);
    Put32(&b, static_cast<uint32_t>(chunks.size()));
    const size_t offsetsAt = b.size();
    for (size_t i = 0; i < chunks.size(); ++i) Put32(&b, 0);
    for (size_t i = 0; i < chunks.size(); ++i) {
        // Offsets count from the start of the container. The header takes 32 bytes and three
        // offsets 12, so the chunks start at 44, 60 and 76.
        Set32(&b, offsetsAt + 4 * i, static_cast<uint32_t>(b.size()));
        b.insert(b.end(), chunks[i].begin(), chunks[i].end());
    }
    // The size has to be in place before the checksum, which covers it.
    Set32(&b, sizeAt, static_cast<uint32_t>(b.size()));
    uint32_t sum[4];
    // Skips the 4-byte tag and the 16 checksum bytes.
    ContainerChecksum(b.data() + 20, b.size() - 20, sum);
    for (int i = 0; i < 4; ++i) Set32(&b, 4 + 4 * i, sum[i]);
    return b;
}

// ---- the outside reader

bool OutsideReaderAvailable() { return access("/usr/bin/vkd3d-compiler", X_OK) == 0; }

// Returns -1 if the temporary file cannot be created or fully written, or if the command does not
// exit normally. When the file step fails, *output is left untouched.
int RunOutsideReader(const std::vector<uint8_t>& container, std::string* output) {
    char in[] = "/tmp/r7v-sm4-XXXXXX";
    const int fd = mkstemp(in);
    if (fd < 0) return -1;
    const bool wrote = write(fd, container.data(), container.size()) == static_cast<ssize_t>(container.size());
    close(fd);
    if (!wrote) {
        unlink(in);
        return -1;
    }
    // Merges the error stream into standard output, the only one popen hands back.
    const std::string cmd = std::string("/usr/bin/vkd3d-compiler -x dxbc-tpf -o /dev/null ") + in + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    if (p != nullptr) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    }
    // pclose waits for the command to end, so the input file is removed only after its reader has
    // finished.
    const int status = p != nullptr ? pclose(p) : -1;
    unlink(in);
    if (output != nullptr) *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace sm4tb
