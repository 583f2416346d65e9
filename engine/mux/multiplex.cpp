/*
 * Rejects each multiplex request with a message and a false result.
 */
#include "mux/multiplex.h"

#include "job/progress.h"

namespace morvane {

bool multiplexStreams(int32_t, int32_t) {
    postMessage("Multiplexing is not available in this build.");
    return false;
}

}  // namespace morvane
