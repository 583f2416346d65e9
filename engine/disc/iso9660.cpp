/*
 * Builds in memory the sectors that describe a tree of files on a disc; the files' own bytes stay
 * with the caller, who has already chosen their extents. addDirectory() and addFile() grow the
 * tree in nodes_, where nodes refer to each other by index and the root is index 0. place() then
 * sorts and numbers the directories and gives them and the path tables their sectors, and
 * sectors(), recordEnds() and directoryExtent() read that layout. So everything is added first,
 * then placed, then read; a node added later needs another place().
 */
#include "disc/iso9660.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "disc/byte_fields.h"

namespace morvane::disc {
namespace {

using Bytes = std::vector<uint8_t>;

// Both-byte-order fields: little-endian first, then big-endian.
void putBoth16(uint8_t* p, uint16_t v) {
    putLe16(p, v);
    putBe16(p + 2, v);
}
// Fills 8 bytes: 1 becomes 01 00 00 00 00 00 00 01.
void putBoth32(uint8_t* p, uint32_t v) {
    putLe32(p, v);
    putBe32(p + 4, v);
}
// Fills the whole field without a terminating zero: a short text is padded with spaces, a long one
// is cut at width.
void putText(uint8_t* p, size_t width, const std::string& s) {
    std::memset(p, ' ', width);
    std::memcpy(p, s.data(), std::min(width, s.size()));
}

std::tm utc(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}
// The 7-byte date of a directory record, UTC.
void putRecordDate(uint8_t* p, std::time_t t) {
    const std::tm tm = utc(t);
    // The field counts years from 1900 as tm_year does, so 2024 is stored as 124; tm_mon counts
    // from 0 and needs the 1 added.
    p[0] = uint8_t(tm.tm_year);
    p[1] = uint8_t(tm.tm_mon + 1);
    p[2] = uint8_t(tm.tm_mday);
    p[3] = uint8_t(tm.tm_hour);
    p[4] = uint8_t(tm.tm_min);
    p[5] = uint8_t(tm.tm_sec);
    p[6] = 0;
}
// The 17-byte date of a volume descriptor, "YYYYMMDDHHMMSScc" and the zone.
void putVolumeDate(uint8_t* p, std::time_t t) {
    const std::tm tm = utc(t);
    char text[64];
    // snprintf ends its text with a zero, so it writes to a larger buffer and just the 16 digits
    // are copied; the closing 00 is the hundredths.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d00", (tm.tm_year + 1900) % 10000,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::memcpy(p, text, 16);
    p[16] = 0;
}
// An unspecified date is sixteen '0' characters, not zero bytes; the zone after them is a zero
// byte.
void putUnusedVolumeDate(uint8_t* p) {
    std::memset(p, '0', 16);
    p[16] = 0;
}

// Identifiers sort by name, then extension, each padded with spaces.
bool identifierBefore(const std::string& a, const std::string& b) {
    auto split = [](const std::string& s) {
        const size_t dot = s.find('.');
        return dot == std::string::npos ? std::pair{s, std::string()}
                                        : std::pair{s.substr(0, dot), s.substr(dot + 1)};
    };
    auto padded = [](std::string s, size_t n) { return s.append(n - std::min(n, s.size()), ' '); };
    auto [an, ae] = split(a);
    auto [bn, be] = split(b);
    const size_t nw = std::max(an.size(), bn.size()), ew = std::max(ae.size(), be.size());
    // Comparing whole strings would let the dot take part: "A-B" is below "A.B" as text because
    // '-' is below '.'. Here the names "A  " and "A-B" are compared first, so A.B goes before A-B.
    return std::pair{padded(an, nw), padded(ae, ew)} < std::pair{padded(bn, nw), padded(be, ew)};
}

// Empty parts are dropped, so "A//B/" gives A and B, and "" gives no parts, which the callers that
// walk directories take as the root.
std::vector<std::string> pathParts(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Rounds up: 0 bytes take 0 sectors, 2048 take 1 and 2049 take 2.
uint32_t sectorsFor(uint32_t bytes) { return (bytes + kIsoSectorSize - 1) / kIsoSectorSize; }

// XA attribute bits: read and execute for owner, group and world, and the
// kind of sectors.
constexpr uint16_t kXaPermissions = 0x0555;
// With the permissions, record() makes 0x8D55 for a directory, 0x0D55 for a Form 1 file and 0x1555
// for a Form 2 file.
constexpr uint16_t kXaForm1 = 0x0800;
constexpr uint16_t kXaForm2 = 0x1000;
constexpr uint16_t kXaDirectory = 0x8000;
constexpr size_t kXaFieldSize = 14;

}  // namespace

// The root goes in first so that it is node 0, where each path walk starts; its parent stays -1
// and its name empty.
IsoWriter::IsoWriter(IsoVolume volume) : volume_(std::move(volume)) {
    Node root;
    root.directory = true;
    nodes_.push_back(root);
}

// Files and directories share one set of names, and the match is exact, including case.
int IsoWriter::childNamed(int dir, const std::string& name) const {
    for (int c : nodes_[dir].children)
        if (nodes_[c].name == name) return c;
    return -1;
}

// Walks down from the root and makes what is missing. It can throw only at a node that already
// exists, and a directory just made has no children, so a failed call has added nothing.
int IsoWriter::findOrMakeDirectory(const std::string& path) {
    int dir = 0;
    for (const std::string& part : pathParts(path)) {
        int next = childNamed(dir, part);
        if (next < 0) {
            Node n;
            n.name = part;
            n.directory = true;
            n.parent = dir;
            next = int(nodes_.size());
            nodes_.push_back(n);
            // The parent is looked up again by index here because push_back may have moved the
            // nodes.
            nodes_[dir].children.push_back(next);
        } else if (!nodes_[next].directory) {
            throw std::invalid_argument("ISO 9660: " + path + " names a file");
        }
        dir = next;
    }
    return dir;
}

void IsoWriter::addDirectory(const std::string& path) { findOrMakeDirectory(path); }

void IsoWriter::addFile(const IsoFile& file) {
    std::vector<std::string> parts = pathParts(file.path);
    if (parts.empty()) throw std::invalid_argument("ISO 9660: empty file name");
    const std::string name = parts.back();
    parts.pop_back();
    std::string parentPath;
    for (const std::string& p : parts) parentPath += p + "/";
    const int dir = findOrMakeDirectory(parentPath);
    // A directory of the same name is refused too, since childNamed() does not tell the kinds
    // apart.
    if (childNamed(dir, name) >= 0)
        throw std::invalid_argument("ISO 9660: " + file.path + " twice");
    Node n;
    n.name = name;
    n.file = file;
    n.parent = dir;
    // A file's extent and size are the caller's and place() leaves them alone; for directories it
    // fills in both.
    n.extent = file.extent;
    n.size = file.size;
    nodes_.push_back(n);
    nodes_[dir].children.push_back(int(nodes_.size()) - 1);
}

Bytes IsoWriter::record(const Node& n, const uint8_t* id, size_t idLen) const {
    // 33 fixed bytes and the identifier, plus a zero byte when the identifier's length is even, so
    // that the record's length is even: 1 gives 34, 12 gives 46. The XA field then starts on an
    // even offset and adds 14.
    const size_t base = 33 + idLen + (idLen % 2 == 0 ? 1 : 0);
    Bytes r(base + (volume_.xa ? kXaFieldSize : 0), 0);
    r[0] = uint8_t(r.size());
    putBoth32(&r[2], n.extent);
    putBoth32(&r[10], n.size);
    putRecordDate(&r[18], volume_.created);
    r[25] = n.directory ? 0x02 : 0x00;
    putBoth16(&r[28], volume_.volumeSequence);
    r[32] = uint8_t(idLen);
    std::memcpy(&r[33], id, idLen);
    if (volume_.xa) {
        uint8_t* xa = &r[base];
        uint16_t attributes = kXaPermissions;
        if (n.directory)
            attributes |= kXaDirectory | kXaForm1;
        else
            attributes |= n.file.form == XaForm::Form2 ? kXaForm2 : kXaForm1;
        // The attributes are big-endian only, unlike the both-order fields above; the group and
        // user numbers before them stay zero.
        putBe16(xa + 4, attributes);
        xa[6] = 'X';
        xa[7] = 'A';
        xa[8] = n.directory ? 0 : n.file.fileNumber;
    }
    return r;
}

// Returns whole sectors, with children in their current order, so place() must have sorted them.
// The extents inside are right only once all directories are placed.
Bytes IsoWriter::directoryBytes(int dir) const {
    Bytes out;
    auto append = [&out](const Bytes& r) {
        const size_t used = out.size() % kIsoSectorSize;
        // A record may not cross a sector boundary: with 2030 bytes used, a 48-byte record would
        // end at 2078, so 18 zero bytes are added and it opens the next sector.
        if (used + r.size() > kIsoSectorSize) out.resize(out.size() + kIsoSectorSize - used, 0);
        out.insert(out.end(), r.begin(), r.end());
    };
    const Node& self = nodes_[dir];
    const uint8_t dot = 0, dotdot = 1;
    append(record(self, &dot, 1));
    // The root is its own parent, so its ".." record points back at itself.
    append(record(nodes_[self.parent < 0 ? 0 : self.parent], &dotdot, 1));
    for (int c : self.children) {
        const Node& n = nodes_[c];
        const std::string id = n.directory ? n.name : n.name + ";1";
        append(record(n, reinterpret_cast<const uint8_t*>(id.data()), id.size()));
    }
    out.resize(std::max<size_t>(sectorsFor(uint32_t(out.size())), 1) * kIsoSectorSize, 0);
    return out;
}

uint32_t IsoWriter::place(uint32_t first) {
    // Sorted children make the breadth-first walk the path table's order.
    for (Node& n : nodes_)
        std::sort(n.children.begin(), n.children.end(), [this](int a, int b) {
            return identifierBefore(nodes_[a].name, nodes_[b].name);
        });
    dirOrder_ = {0};
    // dirOrder_ grows while it is walked, which makes the walk breadth-first; it goes by index
    // because push_back would invalidate iterators.
    for (size_t i = 0; i < dirOrder_.size(); ++i)
        for (int c : nodes_[dirOrder_[i]].children)
            if (nodes_[c].directory) dirOrder_.push_back(c);
    // Path table numbers start at 1 with the root, and a parent is always numbered before its
    // children.
    for (size_t i = 0; i < dirOrder_.size(); ++i) nodes_[dirOrder_[i]].number = uint16_t(i + 1);

    tableSize_ = 0;
    // Must add up to what pathTable() writes: the root's identifier is one byte though its name is
    // empty, so the root takes 10 bytes, and a directory VIDEO_TS adds 16.
    for (int d : dirOrder_) {
        const size_t len = std::max<size_t>(nodes_[d].name.size(), 1);
        tableSize_ += uint32_t(8 + len + len % 2);
    }
    // With the default first sector of 18 and tables that fit a sector each, L is at 18, M at 19
    // and the root directory at 20.
    lTable_ = first;
    mTable_ = lTable_ + sectorsFor(tableSize_);
    uint32_t next = mTable_ + sectorsFor(tableSize_);
    // Sizes do not depend on extents, so each directory is placed in turn.
    for (int d : dirOrder_) {
        nodes_[d].size = uint32_t(directoryBytes(d).size());
        nodes_[d].extent = next;
        next += nodes_[d].size / kIsoSectorSize;
    }
    end_ = next;
    return end_;
}

uint32_t IsoWriter::directoryExtent(const std::string& path) const {
    int dir = 0;
    for (const std::string& part : pathParts(path)) {
        dir = childNamed(dir, part);
        if (dir < 0 || !nodes_[dir].directory) throw std::invalid_argument("ISO 9660: no " + path);
    }
    return nodes_[dir].extent;
}

// Each structure runs up to the next, so its end follows from the layout: in the example in
// place() the list starts 17, 18, 19. It means nothing before place().
std::vector<uint32_t> IsoWriter::recordEnds() const {
    std::vector<uint32_t> ends = {kIsoDescriptorSector + 1, mTable_ - 1,
                                  mTable_ + sectorsFor(tableSize_) - 1};
    for (int d : dirOrder_) ends.push_back(nodes_[d].extent + nodes_[d].size / kIsoSectorSize - 1);
    return ends;
}

Bytes IsoWriter::pathTable(bool bigEndian) const {
    Bytes t;
    for (int d : dirOrder_) {
        const Node& n = nodes_[d];
        const std::string id = d == 0 ? std::string(1, '\0') : n.name;
        Bytes r(8 + id.size() + id.size() % 2, 0);
        r[0] = uint8_t(id.size());
        // Entries name the parent by its path table number, not by its node index; the root names
        // itself, 1.
        const uint16_t parent = d == 0 ? 1 : nodes_[n.parent].number;
        if (bigEndian) {
            putBe32(&r[2], n.extent);
            putBe16(&r[6], parent);
        } else {
            putLe32(&r[2], n.extent);
            putLe16(&r[6], parent);
        }
        std::memcpy(&r[8], id.data(), id.size());
        t.insert(t.end(), r.begin(), r.end());
    }
    t.resize(sectorsFor(uint32_t(t.size())) * kIsoSectorSize, 0);
    return t;
}

Bytes IsoWriter::primaryDescriptor(uint32_t volumeSectors) const {
    Bytes d(kIsoSectorSize, 0);
    d[0] = 1;
    std::memcpy(&d[1], "CD001", 5);
    d[6] = 1;
    putText(&d[8], 32, volume_.systemId);
    putText(&d[40], 32, volume_.volumeId);
    putBoth32(&d[80], volumeSectors);
    putBoth16(&d[120], volume_.volumeSetSize);
    putBoth16(&d[124], volume_.volumeSequence);
    putBoth16(&d[128], uint16_t(kIsoSectorSize));
    putBoth32(&d[132], tableSize_);
    putLe32(&d[140], lTable_);
    putBe32(&d[148], mTable_);
    const uint8_t dot = 0;
    const Bytes root = record(nodes_[0], &dot, 1);
    // record() may have added the XA field, so the copy stops at 34 bytes and the length byte,
    // which would still say 48, is set again.
    std::memcpy(&d[156], root.data(), 34);  // the root record carries no system use
    d[156] = 34;
    putText(&d[190], 128, volume_.volumeSetId);
    putText(&d[318], 128, volume_.publisherId);
    putText(&d[446], 128, volume_.preparerId);
    putText(&d[574], 128, volume_.applicationId);
    putText(&d[702], 37 * 3, "");  // copyright, abstract and bibliographic files: none
    putVolumeDate(&d[813], volume_.created);
    putVolumeDate(&d[830], volume_.created);
    // The third of the four dates is the expiration, left unspecified; the others are creation,
    // modification and effective date.
    putUnusedVolumeDate(&d[847]);
    putVolumeDate(&d[864], volume_.created);
    d[881] = 1;
    if (volume_.xa) std::memcpy(&d[1024], "CD-XA001", 8);  // the XA label in the application use
    return d;
}

std::map<uint32_t, Bytes> IsoWriter::sectors(uint32_t volumeSectors) const {
    std::map<uint32_t, Bytes> out;
    auto put = [&out](uint32_t at, const Bytes& bytes) {
        // Cuts whole sectors, which relies on each builder having padded its bytes to a multiple
        // of 2048.
        for (size_t off = 0; off < bytes.size(); off += kIsoSectorSize)
            out[at + uint32_t(off / kIsoSectorSize)] =
                Bytes(bytes.begin() + long(off), bytes.begin() + long(off + kIsoSectorSize));
    };
    put(kIsoDescriptorSector, primaryDescriptor(volumeSectors));
    Bytes terminator(kIsoSectorSize, 0);
    terminator[0] = 255;
    std::memcpy(&terminator[1], "CD001", 5);
    terminator[6] = 1;
    put(kIsoDescriptorSector + 1, terminator);
    put(lTable_, pathTable(false));
    put(mTable_, pathTable(true));
    for (int d : dirOrder_) put(nodes_[d].extent, directoryBytes(d));
    return out;
}

}  // namespace morvane::disc
