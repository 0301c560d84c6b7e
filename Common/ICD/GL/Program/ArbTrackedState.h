// The GL state an assembly program binds, computed and handed to its
// uniforms before a draw. Binding records, per state item, the uniform
// locations it feeds and raises the item's group flag; the upload walks the
// upload groups whose state moved since the program's last built-in upload
// (or all of them when forced), the groups the program reads, and the items
// with locations, and computes each value once.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/Program/ArbProgramStateUniforms.h"
#include "Common/ICD/GL/swtnl/GLMatrix4.h"
#include "core/runtime/GlobalAllocator.h"

class GLApiExec;

// The uniform locations one parameter or state item feeds, in binding order.
class ArbLocationList {
public:
    ArbLocationList() = default;
    ~ArbLocationList() { g_poAllocator->Free(m_piData); }
    ArbLocationList(const ArbLocationList&) = delete;
    ArbLocationList& operator=(const ArbLocationList&) = delete;

    // False when the list cannot grow (nothing changes).
    bool Append(MINT32 iLocation);
    void Clear() { m_uiCount = 0; }
    bool Empty() const { return m_uiCount == 0; }
    MUINT32 Size() const { return m_uiCount; }
    MINT32 operator[](MUINT32 i) const { return m_piData[i]; }

private:
    MINT32* m_piData = nullptr;
    MUINT32 m_uiCount = 0;
    MUINT32 m_uiCapacity = 0;
};

// The state items a program reads.
struct ArbTrackedBindings {
    ArbLocationList lists[arbstate::kItems];
    MUINT32 groupFlags[arbstate::kGroups] = {};
    MUINT32 trackedFlag = 0;

    void Reset();
    // The location enters the item's list; false when it cannot be recorded.
    bool Bind(const arbstate::StateUniformEntry& oEntry, MINT32 iLocation);
};

// The upload groups: their order is that of the context's state version
// counters and of a program binding's upload stamps.
enum ArbUploadGroup : MUINT32 {
    kUploadTransform = 0,
    kUploadViewport = 1,
    kUploadPoint = 2,
    kUploadLighting = 3,
    kUploadTexture = 4,
    kUploadFog = 5,
    kUploadFrontFace = 6,
    kUploadGroupCount = 7,
};

// Where the values go: every location of the list set to the vector.
class ArbUniformSink {
public:
    virtual void SetBoundUniforms(const ArbLocationList& oLocations, const GLfloat afValue[4]) = 0;

protected:
    ~ArbUniformSink() = default;
};

// The value of a state item that is not a matrix row, from the context's state.
void ComputeStateItem(MUINT32 uiList, GLApiExec& oExec, GLfloat afValue[4]);
// The matrix of a matrix kind (0-75).
GLMatrix4 ComputeStateMatrix(MUINT32 uiKind, GLApiExec& oExec);

// Writes every bound item of the visited upload groups to the sink. A group
// is visited when forced or when its stamp differs from its counter; no
// stamp is written.
void UploadTrackedState(const ArbTrackedBindings& oBindings, GLApiExec& oExec,
                        const MUINT32 (&auiStamps)[kUploadGroupCount], const MUINT32 (&auiCounters)[kUploadGroupCount],
                        bool bForce, ArbUniformSink& oSink);
