// A simulated board (direct requester) with the GL link on it, for the GL
// benchmarks whose draws reach the render core: while the rig lives the
// link is the process's core link, so GL contexts made then get device
// records, buffer sets and buffer-object copies on the board. Kept in a
// unit of its own, since the GL side's state records share names with the
// render core's.
#pragma once

#include <memory>

class GlDeviceRecord;

class GLBoardRig {
public:
    GLBoardRig();
    ~GLBoardRig();
    GLBoardRig(const GLBoardRig&) = delete;
    GLBoardRig& operator=(const GLBoardRig&) = delete;
    bool Ready() const;
    // A context's device record draws into the rig's 64x64 target.
    bool BindTarget(GlDeviceRecord* poRecord);
    // Submits the record's command buffer (its draws' packets go to the
    // board) and lets the engine run until it is idle.
    void Submit(GlDeviceRecord* poRecord);

private:
    struct State;
    std::unique_ptr<State> m;
};
