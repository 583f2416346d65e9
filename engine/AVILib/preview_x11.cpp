/*
 * Draws frames and pictures into an X11 window, scaled to fill it. The public functions check
 * their input and describe it as an ImageSource; drawScaled then queries the window, obtains an
 * image of its size, lets scaleInto fill it and sends it to the server. Shared memory is
 * preferred, with an ordinary image as the fallback. Connection, scalers and buffers live in
 * t_preview, one set per thread, so no locking is needed between drawing threads.
 */
#include "AVILib/preview_x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "AVILib/packed_target.h"
#include "pipeline/x_error_guard.h"

namespace morvane {
namespace {

using namespace kavelo::pipeline;

// Bounds the image buffer: 8192 x 8192 at 4 bytes is 256 MiB.
constexpr int kMaxWindowSide = 8192;

// A shared-memory image reused while the window size and visual stay the same.
struct ShmImage {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    Visual* visual = nullptr;
};

// One display connection per drawing thread, opened on first use.
// Errors on it (e.g. a window closed meanwhile) are noted, never fatal.
struct PreviewDisplay {
    Display* display = nullptr;
    bool tried = false;
    bool shmUsable = false;
    ShmImage shm;
    SwsContext* scaler = nullptr;
    PackedTarget target;  // the image's rows, whatever their width
    SwsContext* toVideo = nullptr;  // frame to 4:2:0
    std::vector<uint8_t> videoPlanes;
    ~PreviewDisplay();
};

// Its destructor runs when the thread ends and closes that thread's connection.
thread_local PreviewDisplay t_preview;

// The server is told to detach, and XSync waits until it has, before the memory goes.
// XDestroyImage does not free the pixels of a shared image, so shmdt must unmap them.
void releaseShmImage(PreviewDisplay& p) {
    if (!p.shm.image) return;
    XShmDetach(p.display, &p.shm.segment);
    XSync(p.display, False);
    XDestroyImage(p.shm.image);
    shmdt(p.shm.segment.shmaddr);
    p.shm = {};
}

PreviewDisplay::~PreviewDisplay() {
    sws_freeContext(scaler);
    sws_freeContext(toVideo);
    if (!display) return;
    // Must precede XCloseDisplay, because detaching still needs the connection.
    releaseShmImage(*this);
    forgetXConnection(display);
    XCloseDisplay(display);
}

Display* previewDisplay() {
    if (!t_preview.tried) {
        // Set before the attempt, so a thread that found no display does not try again on each
        // draw.
        t_preview.tried = true;
        t_preview.display = XOpenDisplay(nullptr);
        if (t_preview.display) watchXConnection(t_preview.display);
        t_preview.shmUsable = t_preview.display && XShmQueryExtension(t_preview.display);
    }
    return t_preview.display;
}

// These masks put blue in the lowest byte, which is the layout scaleNearest and the BGR0 scaler
// output write.
bool isTrueColour32(const XWindowAttributes& a) {
    return (a.depth == 24 || a.depth == 32) && a.visual && a.visual->red_mask == 0xFF0000 &&
           a.visual->green_mask == 0xFF00 && a.visual->blue_mask == 0xFF;
}

// The window's attributes when it can be drawn into (viewable, 32-bit true colour).
bool drawableWindow(Display* display, unsigned long window, XWindowAttributes* attr) {
    // Drops errors left by earlier requests, so that the check after XSync tells about this window
    // alone.
    takeXErrors(display);
    Status ok = XGetWindowAttributes(display, Window(window), attr);
    XSync(display, False);
    return ok && !takeXErrors(display) && attr->map_state == IsViewable && isTrueColour32(*attr);
}

// Takes one source pixel for each output pixel without blending. From 640 columns to 320, x = 100
// reads column 200. The products are 64-bit to avoid overflow, and a negative stride walks a
// bottom-up frame correctly.
void scaleNearest(const FrameView& f, uint8_t* out, int outStride, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = f.topRow + f.stride * ptrdiff_t(int64_t(y) * f.height / h);
        auto* dst = reinterpret_cast<uint32_t*>(out + ptrdiff_t(y) * outStride);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row + size_t(int64_t(x) * f.width / w) * 4;
            dst[x] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        }
    }
}

bool scaleSmooth(const PictureView& pic, uint8_t* out, int outStride, int w, int h) {
    const auto format = AVPixelFormat(pic.pixelFormat);
    // The cached context is reused while sizes and formats match; otherwise libswscale frees it
    // and returns another, so the result must replace the stored pointer.
    t_preview.scaler =
        sws_getCachedContext(t_preview.scaler, pic.width, pic.height, format, w, h, AV_PIX_FMT_BGR0,
                             SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!t_preview.scaler) return false;
    const int* table = sws_getCoefficients(pic.colourSpace);
    // Set on each call because colour space and range can change while the context stays the same.
    // The output is full range; 0 and 1 << 16 leave brightness, contrast and saturation unchanged.
    sws_setColorspaceDetails(t_preview.scaler, table, pic.fullRange, table, 1, 0, 1 << 16, 1 << 16);
    return t_preview.target.convert(t_preview.scaler, pic.planes, pic.strides, pic.height, out,
                                    outStride, w, h);
}

