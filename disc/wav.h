// The RIFF header of a WAV file of CD audio: PCM, 44,100 Hz, 16-bit, stereo.
#pragma once

#include <cstdint>
#include <string>

std::string WavHeader(uint32_t data_bytes);
