// The sinks the engine's pipelines end in: the picture drawn into an X11
// window, the sound output, and sinks that discard what they are given.
#pragma once

typedef struct _GstElement GstElement;

namespace kavelo::pipeline {

// A sink that draws into window (floating reference): xvimagesink when
// tryXv and the display has an XVideo adaptor it can open, else ximagesink.
// Null when neither can be made.
GstElement* makeWindowSink(unsigned long window, const char* name, bool tryXv);

// Scales the picture to the size set on *outputCaps (a capsfilter, returned
// with a reference the caller owns) and draws it into window with square
// pixels. Null on failure.
GstElement* makeScaledWindowSink(unsigned long window, GstElement** outputCaps);

// The system's sound output, or a clock-synchronised sink that discards the
// sound when no sound device or server answers (probed once per process).
GstElement* makeAudioSink();

// A fakesink: at the pace of the clock when clocked, else as fast as data comes.
GstElement* makeDiscardingSink(const char* name, bool clocked);

}  // namespace kavelo::pipeline
