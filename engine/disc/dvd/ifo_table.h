// The tables of the DVD's information files, built as byte arrays of
// big-endian fields.
#pragma once
#include <algorithm>
#include <cstring>
#include <vector>

#include "disc/dvd/dvd_time.h"
#include "disc/dvd/vob_scan.h"

namespace morvane {

// A table being built: big-endian fields at offsets, grown as needed.
class Table {
public:
    void put(size_t at, uint64_t value, int bytes) {
        grow(at + bytes);
        putBigEndian(bytes_.data() + at, value, bytes);
    }
    void putText(size_t at, const char* text) {
        grow(at + std::strlen(text));
        std::memcpy(bytes_.data() + at, text, std::strlen(text));
    }
    void append(const Table& t) { bytes_.insert(bytes_.end(), t.bytes_.begin(), t.bytes_.end()); }
    size_t size() const { return bytes_.size(); }
    void grow(size_t n) {
        if (bytes_.size() < n) bytes_.resize(n, 0);
    }
    // Pads to whole sectors; returns the sector count.
    size_t padToSectors() {
        grow(std::max<size_t>(1, (bytes_.size() + kDvdSector - 1) / kDvdSector) * kDvdSector);
        return bytes_.size() / kDvdSector;
    }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Appends table at the next sector and stores its sector in the pointer field.
inline void placeAt(Table& ifo, size_t pointer, const Table& table) {
    const size_t sector = ifo.padToSectors();
    ifo.put(pointer, sector, 4);
    ifo.append(table);
}

// The unit address map of programs laid one after the other in a VOBS: each
// unit's sector, the programs' (firstSector) added.
struct PlacedScan {
    int64_t firstSector = 0;
    const TitleScan* scan = nullptr;
};
inline Table makeUnitAddressMap(const std::vector<PlacedScan>& placed) {
    Table t;
    size_t at = 4;
    for (const PlacedScan& p : placed)
        for (const Vobu& v : p.scan->vobus) {
            t.put(at, uint64_t(p.firstSector + v.start), 4);
            at += 4;
        }
    t.put(0, at - 1, 4);
    return t;
}

}  // namespace morvane
