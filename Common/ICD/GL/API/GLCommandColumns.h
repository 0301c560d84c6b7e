// Row adapters of the command list: R7V_GL_EACH_ENTRY applies the macro
// R7V_GL_COLUMN(Entry, Name, Reg, Pos), which the user defines first, to the
// entry number, GL name, registry column and positions column of every
// entry-point row, whatever its kind.
#pragma once

#include "Common/ICD/GL/API/GLCommandList.h"

#define R7V_GL_COLUMNS_SLOT(Slot, Name, Result, Params, Args, Call, Reg, Pos) R7V_GL_COLUMN(Slot, Name, Reg, Pos)
#define R7V_GL_COLUMNS_CMD(Entry, Name, Result, Params, Args, Call, Slot, Reg, Pos) R7V_GL_COLUMN(Entry, Name, Reg, Pos)
#define R7V_GL_COLUMNS_DRAW(Entry, Name, Params, Args, Call, Member, Reg, Pos) R7V_GL_COLUMN(Entry, Name, Reg, Pos)
#define R7V_GL_COLUMNS_VATTR(Entry, Name, Params, VertexCall, SinkCall, Reg, Pos) R7V_GL_COLUMN(Entry, Name, Reg, Pos)
#define R7V_GL_COLUMNS_DIRECT(Entry, Name, Result, Params, Reg, Pos) R7V_GL_COLUMN(Entry, Name, Reg, Pos)
#define R7V_GL_COLUMNS_NOOP(Entry, Name, Pos) R7V_GL_COLUMN(Entry, Name, NOREG, Pos)

#define R7V_GL_EACH_ENTRY                                                                                    \
    R7V_GL_COMMANDS(R7V_GL_COLUMNS_SLOT, R7V_GL_COLUMNS_CMD, R7V_GL_COLUMNS_DRAW, R7V_GL_COLUMNS_DRAW,       \
                    R7V_GL_COLUMNS_DRAW, R7V_GL_COLUMNS_VATTR, R7V_GL_COLUMNS_DIRECT, R7V_GL_COLUMNS_DIRECT, \
                    R7V_GL_COLUMNS_NOOP, R7V_GL_SKIP)
