// The report's lines on how a video is meant to be shown: its rotation, its
// field order and its colour matrix, where the file says so.
#pragma once
#include "container_source/picture_facts.h"
#include "play/info_text.h"

namespace morvane {

void describePictureFacts(InfoText& text, const PictureFacts& facts);

}  // namespace morvane
