/*
 * Plans a disc's outputs in one pass over its tracks in disc order. An earlier scan notes whether
 * any track is audio and whether any available track holds data, and PlanIso then lays out the
 * data tracks. Each available audio track gets a WAV file, and a single ISO goes where the
 * lowest-indexed data track of the layout stands.
 */
#include "outputs/output_plan.h"

#include "common/text.h"

bool PlanOutputs(const Disc& disc, const OutputPolicy& policy, std::vector<PlannedOutput>* outputs,
                 std::string* problem) {
  outputs->clear();
  bool audio = false, data = false;
  for (const DiscTrack& track : disc.tracks) {
    audio = audio || track.audio();
    data = data || (track.available() && !track.audio());
  }
  IsoLayout layout;
  if (data && !PlanIso(disc, &layout, problem)) return false;
  size_t first_data = disc.tracks.size();
  // This is the lowest track index in the layout. It stays at tracks.size() when the layout names
  // none, and then no ISO is planned.
  for (size_t index : layout.tracks) first_data = index < first_data ? index : first_data;
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    const DiscTrack& track = disc.tracks[i];
    const std::string number = "-" + PaddedDecimal(static_cast<uint64_t>(track.number), 2);
    if (policy.wav && track.available() && track.audio()) {
      PlannedOutput wav;
      wav.kind = OutputKind::kWav;
      // With base "isos/disc", a disc of one track gives "isos/disc.wav", and track 3 of a longer
      // disc gives "isos/disc-03.wav".
      wav.path = policy.base + (disc.tracks.size() == 1 ? "" : number) + ".wav";
      wav.tracks = {i};
      outputs->push_back(wav);
    } else if (data && i == first_data) {
      PlannedOutput iso;
      iso.kind = OutputKind::kIso;
      // The track number is added only when WAVs are also planned for audio, so a mixed disc's
      // data track 1 gives "isos/disc-01.iso".
      iso.path = policy.base + (audio && policy.wav ? number : "") + ".iso";
      iso.tracks = layout.tracks;
      iso.iso = layout;
      outputs->push_back(iso);
    }
  }
  return true;
}
