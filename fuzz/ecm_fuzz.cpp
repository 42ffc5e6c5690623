// libFuzzer target for ECM streams. The first byte chooses whether check
// bytes are computed and whether "ECM\0" comes first, the second how many
// times 2,051 zeros (a Mode 1 sector as ECM keeps it; up to 63) stand at
// the place the third chooses: long records from short inputs. A stream that is read must decode to
// no more than its sectors can give, and any stretch read on its own must be the same bytes as in
// one read of the whole.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "disc/ecm_source.h"
#include "disc/edc.h"
#include "fuzz_support.h"

namespace {

// `head`, then `gap` zeros, then `tail`.
class GapSource : public ByteSource {
 public:
  GapSource(const std::string& head, uint64_t gap, const std::string& tail)
      : head_(head), gap_(gap), tail_(tail) {}
  uint64_t size() const { return head_.size() + gap_ + tail_.size(); }
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) override {
    *delivered =
        offset >= size() ? 0 : static_cast<size_t>(std::min<uint64_t>(count, size() - offset));
    auto* out = static_cast<char*>(buffer);
    for (size_t done = 0; done < *delivered;) {
      const uint64_t at = offset + done;
      const size_t left = *delivered - done;
      size_t part;
      if (at < head_.size()) {
        part = std::min<size_t>(left, head_.size() - at);
        std::memcpy(out + done, head_.data() + at, part);
      } else if (at < head_.size() + gap_) {
        part = static_cast<size_t>(std::min<uint64_t>(left, head_.size() + gap_ - at));
        std::memset(out + done, 0, part);
      } else {
        const size_t from = static_cast<size_t>(at - head_.size() - gap_);
        part = std::min<size_t>(left, tail_.size() - from);
        std::memcpy(out + done, tail_.data() + from, part);
      }
      done += part;
    }
    return true;
  }

 private:
  const std::string& head_;
  uint64_t gap_;
  const std::string& tail_;
};

// The stream's closing EDC, its last 4 bytes, in either byte order.
bool IsClosingEdc(GapSource& file, uint32_t edc) {
  unsigned char closing[4] = {};
  size_t delivered = 0;
  Check(file.ReadAt(file.size() - 4, closing, 4, &delivered) && delivered == 4);
  uint32_t little = 0, big = 0;
  for (int i = 0; i < 4; ++i) {
    little |= uint32_t{closing[i]} << (8 * i);
    big = big << 8 | closing[i];
  }
  return edc == little || edc == big;
}

// Opens the stream and checks what it gives; the image's bytes when read.
bool Decode(GapSource& file, CheckBytes check_bytes, const uint8_t* steps, size_t step_count,
            std::string* image) {
  EcmSource source(check_bytes);
  std::string problem;
  const ReadResult result = source.Open(file, file.size(), &problem);
  Check(result != ReadResult::kReadFailed);
  if (result == ReadResult::kRefused) {
    Check(!problem.empty() && source.size() == 0);
    return false;
  }
  // No record gives more than a Mode 1 sector's 2352 bytes for its 2051.
  Check(source.size() / 2352 <= file.size() / 2051 + 1);
  image->assign(static_cast<size_t>(source.size()), '\0');
  size_t delivered = 0;
  const bool read = source.ReadAt(0, image->data(), image->size() + 7, &delivered);
  Check(delivered == image->size());
  if (check_bytes == CheckBytes::kLeftZero) {
    Check(read && source.stream_check() == StreamCheck::kNotChecked);
  } else {
    // Read in order from its start, the image was held to the closing EDC;
    // when it differs, that read and every one after it fail.
    const bool matches = IsClosingEdc(file, Edc(image->data(), image->size()));
    Check(source.stream_check() == (matches ? StreamCheck::kMatched : StreamCheck::kDamaged));
    Check(read == matches && source.damage().empty() == matches);
    if (!matches) {
      Check(!source.ReadAt(0, image->data(), 1, &delivered));
      return true;
    }
  }
  // Stretches chosen by the fuzzer's bytes, anywhere, past the end too.
  std::vector<char> stretch;
  uint64_t offset = 0;
  for (size_t i = 0; i + 1 < step_count; i += 2) {
    offset = (offset + uint64_t{steps[i]} * 977) % (image->size() + 3);
    const size_t count = size_t{steps[i + 1]} * 37;
    stretch.assign(count, '\0');
    Check(source.ReadAt(offset, stretch.data(), count, &delivered));
    const size_t expected =
        offset >= image->size() ? 0 : std::min<size_t>(count, image->size() - offset);
    Check(delivered == expected);
    Check(std::equal(
        stretch.begin(), stretch.begin() + static_cast<ptrdiff_t>(delivered),
        image->begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(offset, image->size()))));
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  std::string stream(reinterpret_cast<const char*>(data + 3), size - 3);
  if ((data[0] & 2) != 0) stream.insert(0, std::string("ECM\0", 4));
  const size_t split = data[2] % (stream.size() + 1);
  const std::string head = stream.substr(0, split), tail = stream.substr(split);
  GapSource file(head, uint64_t{data[1] % 64u} * 2051, tail);
  // The fuzzer's first bytes also choose the stretches read.
  const size_t step_count = std::min<size_t>(size, 16);
  std::string computed, left_zero;
  if ((data[0] & 1) != 0) {
    // A stream that opens to be read with its check bytes computed opens
    // without them too, and gives as many bytes.
    if (Decode(file, CheckBytes::kComputed, data, step_count, &computed)) {
      Check(Decode(file, CheckBytes::kLeftZero, data, step_count, &left_zero));
      Check(left_zero.size() == computed.size());
    }
  } else {
    Decode(file, CheckBytes::kLeftZero, data, step_count, &left_zero);
  }
  return 0;
}
