/*
 * Writes prefixed error lines and turns CR LF line ends into LF.
 */
#include "errors.h"

#include <cstdio>

namespace kavelo::cli {

void printError(const std::string& text) {
    std::fprintf(stderr, "kavelo-convert: %s\n", text.c_str());
}

std::string withLineFeeds(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR right before an LF is dropped: "a\r\nb\r" becomes "a\nb\r".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        result += text[i];
    }
    return result;
}

}  // namespace kavelo::cli
