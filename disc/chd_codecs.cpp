/*
 * Decompresses one CHD hunk into a caller's buffer, choosing the method by the hunk's codec tag.
 * ChdHunkDecoder::Decode dispatches on the tag. Plain zlib, LZMA, Zstandard and Huffman hunks
 * decode straight into the hunk, and FLAC hunks become 16-bit stereo samples. CD hunks decode into
 * two streams, sector bytes and subcodes, which CdHunk then interleaves frame by frame. The
 * private State keeps the library decoders, the Huffman table and the CD buffers from one call to
 * the next, so a reused decoder sets each library up only once. Every path succeeds only when the
 * hunk comes out exactly full, and otherwise sets `problem` to a sentence.
 */
#include "disc/chd_codecs.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "disc/chd_bits.h"
#include "disc/ecc.h"
#include "disc/sector.h"

namespace {

// Four-character tags packed by ChdTag; the four whose names begin with cd hold CD frames and go
// through CdHunk.
constexpr uint32_t kZlib = ChdTag("zlib"), kLzma = ChdTag("lzma"), kHuff = ChdTag("huff"),
                   kFlac = ChdTag("flac"), kZstd = ChdTag("zstd"), kCdZlib = ChdTag("cdzl"),
                   kCdLzma = ChdTag("cdlz"), kCdZstd = ChdTag("cdzs"), kCdFlac = ChdTag("cdfl");

// Decode's switch has a case for each of these tags; IsKnownChdCodec searches this list, so the
// two must name the same tags.
constexpr uint32_t kKnownCodecs[] = {kZlib,   kLzma,   kHuff,   kFlac,  kZstd,
                                     kCdZlib, kCdLzma, kCdZstd, kCdFlac};

constexpr size_t kSectorBytes = kChdFrameSize - kChdSubcodeSize;  // 2352
// A sample is two channels of two bytes, so a 2352-byte sector holds 588 samples.
constexpr size_t kSamplesPerSector = kSectorBytes / 4;            // stereo 16-bit

// The stream header that FLAC frames need before them and that the hunks
// leave out: "fLaC", then a STREAMINFO block, the last one, of 34 bytes:
// the block size as least and most, frame sizes unknown (0), 44,100 Hz, 2
// channels, 16 bits, the number of samples unknown (0), no MD5.
constexpr size_t kFlacHeaderSize = 42;

// Zeroing first leaves the frame sizes, the sample count and the MD5 at zero; only the marker, the
// block header, both block sizes and the format word are written.
void MakeFlacHeader(uint32_t block_size, unsigned char* header) {
  std::memset(header, 0, kFlacHeaderSize);
  std::memcpy(header, "fLaC", 4);
  header[4] = 0x80;  // last block, of type STREAMINFO
  // The length 34 sits in the low byte of the block header's 24-bit length field.
  header[7] = 34;
  // The least and most block sizes are the same value, each big-endian 16 bits, at bytes 8 and 10.
  for (int i = 0; i < 2; ++i) {
    header[8 + 2 * i] = static_cast<unsigned char>(block_size >> 8);
    header[9 + 2 * i] = static_cast<unsigned char>(block_size);
  }
  // 20 bits of sample rate, 3 of channels - 1, 5 of bits per sample - 1.
  const uint64_t format = uint64_t{44100} << 44 | uint64_t{1} << 41 | uint64_t{15} << 36;
  // The format word goes out big-endian from byte 18: 44100 in the top 20 bits, then 1 for two
  // channels and 15 for 16 bits; the 36-bit sample count below them stays zero.
  for (int i = 0; i < 8; ++i) header[18 + i] = static_cast<unsigned char>(format >> (56 - 8 * i));
}

// The block size that the encoder was given: `samples`, halved until it is
// at most `most`.
uint32_t FlacBlockSize(size_t samples, uint32_t most) {
  while (samples > most) samples /= 2;
  // With 8 CD frames, 4704 samples halve once to 2352; halving truncates, so 5 frames' 2940
  // samples become 1470.
  return static_cast<uint32_t>(samples);
}

// What the FLAC callbacks share: the stream (header, then the hunk's
// bytes) and where the samples go.
struct FlacRun {
  unsigned char header[kFlacHeaderSize];
  const unsigned char* data = nullptr;
  size_t size = 0;
  // Data byte i is at position 42 + i; TellFlac reports this position and Flac subtracts the
  // header back out.
  uint64_t position = 0;  // in the header and the data together
  unsigned char* out = nullptr;
  // WriteFlac refuses any frame that would carry more samples than remain of this count.
  size_t samples_wanted = 0;
  size_t samples_done = 0;
  // When set, each sample is written high byte first.
  bool big_endian = false;
  // Set by a frame of the wrong shape or by any decoder error; the decoding loop stops on it.
  bool failed = false;
};

// Feeds the decoder the made header and then the hunk's data as one stream, splitting any request
// that spans both; once everything is given it returns end of stream with no bytes.
FLAC__StreamDecoderReadStatus ReadFlac(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                       size_t* bytes, void* context) {
  auto& run = *static_cast<FlacRun*>(context);
  const uint64_t total = kFlacHeaderSize + uint64_t{run.size};
  if (run.position >= total || *bytes == 0) {
    *bytes = 0;
    return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  }
  // A request never gets more than the stream has left.
  const auto count = static_cast<size_t>(std::min<uint64_t>(*bytes, total - run.position));
  for (size_t done = 0; done < count;) {
    size_t part;
    // The header part is copied first; the loop's next pass takes the rest from the data, at the
    // position less the header's size.
    if (run.position < kFlacHeaderSize) {
      part = std::min(count - done, static_cast<size_t>(kFlacHeaderSize - run.position));
      std::memcpy(buffer + done, run.header + run.position, part);
    } else {
      part = count - done;
      std::memcpy(buffer + done, run.data + (run.position - kFlacHeaderSize), part);
    }
    done += part;
    run.position += part;
  }
  *bytes = count;
  return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// Lets the decoder report its decode position, which Flac uses to learn how many data bytes the
// frames took.
FLAC__StreamDecoderTellStatus TellFlac(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                       void* context) {
  *offset = static_cast<FlacRun*>(context)->position;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

// Appends one decoded frame as interleaved stereo 16-bit samples, left then right, after the
// samples already written.
FLAC__StreamDecoderWriteStatus WriteFlac(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const channels[], void* context) {
  auto& run = *static_cast<FlacRun*>(context);
  const uint32_t count = frame->header.blocksize;
  // Anything but 16-bit stereo, or more samples than remain, aborts decoding; the subtraction
  // cannot wrap, because samples_done only grows by counts that passed this test.
  if (frame->header.channels != 2 || frame->header.bits_per_sample != 16 ||
      count > run.samples_wanted - run.samples_done) {
    run.failed = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  unsigned char* out = run.out + run.samples_done * 4;
  // The index of the high byte within each two-byte sample: 0 for big-endian, 1 for little-endian.
  const int high = run.big_endian ? 0 : 1;
  for (uint32_t i = 0; i < count; ++i) {
    for (int channel = 0; channel < 2; ++channel) {
      // Truncation keeps the sample's low 16 bits, so -1 becomes 0xFFFF.
      const auto sample = static_cast<uint16_t>(channels[channel][i]);
      out[high] = static_cast<unsigned char>(sample >> 8);
      out[1 - high] = static_cast<unsigned char>(sample);
      out += 2;
    }
  }
  run.samples_done += count;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Any error the decoder reports marks the run as failed, and Flac then reports the data as
// damaged.
void FlacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* context) {
  static_cast<FlacRun*>(context)->failed = true;
}

// The bitmap of a CD hunk's sectors whose sync and parity were left out,
// then the length of the sectors' stream: 2 bytes, 3 for hunks of 64 KiB
// and more.
size_t CdHeaderSize(size_t frames, size_t hunk_bytes) {
  // For example, 8 frames need a 1-byte bitmap, and a hunk under 65536 bytes adds 2 length bytes,
  // making a 3-byte header.
  return (frames + 7) / 8 + (hunk_bytes < 65536 ? 2 : 3);
}

// Puts back what the encoder left out of a data sector that its own check
// bytes fully describe: the sync pattern, and the P and Q parity, which
// Mode 2 computes with its header taken as zeros.
void RestoreSector(unsigned char* sector) {
  // Byte 15 is the mode byte: for Mode 2 no header is passed, following the header-as-zeros rule
  // above; any other mode passes the header at byte 12, with the data from byte 16.
  std::memcpy(sector, kSyncPattern, sizeof kSyncPattern);
  WriteParity(sector[15] != 2 ? sector + 12 : nullptr, sector + 16);
}

}  // namespace

// A linear search of kKnownCodecs.
bool IsKnownChdCodec(uint32_t tag) {
  return std::find(std::begin(kKnownCodecs), std::end(kKnownCodecs), tag) != std::end(kKnownCodecs);
}

// Shows a tag as its four characters in quotes, or as eight hex digits when any of its bytes is
// not printable ASCII, so even a damaged tag can be printed.
std::string ChdTagText(uint32_t tag) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<char>(tag >> shift);
    // A byte of 0x80 or more fails one of the two tests, whether char is signed or not.
    if (c < 0x20 || c > 0x7E) {
      static const char kDigits[] = "0123456789abcdef";
      std::string hex = "0x";
      // Prints all eight digits of the whole tag, top nibble first; for example, 0x00FF1234
      // becomes "0x00ff1234".
      for (int digit = 28; digit >= 0; digit -= 4) hex += kDigits[tag >> digit & 15];
      return hex;
    }
    text += c;
  }
  return "'" + text + "'";
}

// Holds the library decoders, made on first use and reused by later hunks, along with the Huffman
// table and the CD stream buffers; the destructor frees whichever were made.
struct ChdHunkDecoder::State {
  z_stream inflater{};
  bool inflater_ready = false;
  // Initialised this way so that the destructor's unconditional lzma_end is valid even when no
  // LZMA hunk was decoded.
  lzma_stream lzma = LZMA_STREAM_INIT;
  ZSTD_DCtx* zstd = nullptr;
  FLAC__StreamDecoder* flac = nullptr;
  // Rebuilt from the tree at the start of each huff hunk.
  HuffmanDecoder huffman;
  // A CD hunk's two streams: its sectors' bytes, then its subcodes.
  std::vector<unsigned char> sectors;
  // CdHunk resizes both buffers for each hunk; keeping them here lets their memory be reused.
  std::vector<unsigned char> subcodes;

