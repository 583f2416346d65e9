// The name on the information report's "File type:" line, from the caps of a
// file's outermost stream (the container, or the one stream of an elementary file).
#pragma once
#include <gst/gst.h>

namespace morvane {

// "Mpeg", "Mpeg2", "Mpeg Audio(Mp3)", ... or "Unknown".
const char* fileTypeName(const GstCaps* caps);

// Caps of tags put in front of a stream (ID3, APE), which name no container.
bool isTagWrapper(const GstCaps* caps);

}  // namespace morvane
