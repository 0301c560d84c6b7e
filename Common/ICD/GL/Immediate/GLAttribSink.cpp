#include "Common/ICD/GL/Immediate/GLAttribSink.h"

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Immediate/AttribConvert.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"

using namespace attribformat;

// ---- The handler blocks the mode switches copy --------------------------------

struct GLAttribSinkTables {
    using Color = GLAttribSink::ColorSetter;
    using Tex = GLAttribSink::TexSetter;

    template <Color Kind, MUINT32 Entry, class... A>
    static constexpr auto ColorHandler(void (AttributeSinkTable::*)(A...)) {
        return static_cast<void (AttributeSinkTable::*)(A...)>(&GLAttribSink::SetColor<Kind, Entry, A...>);
    }

    // The 32 colour entries of a mode: Kind3 in the glColor3 forms, Kind4 in the glColor4 forms.
    template <Color Kind3, Color Kind4>
    static constexpr SinkColorEntries ColorBlock() {
        SinkColorEntries b{};
#define R7V_GL_COLOR_HANDLER(Index, Entry, Params) \
    b.Entry = ColorHandler < ColorFormComponents(Index) == 3 ? Kind3 : Kind4, Index > (b.Entry);
        R7V_GL_COLOR_ENTRIES(R7V_GL_COLOR_HANDLER)
#undef R7V_GL_COLOR_HANDLER
        return b;
    }

    // The setter of a texture form in a set: set 0 (mode 0) carries s and t,
    // set 1 (mode 1) s, t and r, set 2 (modes 2 and 3) all four; a form with
    // more components than its set carries gets the set's widening setter.
    template <MUINT32 Group, MUINT32 Set, MUINT32 Form, class... A>
    static constexpr auto TexHandler(void (AttributeSinkTable::*)(A...)) {
        constexpr MUINT32 uiComponents = TexFormComponents(Form);
        constexpr Tex eKind = uiComponents <= Set + 2 ? Tex::Store : Set == 0 ? Tex::WideningST : Tex::WideningSTR;
        return static_cast<void (AttributeSinkTable::*)(A...)>(&GLAttribSink::SetTexCoord<eKind, Group, Form, A...>);
    }

    template <MUINT32 Group, MUINT32 Set>
    static constexpr TexCoordForms TexBlock() {
        TexCoordForms f{};
#define R7V_GL_TEX_HANDLER(Form, Entry, Params) f.Entry = TexHandler<Group, Set, Form>(f.Entry);
        R7V_GL_TEXCOORD_FORMS(R7V_GL_TEX_HANDLER)
#undef R7V_GL_TEX_HANDLER
        return f;
    }

    template <MUINT32... G>
    static constexpr auto AllTexBlocks(std::integer_sequence<MUINT32, G...>) {
        struct Blocks {
            TexCoordForms group[sizeof...(G)][3];
        };
        return Blocks{{{TexBlock<G, 0>(), TexBlock<G, 1>(), TexBlock<G, 2>()}...}};
    }

    // Entries 32-72: one handler per entry for the life of the sink.
    template <MUINT32 Entry, class... A>
    static constexpr auto FixedHandler(void (AttributeSinkTable::*)(A...)) {
        using Entry_t = void (AttributeSinkTable::*)(A...);
        if constexpr (Entry <= sinkentry::SecondaryColor3dv) {
            return static_cast<Entry_t>(&GLAttribSink::SetSecondaryColor<Entry, A...>);
        } else if constexpr (Entry == sinkentry::EdgeFlag) {
            return static_cast<Entry_t>(&GLAttribSink::SetEdgeFlag);
        } else if constexpr (Entry == sinkentry::EdgeFlagv) {
            return static_cast<Entry_t>(&GLAttribSink::SetEdgeFlagv);
        } else if constexpr (Entry == sinkentry::Index) {
            return static_cast<Entry_t>(&GLAttribSink::SetIndex);
        } else if constexpr (Entry == sinkentry::FogCoord) {
            return static_cast<Entry_t>(&GLAttribSink::SetFogCoord);
        } else if constexpr (Entry <= sinkentry::Normal3dv) {
            return static_cast<Entry_t>(&GLAttribSink::SetNormal<Entry, A...>);
        } else {
            return VertexAttribHandler<Entry>(static_cast<Entry_t>(nullptr));
        }
    }
    template <MUINT32 Entry, class T>
    static constexpr auto VertexAttribHandler(void (AttributeSinkTable::*)(GLuint, const T*)) {
        return static_cast<void (AttributeSinkTable::*)(GLuint, const T*)>(&GLAttribSink::SetVertexAttrib<Entry, T>);
    }

