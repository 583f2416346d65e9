#include "quicktime_file.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tessaly {
namespace {

constexpr const char* kBrands[] = {"qt  ", "isom", "iso2", "iso3", "iso4", "iso5", "iso6",
                                   "mp41", "mp42", "M4V ", "M4VH", "M4VP", "M4A ", "avc1",
                                   "3gp4", "3gp5", "3gp6", "3gp7", "3g2a", "3g2b", "mmp4",
                                   "MSNV", "f4v ", "XAVC", "dash"};
constexpr const char* kOldAtoms[] = {"moov", "mdat", "wide", "free", "skip", "pnot"};

bool oneOf(const char* type, const char* const* list, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (std::memcmp(type, list[i], 4) == 0) return true;
    return false;
}

uint32_t bigEndian(const unsigned char* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// The ftyp atom: major brand, minor version, then compatible brands.
bool knownBrand(const unsigned char* atom, uint32_t size) {
    auto known = [&](uint32_t at) {
        return oneOf(reinterpret_cast<const char*>(atom + at), kBrands, std::size(kBrands));
    };
    if (known(8)) return true;
    for (uint32_t at = 16; at + 4 <= size; at += 4)
        if (known(at)) return true;
    return false;
}

}  // namespace

bool isQuickTimeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char head[512] = {};
    file.read(reinterpret_cast<char*>(head), sizeof head);
    const size_t got = size_t(file.gcount());
    if (got < 8) return false;
    const uint32_t size = bigEndian(head);
    const char* type = reinterpret_cast<const char*>(head + 4);
    if (std::memcmp(type, "ftyp", 4) == 0)
        return size >= 16 && size <= got && knownBrand(head, size);
    // Older QuickTime files start with one of these atoms; its size must be
    // plausible (0 = to the end of the file, 1 = a 64-bit size follows).
    return oneOf(type, kOldAtoms, std::size(kOldAtoms)) && (size == 0 || size == 1 || size >= 8);
}

}  // namespace tessaly
