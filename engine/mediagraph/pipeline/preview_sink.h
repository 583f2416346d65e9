// The "Video Renderer" of the transcoding pipeline: the decoded video drawn
// into the caller's X11 window (xvimagesink, else ximagesink, scaled to the
// window), or a fakesink when there is no such window, so that no window of
// the pipeline's own ever appears.
#pragma once

typedef struct _GstElement GstElement;

namespace kavelo::pipeline {

struct PreviewTarget {
    unsigned long window = 0;
    int width = 0;  // the window's size when it is one, else 0
    int height = 0;
};

// The window's size when window names an existing X11 window (checked under an
// error guard); a target with window 0 otherwise.
PreviewTarget findPreviewWindow(unsigned long window);

// The sink drawing into target.window (floating reference), named "Video
// Renderer"; a fakesink of that name for window 0. Null when no sink exists.
// scaled tells whether the sink scales by itself (otherwise the caller scales).
GstElement* makePreviewSink(const PreviewTarget& target, bool& scaled);

}  // namespace kavelo::pipeline
