// The sinks the playback pipeline renders into.
#pragma once

typedef struct _GstElement GstElement;

namespace morvane {

// The system's sound output, or a clock-synchronised sink that discards the
// sound when no sound device or server answers (probed once per process).
GstElement* makeAudioSink();

// Scales the picture to the size set on *outputCaps (a capsfilter, returned
// with a reference the caller owns) and draws it into window. Null on failure.
GstElement* makeWindowVideoSink(unsigned long window, GstElement** outputCaps);

// Discards the picture at the pace of the clock (no X display).
GstElement* makeDiscardingSink(const char* name);

}  // namespace morvane
