/*
 * Picks the one timestamp a disc carries from the environment or the inputs, never from the
 * current clock.
 */
#include "disc/disc_clock.h"

#include <sys/stat.h>

#include <cstdlib>

namespace morvane {
namespace {

// SOURCE_DATE_EPOCH as seconds; -1 when unset or not a plain count.
long long sourceDateEpoch() {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (!text || !*text) return -1;
    char* end = nullptr;
    const long long seconds = std::strtoll(text, &end, 10);
    // strtoll skips leading blanks and takes a sign, so the first character must be a digit: "5"
    // gives 5, "+5" gives -1.
    return *end || seconds < 0 || text[0] < '0' || text[0] > '9' ? -1 : seconds;
}

}  // namespace

std::time_t discCreationTime(const std::vector<std::string>& inputs) {
    const long long epoch = sourceDateEpoch();
    if (epoch >= 0) return static_cast<std::time_t>(epoch);
    std::time_t newest = 0;
    for (const std::string& input : inputs) {
        struct stat st {};
        // An input that cannot be read is passed over.
        if (::stat(input.c_str(), &st) == 0 && st.st_mtime > newest) newest = st.st_mtime;
    }
    return newest;
}

}  // namespace morvane