    static void FillFixedEntries(AttributeSinkTable& t) {
#define R7V_GL_FIXED_HANDLER(Index, Entry, Params) t.Entry = FixedHandler<Index>(t.Entry);
        R7V_GL_FIXED_ENTRIES(R7V_GL_FIXED_HANDLER)
#undef R7V_GL_FIXED_HANDLER
    }
};

namespace {

using Color = GLAttribSinkTables::Color;

// The colour blocks in mode order 1, 2, 4, 5, 6. Mode 6 shares mode 1's
// glColor3 and mode 2's glColor4 store setters.
constexpr SinkColorEntries kColorBlocks[] = {
    GLAttribSinkTables::ColorBlock<Color::Store, Color::Widening>(),
    GLAttribSinkTables::ColorBlock<Color::Narrowing, Color::Store>(),
    GLAttribSinkTables::ColorBlock<Color::SwitchingConstant, Color::SwitchingConstant>(),
    GLAttribSinkTables::ColorBlock<Color::FixedConstant, Color::FixedConstant>(),
    GLAttribSinkTables::ColorBlock<Color::Store, Color::Store>(),
};

// The texture blocks of the nine groups (glTexCoord, then units 0-7) in sets 0, 1, 2.
constexpr auto kTexBlocks =
    GLAttribSinkTables::AllTexBlocks(std::make_integer_sequence<MUINT32, 1 + kSinkTextureUnitCount>{});

constexpr MUINT32 Field(MUINT32 uiWord, MUINT32 uiShift, MUINT32 uiMask) { return (uiWord >> uiShift) & uiMask; }
constexpr MUINT32 WithField(MUINT32 uiWord, MUINT32 uiShift, MUINT32 uiMask, MUINT32 uiValue) {
    return (uiWord & ~(uiMask << uiShift)) | ((uiValue & uiMask) << uiShift);
}

// The alpha test of the widening setters: the value the command brings,
// before conversion, against the form's 1; the other types never pass.
template <class T>
constexpr bool AlphaIsOne(T a) {
    if constexpr (std::is_same_v<T, GLubyte>) {
        return a == 255;
    } else if constexpr (std::is_same_v<T, GLfloat>) {
        return a == 1.0f;
    } else if constexpr (std::is_same_v<T, GLdouble>) {
        return a == 1.0;
    } else {
        return false;
    }
}

template <MUINT32 N, class... A>
void ReadColor(GLfloat* pfColor, A... args) {
    attrib::ReadComponents<N, attrib::Normalized>(pfColor, args...);
    if constexpr (N == 3) pfColor[3] = 1.0f;
}

}  // namespace

// ---- Construction, binding, revalidation and publication --------------------

GLAttribSink::GLAttribSink(GLApiExec* poExec) : m_oCurrent(poExec), m_poExec(poExec) {
    Clear();
    GLAttribSinkTables::FillFixedEntries(*this);
}

void GLAttribSink::Bind(GlDeviceAggregate** ppoDevice, GLCurrentRecord* poRecord) {
    m_ppoDevice = ppoDevice;
    m_poRecord = poRecord;
    m_oCurrent.SetContext(poRecord->context);
    Revalidate();
}

void GLAttribSink::Revalidate() {
    // An alpha of NaN is not 1.0.
    SetColorMode(m_oCurrent.color[3] == 1.0f ? kColorModeRgb : kColorModeRgba, 1);
    // Each unit as wide as its current coordinates need (a NaN is neither 0
    // nor 1), as a widening setter would have made it.
    for (MUINT32 u = 0; u < kSinkTextureUnitCount; ++u) {
        const GLfloat* t = m_oCurrent.texCoords[u];
        SetTexCoordMode(u, !(t[3] == 1.0f) ? kTexCoordModeSTRQ : !(t[2] == 0.0f) ? kTexCoordModeSTR : kTexCoordModeST);
    }
}

void GLAttribSink::ResetForGenericPath() {
    SetColorMode(kColorModeStoreOnly, 1);
    for (MUINT32 u = 0; u < kSinkTextureUnitCount; ++u) SetTexCoordMode(u, kTexCoordModeStoreOnly);
}

void GLAttribSink::PublishVertexFormat() {
    if (m_poRecord == nullptr || m_ppoDevice == nullptr || *m_ppoDevice == nullptr) return;
    m_poRecord->ResetDrawEntry();
    GlDeviceAggregate* poDevice = *m_ppoDevice;
    GLDrawTable* apoPaths[] = {poDevice->GetVertexPath(), poDevice->GetSoftwareVertexPath()};
    for (GLDrawTable* poPath : apoPaths) poPath->Configure(m_uiFormatWord0, m_uiFormatWord1);
}