  ~State() {
    if (inflater_ready) inflateEnd(&inflater);
    lzma_end(&lzma);
    if (zstd != nullptr) ZSTD_freeDCtx(zstd);
    if (flac != nullptr) FLAC__stream_decoder_delete(flac);
  }

  // Decodes raw deflate (window bits -15, meaning no zlib header) into exactly out_size bytes; the
  // stream is created once and reset for each later hunk.
  bool Inflate(const unsigned char* data, size_t size, unsigned char* out, size_t out_size,
               std::string* problem) {
    // zlib counts bytes in uInt, so longer input or output would be cut short by the casts below.
    if (size > UINT_MAX || out_size > UINT_MAX) {
      *problem = "its deflate data is too long";
      return false;
    }
    if (!inflater_ready) {
      if (inflateInit2(&inflater, -15) != Z_OK) {
        *problem = "there is not enough memory to inflate it";
        return false;
      }
      inflater_ready = true;
    } else {
      inflateReset(&inflater);
    }
    inflater.next_in = const_cast<Bytef*>(data);
    inflater.avail_in = static_cast<uInt>(size);
    inflater.next_out = out;
    inflater.avail_out = static_cast<uInt>(out_size);
    const int result = inflate(&inflater, Z_FINISH);
    // The order of the tests matters: an ended stream with room left is short output, a full hunk
    // without the end means more data follows, and spent input means the stream was cut off.
    if (result == Z_STREAM_END && inflater.avail_out == 0) return true;
    *problem = result == Z_STREAM_END    ? "its deflate data ends before the hunk is full"
               : inflater.avail_out == 0 ? "its deflate data holds more than the hunk"
               : inflater.avail_in == 0  ? "its deflate data is cut short"
                                         : "its deflate data is damaged";
    return false;
  }

