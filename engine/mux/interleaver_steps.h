// Steps of the interleaver shared by its files: the main loop (interleaver.cpp),
// the packets and sectors (mux_packets.cpp) and the program files (mux_files.cpp).
#pragma once
#include "mux/mux_state.h"

namespace morvane {

// Units.
bool readNextUnit(MuxStream& st);
// Next PTS of an audio stream: its unit's, one frame later when begun.
double nextAudioPts(const MuxStream& st);
bool anyUnitsLeft(const MuxState& m);
// Puts the stored sequence header before a fresh unit that has none.
void prependSequenceHeader(MuxState& m, MuxStream& v);

// Packets and sectors (each writes at most one sector).
bool writeVideoPacket(MuxState& m, bool newPack);
bool writeAudioPacket(MuxState& m, MuxStream& st, bool newPack);
bool writePaddingSector(MuxState& m, int32_t capacity, bool newPack);
bool writeOpeningSector(MuxState& m);
bool writeNavigationPack(MuxState& m);
bool writeSector(MuxState& m, const Bytes& sector);

// Program files.
// Writes bytes to the program file (nothing while output is off); a failed or
// short write is reported and marks the run.
bool writeProgramBytes(MuxState& m, const Bytes& bytes);
bool openProgramFile(MuxState& m);
bool finishProgramFile(MuxState& m, bool last);
std::string numberedProgramName(const std::string& name, int number);

Bytes systemHeaderFor(const MuxState& m, uint32_t streamSet, bool paddingSector);

}  // namespace morvane
