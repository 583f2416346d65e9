/*
 * Wraps one libmpg123 handle in feed mode: open fixes the output format, feed hands over
 * compressed bytes, and decodeFrame is called until it reports kNeedMoreData. Without a handle,
 * feed and decodeFrame fail instead of reaching the library.
 */
#include "AVILib/Mp3Decoder.h"

#include <mpg123.h>

#include <mutex>

namespace morvane {

bool Mp3Decoder::open(int32_t sampleRate, int32_t channels) {
    close();
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int error = MPG123_OK;
    handle_ = mpg123_new(nullptr, &error);
    if (!handle_) return false;
    // The order matters: the accepted formats are cleared before the single wanted one is added,
    // so the library must convert to it or fail.
    bool ok = mpg123_param(handle_, MPG123_FLAGS, MPG123_QUIET, 0.0) == MPG123_OK &&
              mpg123_format_none(handle_) == MPG123_OK &&
              mpg123_format(handle_, sampleRate, channels == 1 ? MPG123_MONO : MPG123_STEREO,
                            MPG123_ENC_SIGNED_16) == MPG123_OK &&
              mpg123_open_feed(handle_) == MPG123_OK;
    if (!ok) close();
    return ok;
}

void Mp3Decoder::close() {
    if (!handle_) return;
    mpg123_delete(handle_);
    handle_ = nullptr;
}

bool Mp3Decoder::feed(const uint8_t* data, size_t size) {
    return handle_ && mpg123_feed(handle_, data, size) == MPG123_OK;
}

Mp3Decoder::Status Mp3Decoder::decodeFrame(const uint8_t** pcm, size_t* bytes) {
    *pcm = nullptr;
    *bytes = 0;
    if (!handle_) return Status::kError;
    off_t frame = 0;
    unsigned char* audio = nullptr;
    int rc = mpg123_decode_frame(handle_, &frame, &audio, bytes);
    if (rc == MPG123_OK) {
        *pcm = audio;
        return Status::kOk;
    }
    // A format notice carries no sound; kOk with zero bytes tells the caller to call again.
    if (rc == MPG123_NEW_FORMAT) {
        *bytes = 0;
        return Status::kOk;
    }
    *bytes = 0;
    return rc == MPG123_NEED_MORE ? Status::kNeedMoreData : Status::kError;
}

}  // namespace morvane
