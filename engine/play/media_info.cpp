/*
 * Chooses between two readers for a file's information and still frames, then sends each later
 * call to the one chosen. InfoIsAvi holds that choice; OpenInfo sets it on each path, and the
 * other calls depend on it.
 */
#include "play/media_info.h"

#include "pipeline/file_checks.h"
#include "play/avi_info_reader.h"
#include "play/stream_info_reader.h"

namespace morvane {

MediaInfo::MediaInfo()
    : avi_(std::make_unique<AviInfoReader>()), stream_(std::make_unique<StreamInfoReader>()) {}

MediaInfo::~MediaInfo() = default;

bool MediaInfo::OpenInfo(const char* path) {
    // The stream reader is closed first because the AVI reader may take the new file, after which
    // CloseInfo would no longer reach it.
    stream_->close();
    // A FIFO or device would block the readers: only regular files are opened.
    if (!path || !kavelo::pipeline::inputProblem(path).empty()) {
        InfoIsAvi = 0;
        return false;
    }
    // The AVI reader goes first, and a file it cannot parse falls through to the stream reader.
    if (avi_->open(path)) {
        InfoIsAvi = 1;
        return true;
    }
    InfoIsAvi = 0;
    return stream_->open(path);
}

unsigned long MediaInfo::SetFrameWindow(unsigned long window) {
    // Both readers get the window, since it may be set before the file type is known.
    avi_->setFrameWindow(window);
    stream_->setFrameWindow(window);
    return window;
}

bool MediaInfo::ShowFrame(int32_t frame) {
    if (InfoIsAvi)
        avi_->showFrame(frame);
    else
        stream_->showFrame(frame);
    return true;
}

int32_t MediaInfo::GetFrameCount() {
    return InfoIsAvi ? avi_->frameCount() : stream_->frameCount();
}

int32_t MediaInfo::GetTotalSeconds() {
    return InfoIsAvi ? avi_->totalSeconds() : stream_->totalSeconds();
}

const char* MediaInfo::GetInfoText() { return InfoIsAvi ? avi_->text() : stream_->text(); }

int32_t MediaInfo::GetFrameWidth() {
    return InfoIsAvi ? avi_->frameWidth() : stream_->frameWidth();
}

int32_t MediaInfo::GetFrameHeight() {
    return InfoIsAvi ? avi_->frameHeight() : stream_->frameHeight();
}

void MediaInfo::CloseInfo() {
    if (InfoIsAvi)
        avi_->close();
    else
        stream_->close();
}

}  // namespace morvane
