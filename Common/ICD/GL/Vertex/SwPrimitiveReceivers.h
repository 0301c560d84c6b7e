// The primitive receivers of the software vertex path and the stages that
// consume a stored batch.
//
// A receiver assembles the vertices of one GL primitive mode: it stores each
// vertex through the path's vertex store and writes the batch's index list
// (stream 22) as independent points, line segments or triangles. Before an
// index list would overrun the batch's index budget it flushes the batch,
// parking in the saved-vertex slots the vertices the open primitive still
// needs (a fan's centre, a loop's first vertex, the last vertices of a
// strip) and storing them again at the start of the next batch.
//
// The render-mode stage then runs over the batch: in GL_RENDER it emits the
// stored positions, unchanged, as processed vertices; in GL_FEEDBACK it
// writes the primitives to the feedback buffer; in GL_SELECT it records a
// hit with the primitives' depth range. Texture-coordinate generation and
// lighting leave the stored values as they are.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

class SoftwareVertexPath;

// The independent primitives a receiver writes into the index list.
enum class SwIndexKind : MUINT8 { Points = 1, Lines = 2, Triangles = 3 };

class SwReceiver {
public:
    // mode: 0-9 a GL primitive mode, above 9 the base receiver (accepts no vertices).
    void Init(MUINT32 uiMode) { m_uiMode = uiMode; }
    void Begin(SoftwareVertexPath& p);
    void End(SoftwareVertexPath& p);
    void Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w);

    MUINT32 Mode() const { return m_uiMode; }
    SwIndexKind Kind() const;

private:
    // Stores one vertex (or restores slot uiSlot when below 2) and answers its index.
    MUINT32 Store(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
    MUINT32 RestoreInto(SoftwareVertexPath& p, MUINT32 uiSlot);
    // Writes n indices of one primitive (and, for lines, whether it starts a new line).
    void Emit(SoftwareVertexPath& p, const MUINT32* puiIndices, MUINT32 n, bool bLineStart);
    // Flushes the batch when fewer than n indices are left, keeping the
    // vertices the primitive still needs; true when it flushed.
    bool MakeRoom(SoftwareVertexPath& p, MUINT32 n);

    MUINT32 m_uiMode = 10;
    MUINT32 m_uiSeen = 0;      // vertices of the primitive so far
    MINT32  m_aiHeld[3] = {};  // batch indices of the vertices the primitive still needs
    bool    m_bFirstParked = false;  // a loop's first vertex lives in slot 0
    MINT32  m_iFirst = -1;     // a loop's or fan's first vertex in this batch (-1: parked)
};

// The receiver set: the current receiver, the base receiver and one per mode.
struct SwPrimitiveStage {
    SwPrimitiveStage();
    // Makes the receiver of the mode current and begins it (the base
    // receiver for a mode above 9).
    void Select(SoftwareVertexPath& p, MUINT32 uiMode);

    SwReceiver* current;
    SwReceiver  base;
    SwReceiver  receivers[10];
};

// Runs the render-mode stage over the stored batch.
void SwRunRenderModeStage(SoftwareVertexPath& p);
