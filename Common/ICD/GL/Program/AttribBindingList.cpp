/*
 * Keeps the bindings in a singly linked list searched from its head by exact name. Set overwrites
 * a matching node in place and otherwise pushes a new one, so a name occurs only once.
 */
#include "Common/ICD/GL/Program/AttribBindingList.h"

#include <string.h>

#include <string_view>

#include "core/runtime/GlobalAllocator.h"

bool AttribBindingList::Set(const char* pszName, MINT32 iValue) {
    for (Node* po = m_poHead; po != nullptr; po = po->next)
        if (po->name.View() == std::string_view(pszName)) {
            po->value = iValue;
            return true;
        }
    Node* po = MNew<Node>();
    if (po == nullptr) return false;
    if (!po->name.Assign(pszName, strlen(pszName))) {
        MDelete(po);
        return false;
    }
    // Linking comes last, so a failed name copy leaves the list untouched.
    po->value = iValue;
    po->next = m_poHead;
    m_poHead = po;
    return true;
}

const MINT32* AttribBindingList::Find(const char* pszName) const {
    for (const Node* po = m_poHead; po != nullptr; po = po->next)
        if (po->name.View() == std::string_view(pszName)) return &po->value;
    return nullptr;
}

void AttribBindingList::Clear() {
    while (m_poHead != nullptr) {
        Node* const po = m_poHead;
        // The link must be read before its node is freed.
        m_poHead = po->next;
        MDelete(po);
    }
}
