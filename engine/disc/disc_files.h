// The files of one disc job. Everything the job writes (the titles' program
// files, the image or VIDEO_TS folder, each .bin and .cue) is made in a work
// folder beside the output, ".NAME.work-XXXXXX", locked (flock) while the job
// runs. Only when the whole disc is complete is each piece moved onto its
// name, all or none: a name that appeared meanwhile is kept unless replacing
// is allowed, a replaced file or folder is exchanged atomically and removed
// with the work folder afterwards. A work folder whose lock nobody holds was
// left by a killed run; the next job there removes it and says so.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace morvane {

class DiscFiles {
public:
    DiscFiles() = default;
    ~DiscFiles() { discard(); }
    DiscFiles(DiscFiles&& other) noexcept { *this = std::move(other); }
    // Takes other's work folder, lock and pieces; this one's go first.
    DiscFiles& operator=(DiscFiles&& other) noexcept;

    // Makes and locks the work folder beside output (a link is followed);
    // false, with a message naming output, when it cannot.
    bool open(const std::string& output);
    const std::string& folder() const { return folder_; }

    // A new empty file in the work folder that becomes target on commit; its
    // path, or empty (message posted) when it cannot be made.
    std::string newFile(const std::string& target);
    // The new empty folder in the work folder that is built to become target
    // (place() says where its parts go); empty (message posted, naming target)
    // on failure.
    std::string newFolder(const std::string& target);
    // staged (in the work folder) becomes target on commit. A replaceable
    // target that exists then is exchanged when replacing is allowed; any
    // other existing target fails the commit.
    void place(const std::string& staged, const std::string& target, bool replaceable);
    // The stage sink hears name as an output of the job once all is in place.
    void announceWhenPlaced(const std::string& name) { announced_.push_back(name); }

    // Moves every staged piece onto its target, in order; on a failure (message
    // posted, naming the target) the pieces moved are moved back.
    bool commit(bool replace);
    // Removes the work folder and all in it; releases the lock.
    void discard();

private:
    struct Piece {
        std::string staged, target;
        bool replaceable = true;
        bool exchanged = false;  // staged now holds what was at target
    };
    bool placePiece(Piece& piece, bool replace);
    void undo(const Piece& piece);

    std::string folder_;
    int lock_ = -1;
    std::vector<Piece> pieces_;
    std::vector<std::string> announced_;
};

// Removes the work folders of output's name that no running job holds;
// says so for each.
void removeAbandonedWorkFolders(const std::string& output);

}  // namespace morvane
