/*
 * Reads an NRG image for bin2ISO's conversion. Its layout gives a disc, from the track table when
 * that is usable, or else as one Mode 1 track of 2048-byte sectors built here. ConvertDisc then
 * writes the outputs as for any disc.
 */
#include "convert/nrg_to_tracks.h"

#include "common/text.h"
#include "convert/disc_outputs.h"
#include "convert/image_files.h"
#include "disc/nrg_image.h"

int ConvertNrgImage(const std::string& nrg_path, const std::string& output_folder, Reporter& report,
                    const ConvertOptions& options) {
  ImageFiles image;
  int status = OpenImageFile(image, nrg_path, report);
  if (status != kExitOk) return status;
  const uint64_t size = image.disc_files()[0].size;
  NrgLayout layout;
  if (!ReadNrgLayout(*image.disc_files()[0].bytes, size, &layout)) {
    return report.SystemError("cannot read " + Shown(nrg_path));
  }
  Disc disc;
  if (layout.table == NrgLayout::kUsable) {
    disc = NrgDisc(layout);
  } else {
    if (layout.table == NrgLayout::kDamaged) {
      report.Warning(Shown(nrg_path) + ": its track table cannot be used (" + layout.problem +
                     "); it is read as one data track of 2048-byte sectors from byte 307200");
    }
    uint64_t end = NrgCopyEnd(size, layout.data_end);
    if (end > size) end = size;
    // At least one whole sector is required: an end of 308,000 leaves only 800 bytes, which is
    // refused.
    if (end < kNrgDataStart + 2048) {
      report.Error(Shown(nrg_path) + " holds no track data after its first 307200 bytes");
      return kExitBadInput;
    }
    if ((end - kNrgDataStart) % 2048 != 0) {
      report.Warning(Shown(nrg_path) + ": its track data ends in a part of a sector; its last " +
                     DecimalText((end - kNrgDataStart) % 2048) + " bytes are left out");
    }
    DiscTrack track;
    track.number = 1;
    track.mode = TrackMode::kMode1_2048;
    track.offset = kNrgDataStart;
    // Only whole sectors are kept: an end of 312,200 gives 5,000 bytes, so 2 sectors, and the 904
    // bytes left out were warned of above.
    track.sectors = (end - kNrgDataStart) / 2048;
    disc.tracks.push_back(track);
  }
  return ConvertDisc(nrg_path, disc, image, {}, output_folder, report, options);
}
