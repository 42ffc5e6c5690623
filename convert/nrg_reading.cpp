/*
 * Fits the NRG reader of disc/ into the readers' table as a one-file reading, and gives the window
 * a set of that row alone, with no telling, so every file is read as NRG.
 */
#include "convert/nrg_reading.h"

#include "disc/nrg_image.h"

namespace {

// Always a disc: without a usable track table, the fixed layout.
class NrgReading : public OneFileReading {
 public:
  ReadResult Read(const ImageAtHand&, const std::vector<DiscFile>& files, Disc* disc,
                  ImageNote*) override {
    NrgLayout layout;
    // files[0] is the image itself, as for any one-file reading.
    if (!ReadNrgLayout(*files[0].bytes, files[0].size, &layout)) return ReadResult::kReadFailed;
    *disc = NrgDisc(layout, files[0].size);
    return ReadResult::kRead;
  }
};

const ImageReader kNrgReader[] = {{ImageKind::kNrg, StartNrgReading}};
const ImageReaders kNrgSet = {kNrgReader, 1, nullptr};

}  // namespace

std::unique_ptr<ImageReading> StartNrgReading() { return std::make_unique<NrgReading>(); }

ImageReaders NrgImageReader() { return kNrgSet; }
