// Display-list nodes: the header word of a node is opcode << 16 | the number
// of 32-bit payload words. The attribute and vertex nodes that compiling
// client arrays and converting geometry deal with, and the block chain.
#pragma once

#include "core/runtime/MTypes.h"

namespace listnode {

constexpr MUINT32 Header(MUINT32 uiOpcode, MUINT32 uiWords) { return uiOpcode << 16 | uiWords; }
constexpr MUINT32 Opcode(MUINT32 uiHeader) { return uiHeader >> 16; }
constexpr MUINT32 Words(MUINT32 uiHeader) { return uiHeader & 0xFFFF; }

constexpr MUINT32 kColor3f = Header(0x15, 3);
constexpr MUINT32 kColor4f = Header(0x16, 4);
constexpr MUINT32 kEdgeFlag = Header(0x2D, 1);
constexpr MUINT32 kFogCoord = Header(0x38, 1);
constexpr MUINT32 kMultiTexCoord2f = Header(0x60, 3);  // unit enumerant, s, t (one component: s, 0)
constexpr MUINT32 kMultiTexCoord3f = Header(0x61, 4);
constexpr MUINT32 kMultiTexCoord4f = Header(0x62, 5);
constexpr MUINT32 kNormal3f = Header(0x65, 3);
constexpr MUINT32 kSecondaryColor3f = Header(0x93, 3);
constexpr MUINT32 kTexCoord2f = Header(0xA1, 2);  // one component: s, 0
constexpr MUINT32 kTexCoord3f = Header(0xA2, 3);
constexpr MUINT32 kTexCoord4f = Header(0xA3, 4);
constexpr MUINT32 kVertex3f = Header(0xB9, 3);
constexpr MUINT32 kVertex4f = Header(0xBA, 4);
constexpr MUINT32 kChain = Header(0xE8, 2);  // the address of the next block

// Nodes whose numbers come with the display-list executor; these are the
// forms the compiler here writes and the converter reads.
constexpr MUINT32 kBegin = Header(0x07, 1);            // the primitive mode
constexpr MUINT32 kEnd = Header(0x2B, 0);
constexpr MUINT32 kColor4ub = Header(0x17, 1);         // four bytes in one word
constexpr MUINT32 kVertexAttrib4f = Header(0xC0, 5);   // index, four floats
constexpr MUINT32 kVertexAttrib4ub = Header(0xC1, 2);  // index, four bytes in one word
constexpr MUINT32 kVertexAttrib4s = Header(0xC2, 3);   // index, four shorts in two words

}  // namespace listnode
