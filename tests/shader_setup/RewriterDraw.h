// The index rewriters driven as the draw path drives them: a submitter over
// 8-, 16- or 32-bit client indices cut into batches, each continued batch
// carrying the vertices it repeats; and the primitives an index list
// describes under the GL rules.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shader/setup/RsDrawSubmitter.h"

namespace rewriter {

using Prim = std::vector<std::vector<MUINT32>>;

// The primitives of an index list under the GL rules: triangle strip (6),
// fan (7), line strip (4); a closed loop adds the closing segment.
inline Prim Primitives(MUINT32 type, const std::vector<MUINT32>& v, bool closeLoop = false) {
    Prim p;
    const size_t n = v.size();
    if (type == 6)
        for (size_t i = 0; i + 2 < n; ++i)
            p.push_back((i & 1) == 0 ? std::vector<MUINT32>{v[i], v[i + 1], v[i + 2]}
                                     : std::vector<MUINT32>{v[i + 1], v[i], v[i + 2]});
    if (type == 7)
        for (size_t i = 1; i + 1 < n; ++i) p.push_back({v[0], v[i], v[i + 1]});
    if (type == 4) {
        for (size_t i = 0; i + 1 < n; ++i) p.push_back({v[i], v[i + 1]});
        if (closeLoop && n > 2) p.push_back({v[n - 1], v[0]});
    }
    return p;
}

// A submitter over client indices, cutting the draw into batches of the
// given counts (the repeated prefix included).
template <class Source>
struct Draw {
    std::vector<Source> source;
    std::vector<MUINT8> out = std::vector<MUINT8>(4096);
    RsDrawSubmitter s;
    bool first = true;
    Draw(MUINT32 type, std::vector<Source> indices) : source(std::move(indices)) {
        s.m_ucPrimType = static_cast<MUINT8>(type);
        s.m_uiIndexed = 1;
        s.m_uiRemaining = static_cast<MUINT32>(source.size());
        const MUINT8* first = reinterpret_cast<const MUINT8*>(source.data());
        s.m_pSource = s.m_pFirstSaved = first;
        s.m_pSecondSaved = first + sizeof(Source);
        s.m_pOutIndices = out.data();
    }
    // Runs one batch; answers the indices it wrote (without padding).
    template <class Out>
    std::vector<MUINT32> Batch(void (RsDrawSubmitter::*rewrite)(MUINT32), MUINT32 n, MUINT32 r = 0) {
        MUINT8* begin = s.m_pOutIndices;
        const MUINT32 count = s.m_uiOutCount;
        // The submitter counts the vertices a continued batch repeats into
        // what remains of the draw (none after a restart).
        const MUINT32 t = s.m_ucPrimType;
        if (!first && s.m_uiRemaining != 0 && s.m_uiFreshStart == 0)
            s.m_uiRemaining += t == 3 || t == 4 ? 1 : RsDrawSubmitter::IsContinuing(t) ? 2 : 0;
        first = false;
        s.m_uiBatchIndices = n < s.m_uiRemaining ? n : s.m_uiRemaining;
        (s.*rewrite)(r);
        std::vector<MUINT32> w;
        for (MUINT32 i = 0; i < s.m_uiOutCount - count; ++i) {
            Out o;
            std::memcpy(&o, begin + i * sizeof(Out), sizeof o);
            w.push_back(o);
        }
        EXPECT_EQ((s.m_pOutIndices - begin) % (4 * sizeof(Out)), 0u);  // padded to four slots
        return w;
    }
};

}  // namespace rewriter
