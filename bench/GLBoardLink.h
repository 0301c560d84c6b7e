// The GL side's link on a simulated board (direct requester) for a
// benchmark: its render core, and the link device that makes GL surfaces as
// board surfaces, installed into the process's link for the lifetime of the
// object. Kept apart from the GL side's headers, whose state records share
// names with the render core's.
#pragma once

#include <memory>

namespace bench {

class BoardLink {
public:
    BoardLink();
    ~BoardLink();
    BoardLink(const BoardLink&) = delete;
    BoardLink& operator=(const BoardLink&) = delete;
    bool Up() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

}  // namespace bench
