// Conversions to 32-bit packed pictures whose rows are not a whole number of
// libswscale's 16-pixel groups: every pixel equals the same conversion into
// roomy rows, and nothing is written outside the picture, for top-down and
// bottom-up rows.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <vector>

#include "AVILib/packed_target.h"

namespace kavelo::test {
namespace {

constexpr uint8_t kGuard = 0xA5;
// Guard bytes on each side of the picture. With the picture placed between two such margins, a
// stray write of up to 256 bytes lands inside the buffer, where the test can see it.
constexpr size_t kMargin = 256;

// Owns a frame whose planes hold repeatable noise. Whole buffers are filled, row padding included,
// so a conversion that let padding reach the picture would show up as wrong pixels.
struct Source {
    AVFrame* frame = nullptr;
    Source(AVPixelFormat format, int width, int height) {
        frame = av_frame_alloc();
        frame->format = format;
        frame->width = width;
        frame->height = height;
        EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
        // A fixed seed makes a failure repeat exactly. The top byte of each step is used because
        // the low bits of such a generator repeat after short periods.
        uint32_t seed = 12345;
        for (int p = 0; p < 4 && frame->buf[p]; ++p)
            for (size_t i = 0; i < frame->buf[p]->size; ++i)
                frame->buf[p]->data[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    }
    ~Source() { av_frame_free(&frame); }
};

// The conversion into rows of 64 spare pixels: libswscale's own result.
std::vector<uint8_t> roomyReference(SwsContext* context, const AVFrame& source, int width,
                                    int height) {
    // For width 2 a row takes 264 bytes, of which only the first 8 are picture. The spare 256
    // absorb what libswscale writes past the row's end, and the loop below leaves them out.
    const int stride = (width + 64) * 4;
    std::vector<uint8_t> rows(size_t(stride) * size_t(height));
    uint8_t* target[4] = {rows.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    sws_scale(context, source.data, source.linesize, 0, source.height, target, strides);
    std::vector<uint8_t> picture;
    for (int y = 0; y < height; ++y)
        picture.insert(picture.end(), rows.begin() + ptrdiff_t(y) * stride,
                       rows.begin() + ptrdiff_t(y) * stride + width * 4);
    return picture;
}

TEST(PackedTarget, EveryWidthConvertsEveryPixelAndStaysInsideThePicture) {
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_NV12,
                                     AV_PIX_FMT_YUV444P};
    for (AVPixelFormat format : formats) {
        // 640 is the one width that is a whole number of 16-pixel groups; 18 leaves 2 pixels over
        // and 1366 leaves 6. All are even, so the formats with halved chroma have whole chroma
        // columns.
        for (int width : {2, 6, 18, 90, 202, 636, 640, 1366}) {
            const int height = 10;
            SCOPED_TRACE(testing::Message() << av_get_pix_fmt_name(format) << " " << width);
            Source source(format, width, height);
            SwsContext* context = sws_getContext(width, height, format, width, height,
                                                 AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr,
                                                 nullptr);
            ASSERT_NE(context, nullptr);
            // The reference and both conversions below run through the same context, so a
            // difference can only come from how the target rows are handled.
            const std::vector<uint8_t> expected =
                roomyReference(context, *source.frame, width, height);
            const size_t bytes = size_t(width) * 4 * height;
            for (bool bottomUp : {false, true}) {
                std::vector<uint8_t> buffer(kMargin + bytes + kMargin, kGuard);
                uint8_t* picture = buffer.data() + kMargin;
                const ptrdiff_t stride = ptrdiff_t(width) * 4;
                morvane::PackedTarget target;
                // For bottom-up rows the target starts at the last row in memory and the stride is
                // negative. At width 2 that is 72 bytes into the picture, stepping back 8 each
                // row.
                ASSERT_TRUE(target.convert(context, source.frame->data, source.frame->linesize,
                                           height, bottomUp ? picture + (height - 1) * stride
                                                            : picture,
                                           bottomUp ? -stride : stride, width, height));
                for (size_t i = 0; i < kMargin; ++i) {
                    ASSERT_EQ(buffer[i], kGuard) << "written before the picture";
                    ASSERT_EQ(buffer[kMargin + bytes + i], kGuard) << "written past the picture";
                }
                for (int y = 0; y < height; ++y) {
                    // Picture row y lies at memory row 9 - y when bottom-up, so both directions
                    // are compared with the same top-down reference.
                    const uint8_t* row = picture + (bottomUp ? height - 1 - y : y) * stride;
                    ASSERT_EQ(std::memcmp(row, expected.data() + y * stride, size_t(stride)), 0)
                        << "row " << y << (bottomUp ? " bottom-up" : " top-down");
                }
            }
            sws_freeContext(context);
        }
    }
}

}  // namespace
}  // namespace kavelo::test