  // Decodes headerless LZMA1; lzma_raw_decoder sets up a fresh decoder on the same stream at every
  // call.
  bool Lzma(const unsigned char* data, size_t size, unsigned char* out, size_t out_size,
            std::string* problem) {
    // The encoder's dictionary is not stored; one as large as the output
    // holds every match.
    lzma_options_lzma options{};
    // A 19584-byte hunk, for example, gets a dictionary of that size, while a tiny hunk gets the
    // library's minimum.
    options.dict_size = static_cast<uint32_t>(std::max<size_t>(out_size, LZMA_DICT_SIZE_MIN));
    // Nothing in the hunk gives these settings, so they are fixed here, and data coded with other
    // settings cannot decode correctly.
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_decoder(&lzma, filters) != LZMA_OK) {
      *problem = "there is not enough memory to decode its LZMA data";
      return false;
    }
    lzma.next_in = data;
    lzma.avail_in = size;
    lzma.next_out = out;
    lzma.avail_out = out_size;
    // No end marker: the data ends where the hunk is full.
    const lzma_ret result = lzma_code(&lzma, LZMA_RUN);
    // With no end marker, LZMA_OK together with a full output counts as done.
    if ((result == LZMA_OK || result == LZMA_STREAM_END) && lzma.avail_out == 0) return true;
    *problem = result == LZMA_OK || result == LZMA_STREAM_END
                   ? "its LZMA data ends before the hunk is full"
                   : "its LZMA data is damaged";
    return false;
  }

