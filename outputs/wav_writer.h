// The WAV file of one audio track: the RIFF header, then the samples of its
// sectors (those of a CD+G track without its graphics), least significant
// byte first.
#pragma once

#include <cstdint>

#include "disc/disc.h"
#include "outputs/track_copy.h"
#include "platform/pending_file.h"

// The most samples a WAV file's 32-bit sizes can count.
constexpr uint64_t kLargestWavData = 0xFFFFFFFFu - 36;

// Writes the track into `wav`, header first.
CopyOutcome WriteWav(const DiscTrack& track, TrackFiles& files, PendingFile& wav,
                     CopyProgress& progress);
