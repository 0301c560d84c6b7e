/*
 * Holds the object base's out-of-line destructor and the info log's severity prefix.
 */
#include "Common/ICD/GL/Program/GLSLObject.h"

#include "Common/ICD/GLSLCompiler/Include/InfoSink.h"

GLSLObject::~GLSLObject() = default;

void AppendInfoLogPrefix(TInfoSink& oSink, MUINT32 uiSeverity) { oSink.info.prefix(uiSeverity); }
