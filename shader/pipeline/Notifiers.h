// The shader pipeline's notifier classes: dependency lists of element
// layouts, vertex declarations, program bindings and shader objects. They
// keep the listener list's operations unchanged.
#pragma once

#include "WDDM/Context/ListenerList.h"

class NotifierA : public ListenerList {};
class NotifierB : public NotifierA {};
class NotifierC : public ListenerList {};
class NotifierD : public ListenerList {};
