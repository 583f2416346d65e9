// EngineBinding: loads libmorvane.so and libtessaly.so from the program folder
// at start-up and keeps their factories for the life of the process.
#pragma once
#include "morvane.h"
#include "tessaly_api.h"

namespace plovex {

// Loads both libraries by full path (both loads are tried before either is
// tested) and looks up NEW_MORVANE, NEW_00_MORVANE and NEW_TESSALY. False when
// a library or a symbol is missing.
bool EngineBinding();

// A new engine facade or null; the caller ends it with Release().
MorvaneEngine* NEW_MORVANE();
// Gives the engine's error and warning texts (not its tracing) to sink; does
// nothing with an engine that has no message entry.
void ListenToEngine(MorvaneMessageSink sink);
// A new MOV converter or null; the caller ends it with Release().
Tessaly* NEW_TESSALY();

// The engine's disc entry (MORVANE_MAKE_DISC); false when the engine has none.
bool MORVANE_MAKE_DISC(const MorvaneDiscJob* job, MorvaneProgressCallback progress,
                       MorvaneDiscStageCallback stage, int32_t userValue);

}  // namespace plovex