void GLAttribSink::SetColorMode(MINT32 iMode, MUINT8 ucNotify) {
    MUINT32 uiBlock;
    switch (iMode) {
    case kColorModeRgb: uiBlock = 0; break;
    case kColorModeRgba: uiBlock = 1; break;
    case kColorModeSwitchingConstant: uiBlock = 2; break;
    case kColorModeFixedConstant: uiBlock = 3; break;
    case kColorModeStoreOnly: uiBlock = 4; break;
    default: return;
    }
    m_iColorMode = iMode;
    if (iMode == kColorModeRgb || iMode == kColorModeRgba) {
        const bool bRgba = iMode == kColorModeRgba;
        m_uiFormatWord0 =
            WithField(m_uiFormatWord0, kColorCodeShift, kColorCodeMask, bRgba ? kColorCodeRgba : kColorCodeRgb);
        m_uiCountWord =
            WithField(m_uiCountWord, kColorCountShift, kColorCountMask, bRgba ? kColorCountRgba : kColorCountRgb);
    }
    static_cast<SinkColorEntries&>(*this) = kColorBlocks[uiBlock];
    if (iMode != kColorModeStoreOnly && ucNotify != 0) PublishVertexFormat();
}

void GLAttribSink::SetTexCoordMode(MUINT32 uiUnit, MUINT32 uiMode) {
    if (uiUnit >= kSinkTextureUnitCount || uiMode > kTexCoordModeStoreOnly) return;
    if (uiMode != kTexCoordModeStoreOnly && uiUnit < kFormatUnits) {
        m_uiFormatWord1 = WithField(m_uiFormatWord1, TexCodeShift(uiUnit), kTexCodeMask, kTexCodeST + uiMode);
        m_uiCountWord = WithField(m_uiCountWord, TexCountShift(uiUnit), kTexCountMask, 2 + uiMode);
    }
    const MUINT32 uiSet = uiMode < kTexCoordModeSTRQ ? uiMode : 2;
    multiTexCoord[uiUnit] = kTexBlocks.group[1 + uiUnit][uiSet];
    if (uiUnit == 0) texCoord = kTexBlocks.group[0][uiSet];
    if (uiMode != kTexCoordModeStoreOnly) PublishVertexFormat();
}

// ---- Colour setters ---------------------------------------------------------------

bool GLAttribSink::PrimitiveOpen() const {
    if (m_poRecord == nullptr) return false;
    if (m_poRecord->commands == m_poRecord->insidePrimitiveCommands) return true;
    return m_poRecord->InBeginEndWhileCompiling();
}

void GLAttribSink::StoreColor(const GLfloat* pfColor) { memcpy(m_oCurrent.color, pfColor, sizeof m_oCurrent.color); }

template <GLAttribSink::ColorSetter Kind, MUINT32 Entry, class... A>
void GLAttribSink::SetColor(A... args) {
    constexpr MUINT32 N = ColorFormComponents(Entry);
    if constexpr (Kind == ColorSetter::Narrowing) {
        SetColorMode(kColorModeRgb, 1);
        CallSinkEntry<Entry>(this, args...);
        return;
    } else if constexpr (Kind == ColorSetter::Widening) {
        if (!AlphaIsOne(attrib::Component<3>(args...))) {
            SetColorMode(kColorModeRgba, 1);
            CallSinkEntry<Entry>(this, args...);
            return;
        }
        GLfloat afColor[4];
        ReadColor<3>(afColor, attrib::Component<0>(args...), attrib::Component<1>(args...),
                     attrib::Component<2>(args...));
        StoreColor(afColor);
    } else {
        GLfloat afColor[4];
        ReadColor<N>(afColor, args...);
        if constexpr (Kind == ColorSetter::Store) {
            StoreColor(afColor);
        } else {
            if (memcmp(afColor, m_oCurrent.color, sizeof afColor) == 0) return;
            const bool bRgba = (m_uiFormatWord0 & kColorRgbaBit) != 0;
            const bool bNeedsAlpha = N == 4 && !bRgba && !(afColor[3] == 1.0f);
            if constexpr (Kind == ColorSetter::SwitchingConstant) {
                if (bNeedsAlpha)
                    SetColorMode(kColorModeRgba, 1);
                else if (PrimitiveOpen())
                    SetColorMode(bRgba ? kColorModeRgba : kColorModeRgb, 1);
            }
            StoreColor(afColor);
            VertexPath::MarkAttribStateDirty(m_ppoDevice);
            if constexpr (Kind == ColorSetter::FixedConstant) {
                if (bNeedsAlpha) {
                    m_uiFormatWord0 = WithField(m_uiFormatWord0, kColorCodeShift, kColorCodeMask, kColorCodeRgba);
                    m_uiCountWord = WithField(m_uiCountWord, kColorCountShift, kColorCountMask, kColorCountRgba);
                    PublishVertexFormat();
                }
            }
        }
    }
}

