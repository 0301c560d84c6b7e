#include "BringUpSupport.h"

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"

namespace bringup {

void ForgetProcessGL() {
    BindCurrentContext(&DefaultCurrentRecord);
    ExtensionRegistry::DestroyInstance();
    DeleteContextKeys();
}

}  // namespace bringup