  // A one-shot decode into the hunk; the context is created once and reused.
  bool Zstd(const unsigned char* data, size_t size, unsigned char* out, size_t out_size,
            std::string* problem) {
    if (zstd == nullptr && (zstd = ZSTD_createDCtx()) == nullptr) {
      *problem = "there is not enough memory to decode its Zstandard data";
      return false;
    }
    const size_t made = ZSTD_decompressDCtx(zstd, out, out_size, data, size);
    // The return value is either the bytes written or an error code, which ZSTD_isError tells
    // apart; fewer bytes than the hunk means the data is short.
    if (!ZSTD_isError(made) && made == out_size) return true;
    *problem = ZSTD_isError(made) ? "its Zstandard data is damaged"
                                  : "its Zstandard data ends before the hunk is full";
    return false;
  }

  // The tree comes first in the bit stream, then one code for each output byte; the same huffman
  // object is reused, and SetLengths rebuilds its table every time.
  bool Huffman(const unsigned char* data, size_t size, unsigned char* out, size_t out_size,
               std::string* problem) {
    BitReader bits(data, size);
    if (!ReadByteTree(bits, &huffman)) {
      *problem = "its Huffman tree is damaged";
      return false;
    }
    for (size_t i = 0; i < out_size; ++i) {
      const int symbol = huffman.Decode(bits);
      if (symbol < 0) {
        *problem = "its Huffman data holds bits that are no code";
        return false;
      }
      out[i] = static_cast<unsigned char>(symbol);
    }
    // Past the end, BitReader yields zero bits instead of failing, so a truncated stream is caught
    // only here, after the loop.
    if (bits.overran()) {
      *problem = "its Huffman data ends before the hunk is full";
      return false;
    }
    return true;
  }

