// Fuzz target over the GL entry points: each input is decoded into a
// sequence of GL calls on a fresh context, their arguments taken from the
// input (sizes mostly small, sometimes edge values; enumerants mostly from
// the ones each call knows, sometimes any value). Client memory the calls
// read or write is one scratch block, and a call whose valid arguments
// would reach past it is not made, since that would be the caller's fault;
// vertex arrays always come from buffer objects, so every index and stride
// a draw meets is the GL's to check. Every field is read in its own
// statement, so that the input decodes alike whatever order a compiler
// evaluates arguments in (the replay build's and the fuzz build's differ).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "fuzz/FuzzSupport.h"

namespace {

namespace E = GLEntry;

// One MiB (1048576 bytes), the bound the size checks below hold client memory to. The same block
// serves as source for uploads and destination for read-backs, so what one call writes may be what
// a later one reads.
constexpr std::size_t kScratch = 1u << 20;
std::uint8_t* Scratch() {
    // Allocated on first use and never freed: GL keeps some of the pointers it is given, so the
    // block has to outlive each context. The allocation leaves it uninitialised; the entry point
    // zeroes it for each input.
    static std::uint8_t* p = new std::uint8_t[kScratch];
    return p;
}

// An enumerant: mostly one of the call's own, else any value.
template <std::size_t N>
GLenum Pick(fuzz::Reader& in, const GLenum (&known)[N]) {
    // Bytes 0 to 239 choose from the table by remainder, so 4 with a table of three gives
    // known[1]. Bytes 240 to 247 take a 16-bit value from the input and 248 to 255 a 32-bit one.
    // Once the input has run out the byte reads as zero and the first entry is chosen.
    const std::uint8_t b = in.U8();
    if (b < 0xF0) return known[b % N];
    return b < 0xF8 ? static_cast<GLenum>(in.U16()) : in.U32();
}

constexpr GLenum kBufferTargets[] = {0x8892, 0x8893, 0x1234};  // array, element array, invalid
constexpr GLenum kUsages[] = {0x88E4, 0x88E8, 0x88E0, 0x88EA};
constexpr GLenum kModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr GLenum kTypes[] = {0x1400, 0x1401, 0x1402, 0x1403, 0x1404, 0x1405, 0x1406, 0x140A, 0x1A00, 0x8033,
                             0x8034, 0x8363, 0x8364, 0x8365, 0x8366, 0x8367, 0x8368, 0x8035, 0x8036};
constexpr GLenum kIndexTypes[] = {0x1401, 0x1403, 0x1405};
constexpr GLenum kFormats[] = {0x1908, 0x1907, 0x1906, 0x1909, 0x190A, 0x1903, 0x1904,
                               0x1905, 0x1900, 0x1902, 0x1901, 0x80E0, 0x80E1, 0x1A00};
constexpr GLenum kInternal[] = {0x1908, 0x1907, 0x8058, 0x8051, 0x1906, 0x1909, 0x190A, 0x8040, 0x81A5,
                                0x81A6, 0x83F0, 0x83F1, 4,      3,      1,      2,      0x8C40};
constexpr GLenum kTexTargets[] = {0x0DE1, 0x0DE0, 0x806F, 0x8515, 0x8516, 0x84F5, 0x8513};
constexpr GLenum kCaps[] = {0x0B71, 0x0BE2, 0x0B44, 0x0C11, 0x0B50, 0x0BC0, 0x0DE1, 0x0DE0, 0x806F,
                            0x8513, 0x0B60, 0x0B90, 0x8620, 0x8804, 0x0D82, 0x3000, 0x0BA1, 0x0B20,
                            0x0B10, 0x8642, 0x0C60, 0x0C61, 0x0DB0, 0x0D90, 0x0B57, 0x4000, 0x809D};
constexpr GLenum kArrays[] = {0x8074, 0x8076, 0x8078, 0x8075, 0x8077, 0x8457, 0x845E};
constexpr GLenum kStorePnames[] = {0x0CF2, 0x0CF3, 0x0CF4, 0x0CF5, 0x806E, 0x806D, 0x0D02, 0x0D03,
                                   0x0D04, 0x0D05, 0x806C, 0x806B, 0x0CF0, 0x0CF1, 0x0D00, 0x0D01};
constexpr GLenum kTexPnames[] = {0x2800, 0x2801, 0x2802, 0x2803, 0x8072, 0x813A, 0x813B,
                                 0x813C, 0x813D, 0x8191, 0x884C, 0x884D, 0x884B, 0x84FE};
constexpr GLenum kGetPnames[] = {0x0BA2, 0x0B70, 0x0D33, 0x8894, 0x8895, 0x0CF5, 0x0D3A, 0x86A2, 0x86A3, 0x8B4D,
                                 0x0BA6, 0x0BA7, 0x0BA8, 0x0C10, 0x0B73, 0x0BB0, 0x0BB1, 0x0DF0, 0x8892, 0x864B};

// For state of a single value only, since there is room for one. The zero start matters: a refused
// query that writes nothing reads as 0, which the callers take as "nothing bound" or "no list
// open".
GLint Get(GLenum pname) {
    GLint v = 0;
    E::glGetIntegerv(pname, &v);
    return v;
}

// The bytes an image of the given size may span under the pack or unpack
// settings, at most 16 bytes a pixel (4 components of 4 bytes); products in
// 128 bits, so that a huge image never wraps into one that seems to fit.
std::uint64_t ImageBytes(std::int64_t w, std::int64_t h, std::int64_t d, bool pack) {
    // An empty or negative image needs no memory, so it passes Fits and the call is still made,
    // leaving the bad size for GL to handle.
    if (w <= 0 || h <= 0 || d <= 0) return 0;
    const GLenum base = pack ? 0x0D02 : 0x0CF2;  // row length, skip rows, skip pixels, alignment
    // A row length of zero means the image's own width. Taking the larger of the two also covers a
    // row length below the width, where the result is only an overestimate.
    const std::uint64_t rowLength = std::max<std::int64_t>(Get(base), w),
                        skipRows = std::max<std::int64_t>(Get(base + 1), 0),
                        skipPixels = std::max<std::int64_t>(Get(base + 2), 0);
    // Image height and skipped images are counted even for calls with 2D images, which can only
    // raise the estimate.
    const std::uint64_t imageHeight = std::max<std::int64_t>(Get(pack ? 0x806C : 0x806E), h),
                        skipImages = std::max<std::int64_t>(Get(pack ? 0x806B : 0x806D), 0);
    using Wide = unsigned __int128;
    // The 8 spare bytes cover the padding of a row to the largest alignment GL accepts.
    const Wide row = Wide{rowLength} * 16 + 8;
    // With default settings a 4x4x1 image gives a row of 4 * 16 + 8 = 72 bytes and a total of 4 *
    // 72 + 64 = 352.
    const Wide bytes = ((Wide{skipImages} + static_cast<std::uint64_t>(d)) * imageHeight + skipRows) * row +
                       Wide{skipPixels} * 16 + 64;
    // Saturates instead of truncating, so that an image beyond 64 bits still fails Fits.
    return bytes > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(bytes);
}
bool Fits(std::uint64_t bytes) { return bytes <= kScratch; }

// A buffer-object offset: small, or any value.
const void* Offset(fuzz::Reader& in) {
    // A byte below 224 is the offset itself; a higher one is dropped and a 32-bit value read in
    // its place. The result is no real address, so callers pass it on only after finding a buffer
    // bound.
    const std::uint8_t b = in.U8();
    const std::uintptr_t v = b < 0xE0 ? b : in.U32();
    return reinterpret_cast<const void*>(v);
}

// Decodes and makes one call or a short group of them. A step that starts on the last bytes still
// completes, its remaining fields reading as zero. State set here stays for the later steps of the
// same input, which is why the checks ask GL for it each time.
void Step(fuzz::Reader& in, GLuint* buffers) {
    std::uint8_t* s = Scratch();
    // Since 256 is 6 * 40 + 16, operations 0 to 15 come up for seven byte values and the others
    // for six. Changing the divisor or renumbering cases changes what existing corpus inputs
    // decode to.
    const std::uint8_t op = in.U8() % 40;
    switch (op) {
    case 0: {
        const GLenum target = Pick(in, kBufferTargets);
        // Slot 0 holds the name zero, so one choice in four unbinds the target.
        E::glBindBuffer(target, buffers[in.U8() % 4]);
        break;
    }
    case 1: {
        const GLenum target = Pick(in, kBufferTargets);
        GLint size = in.Size();
        // GL reads size bytes from the scratch block, so 0x7FFFFFFF is cut to 1048576. Negative
        // sizes go through for GL to refuse. The cut also limits how large a buffer store can
        // become, on which the two cases below rely.
        if (size > static_cast<GLint>(kScratch)) size = static_cast<GLint>(kScratch);
        const void* data = (in.U8() & 1) ? s : nullptr;
        E::glBufferData(target, size, data, Pick(in, kUsages));
        break;
    }
    case 2: {
        const GLenum target = Pick(in, kBufferTargets);
        // Declarators in one declaration are evaluated left to right, unlike function arguments,
        // so offset is read before size on every compiler.
        const GLint offset = in.Size(), size = in.Size();
        // No check against the scratch block is needed: a store never exceeds kScratch, so a range
        // that GL accepts within it fits the block too.
        E::glBufferSubData(target, offset, size, s);
        break;
    }
    case 3: {
        const GLenum target = Pick(in, kBufferTargets);
        // As for the upload, a range inside the store also fits the block it is written to.
        const GLint offset = in.Size(), size = in.Size();
        E::glGetBufferSubData(target, offset, size, s);
        break;
    }
    case 4: {
        const GLenum target = Pick(in, kBufferTargets);
        // Stays zero if the query is refused, and the fill below then writes nothing.
        GLint size = 0;
        E::glGetBufferParameteriv(target, 0x8764, &size);
        // The fill covers the whole store and no more. Its byte is read from the input only when
        // the mapping succeeded.
        if (void* p = E::glMapBuffer(target, 0x88BA))
            std::memset(p, in.U8(), static_cast<std::size_t>(std::max(size, 0)));
        E::glUnmapBuffer(target);
        break;
    }
    case 5: {  // a conventional array, from the bound array buffer only
        const std::uint8_t which = in.U8() % 4;
        const GLint size = in.Size();
        const GLenum type = Pick(in, kTypes);
        const GLint stride = in.Size();
        const void* p = Offset(in);
        // Without a bound array buffer GL would take p as a client address and read from it at the
        // next draw. The test comes after all fields are read, so the step uses up the same input
        // whether or not the call is made.
        if (Get(0x8894) == 0) break;
        if (which == 0) E::glVertexPointer(size, type, stride, p);
        if (which == 1) E::glColorPointer(size, type, stride, p);
        if (which == 2) E::glTexCoordPointer(size, type, stride, p);
        // Normals have no size argument; the size is read all the same, so that the four arrays
        // share one input layout.
        if (which == 3) E::glNormalPointer(type, stride, p);
        break;
    }
    case 6: {
        // GL guarantees 16 attributes, so 16 to 19 may lie beyond the implementation's limit.
        const GLuint index = in.U8() % 20;
        const GLint size = in.Size();
        const GLenum type = Pick(in, kTypes);
        const GLboolean normalized = in.U8() & 1;
        const GLint stride = in.Size();
        const void* p = Offset(in);
        if (Get(0x8894) == 0) break;
        E::glVertexAttribPointer(index, size, type, normalized, stride, p);
        break;
    }
    case 7: {  // an array enabled only while it comes from a buffer
        const GLenum array = Pick(in, kArrays);
        const bool enable = in.U8() & 1;
        if (!enable) {
            E::glDisableClientState(array);
        } else {
            // Gives the query for the buffer an array was specified from. Arrays that map to 0 are
            // never enabled here, since nothing shows that they come from a buffer; disabling them
            // is still allowed.
            const GLenum binding = array == 0x8074   ? 0x8896
                                   : array == 0x8076 ? 0x8898
                                   : array == 0x8078 ? 0x889A
                                   : array == 0x8075 ? 0x8897
                                                     : 0;
            if (binding != 0 && Get(binding) != 0) E::glEnableClientState(array);
        }
        break;
    }
    case 8: {
        const GLuint index = in.U8() % 20;
        if (in.U8() & 1) {
            E::glDisableVertexAttribArray(index);
        } else {
            // An index that GL refuses leaves this at zero, so it is not enabled.
            GLint binding = 0;
            E::glGetVertexAttribiv(index, 0x889F, &binding);
            if (binding != 0) E::glEnableVertexAttribArray(index);
        }
        break;
    }
    case 9: {
        const GLenum mode = Pick(in, kModes);
        const GLint first = in.Size(), count = in.Size();
        // Bounds the work of a draw: 65536 passes, 0x40000000 is skipped. Negative counts pass and
        // reach GL, and first is not limited.
        if (count > (1 << 16)) break;
        E::glDrawArrays(mode, first, count);
        break;
    }
    case 10: {
        const GLenum mode = Pick(in, kModes), type = Pick(in, kIndexTypes);
        const GLint count = in.Size();
        const bool range = in.U8() & 1;
        const GLuint start = static_cast<GLuint>(in.Size()), end = static_cast<GLuint>(in.Size());
        // With an element buffer bound the indices argument is an offset into it, otherwise it is
        // client memory. The offset's bytes are taken from the input only in the first case.
        const void* indices = Get(0x8895) != 0 ? Offset(in) : s;
        // Also a memory bound: 65536 indices of 4 bytes are 256 KiB, well inside the scratch
        // block.
        if (count > (1 << 16)) break;
        if (range)
            E::glDrawRangeElements(mode, start, end, count, type, indices);
        else
            E::glDrawElements(mode, count, type, indices);
        break;
    }
    case 11: {
        const GLenum mode = Pick(in, kModes);
        const GLint n = in.U8() % 8;
        // n is at most 7, so eight entries are enough.
        GLint firsts[8], counts[8];
        for (GLint i = 0; i < n; ++i) {
            firsts[i] = in.Size();
            // Large counts are cut down here, not skipped, so the other draws of the group still
            // take place.
            counts[i] = std::min(in.Size(), 1 << 16);
        }
        E::glMultiDrawArrays(mode, firsts, counts, n);
        break;
    }
    case 12: E::glArrayElement(in.Size()); break;
    case 13: {  // texture images, 1D, 2D, 3D
        const std::uint8_t dims = in.U8() % 3;
        const GLenum target = Pick(in, kTexTargets);
        const GLint level = in.Size(), internal = static_cast<GLint>(Pick(in, kInternal));
        // A dimension the call does not have is fixed at 1 and takes nothing from the input.
        const GLint w = in.Size(), h = dims > 0 ? in.Size() : 1, d = dims > 1 ? in.Size() : 1, border = in.U8() % 3;
        const GLenum format = Pick(in, kFormats), type = Pick(in, kTypes);
        const void* pixels = (in.U8() & 1) ? s : nullptr;
        // Two are added to each dimension as room for a border, in 64 bits so that 0x7FFFFFFF + 2
        // does not overflow. With default settings a 64x64 2D image counts as 66x66x3, or 210736
        // bytes, and passes; 256x256 comes to 3201328 and is skipped. The check applies with null
        // pixels too.
        if (!Fits(ImageBytes(std::int64_t{w} + 2, std::int64_t{h} + 2, std::int64_t{d} + 2, false))) break;
        if (dims == 0) E::glTexImage1D(target, level, internal, w, border, format, type, pixels);
        if (dims == 1) E::glTexImage2D(target, level, internal, w, h, border, format, type, pixels);
        if (dims == 2) E::glTexImage3D(target, level, internal, w, h, d, border, format, type, pixels);
        break;
    }
    case 14: {
        const GLenum target = Pick(in, kTexTargets);
        const GLint level = in.Size(), x = in.Size(), y = in.Size(), w = in.Size(), h = in.Size();
        const GLenum format = Pick(in, kFormats), type = Pick(in, kTypes);
        // With default settings 255x255 needs 1042504 bytes and passes, while 256x256 needs
        // 1050688 and is skipped.
        if (!Fits(ImageBytes(w, h, 1, false))) break;
        E::glTexSubImage2D(target, level, x, y, w, h, format, type, s);
        break;
    }
    case 15: {
        const GLenum target = Pick(in, kTexTargets);
        const GLint level = in.Size(), internal = static_cast<GLint>(Pick(in, kInternal));
        const GLint x = in.Size(), y = in.Size(), w = in.Size(), h = in.Size();
        // The copy reads the framebuffer, not client memory, so this limits only the size of the
        // copy and of the texture it makes.
        if (w > 1024 || h > 1024) break;
        if (in.U8() & 1) {
            E::glCopyTexImage2D(target, level, static_cast<GLenum>(internal), x, y, w, h, in.U8() % 2);
        } else {
            const GLint x0 = in.Size(), y0 = in.Size();
            E::glCopyTexSubImage2D(target, level, x, y, x0, y0, w, h);
        }
        break;
    }
    case 16: {
        const GLenum target = Pick(in, kTexTargets);
        const GLint level = in.Size();
        const GLenum format = Pick(in, kFormats), type = Pick(in, kTypes);
        GLint w = 0, h = 0, d = 0;
        // The texture, not the input, decides how much glGetTexImage writes, so the level's size
        // is asked for first. A copied texture may be 1024x1024, too large for the block.
        E::glGetTexLevelParameteriv(target, level, 0x1000, &w);
        E::glGetTexLevelParameteriv(target, level, 0x1001, &h);
        E::glGetTexLevelParameteriv(target, level, 0x8071, &d);
        // A refused query leaves zero, which ImageBytes would count as no memory at all; at least
        // one texel is assumed instead.
        if (!Fits(ImageBytes(std::max(w, 1), std::max(h, 1), std::max(d, 1), true))) break;
        E::glGetTexImage(target, level, format, type, s);
        break;
    }
    case 17: {
        const GLint x = in.Size(), y = in.Size(), w = in.Size(), h = in.Size();
        const GLenum format = Pick(in, kFormats), type = Pick(in, kTypes);
        // Here GL writes to the block, so the pack settings count, not the unpack ones.
        if (!Fits(ImageBytes(w, h, 1, true))) break;
        E::glReadPixels(x, y, w, h, format, type, s);
        break;
    }
    case 18: {
        const GLint w = in.Size(), h = in.Size();
        const GLenum format = Pick(in, kFormats), type = Pick(in, kTypes);
        // One check serves both calls: a bitmap has one bit a pixel, far below the 16 bytes
        // assumed.
        if (!Fits(ImageBytes(w, h, 1, false))) break;
        if (in.U8() & 1) {
            E::glDrawPixels(w, h, format, type, s);
        } else {
            const GLfloat x = in.Float(), y = in.Float(), dx = in.Float(), dy = in.Float();
            E::glBitmap(w, h, x, y, dx, dy, s);
        }
        break;
    }
    case 19: {
        const GLenum pname = Pick(in, kStorePnames);
        // An accepted value stays in force for later steps, so ImageBytes has to query the
        // settings each time and could not keep a copy.
        E::glPixelStorei(pname, in.Size());
        break;
    }
    case 20: {
        const GLenum target = Pick(in, kTexTargets), pname = Pick(in, kTexPnames);
        E::glTexParameteri(target, pname, static_cast<GLint>(in.U32()));
        break;
    }
    case 21: {
        const GLenum target = Pick(in, kTexTargets);
        // Binding an unused name creates the texture, so names 1 to 3 need no generating; 0 is the
        // default texture.
        E::glBindTexture(target, in.U8() % 4);
        break;
    }
    case 22: (in.U8() & 1) ? E::glEnable(Pick(in, kCaps)) : E::glDisable(Pick(in, kCaps)); break;
    case 23: {
        const GLuint list = in.U8() % 4;
        const std::uint8_t what = in.U8() % 4;
        if (what == 0) E::glNewList(list, 0x1300 + in.U8() % 2);
        if (what == 1) E::glEndList();
        // A list compiled to call itself (or one that calls it) twice runs
        // 2^64 times at the nesting limit, as GL asks: inside a list only
        // lists of lower names are called, so the calls form no cycle.
        const GLint compiling = Get(0x0B33);  // GL_LIST_INDEX
        // While list 3 is open, lists 0 to 2 may be called but not 3 itself; with no list open,
        // all four may.
        if (what == 2 && (compiling == 0 || list < static_cast<GLuint>(compiling))) E::glCallList(list);
        if (what == 3) E::glDeleteLists(list, in.U8());
        break;
    }
    case 24: {
        const GLint n = in.Size();
        const GLenum type = Pick(in, kTypes);
        // The names come from the scratch block, any of them: not inside a list.
        if (n > 4096 || Get(0x0B33) != 0) break;
        // Even at 8 bytes a name, 4096 names take 32 KiB of the block.
        E::glCallLists(n, type, s);
        break;
    }
    case 25: {  // immediate mode
        const GLenum mode = Pick(in, kModes);
        E::glBegin(mode);
        // Zero to seven vertices, so a primitive may be left incomplete. No query is made before
        // glEnd, because GL refuses queries inside glBegin.
        for (int v = in.U8() % 8; v > 0; --v) {
            const GLfloat r = in.Float(), g = in.Float(), b = in.Float();
            E::glColor4f(r, g, b, 1.0f);
            const GLfloat s0 = in.Float(), t0 = in.Float();
            E::glTexCoord2f(s0, t0);
            const GLuint attribute = in.U8() % 17;
            E::glVertexAttrib4f(attribute, in.Float(), 0.0f, 0.0f, 1.0f);
            const GLfloat x = in.Float(), y = in.Float(), z = in.Float();
            E::glVertex3f(x, y, z);
        }
        E::glEnd();
        break;
    }
    case 26: {
        const std::uint8_t what = in.U8() % 6;
        if (what == 0) E::glMatrixMode(0x1700 + in.U8() % 3);
        if (what == 1) E::glPushMatrix();
        if (what == 2) E::glPopMatrix();
        if (what == 3) E::glLoadIdentity();
        GLfloat f[6] = {};
        // Reads only the floats the chosen call needs: four for the rotation, six for the
        // projection, none for the others.
        for (int i = 0; i < (what == 4 ? 4 : what == 5 ? 6 : 0); ++i) f[i] = in.Float();
        if (what == 4) E::glRotatef(f[0], f[1], f[2], f[3]);
        if (what == 5) E::glOrtho(f[0], f[1], f[2], f[3], f[4], f[5]);
        break;
    }
    case 27: {
        const std::uint8_t what = in.U8() % 4;
        if (what == 0) E::glPushAttrib(in.U32());
        if (what == 1) E::glPopAttrib();
        if (what == 2) E::glPushClientAttrib(in.U32());
        if (what == 3) E::glPopClientAttrib();
        break;
    }
    case 28:
    case 29: {
        const GLint x = in.Size(), y = in.Size(), w = in.Size(), h = in.Size();
        if (op == 28)
            E::glViewport(x, y, w, h);
        else
            E::glScissor(x, y, w, h);
        break;
    }
    case 30: E::glClear(in.U32()); break;
    case 31: {
        const GLenum pname = Pick(in, kGetPnames);
        // The destination is the block and not a single variable, because one query may write
        // several values.
        if (in.U8() & 1)
            E::glGetFloatv(pname, reinterpret_cast<GLfloat*>(s));
        else
            E::glGetIntegerv(pname, reinterpret_cast<GLint*>(s));
        break;
    }
    case 32: {  // feedback and selection, into the scratch block (it lives for the process)
        const GLint size = in.Size();
        // At most 131072 values of 4 bytes, half the block. Feedback gets the lower half and
        // selection the upper, so both can be registered without overlapping.
        if (size > static_cast<GLint>(kScratch / 8)) break;
        if (in.U8() & 1)
            E::glFeedbackBuffer(size, 0x0600 + in.U8() % 5, reinterpret_cast<GLfloat*>(s));
        else
            E::glSelectBuffer(size, reinterpret_cast<GLuint*>(s + kScratch / 2));
        break;
    }
    case 33: E::glRenderMode(0x1C00 + in.U8() % 3); break;
    case 34: {
        const GLint stride = in.Size(), order = in.Size();
        // Each control point is taken as at least four floats wide, whatever the stride. The
        // product is formed in 64 bits, where even two factors of 0x7FFFFFFF times 4 still fit.
        if (static_cast<std::uint64_t>(std::max(stride, 4)) * std::max(order, 0) * 4 > kScratch) break;
        const GLenum target = 0x0D90 + in.U8() % 9;
        const GLfloat u1 = in.Float(), u2 = in.Float();
        E::glMap1f(target, u1, u2, stride, order, reinterpret_cast<const GLfloat*>(s));
        E::glEnable(0x0D97);
        // Ranges from -8 to 247, so that zero and negative counts occur as well; the mesh limits
        // below are shifted in the same way.
        const GLint n = in.U8() - 8;
        const GLfloat v1 = in.Float(), v2 = in.Float();
        E::glMapGrid1f(n, v1, v2);
        const GLenum mode = 0x1B00 + in.U8() % 2;
        const GLint i1 = in.U8() - 8, i2 = in.U8() - 8;
        E::glEvalMesh1(mode, i1, i2);
        break;
    }
    case 35: {
        const GLint size = in.Size();
        // Up to 262144 floats, which fill the block exactly.
        if (size > static_cast<GLint>(kScratch / 4)) break;
        E::glPixelMapfv(0x0C70 + in.U8() % 10, size, reinterpret_cast<const GLfloat*>(s));
        break;
    }
    case 36: {  // scratch contents from the input
        // Steps of 16 bytes let a 16-bit field reach the whole block: 0xFFFF gives 1048560, its
        // last 16 bytes.
        const std::size_t at = in.U16() * 16u;
        const std::uint8_t* bytes = nullptr;
        const std::size_t n = in.Take(in.U8(), &bytes);
        // A copy that would pass the end is dropped whole, not shortened: 17 bytes at 1048560 are
        // not written, though they have been taken from the input.
        if (at + n <= kScratch && n != 0) std::memcpy(s + at, bytes, n);
        break;
    }
    case 37: {
        const GLfloat x = in.Float(), y = in.Float();
        E::glRasterPos2f(x, y);
        break;
    }
    case 38: {
        // Pixels move within the framebuffer and no client memory is involved, so the sizes go to
        // GL unchecked.
        const GLint x = in.Size(), y = in.Size(), w = in.Size(), h = in.Size();
        E::glCopyPixels(x, y, w, h, 0x1800 + in.U8() % 3);
        break;
    }
    default: E::glActiveTexture(0x84C0 + in.U8() % 10); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::GlContext context;
    if (!context.Ok()) return 0;
    // Clears what the previous input left, so that an input gives the same calls and data when
    // replayed alone.
    std::memset(Scratch(), 0, kScratch);
    GLuint buffers[4] = {0, 0, 0, 0};
    // Fills slots 1 to 3 and leaves slot 0 at zero for unbinding.
    E::glGenBuffers(3, buffers + 1);
    fuzz::Reader in(data, size);
    // Each step uses up at least its operation byte, so the loop ends with the input; the limit
    // bounds the time spent on a long one.
    for (int steps = 0; !in.Empty() && steps < 4096; ++steps) Step(in, buffers);
    E::glRenderMode(0x1C00);  // out of feedback or selection
    E::glFinish();
    // GL may hold more than one error flag, so they are read until none is left. Errors are
    // expected from such calls and do not count as a failure.
    while (E::glGetError() != 0) {
    }
    return 0;
}