// Borrows the frame's pixels and keeps the stride's sign, so the frame must stay alive until
// drawing ends.
PictureView pictureOf(const FrameView& f) {
    return {AV_PIX_FMT_BGR0,
            {f.topRow, nullptr, nullptr, nullptr},
            {int(f.stride), 0, 0, 0},
            f.width,
            f.height,
            SWS_CS_DEFAULT,
            true};
}

// The frame as a 4:2:0 picture in this thread's plane buffer; false when the
// converter cannot be made.
bool videoPictureOf(const FrameView& f, PictureView* picture) {
    // The planes belong to this thread and are overwritten by its next conversion. The picture is
    // filled in last, so a failure leaves the caller's value as it was.
    PreviewDisplay& p = t_preview;
    p.toVideo = sws_getCachedContext(
        p.toVideo, f.width, f.height, AV_PIX_FMT_BGR0, f.width, f.height, AV_PIX_FMT_YUV420P,
        SWS_BICUBIC | SWS_FULL_CHR_H_INP | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!p.toVideo) return false;
    // Rows of whole 16-byte groups: libswscale writes its rows in such groups.
    auto padded = [](int bytes) { return (bytes + 15) / 16 * 16; };
    // For 500 x 375 the rows are 512 and 256 bytes, with 375 luma and 188 chroma rows: 192000 + 2
    // * 48128 = 288256 bytes. Odd sizes round the chroma up.
    const int lumaStride = padded(f.width), chromaStride = padded((f.width + 1) / 2);
    const size_t luma = size_t(lumaStride) * size_t(f.height);
    const size_t chroma = size_t(chromaStride) * size_t((f.height + 1) / 2);
    p.videoPlanes.resize(luma + 2 * chroma);
    uint8_t* planes[4] = {p.videoPlanes.data(), p.videoPlanes.data() + luma,
                          p.videoPlanes.data() + luma + chroma, nullptr};
    const int strides[4] = {lumaStride, chromaStride, chromaStride, 0};
    const uint8_t* source[4] = {f.topRow, nullptr, nullptr, nullptr};
    const int sourceStride[4] = {int(f.stride), 0, 0, 0};
    if (sws_scale(p.toVideo, source, sourceStride, 0, f.height, planes, strides) <= 0) return false;
    *picture = {AV_PIX_FMT_YUV420P,
                {planes[0], planes[1], planes[2], nullptr},
                {strides[0], strides[1], strides[2], 0},
                f.width,
                f.height,
                SWS_CS_DEFAULT,
                false};
    return true;
}

// Fills the image from the picture, or from the frame with nearest pixels.
struct ImageSource {
    const PictureView* picture;  // smooth
    const FrameView* frame;      // fast
};

void scaleInto(const ImageSource& source, XImage* image) {
    auto* out = reinterpret_cast<uint8_t*>(image->data);
    // A failed smooth scaling falls through to the nearest-pixel path when a frame was given too.
    if (source.picture &&
        scaleSmooth(*source.picture, out, image->bytes_per_line, image->width, image->height))
        return;
    if (source.frame)
        scaleNearest(*source.frame, out, image->bytes_per_line, image->width, image->height);
}

