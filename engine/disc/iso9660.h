// ISO 9660 file system of a disc image: the primary volume descriptor and its
// terminator, the L and M path tables and the directories, for files whose
// extents the caller has placed. Mode 2 (CD-ROM XA) images mark the volume
// and give every directory record the XA system-use field.
#pragma once
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace morvane::disc {

constexpr uint32_t kIsoSectorSize = 2048;
constexpr uint32_t kIsoDescriptorSector = 16;

// How an XA image records a file's sectors.
enum class XaForm { Form1, Form2 };

struct IsoFile {
    std::string path;  // "DIR/SUB/NAME.EXT", upper case d-characters
    uint32_t extent = 0;
    uint32_t size = 0;  // bytes the directory records (Form 2: sectors x 2048)
    XaForm form = XaForm::Form1;
    uint8_t fileNumber = 0;  // the XA file number of interleaved files
};

struct IsoVolume {
    std::string systemId, volumeId, volumeSetId, publisherId, preparerId, applicationId;
    uint16_t volumeSetSize = 1, volumeSequence = 1;
    std::time_t created = 0;  // UTC; fixed by the caller so images repeat
    bool xa = false;
};

class IsoWriter {
public:
    explicit IsoWriter(IsoVolume volume);

    void addDirectory(const std::string& path);  // parents are made as needed
    void addFile(const IsoFile& file);           // parents are made as needed

    // Places the path tables and then the directories from sector first
    // (after the descriptors); returns the first sector after them. Call once
    // every file and folder is added.
    uint32_t place(uint32_t first = kIsoDescriptorSector + 2);

    // The 2048-byte sectors from the descriptors to the last directory, keyed
    // by sector; sectors between them are zero. volumeSectors is the size of
    // the whole volume.
    std::map<uint32_t, std::vector<uint8_t>> sectors(uint32_t volumeSectors) const;

    // The last sector of each structure: the descriptor set, each path table
    // and each directory (a CD-ROM XA image marks them as record ends).
    std::vector<uint32_t> recordEnds() const;

    // Where a directory was placed ("" is the root).
    uint32_t directoryExtent(const std::string& path) const;

private:
    struct Node {
        std::string name;  // file identifier without ";1"
        bool directory = false;
        IsoFile file;
        int parent = -1;
        std::vector<int> children;
        uint32_t extent = 0, size = 0;  // directories: placed by place()
        uint16_t number = 0;            // directories: path table number
    };

    int findOrMakeDirectory(const std::string& path);
    int childNamed(int dir, const std::string& name) const;
    std::vector<uint8_t> record(const Node& n, const uint8_t* id, size_t idLen) const;
    std::vector<uint8_t> directoryBytes(int dir) const;
    std::vector<uint8_t> pathTable(bool bigEndian) const;
    std::vector<uint8_t> primaryDescriptor(uint32_t volumeSectors) const;

    IsoVolume volume_;
    std::vector<Node> nodes_;
    std::vector<int> dirOrder_;  // directories in path table order
    uint32_t lTable_ = 0, mTable_ = 0, tableSize_ = 0, end_ = 0;
};

}  // namespace morvane::disc
