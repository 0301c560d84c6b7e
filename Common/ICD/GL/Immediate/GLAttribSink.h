// GLAttribSink: the immediate-mode attribute sink of a context. While the
// context is current its table receives every attribute command of the
// thread; the handlers convert and store into the current-attribute block.
//
// The sink also keeps the per-vertex format that immediate mode needs as
// narrow as the values seen allow: the colour travels as RGB while its alpha
// is 1.0, each of texture units 0-3 carries two, three or four coordinates.
// The format lives in two attribute-format words and an attribute-count word,
// handed to the vertex paths whenever a field changes. The width is switched
// by rewriting the sink's own table, never tested on the command path: a
// handler whose value does not fit its mode switches the mode (which copies
// the mode's block of entries and publishes the format) and calls its own
// entry again, which by then holds the wider mode's handler. Commands only
// widen; Revalidate narrows everything again when a vertex path is selected.
#pragma once

#include "Common/ICD/GL/Immediate/AttributeSinkTable.h"
#include "Common/ICD/GL/swtnl/CurrentAttribState.h"

class GLApiExec;
class GlDeviceAggregate;
struct GLCurrentRecord;
struct GLAttribSinkTables;

// The colour modes: which setters the 32 colour entries hold.
enum ColorMode : MINT32 {
    kColorModeNone = -1,              // after construction, until the first revalidation
    kColorModeRgb = 1,                // per-vertex colour, format RGB
    kColorModeRgba = 2,               // per-vertex colour, format RGBA
    kColorModeSwitchingConstant = 4,  // constant colour that turns per-vertex inside a primitive
    kColorModeFixedConstant = 5,      // constant colour
    kColorModeStoreOnly = 6,          // the generic reset: store only, the format untouched
};

// The texture-coordinate modes of a unit: the coordinates the format carries.
enum TexCoordMode : MUINT32 {
    kTexCoordModeST = 0,
    kTexCoordModeSTR = 1,
    kTexCoordModeSTRQ = 2,
    kTexCoordModeStoreOnly = 3,  // the generic reset: four-component setters, format untouched
};

// Fields of the format words.
namespace attribformat {
constexpr MUINT32 kPositionMask = 0x3F;                         // first word: the vertex path's own
constexpr MUINT32 kColorCodeShift = 10, kColorCodeMask = 0x1F;  // first word, bits 10-14
constexpr MUINT32 kColorRgbaBit = 1u << kColorCodeShift;        // the colour code's low bit
constexpr MUINT32 kColorCountShift = 4, kColorCountMask = 0x7;  // count word, bits 4-6
constexpr MUINT32 kColorCodeRgb = 12, kColorCodeRgba = 13;
constexpr MUINT32 kColorCountRgb = 1, kColorCountRgba = 5;
constexpr MUINT32 kTexCodeMask = 0x3F, kTexCountMask = 0x7;
constexpr MUINT32 TexCodeShift(MUINT32 uiUnit) { return 6 * uiUnit; }        // second word
constexpr MUINT32 TexCountShift(MUINT32 uiUnit) { return 16 + 3 * uiUnit; }  // count word
constexpr MUINT32 kTexCodeST = 25;
constexpr MUINT32 kFormatUnits = 4;  // units 4-7 have no format fields

constexpr MUINT32 kInitialWord0 = 0x00C63180;
constexpr MUINT32 kInitialWord1 = 0x00659659;
constexpr MUINT32 kInitialCountWord = 0x40000000;
static_assert(((kInitialWord0 >> kColorCodeShift) & kColorCodeMask) == kColorCodeRgb);
static_assert(((kInitialWord1 >> TexCodeShift(0)) & kTexCodeMask) == kTexCodeST &&
              ((kInitialWord1 >> TexCodeShift(3)) & kTexCodeMask) == kTexCodeST);
static_assert(((kInitialCountWord >> kColorCountShift) & kColorCountMask) == 0 &&
              ((kInitialCountWord >> TexCountShift(3)) & kTexCountMask) == 0);
}  // namespace attribformat

class GLAttribSink : public AttributeSinkTable {
public:
    // Entries 32-72 get their handlers; the colour and texture entries stay
    // empty until Bind revalidates the sink.
    explicit GLAttribSink(GLApiExec* poExec);