// ---- Entries 32-72 -------------------------------------------------------------------

template <MUINT32 Entry, class... A>
void GLAttribSink::SetSecondaryColor(A... args) {
    using T = attrib::FormTypeOf<A...>;
    GLfloat* pfColor = m_oCurrent.secondaryColor;
    attrib::ReadComponents<3, attrib::Normalized>(pfColor, args...);
    // The alpha is a zero component converted by the form's own rule.
    pfColor[3] = attrib::Normalized::Of(static_cast<T>(0));
}

void GLAttribSink::SetEdgeFlag(GLboolean ucFlag) {
    m_poExec->SetEdgeFlag(ucFlag);
    m_oCurrent.edgeFlag = ucFlag;
}

void GLAttribSink::SetEdgeFlagv(const GLboolean* pucFlag) { SetEdgeFlag(*pucFlag); }

void GLAttribSink::SetIndex(GLint iIndex) { m_oCurrent.colorIndex = iIndex; }

void GLAttribSink::SetFogCoord(GLfloat fCoord) { m_oCurrent.fogCoord = fCoord; }

template <MUINT32 Entry, class... A>
void GLAttribSink::SetNormal(A... args) {
    attrib::ReadComponents<3, attrib::Normalized>(m_oCurrent.normal, args...);
}

template <MUINT32 Entry, class T>
void GLAttribSink::SetVertexAttrib(GLuint uiIndex, const T* v) {
    // The entry points pass indices 1 to 15 only.
    GLfloat* pfAttribute = m_oCurrent.generic[uiIndex - 1];
    if constexpr (Entry >= sinkentry::VertexAttrib4Nbv) {
        attrib::ReadComponents<4, attrib::Normalized>(pfAttribute, v);
    } else {
        attrib::ReadComponents<4, attrib::ByValue>(pfAttribute, v);
    }
}

// ---- Texture-coordinate setters --------------------------------------------------

template <GLAttribSink::TexSetter Kind, MUINT32 Group, MUINT32 Form, class... A>
void GLAttribSink::SetTexCoord(A... args) {
    constexpr MUINT32 N = TexFormComponents(Form);
    constexpr MUINT32 uiUnit = Group == 0 ? 0 : Group - 1;
    if constexpr (Kind == TexSetter::WideningST) {
        if constexpr (N == 3) {
            if (!(attrib::Component<2>(args...) == 0)) {
                SetTexCoordMode(uiUnit, kTexCoordModeSTR);
                (this->*(Forms(Group).*kTexFormMember<Form>))(args...);
                return;
            }
        } else {
            const bool bQIsOne = attrib::Component<3>(args...) == 1;
            if (!bQIsOne || !(attrib::Component<2>(args...) == 0)) {
                if (bQIsOne) {
                    // The three-component form of the same type and shape carries the value.
                    SetTexCoordMode(uiUnit, kTexCoordModeSTR);
                    if constexpr (sizeof...(A) == 1) {
                        (this->*(Forms(Group).*kTexFormMember<Form - 8>))(args...);
                    } else {
                        (this->*(Forms(Group).*kTexFormMember<Form - 8>))(attrib::Component<0>(args...),
                                                                          attrib::Component<1>(args...),
                                                                          attrib::Component<2>(args...));
                    }
                } else {
                    SetTexCoordMode(uiUnit, kTexCoordModeSTRQ);
                    (this->*(Forms(Group).*kTexFormMember<Form>))(args...);
                }
                return;
            }
        }
    } else if constexpr (Kind == TexSetter::WideningSTR) {
        if (!(attrib::Component<3>(args...) == 1)) {
            SetTexCoordMode(uiUnit, kTexCoordModeSTRQ);
            (this->*(Forms(Group).*kTexFormMember<Form>))(args...);
            return;
        }
    }
    GLfloat* pfCoord = m_oCurrent.texCoords[uiUnit];
    GLfloat afCoord[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    attrib::ReadComponents<N, attrib::ByValue>(afCoord, args...);
    memcpy(pfCoord, afCoord, sizeof afCoord);
}
