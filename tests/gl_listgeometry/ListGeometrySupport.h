// Set-up of the list-geometry tests: lists recorded the way the compile
// forms record them (each command's node, then its tracking note), the
// option byte of the GL configuration, and a thread whose commands, draw
// table and attribute sink note every call in one common order.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "Common/ICD/GL/Lists/DisplayList.h"
#include "gl_dispatch/GLDispatchSupport.h"
#include "gl_immediate/ImmediateSupport.h"

namespace listgeo {

using gltest::Bits;
using gltest::RecordedCall;

// The option byte for the test's lifetime.
class Options {
public:
    explicit Options(MUINT8 ucByte, MUINT16 usThreshold = 0) : m_oSaved(g_oDisplayListOptions) {
        g_oDisplayListOptions.optionByte = ucByte;
        g_oDisplayListOptions.batchThreshold = usThreshold;
    }
    ~Options() { g_oDisplayListOptions = m_oSaved; }

private:
    DisplayListOptions m_oSaved;
};

// Records into a list as the compile forms do.
class Recorder {
public:
    explicit Recorder(DisplayList& l) : list(l) {}
    void Begin(GLenum eMode) { list.RecordBegin(eMode); }
    void End() { list.RecordEnd(); }
    void Vertex(GLfloat x, GLfloat y, GLfloat z) {
        Put(listnode::kVertex3f, {x, y, z});
        list.NoteVertex();
    }
    void Vertex4(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
        Put(listnode::kVertex4f, {x, y, z, w});
        list.NoteVertex();
    }
    void Color3(GLfloat r, GLfloat g, GLfloat b) {
        Put(listnode::kColor3f, {r, g, b});
        list.NoteColor(3);
    }
    void Color4(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
        Put(listnode::kColor4f, {r, g, b, a});
        list.NoteColor4();
    }
    void Color4ub(MUINT32 uiBytes) {
        PutWords(listnode::kColor4ub, {uiBytes});
        list.NoteColor4();
    }
    void Normal(GLfloat x, GLfloat y, GLfloat z) {
        Put(listnode::kNormal3f, {x, y, z});
        list.NoteNormal();
    }
    void TexCoord2(GLfloat s, GLfloat t) {
        Put(listnode::kTexCoord2f, {s, t});
        list.NoteTexCoord0(2);
    }
    void MultiTexCoord(MUINT32 uiUnit, std::vector<GLfloat> coords) {
        const MUINT32 uiHeader = coords.size() == 2   ? listnode::kMultiTexCoord2f
                                 : coords.size() == 3 ? listnode::kMultiTexCoord3f
                                                      : listnode::kMultiTexCoord4f;
        std::vector<MUINT32> words = {0x84C0 + uiUnit};
        for (GLfloat f : coords) words.push_back(Bits(f));
        PutWords(uiHeader, words);
        list.NoteTexCoord(uiUnit, static_cast<MUINT32>(coords.size()));
    }
    void LoadName(GLuint uiName) {
        PutWords(listnode::HeaderOf(DlOpLoadName), {uiName});
        list.NoteLoadName();
    }
    // A command that is no attribute (glEnable).
    void Enable(GLenum eCap) {
        MUINT32* p = list.AllocNodeNoteCommand(listnode::HeaderOf(DlOpEnable));
        ASSERT_NE(p, nullptr);
        p[0] = eCap;
    }
    void PutWords(MUINT32 uiHeader, std::vector<MUINT32> words) {
        MUINT32* p = list.AllocNode(uiHeader);
        ASSERT_NE(p, nullptr);
        memcpy(p, words.data(), 4 * words.size());
    }
    void Put(MUINT32 uiHeader, std::initializer_list<GLfloat> values) { PutWords(uiHeader, Bits(values)); }

    DisplayList& list;
};

// The opcodes of a list's nodes in order (NextBlock nodes not included,
// EndOfList included).
inline std::vector<MUINT32> Opcodes(const DisplayList& l) {
    std::vector<MUINT32> ops;
    for (const MUINT32* p = l.FirstNode(); p != nullptr; p = DisplayList::NextNode(p)) {
        if (reinterpret_cast<const MUINT8*>(p) == l.CurrentBlock() + l.Used() && !l.Finished()) break;
        if (p[0] != listnode::kNextBlock) ops.push_back(listnode::Opcode(p[0]));
    }
    return ops;
}

}  // namespace listgeo
