// GStreamer start-up and element creation for the conversion pipelines.
#pragma once
#include <initializer_list>

typedef struct _GstElement GstElement;

namespace kavelo::pipeline {

// Initialises GStreamer once per process; false when it cannot start.
bool ensureGstreamer();
// True when every named element factory is installed.
bool haveElements(std::initializer_list<const char*> factories);
// A new element of that factory under that name (floating reference), or null.
GstElement* makeElement(const char* factory, const char* name);

}  // namespace kavelo::pipeline
