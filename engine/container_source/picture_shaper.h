// The picture as it is meant to be seen, before scaling: deinterlaced (bwdif,
// one frame per frame) and turned by the display matrix (transpose, flips),
// through a libavfilter graph. Frames needing neither pass untouched.
#pragma once
#include <cstdint>
#include <string>

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

namespace morvane {

struct ShapeSteps {
    bool deinterlace = false;
    int32_t rotation = 0;  // clockwise degrees to turn the stored picture: 0, 90, 180, 270
    bool mirror = false;   // flipped left to right before turning
    int32_t outputFormat = -1;  // the AVPixelFormat frames leave in; -1: as the filters give them
    bool any() const { return deinterlace || rotation != 0 || mirror; }
};

// The libavfilter chain for the steps ("" when there are none).
std::string shapeFilterChain(const ShapeSteps& steps);

class PictureShaper {
public:
    PictureShaper() = default;
    ~PictureShaper() { close(); }
    PictureShaper(const PictureShaper&) = delete;
    PictureShaper& operator=(const PictureShaper&) = delete;

    void setSteps(const ShapeSteps& steps) {
        close();
        steps_ = steps;
    }
    void close();

    // Hands a decoded frame in (null: the end of the stream), its pts in
    // microseconds. False when the graph fails; frames without steps are
    // queued as they are.
    bool push(AVFrame* frame);
    // The next shaped frame, or false when the graph wants more input. The
    // frame belongs to the caller (unreferenced by it); its pts is in the
    // time base of the frames pushed, microseconds.
    bool pull(AVFrame* out);

private:
    bool build(const AVFrame& frame);

    ShapeSteps steps_;
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFrame* held_ = nullptr;  // without steps: the frame pushed, not yet pulled
    int32_t width_ = 0, height_ = 0, format_ = -1;
};

}  // namespace morvane
