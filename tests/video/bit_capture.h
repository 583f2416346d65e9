// Runs a writer function against a temporary file and returns what it wrote
// as a string of '0' and '1' characters.
#pragma once
#include <functional>
#include <string>

#include "base/bitstream.h"
#include "temp_dir.h"

namespace kavelo::test {

inline std::string toBitString(const std::string& bytes) {
    std::string bits;
    for (unsigned char c : bytes) {
        for (int b = 7; b >= 0; --b) bits.push_back((c >> b) & 1 ? '1' : '0');
    }
    return bits;
}

// Bits written by fn, without the zero bits of the final alignment.
inline std::string captureBits(const std::function<void(morvane::BitstreamWriter&)>& fn) {
    TempDir dir;
    const std::string path = dir.file("bits");
    morvane::BitstreamWriter w;
    if (!morvane::bitstreamOpen(w, path.c_str())) return "open failed";
    fn(w);
    const double written = morvane::bitcount(w);
    morvane::alignBits(w);
    morvane::bitstreamClose(w);
    return toBitString(readFile(path)).substr(0, static_cast<size_t>(written));
}

// Removes the spaces of a bit pattern written in groups.
inline std::string bits(const std::string& pattern) {
    std::string out;
    for (char c : pattern) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

}  // namespace kavelo::test
