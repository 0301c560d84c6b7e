// The GL side's link on the simulated board: a board with its services, the
// render-core device of the link over them and the link device that makes
// GL surfaces as board surfaces, installed into the process's link for the
// lifetime of the object. Kept apart from the GL side's headers, whose state
// records share names with the render core's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tb {
struct Sim3dRun;
struct Sim3dPixelRun;
}  // namespace tb

class GLCoreLink;
class GlDeviceRecord;
class SecondAdapter;
namespace tb::render {
class StreamDecoder;
}

class BoardGL {
public:
    BoardGL();
    ~BoardGL();
    BoardGL(const BoardGL&) = delete;
    BoardGL& operator=(const BoardGL&) = delete;

    // How the link reaches the board: through the direct requester, the
    // board in this process, or through the kernel module's requester, the
    // board and the kernel core in the stand-in kernel process.
    enum class Requester { Direct, Kernel };
    // Board, core device and link device up and installed, the link
    // initialised; false when a step fails. The board draws with the
    // board's shader units either way. Only the direct board takes another
    // shader unit, a second adapter or writes made as the engine's.
    bool Start(Requester eRequester = Requester::Direct);
    // The direct board's memory (512 MiB unless set before Start).
    void SetBoardMemory(std::uint32_t uiBytes);
    // Submits the command buffer of the link's current render context and
    // decodes it as the engine read it from board memory (the last buffer
    // submitted before, when the context's holds nothing new); a submit that
    // sends several buffers has each decoded, the last into `poDecoder`.
    // False when a step fails.
    bool SubmitAndDecode(tb::render::StreamDecoder* poDecoder);
    GLCoreLink* Core() const;
    // Command buffers the link has submitted so far; whether submission i
    // carries work: anything besides a buffer's heading (the status address)
    // and its end sequence (end of buffer, tag write, wait).
    std::size_t Submissions() const;
    bool SubmissionCarriesWork(std::size_t i) const;
    // The board's 3D path: the draw packets its engine met, those it could
    // not carry out and the reason of the last of them.
    std::uint64_t Draws3d() const;
    std::uint64_t Undrawn3d() const;
    std::string Undrawn3dReason() const;
    // All the work the board did not carry out (those draw packets, program
    // quads it stepped over, counter stores) and the last one's reason.
    std::uint64_t Unrun() const;
    std::string UnrunReason() const;
    // Vertices the board's vertex passes computed and wrote into the vertex store.
    std::uint64_t VerticesRun3d() const;
    // The shader unit the board runs sub-programs on (the word simulator
    // unless a test gives another).
    void SetShaderUnit(std::function<bool(tb::Sim3dRun& run)> unit);
    // The shader unit's pixel stage the board's pixel passes run on (none
    // unless a test gives one) and the fragments they shaded.
    void SetPixelShaderUnit(std::function<bool(tb::Sim3dPixelRun& run)> unit);
    std::uint64_t FragmentsRun3d() const;
    // A second adapter on the board (a session and device of its own).
    bool AddSecondAdapter(SecondAdapter* poAdapter);
    // The board's memory used up (or free again): the link device's
    // allocations are refused until it gives one back.
    void SetMemoryFull(bool bFull);
    // The board's memory holds no command buffer above uiBytes (0: no
    // limit): a request for a larger one is refused.
    void SetLargestCommandBuffer(unsigned uiBytes);
    // The board allocations the link device holds, and those it asked for.
    int LiveAllocations() const;
    unsigned AllocateCalls() const;
    // Whether the link device holds a surface under the handle.
    bool HoldsSurface(unsigned uiHandle);
    // A 64 x 64 render target made on the link and bound to a device record.
    bool BindTarget(GlDeviceRecord* poRecord);
    // The board address of a texture the link keeps under a handle; 0 when none.
    unsigned TextureAddress(unsigned uiHandle);
    // Runs fnWrite over board memory as the engine's writes are made: the
    // CPU window's views of every surface are given back before and taken
    // again after it. fnWrite gets board memory (board address 0 first),
    // its size and the memory configuration word (register 0xF04).
    void WriteAsEngine(
        const std::function<void(std::uint8_t* memory, std::uint64_t bytes, std::uint32_t memConfig)>& fnWrite);

    // What the pipeline a device record's render context drew with last
    // hands the hardware for its first pixel program: the kinds of the
    // program record's inputs (its fetch records) and the registers they
    // read, in order; the board address of the set-up programs' code
    // buffer; and the start offsets (bytes) of the 57 built-in set-up
    // programs in it. False when the context drew no linked programs.
    struct PixelRecordFacts {
        std::vector<unsigned> kinds, registers;
        unsigned codeBuffer = 0;
        std::vector<unsigned> programStart;
    };
    static bool FirstPixelRecord(GlDeviceRecord* poRecord, PixelRecordFacts* poOut);
    // The words of the sub-programs of the linked programs that pipeline
    // hands the hardware: its pixel programs, then its vertex programs,
    // in the order of its program records.
    // False when the context drew no linked programs.
    static bool ProgramWords(GlDeviceRecord* poRecord, std::vector<std::vector<std::uint64_t>>* poOut);

private:
    struct State;
    std::unique_ptr<State> m;
};