  // Decodes FLAC frames into `samples` stereo samples at `out`; `*used`
  // gets the bytes of `data` that the frames took.
  bool Flac(const unsigned char* data, size_t size, uint32_t block_size, bool big_endian,
            unsigned char* out, size_t samples, size_t* used, std::string* problem) {
    // Created once and initialised again with a fresh FlacRun on every call.
    if (flac == nullptr && (flac = FLAC__stream_decoder_new()) == nullptr) {
      *problem = "there is not enough memory to decode its FLAC data";
      return false;
    }
    FlacRun run;
    MakeFlacHeader(block_size, run.header);
    run.data = data;
    run.size = size;
    run.out = out;
    run.samples_wanted = samples;
    run.big_endian = big_endian;
    // Seek, length, end-of-file and metadata callbacks are left out, so all reading goes through
    // ReadFlac and stops when it reports end of stream.
    if (FLAC__stream_decoder_init_stream(flac, &ReadFlac, nullptr, &TellFlac, nullptr, nullptr,
                                         &WriteFlac, nullptr, &FlacError,
                                         &run) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
      *problem = "there is not enough memory to decode its FLAC data";
      return false;
    }
    // Reads the made header's metadata, then one frame per pass, until the hunk is full, a
    // callback fails, or the stream ends; stopping at the needed sample count leaves any later
    // bytes unread, for the caller to use.
    bool decoding = FLAC__stream_decoder_process_until_end_of_metadata(flac);
    while (decoding && !run.failed && run.samples_done < run.samples_wanted) {
      decoding = FLAC__stream_decoder_process_single(flac) &&
                 FLAC__stream_decoder_get_state(flac) < FLAC__STREAM_DECODER_END_OF_STREAM;
    }
    FLAC__uint64 position = 0;
    // Taken before finish, which resets the decoder; the position is the byte after the last
    // decoded frame, counting the header.
    const bool placed = FLAC__stream_decoder_get_decode_position(flac, &position);
    FLAC__stream_decoder_finish(flac);
    if (run.failed || run.samples_done != run.samples_wanted) {
      *problem =
          run.failed ? "its FLAC data is damaged" : "its FLAC data ends before the hunk is full";
      return false;
    }
    // The position must fall inside the data once the header is taken off; for example, position
    // 1042 gives used 1000.
    if (!placed || position < kFlacHeaderSize || position - kFlacHeaderSize > size) {
      *problem = "its FLAC data does not say where it ends";
      return false;
    }
    *used = static_cast<size_t>(position - kFlacHeaderSize);
    return true;
  }