    // Once, at context initialisation: the context's device-aggregate word
    // and its record; revalidates.
    void Bind(GlDeviceAggregate** ppoDevice, GLCurrentRecord* poRecord);
    // The narrowest formats: colour mode 1 or 2 by the current alpha, every
    // unit mode 0; each switch publishes.
    void Revalidate();
    // For vertex paths that read the current attributes themselves: colour
    // mode 6, every unit mode 3; nothing published.
    void ResetForGenericPath();
    // Hands the format words to the hardware and the software vertex path.
    void PublishVertexFormat();

    // Writes the mode's colour setters (mode 1, 2, 4, 5 or 6; any other
    // value is ignored) and, for 1 and 2, the colour fields; publishes for
    // modes 1, 2, 4 and 5 when ucNotify is set.
    void SetColorMode(MINT32 iMode, MUINT8 ucNotify);
    // Writes unit uiUnit's setters (and, for unit 0, the glTexCoord
    // entries) for mode 0-3; modes 0-2 set the unit's format fields (units
    // 0-3) and publish. Other units or modes are ignored.
    void SetTexCoordMode(MUINT32 uiUnit, MUINT32 uiMode);

    // glRasterPos and glWindowPos: N coordinates of type T become four
    // floats (GLdouble rounded, integers converted by value; a missing z is
    // 0, a missing w 1) for the raster-position transform or the
    // window-position setter.
    template <MUINT32 N, class T>
    void RasterPos(const T* pValues);
    template <MUINT32 N, class T>
    void WindowPos(const T* pValues);

    CurrentAttribRecord* CurrentAttributes() { return &m_oCurrent; }
    MINT32 ColorModeInstalled() const { return m_iColorMode; }

    CurrentAttribState m_oCurrent;
    MINT32 m_iColorMode = kColorModeNone;
    MUINT32 m_uiFormatWord0 = attribformat::kInitialWord0;
    MUINT32 m_uiFormatWord1 = attribformat::kInitialWord1;
    MUINT32 m_uiCountWord = attribformat::kInitialCountWord;
    MUINT32 m_auiLayoutWords[6] = {0, 0, ~0u, ~0u, ~0u, ~0u};
    // Set when a vertex path is selected; the next draw front revalidates
    // (or resets) the sink and clears it.
    MUINT8 m_ucRevalidate = 0;
    GLApiExec* m_poExec;
    GlDeviceAggregate** m_ppoDevice = nullptr;
    GLCurrentRecord* m_poRecord = nullptr;

private:
    friend struct GLAttribSinkTables;

    enum class ColorSetter : MUINT8 { Store, Widening, Narrowing, SwitchingConstant, FixedConstant };
    enum class TexSetter : MUINT8 { Store, WideningST, WideningSTR };

    // Entries 0-31, by family (ColorStoreSetter, ColorWideningSetter,
    // ColorNarrowingSetter, ConstantColorSetter in its two variants).
    template <ColorSetter Kind, MUINT32 Entry, class... A>
    void SetColor(A... args);
    // Entries 32-72.
    template <MUINT32 Entry, class... A>
    void SetSecondaryColor(A... args);
    void SetEdgeFlag(GLboolean ucFlag);
    void SetEdgeFlagv(const GLboolean* pucFlag);
    void SetIndex(GLint iIndex);
    void SetFogCoord(GLfloat fCoord);
    template <MUINT32 Entry, class... A>
    void SetNormal(A... args);
    template <MUINT32 Entry, class T>
    void SetVertexAttrib(GLuint uiIndex, const T* v);
    // Texture entries: group 0 is the glTexCoord block (unit 0), group
    // 1 + u unit u's glMultiTexCoord block; a widening setter calls its
    // group's entries again.
    template <TexSetter Kind, MUINT32 Group, MUINT32 Form, class... A>
    void SetTexCoord(A... args);

    // Whether a primitive is open for the constant-colour setters.
    bool PrimitiveOpen() const;
    void StoreColor(const GLfloat* pfColor);
    TexCoordForms& Forms(MUINT32 uiGroup) { return uiGroup == 0 ? texCoord : multiTexCoord[uiGroup - 1]; }
};
