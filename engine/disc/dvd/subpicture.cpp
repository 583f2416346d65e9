// The subpicture unit's layout: its size and the offset of its control
// sequences (2 bytes each), the top field's lines, the bottom field's lines,
// then the display control sequences. A line is a series of runs of one class
// in 4, 8, 12 or 16 bits (a count of zero fills the line), padded to a byte.
#include "disc/dvd/subpicture.h"

#include "disc/byte_fields.h"

namespace morvane {
namespace {

// The largest value a 12-bit coordinate holds; encodeSubpicture tests the area's last column and
// row against it.
constexpr int32_t kMaxCoordinate = 0xFFF;
constexpr int32_t kLongestRun = 255;

enum Command : uint8_t {
    kForcedStart = 0x00,
    kStart = 0x01,
    kStop = 0x02,
    kSetColour = 0x03,
    kSetContrast = 0x04,
    kSetArea = 0x05,
    kSetFieldOffsets = 0x06,
    kEnd = 0xFF,
};

// Appends 4-bit values, the high half of a byte first. While half_ is set, the low half of out_'s
// last byte is still free, so nothing else may append to the vector between a put and the align
// that follows it.
class NibbleWriter {
public:
    explicit NibbleWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(uint32_t value, int nibbles) {
        for (int i = nibbles - 1; i >= 0; --i) putNibble(uint8_t((value >> (4 * i)) & 0xF));
    }
    void align() {
        if (half_) putNibble(0);
    }

private:
    void putNibble(uint8_t n) {
        if (half_)
            out_.back() |= n;
        else
            out_.push_back(uint8_t(n << 4));
        half_ = !half_;
    }
    std::vector<uint8_t>& out_;
    bool half_ = false;
};

// One run: the count (1..255; 0 fills the line) over the class's 2 bits.
void putRun(NibbleWriter& w, int32_t count, uint8_t cls) {
    // The leading zero bits of the code tell its length. For class 2, a count of 3 gives 0xE in
    // one nibble, 4 gives 0x12 in two, 16 gives 0x042 in three and 64 gives 0x0102 in four.
    const uint32_t code = (uint32_t(count) << 2) | (cls & 3);
    if (count == 0)
        w.put(code, 4);
    else if (count < 4)
        w.put(code, 1);
    else if (count < 16)
        w.put(code, 2);
    else if (count < 64)
        w.put(code, 3);
    else
        w.put(code, 4);
}

void putLine(NibbleWriter& w, const uint8_t* row, int32_t width) {
    for (int32_t x = 0; x < width;) {
        int32_t run = 1;
        while (x + run < width && row[x + run] == row[x]) ++run;
        // A run of 64 or more takes four nibbles anyway, so at the end of a line one fill code
        // replaces it, even beyond 255 pixels.
        if (x + run == width && run > kLongestRun / 4) {
            putRun(w, 0, row[x]);
        } else {
            // A longer run inside the line is split: 600 pixels become 255, 255 and 90.
            for (int32_t left = run; left > 0; left -= kLongestRun)
                putRun(w, std::min(left, kLongestRun), row[x]);
        }
        x += run;
    }
    w.align();
}

void putField(std::vector<uint8_t>& out, const SubpictureBitmap& b, int32_t firstRow) {
    NibbleWriter w(out);
    for (int32_t y = firstRow; y < b.height; y += 2)
        putLine(w, b.pixels.data() + size_t(y) * size_t(b.width), b.width);
}

// The highest class goes first: {0, 1, 2, 3} becomes 0x32 0x10.
void putPair(std::vector<uint8_t>& out, const std::array<uint8_t, 4>& v) {
    out.push_back(uint8_t((v[3] & 0xF) << 4 | (v[2] & 0xF)));
    out.push_back(uint8_t((v[1] & 0xF) << 4 | (v[0] & 0xF)));
}

// Packs two 12-bit values into three bytes: 0x012 and 0x2CF become 01 22 CF.
void putCoordinates(std::vector<uint8_t>& out, int32_t start, int32_t end) {
    out.push_back(uint8_t(start >> 4));
    out.push_back(uint8_t((start & 0xF) << 4 | (end >> 8)));
    out.push_back(uint8_t(end));
}

void putBe16At(std::vector<uint8_t>& out, size_t at, size_t value) {
    disc::putBe16(out.data() + at, uint16_t(value));
}

}  // namespace

std::optional<std::vector<uint8_t>> encodeSubpicture(const SubpictureUnit& unit) {
    const SubpictureBitmap& b = unit.bitmap;
    if (b.width <= 0 || b.height <= 0 || b.pixels.size() != size_t(b.width) * size_t(b.height) ||
        unit.x < 0 || unit.y < 0 || unit.x + b.width - 1 > kMaxCoordinate ||
        unit.y + b.height - 1 > kMaxCoordinate)
        return std::nullopt;
    // Room for the size and the control offset, written once both are known.
    std::vector<uint8_t> out(4, 0);
    const size_t top = out.size();
    putField(out, b, 0);
    const size_t bottom = out.size();
    putField(out, b, 1);
    // The control sequences start at an even offset.
    if (out.size() % 2) out.push_back(0);

    const size_t first = out.size();
    out.insert(out.end(), 4, 0);  // delay 0, the next sequence's offset
    out.push_back(unit.forced ? kForcedStart : kStart);
    out.push_back(kSetColour);
    putPair(out, unit.colour);
    out.push_back(kSetContrast);
    putPair(out, unit.contrast);
    out.push_back(kSetArea);
    putCoordinates(out, unit.x, unit.x + b.width - 1);
    putCoordinates(out, unit.y, unit.y + b.height - 1);
    out.push_back(kSetFieldOffsets);
    out.insert(out.end(), 4, 0);
    // Offsets count from the start of the unit, which is where out begins.
    putBe16At(out, out.size() - 4, top);
    putBe16At(out, out.size() - 2, bottom);
    out.push_back(kEnd);
    if (out.size() % 2) out.push_back(kEnd);

    // The last sequence names itself as the next one, which ends the chain. Without a stop delay,
    // the first sequence is also the last and both writes below hit the same field.
    size_t last = first;
    if (unit.stopDelay) {
        last = out.size();
        out.insert(out.end(), 4, 0);
        putBe16At(out, last, unit.stopDelay);
        out.push_back(kStop);
        out.push_back(kEnd);
    }
    putBe16At(out, first + 2, last);
    putBe16At(out, last + 2, last);
    putBe16At(out, 2, first);
    putBe16At(out, 0, out.size());
    // Sizes and offsets above 65535 were cut to 16 bits by now, but a unit that long is refused
    // here.
    if (out.size() > kMaxSubpictureUnit) return std::nullopt;
    return out;
}

}  // namespace morvane
