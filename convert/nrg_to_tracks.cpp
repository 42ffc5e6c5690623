#include "convert/nrg_to_tracks.h"

#include <vector>

#include "common/path.h"
#include "common/text.h"
#include "convert/file_source.h"
#include "convert/track_outputs.h"
#include "disc/nrg_image.h"
#include "platform/file.h"

int ConvertNrgImage(const std::string& nrg_path, const std::string& output_folder,
                    Reporter& report) {
  File image;
  int status = OpenInput(image, nrg_path, report);
  if (status != kExitOk) return status;
  uint64_t size = 0;
  NrgLayout layout;
  FileSource bytes(image);
  if (!image.Size(&size) || !ReadNrgLayout(bytes, size, &layout)) {
    return report.SystemError("cannot read " + Shown(nrg_path));
  }
  std::string folder;
  status = OutputFolder(output_folder, FolderOf(nrg_path), &folder, report);
  if (status != kExitOk) return status;
  const std::string base = ReplaceExtension(NameOf(nrg_path), "");

  std::vector<TrackJob> jobs;
  TrackJob job;
  job.where = Shown(nrg_path);
  job.source = &image;
  job.source_path = nrg_path;
  if (layout.table == NrgLayout::kUsable) {
    for (const NrgTrack& track : layout.tracks) {
      job.number = track.number;
      job.extent = {track.start, track.sectors(), track.mode, false};
      job.output = TrackOutputName(folder, base, track.number, track.audio(), layout.tracks.size());
      jobs.push_back(job);
    }
  } else {
    if (layout.table == NrgLayout::kDamaged) {
      report.Warning(Shown(nrg_path) + ": its track table cannot be used (" + layout.problem +
                     "); it is read as one data track of 2048-byte sectors from byte 307200");
    }
    uint64_t end = NrgCopyEnd(size, layout.data_end);
    if (end > size) end = size;
    if (end < kNrgDataStart + 2048) {
      report.Error(Shown(nrg_path) + " holds no track data after its first 307200 bytes");
      return kExitBadInput;
    }
    if ((end - kNrgDataStart) % 2048 != 0) {
      report.Warning(Shown(nrg_path) + ": its track data ends in a part of a sector; its last " +
                     DecimalText((end - kNrgDataStart) % 2048) + " bytes are left out");
    }
    job.number = 1;
    job.extent = {kNrgDataStart, (end - kNrgDataStart) / 2048, TrackMode::kMode1_2048, false};
    job.output = TrackOutputName(folder, base, 1, false, 1);
    jobs.push_back(job);
  }
  status = RefuseOverwritingInputs(jobs, {{&image, nrg_path}}, report);
  return status == kExitOk ? WriteTracks(jobs, report) : status;
}
