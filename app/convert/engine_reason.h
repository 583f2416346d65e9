// The engine's reason for a failure: the last text it handed to its message
// sink during the job. The sink is process-wide and called on the engine's
// worker thread, so the text is kept behind a lock.
#pragma once
#include <QString>

namespace kavelo::convert {

// The sink given to the engine.
void keepEngineMessage(const char* text);
// Forgets what an earlier job said; called before a job starts.
void forgetEngineMessages();
// The last text since then, trimmed; empty when the engine said nothing.
QString lastEngineMessage();

}  // namespace kavelo::convert
