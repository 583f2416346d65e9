/*
 * Holds the single, initially zeroed InputAnalysis record that callers share.
 */
#include "base/input_facts.h"

namespace morvane {

InputAnalysis& inputAnalysis() {
    static InputAnalysis analysis{};
    return analysis;
}

}  // namespace morvane