// The shared-memory image for w x h, made anew when the size or visual changed;
// null when the server cannot attach shared memory.
XImage* shmImageFor(const XWindowAttributes& attr, int w, int h) {
    PreviewDisplay& p = t_preview;
    if (!p.shmUsable) return nullptr;
    // Depth is compared as well as visual and size, since the image must suit the window it is put
    // into.
    if (p.shm.image && p.shm.image->width == w && p.shm.image->height == h &&
        p.shm.visual == attr.visual && p.shm.image->depth == attr.depth)
        return p.shm.image;
    releaseShmImage(p);
    // Made in place: the image keeps a pointer to its segment record.
    ShmImage& s = p.shm;
    s.visual = attr.visual;
    s.image = XShmCreateImage(p.display, attr.visual, unsigned(attr.depth), ZPixmap, nullptr,
                              &s.segment, unsigned(w), unsigned(h));
    if (!s.image) return nullptr;
    // The row length is taken from the image, because Xlib decides its padding.
    s.segment.shmid =
        shmget(IPC_PRIVATE, size_t(s.image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
    void* address = s.segment.shmid < 0 ? nullptr : shmat(s.segment.shmid, nullptr, 0);
    if (address == nullptr || address == reinterpret_cast<void*>(-1)) {
        // A segment outlives the process unless it is marked for removal, so this failure path
        // must do it too.
        if (s.segment.shmid >= 0) shmctl(s.segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(s.image);
        s = {};
        // Later draws on this thread go straight to putPlainImage instead of failing here again.
        p.shmUsable = false;
        return nullptr;
    }
    s.segment.shmaddr = s.image->data = static_cast<char*>(address);
    s.segment.readOnly = False;
    takeXErrors(p.display);
    const bool attached = XShmAttach(p.display, &s.segment);
    // XShmAttach merely queues the request. Waiting here brings back a refusal before the check
    // below, and lets the server attach before the segment is marked for removal.
    XSync(p.display, False);
    shmctl(s.segment.shmid, IPC_RMID, nullptr);  // freed once both sides detach
    if (!attached || takeXErrors(p.display)) {   // e.g. a server on another machine
        if (attached) XShmDetach(p.display, &s.segment);
        XDestroyImage(s.image);
        shmdt(address);
        s = {};
        p.shmUsable = false;
        return nullptr;
    }
    return s.image;
}

// The slower path, which sends the pixels over the connection. The buffer belongs to this function
// until XCreateImage succeeds and to the image afterwards, hence the separate free when it fails.
void putPlainImage(Display* display, Window window, GC gc, const XWindowAttributes& attr,
                   const ImageSource& source, int w, int h) {
    char* pixels = static_cast<char*>(std::malloc(size_t(w) * size_t(h) * 4));
    if (!pixels) return;
    XImage* image = XCreateImage(display, attr.visual, unsigned(attr.depth), ZPixmap, 0, pixels,
                                 unsigned(w), unsigned(h), 32, 0);
    if (!image) {
        std::free(pixels);
        return;
    }
    scaleInto(source, image);
    XPutImage(display, window, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
    XDestroyImage(image);  // frees pixels
}

// The stride may have either sign but must cover a row: 640 pixels need at least 2560 or at most
// -2560.
bool validFrame(const FrameView& f) {
    return f.topRow && f.width > 0 && f.height > 0 &&
           (f.stride >= ptrdiff_t(f.width) * 4 || -f.stride >= ptrdiff_t(f.width) * 4);
}

// Draws what the source gives scaled to the whole window.
void drawScaled(unsigned long window, const ImageSource& source) {
    Display* display = previewDisplay();
    XWindowAttributes attr{};
    if (!display || !drawableWindow(display, window, &attr)) return;
    // The size is read anew for each draw, so resizing needs no notice from the caller. In a
    // window beyond the limit, just the top left part is drawn.
    const int w = std::min(attr.width, kMaxWindowSide), h = std::min(attr.height, kMaxWindowSide);
    if (w <= 0 || h <= 0) return;
    GC gc = XCreateGC(display, Window(window), 0, nullptr);
    if (XImage* shm = shmImageFor(attr, w, h)) {
        scaleInto(source, shm);
        XShmPutImage(display, Window(window), gc, shm, 0, 0, 0, 0, unsigned(w), unsigned(h), False);
    } else {
        putPlainImage(display, Window(window), gc, attr, source, w, h);
    }
    XFreeGC(display, gc);
    XSync(display, False);  // the shared image is free again once the server has drawn it
}

}  // namespace

bool windowIsViewable(unsigned long window) {
    if (window == 0) return false;
    Display* display = previewDisplay();
    XWindowAttributes attr{};
    return display && drawableWindow(display, window, &attr);
}

// The fast mode passes the frame alone, which makes scaleInto use nearest pixels. The smooth modes
// pass the frame as well, as a fallback. The local picture may be passed by address because
// drawScaled finishes before returning.
void drawFrame(unsigned long window, const FrameView& frame, FrameScaling scaling) {
    if (window == 0 || !validFrame(frame)) return;
    if (scaling == FrameScaling::kFast) return drawScaled(window, {nullptr, &frame});
    PictureView picture = pictureOf(frame);
    // Going through 4:2:0 shows the frame with the colour detail of subsampled video; if that
    // conversion fails, the frame is scaled directly.
    if (scaling == FrameScaling::kSmoothAsVideo && !videoPictureOf(frame, &picture))
        picture = pictureOf(frame);
    drawScaled(window, {&picture, &frame});
}

void drawPicture(unsigned long window, const PictureView& picture) {
    if (window == 0 || !picture.planes[0] || picture.width <= 0 || picture.height <= 0) return;
    drawScaled(window, {&picture, nullptr});
}

// Takes a bottom-up frame, whose top row is stored last. At 640 x 480 the top row starts at 2560 *
// 479 = 1226240 and the stride is -2560, so the last row drawn is the first one stored.
void drawPreviewFrame(unsigned long window, const uint8_t* frame, int32_t width, int32_t height) {
    if (!frame || width <= 0 || height <= 0) return;
    const ptrdiff_t stride = ptrdiff_t(width) * 4;
    drawFrame(window, {frame + stride * (height - 1), -stride, width, height}, FrameScaling::kFast);
}

}  // namespace morvane
