#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "math/Envelope.h"

namespace Math {

// Reads a LightWave motion text ("LWMO") into one envelope per channel, with
// each key's value, time, shape, tension, continuity, bias and parameters and
// each channel's pre- and post-behaviour. True when every channel block was
// read. A file that cannot be opened, lacks the tag or the channel count, or
// holds a bad count leaves the list as it was; a damaged channel block (a
// missing "Channel " or "{ Envelope" line, the end of the file before its "}",
// a key time that is not finite, a behaviour outside 0..5) empties it.
bool readLightWaveMotion(const std::string& fileName, std::vector<Core::Ref<Envelope>>& envelopes);
// The same from an open stream, which stays open.
bool readLightWaveMotion(std::FILE* file, std::vector<Core::Ref<Envelope>>& envelopes);

// Reads one line into the buffer: its text up to the newline, cut at the first
// carriage return and at size - 1 characters (the rest of a longer line is
// discarded). The newline and any whitespace after it are consumed, so blank
// lines are skipped and a line read at the end of the file is empty. Returns the
// length of the text; 0 for a missing buffer or a size below 1.
int readMotionLine(std::FILE* file, char* buffer, int size);

} // namespace Math
