// An engine library that exports NEW_MORVANE but not NEW_00_MORVANE: the GUI
// must refuse it.
#include "morvane.h"

extern "C" __attribute__((visibility("default"))) MorvaneEngine* NEW_MORVANE() { return nullptr; }
