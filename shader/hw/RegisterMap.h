// Renumbering table of registers, constants or special registers: for each
// slot (an original number) the position it moves to, and for each position
// the slot it holds. Fusion, normalisation and the set merge renumber a
// program by permuting positions and then rewriting its words through the
// forward array.
#pragma once

#include "core/runtime/MTypes.h"

class RegisterMap {
public:
    static constexpr MUINT32 kEmpty = 0xFFFFFFFFu;  // a position that holds nothing

    RegisterMap() = default;
    ~RegisterMap() { Free(); }
    RegisterMap(const RegisterMap&) = delete;
    RegisterMap& operator=(const RegisterMap&) = delete;

    // On an empty map: n entries, both arrays the identity; 1. On an
    // allocation failure, or when the map was not empty, the map is freed
    // and cleared; 0.
    MBOOL Init(MUINT32 n);
    void ResetIdentity();
    void Free();

    // Exchanges positions a + i and b + i (i below count). A position that
    // holds nothing takes the other's slot and the other becomes empty. With
    // companions, the companion positions of registers 0 to 33 follow.
    // Positions outside the map are left alone.
    void Swap(MUINT32 a, MUINT32 b, bool companions, MUINT32 count);
    // Makes the slot at position a + i share position b + i: its forward
    // entry becomes b + i and position a + i holds nothing. With pair32 the
    // same for a + i + 32 and b + i + 32 when both are below 32.
    void Move(MUINT32 a, MUINT32 b, bool pair32, MUINT32 count);

    // Companion entry of register r (0 to 33); 0 for any other value.
    static constexpr MUINT32 CompanionOf(MUINT32 r) {
        if (r <= 9) return r + 34;
        if (r <= 14) return r + 102;
        if (r == 15) return 61;
        if (r <= 31) return r + 28;
        if (r <= 33) return r + 30;
        return 0;
    }

    MUINT32 Count() const { return m_uiCount; }
    // Position of slot s; s itself when s is outside the map.
    MUINT32 Forward(MUINT32 s) const { return s < m_uiCount ? m_puiForward[s] : s; }
    MUINT32 Inverse(MUINT32 p) const { return p < m_uiCount ? m_puiInverse[p] : kEmpty; }
    const MUINT32* ForwardArray() const { return m_puiForward; }

private:
    void SwapOne(MUINT32 p, MUINT32 q);
    void MoveOne(MUINT32 a, MUINT32 b);

    MUINT32 m_uiCount = 0;
    MUINT32* m_puiForward = nullptr;
    MUINT32* m_puiInverse = nullptr;
};

static_assert(RegisterMap::CompanionOf(0) == 34 && RegisterMap::CompanionOf(9) == 43 &&
              RegisterMap::CompanionOf(10) == 112 && RegisterMap::CompanionOf(14) == 116 &&
              RegisterMap::CompanionOf(15) == 61 && RegisterMap::CompanionOf(17) == 45 &&
              RegisterMap::CompanionOf(31) == 59 && RegisterMap::CompanionOf(33) == 63 &&
              RegisterMap::CompanionOf(34) == 0);
