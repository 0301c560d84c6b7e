// Pixel store (how client memory is laid out for pack and unpack) and pixel
// transfer modes with the ten pixel maps.
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/State/GLSaveStack.h"

class GLApiExec;
struct GLCurrentRecord;

struct PixelStoreHalf {
    MUINT8 swapBytes = 0;
    MUINT8 lsbFirst = 0;
    MINT32 imageHeight = 0;
    MINT32 skipImages = 0;
    MINT32 rowLength = 0;
    MINT32 skipRows = 0;
    MINT32 skipPixels = 0;
    MINT32 alignment = 4;

    bool operator==(const PixelStoreHalf&) const = default;
};

struct PixelStoreRecord {
    PixelStoreHalf pack;
    PixelStoreHalf unpack;
};

class PixelStoreState : public SavedGroup<PixelStoreRecord> {
public:
    explicit PixelStoreState(GLErrorRecord* poErrors) : SavedGroup(PixelStoreRecord{}), m_poErrors(poErrors) {}

    void Set(GLenum ePname, GLint iParam);
    void Push() { Save(); }
    void Pop() { Restore(); }
    void Assign(const PixelStoreHalf& oPack, const PixelStoreHalf& oUnpack) {
        pack = oPack;
        unpack = oUnpack;
    }
    // False when the unpack half equals the given one; else the current half
    // goes to the save area (when given) and the given one is installed.
    bool CompareUnpack(const PixelStoreHalf& oUnpack, PixelStoreHalf* poSave);

    GLErrorRecord* m_poErrors;
};

constexpr MUINT32 kPixelMaps = 10;
constexpr MUINT32 kMaxPixelMapSize = 256;
constexpr GLenum kFirstPixelMap = glenum::PIXEL_MAP_I_TO_I;

struct PixelModeRecord {
    GLfloat bias[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // red, green, blue, alpha, depth
    GLfloat scale[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    MINT32 indexOffset = 0;
    MINT32 indexShift = 0;
    MUINT8 mapColor = 0;
    MUINT8 mapStencil = 0;
    GLfloat zoomX = 1.0f;
    GLfloat zoomY = 1.0f;
    GLenum readBuffer = glenum::FRONT_LEFT;
    MUINT8 identity = 1;
};

// One pixel map: I_TO_I and S_TO_S hold unsigned integers, the others floats.
struct PixelMap {
    MUINT32* entries = nullptr;  // 32-bit words: integer or float bits
    MUINT32 size = 0;
};

class PixelModeState : public SavedGroup<PixelModeRecord> {
public:
    PixelModeState(GLErrorRecord* poErrors, GLCurrentRecord** ppoRecord);
    ~PixelModeState();
    bool Allocated() const;

    void SetExec(GLApiExec* poExec) { m_poExec = poExec; }
    void SetTransfer(GLenum ePname, GLfloat fParam);
    void SetTransfer(GLenum ePname, GLint iParam);
    void SetMap(GLenum eMap, GLsizei iSize, const GLfloat* pfValues);
    void SetMap(GLenum eMap, GLsizei iSize, const GLuint* puiValues);
    void SetMap(GLenum eMap, GLsizei iSize, const GLushort* pusValues);
    void SetZoom(GLfloat fX, GLfloat fY) {
        zoomX = fX;
        zoomY = fY;
        IsDefaultTransfer();
    }
    // Recomputes the identity flag and answers it.
    bool IsDefaultTransfer();
    // The bound framebuffer object's read buffer, else the window's.
    GLenum GetReadBuffer() const;
    static void Init(PixelModeRecord& oRecord) { oRecord = PixelModeRecord{}; }
    void Restore(const PixelModeRecord& oSaved) { AttributeRecord() = oSaved; }
    void Push() { Save(); }
    void Pop() { SavedGroup::Restore(); }

    // Entry index of a map as a float; GL_INVALID_ENUM for a map outside
    // 0x0C70-0x0C79 (nothing written). The index is reduced by the caller.
    bool GetMapValue(GLenum eMap, MUINT32 uiIndex, GLfloat* pfOut) const;
    // A colour index to RGBA through the shift, offset and the I_TO_x maps.
    void MapIndex(MINT32 iIndex, GLfloat* pfOut) const;
    const PixelMap& Map(GLenum eMap) const { return m_aoMaps[eMap - kFirstPixelMap]; }

    GLErrorRecord* m_poErrors;
    GLCurrentRecord** m_ppoRecord;
    GLApiExec* m_poExec = nullptr;

private:
    template <class T>
    void SetTransferValue(GLenum ePname, T param);
    template <class T>
    void SetMapFrom(GLenum eMap, GLsizei iSize, const T* pValues);

    PixelMap m_aoMaps[kPixelMaps];
};