  // Splits a CD hunk into its sector stream and subcode stream, decodes each one, then interleaves
  // them back into frames.
  bool CdHunk(uint32_t codec, const unsigned char* data, size_t size, unsigned char* hunk,
              size_t hunk_bytes, std::string* problem) {
    if (hunk_bytes % kChdFrameSize != 0) {
      *problem = "it is no whole number of CD frames";
      return false;
    }
    const size_t frames = hunk_bytes / kChdFrameSize;
    sectors.resize(frames * kSectorBytes);
    subcodes.resize(frames * kChdSubcodeSize);
    const unsigned char* stripped = nullptr;  // the bitmap of restored sectors
    // A cdfl hunk has no CD header: big-endian FLAC samples fill the sector stream, and the
    // subcodes follow as raw deflate starting where the frames ended.
    if (codec == kCdFlac) {
      size_t used = 0;
      if (!Flac(data, size, FlacBlockSize(frames * kSamplesPerSector, 2352), true, sectors.data(),
                frames * kSamplesPerSector, &used, problem) ||
          !Inflate(data + used, size - used, subcodes.data(), subcodes.size(), problem)) {
        return false;
      }
    } else {
      const size_t header = CdHeaderSize(frames, hunk_bytes);
      if (size < header) {
        *problem = "it is shorter than its CD header";
        return false;
      }
      // The bitmap is the first part of the header; each sector flagged in it gets its sync and
      // parity restored below.
      stripped = data;
      size_t length = 0;
      // The length bytes after the bitmap are read big-endian, so 0x01 0x00 gives 256.
      for (size_t i = (frames + 7) / 8; i < header; ++i) length = length << 8 | data[i];
      // Keeps the sector stream inside the data, because the subcode stream takes whatever follows
      // it.
      if (length > size - header) {
        *problem = "its sectors' data runs past its end";
        return false;
      }
      const unsigned char* base = data + header;
      const unsigned char* rest = base + length;
      const size_t rest_size = size - header - length;
      // The sector stream's codec follows the tag: cdzl inflates, cdlz uses LZMA, and cdzs uses
      // Zstandard.
      const bool decoded =
          codec == kCdZlib   ? Inflate(base, length, sectors.data(), sectors.size(), problem)
          : codec == kCdLzma ? Lzma(base, length, sectors.data(), sectors.size(), problem)
                             : Zstd(base, length, sectors.data(), sectors.size(), problem);
      // Subcodes are Zstandard in cdzs hunks and deflate in cdzl and cdlz hunks.
      if (!decoded ||
          !(codec == kCdZstd
                ? Zstd(rest, rest_size, subcodes.data(), subcodes.size(), problem)
                : Inflate(rest, rest_size, subcodes.data(), subcodes.size(), problem))) {
        return false;
      }
    }
    // Each frame gets its 2352 sector bytes and then its subcode bytes; the bitmap is read low bit
    // first in each byte, and the restore runs after the copy so the copy cannot overwrite it.
    for (size_t frame = 0; frame < frames; ++frame) {
      unsigned char* sector = hunk + frame * kChdFrameSize;
      std::memcpy(sector, sectors.data() + frame * kSectorBytes, kSectorBytes);
      std::memcpy(sector + kSectorBytes, subcodes.data() + frame * kChdSubcodeSize,
                  kChdSubcodeSize);
      if (stripped != nullptr && (stripped[frame / 8] >> (frame % 8) & 1) != 0) {
        RestoreSector(sector);
      }
    }
    return true;
  }
};

ChdHunkDecoder::ChdHunkDecoder() : state_(std::make_unique<State>()) {}

// Defined here, where State is a complete type, so that unique_ptr can destroy it.
ChdHunkDecoder::~ChdHunkDecoder() = default;

bool ChdHunkDecoder::Decode(uint32_t codec, const unsigned char* data, size_t size,
                            unsigned char* hunk, size_t hunk_bytes, std::string* problem) {
  State& state = *state_;
  switch (codec) {
    case kZlib:
      return state.Inflate(data, size, hunk, hunk_bytes, problem);
    case kLzma:
      return state.Lzma(data, size, hunk, hunk_bytes, problem);
    case kZstd:
      return state.Zstd(data, size, hunk, hunk_bytes, problem);
    case kHuff:
      return state.Huffman(data, size, hunk, hunk_bytes, problem);
    case kFlac: {
      // Four bytes make one sample, so a 19584-byte hunk holds 4896 samples.
      if (hunk_bytes % 4 != 0) {
        *problem = "it is no whole number of 16-bit stereo samples";
        return false;
      }
      // The first byte gives the byte order of the samples to write, 'B' for big-endian and 'L'
      // for little-endian, and the FLAC stream follows it.
      if (size == 0 || (data[0] != 'L' && data[0] != 'B')) {
        *problem = "its FLAC data starts with neither 'L' nor 'B'";
        return false;
      }
      size_t used = 0;
      // The count of bytes the frames took is ignored here; only CD hunks read past it.
      return state.Flac(data + 1, size - 1, FlacBlockSize(hunk_bytes / 4, 2048), data[0] == 'B',
                        hunk, hunk_bytes / 4, &used, problem);
    }
    case kCdZlib:
    case kCdLzma:
    case kCdZstd:
    case kCdFlac:
      return state.CdHunk(codec, data, size, hunk, hunk_bytes, problem);
    default:
      *problem = "it is compressed with " + ChdTagText(codec) + ", which Morvenko cannot decode";
      return false;
  }
}
