// The attribute setters of the software vertex path: a current attribute
// given with 2, 3 or 4 components, by value or through a pointer, as short,
// int, float or double reaches the path's four-float setter. Missing
// components are z = 0 and w = 1; short and int become the nearest float of
// their value, double is rounded to float, float passes bit for bit. The
// table holds 24 entries, each a function and a zero adjustment, in the
// order components (2, 3, 4) x form (by value, by pointer) x type (short,
// int, float, double); the four-float by-value entry is the path's own
// setter.
#pragma once

#include "core/runtime/MTypes.h"

struct AttribSetterEntry {
    void (*pfn)();  // the entry's function, called through its own type
    MUINT32 uiAdjust;
};

template <class Path, void (Path::*Set4f)(float, float, float, float)>
class AttribAdapters {
public:
    static constexpr MUINT32 kEntries = 24;
    // The entry of components n (2 to 4), form (0 value, 1 pointer) and type
    // (0 short, 1 int, 2 float, 3 double).
    static constexpr MUINT32 Index(MUINT32 n, MUINT32 form, MUINT32 type) { return (n - 2) * 8 + form * 4 + type; }

    template <class T>
    static void Value2(Path* p, T x, T y) {
        (p->*Set4f)(F(x), F(y), 0.0f, 1.0f);
    }
    template <class T>
    static void Value3(Path* p, T x, T y, T z) {
        (p->*Set4f)(F(x), F(y), F(z), 1.0f);
    }
    template <class T>
    static void Value4(Path* p, T x, T y, T z, T w) {
        (p->*Set4f)(F(x), F(y), F(z), F(w));
    }
    template <MUINT32 N, class T>
    static void Pointer(Path* p, const T* v) {
        (p->*Set4f)(F(v[0]), F(v[1]), N > 2 ? F(v[2]) : 0.0f, N > 3 ? F(v[3]) : 1.0f);
    }

    static const AttribSetterEntry* Table() {
        static const AttribSetterEntry s_aoTable[kEntries] = {
            E(&Value2<short>),
            E(&Value2<int>),
            E(&Value2<float>),
            E(&Value2<double>),
            E(&Pointer<2, short>),
            E(&Pointer<2, int>),
            E(&Pointer<2, float>),
            E(&Pointer<2, double>),
            E(&Value3<short>),
            E(&Value3<int>),
            E(&Value3<float>),
            E(&Value3<double>),
            E(&Pointer<3, short>),
            E(&Pointer<3, int>),
            E(&Pointer<3, float>),
            E(&Pointer<3, double>),
            E(&Value4<short>),
            E(&Value4<int>),
            E(&Own),
            E(&Value4<double>),
            E(&Pointer<4, short>),
            E(&Pointer<4, int>),
            E(&Pointer<4, float>),
            E(&Pointer<4, double>),
        };
        return s_aoTable;
    }

    // Calls an entry with the arguments of its own type.
    template <class... A>
    static void Call(MUINT32 uiIndex, Path* p, A... a) {
        reinterpret_cast<void (*)(Path*, A...)>(Table()[uiIndex].pfn)(p, a...);
    }

private:
    static float F(short v) { return static_cast<float>(v); }
    static float F(int v) { return static_cast<float>(v); }
    static float F(float v) { return v; }
    static float F(double v) { return static_cast<float>(v); }
    // The path's own four-float setter as a table entry.
    static void Own(Path* p, float x, float y, float z, float w) { (p->*Set4f)(x, y, z, w); }
    template <class Fn>
    static constexpr AttribSetterEntry E(Fn f) {
        return AttribSetterEntry{reinterpret_cast<void (*)()>(f), 0};
    }
};
