#include "convert/chd_source.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/text.h"
#include "disc/chd_codecs.h"
#include "platform/file.h"
#include "platform/system_hash.h"
#include "platform/work_threads.h"

namespace {

// A run of hunks decoded at once: enough to make the threads' hand-overs
// rare next to the work, few enough that a reader waits little for one.
constexpr uint64_t kRunBytes = 256 * 1024;
// Runs decoded ahead of a reader that reads in order, for each thread.
constexpr unsigned kRunsAheadPerThread = 2;
constexpr unsigned kMostThreads = 64;
// A read that starts at most this far after where the one before ended
// still reads in order: a track after the padding or stored pregap
// between it and the one before. The SHA-1 check reads what lies between.
constexpr uint64_t kLongestSkip = 1048576;
constexpr size_t kRestStep = 1048576;

// Reads of a source that another thread may be reading too, one at a time.
class SharedSource final : public ByteSource {
 public:
  explicit SharedSource(ByteSource& source) : source_(source) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) override {
    Locked locked(monitor_);
    return source_.ReadAt(offset, buffer, count, delivered);
  }

 private:
  ByteSource& source_;
  Monitor monitor_;
};

}  // namespace

struct ChdSource::Engine {
  enum class SlotState { kEmpty, kQueued, kDecoding, kReady, kFailed };

  // The decoded bytes of a run of hunks.
  struct Slot {
    uint64_t first = 0;  // hunk
    uint64_t count = 0;
    SlotState state = SlotState::kEmpty;
    uint64_t used = 0;  // when it was last read or queued
    Failure failure = Failure::kNone;
    std::string problem;
    uint32_t error_code = 0;  // the system's, for kReadFailed
    std::vector<unsigned char> bytes;
  };

  // What a thread needs to decode hunks.
  struct Context {
    ChdHunkDecoder decoder;
    std::vector<unsigned char> scratch;
    // The stored hunk that the self references of a run copied last.
    uint64_t target = UINT64_MAX;
    std::vector<unsigned char> target_bytes;
  };

  struct Outcome {
    Failure failure = Failure::kNone;
    std::string problem;
    uint32_t error_code = 0;
  };

  ~Engine() {
    monitor.Lock();
    quit = true;
    monitor.NotifyAll();
    monitor.Unlock();
    threads.Join();
  }

  ChdLayout layout;
  std::unique_ptr<SharedSource> file;
  ChdSource* parent = nullptr;
  uint64_t size = 0;
  uint64_t hunk_bytes = 0;
  uint64_t hunk_count = 0;
  uint64_t run_hunks = 0;
  unsigned workers = 0;
  unsigned runs_ahead = 0;

  // Slots, contexts, where reading stands and the last failure: under
  // `monitor`.
  Monitor monitor;
  std::vector<Slot> slots;
  std::vector<std::unique_ptr<Context>> spare_contexts;
  uint64_t tick = 0;
  uint64_t last_end = 0;   // where the last read ended
  bool as_parent = false;  // read by a child's threads: neither in order nor hashed
  bool quit = false;
  Failure failure = Failure::kNone;
  std::string problem;
  uint32_t error_code = 0;

  // The SHA-1 of the data read in order, under `hash_monitor`, which a
  // reader holds while it hashes.
  Monitor hash_monitor;
  SystemHash sha1{HashAlgorithm::kSha1};
  Sha1Check sha1_check = Sha1Check::kNotStored;
  uint64_t hashed_to = 0;
  std::vector<unsigned char> gap;

  WorkThreads threads;

  static void Work(void* self) { static_cast<Engine*>(self)->WorkLoop(); }

  void WorkLoop() {
    Context context;
    monitor.Lock();
    while (!quit) {
      Slot* next = nullptr;
      for (Slot& slot : slots) {
        if (slot.state == SlotState::kQueued && (next == nullptr || slot.first < next->first)) {
          next = &slot;
        }
      }
      if (next == nullptr) {
        monitor.Wait();
        continue;
      }
      DecodeInto(*next, context);
    }
    monitor.Unlock();
  }

  // With the lock held: decodes the slot's run without it, then marks it.
  void DecodeInto(Slot& slot, Context& context) {
    slot.state = SlotState::kDecoding;
    monitor.Unlock();
    Outcome outcome = DecodeRun(slot.first, slot.count, slot.bytes.data(), context);
    monitor.Lock();
    slot.failure = outcome.failure;
    slot.problem = std::move(outcome.problem);
    slot.error_code = outcome.error_code;
    slot.state = outcome.failure == Failure::kNone ? SlotState::kReady : SlotState::kFailed;
    monitor.NotifyAll();
  }

  Outcome DecodeRun(uint64_t first, uint64_t count, unsigned char* out, Context& context) {
    Outcome outcome;
    for (uint64_t i = 0; i < count && outcome.failure == Failure::kNone; ++i) {
      const uint64_t index = first + i;
      unsigned char* hunk_out = out + i * hunk_bytes;
      const ChdHunk& hunk = layout.hunks[static_cast<size_t>(index)];
      if (hunk.kind == ChdHunkKind::kParent) {
        outcome = ReadParent(index, hunk_out);
      } else if (hunk.kind != ChdHunkKind::kSelf) {
        outcome = DecodeStored(index, hunk_out, context);
      } else if (hunk.offset >= first) {
        std::memcpy(hunk_out, out + (hunk.offset - first) * hunk_bytes, hunk_bytes);
      } else if (!CopyDecoded(hunk.offset, hunk_out)) {
        // Neither in this run nor in another slot: decoded on its own, and
        // kept for the next copies of it.
        if (context.target != hunk.offset) {
          context.target = UINT64_MAX;
          context.target_bytes.resize(hunk_bytes);
          outcome = DecodeStored(hunk.offset, context.target_bytes.data(), context);
          if (outcome.failure == Failure::kNone) context.target = hunk.offset;
        }
        if (outcome.failure == Failure::kNone) {
          std::memcpy(hunk_out, context.target_bytes.data(), hunk_bytes);
        }
      }
    }
    return outcome;
  }

  Outcome DecodeStored(uint64_t index, unsigned char* out, Context& context) {
    Outcome outcome;
    const ReadResult result = ReadStoredHunk(layout, *file, index, context.decoder,
                                             &context.scratch, out, &outcome.problem);
    if (result == ReadResult::kReadFailed) {
      outcome.failure = Failure::kReadFailed;
      outcome.error_code = SystemErrorCode();
      outcome.problem = SystemErrorText();
    } else if (result == ReadResult::kRefused) {
      outcome.failure = Failure::kDamaged;
    }
    return outcome;
  }

  // A hunk from the parent's data at its unit; past the parent's end (the
  // child's last hunk, beyond its own data) zeros.
  Outcome ReadParent(uint64_t index, unsigned char* out) {
    Outcome outcome;
    const uint64_t from =
        layout.hunks[static_cast<size_t>(index)].offset * parent->layout().header.unit_bytes;
    const uint64_t wanted = std::min(hunk_bytes, parent->size() - std::min(from, parent->size()));
    size_t delivered = 0;
    if (!parent->ReadAt(from, out, static_cast<size_t>(wanted), &delivered)) {
      Engine& theirs = *parent->engine_;
      Locked locked(theirs.monitor);
      outcome.failure = theirs.failure;
      outcome.error_code = theirs.error_code;
      outcome.problem = theirs.failure == Failure::kReadFailed ? theirs.problem
                                                               : "in its parent, " + theirs.problem;
      return outcome;
    }
    std::memset(out + delivered, 0, static_cast<size_t>(hunk_bytes - delivered));
    return outcome;
  }

  // Copies a hunk that a slot holds decoded; false when none does.
  bool CopyDecoded(uint64_t index, unsigned char* out) {
    Locked locked(monitor);
    for (const Slot& slot : slots) {
      if (slot.state == SlotState::kReady && index >= slot.first &&
          index - slot.first < slot.count) {
        std::memcpy(out, slot.bytes.data() + (index - slot.first) * hunk_bytes, hunk_bytes);
        return true;
      }
    }
    return false;
  }

  // With the lock held: the slot that holds or will hold a hunk, a decoded
  // one first; nullptr for none.
  Slot* Find(uint64_t index) {
    Slot* found = nullptr;
    for (Slot& slot : slots) {
      if (slot.state == SlotState::kEmpty || index < slot.first ||
          index - slot.first >= slot.count) {
        continue;
      }
      if (slot.state == SlotState::kReady) return &slot;
      found = &slot;
    }
    return found;
  }

  // With the lock held: a slot to decode into, the one read longest ago
  // among those that no thread works on. Runs that the reader in order has
  // still to read, from hunk `keep` on to as far as it reads ahead, are
  // taken only when `any` allows.
  Slot* Claim(uint64_t keep, bool any) {
    const uint64_t keep_end = keep + (runs_ahead + 1) * run_hunks;
    Slot* best = nullptr;
    for (int pass = 0; pass < (any ? 2 : 1) && best == nullptr; ++pass) {
      for (Slot& slot : slots) {
        if (slot.state == SlotState::kQueued || slot.state == SlotState::kDecoding) continue;
        if (pass == 0 && slot.state != SlotState::kEmpty && slot.first + slot.count > keep &&
            slot.first < keep_end) {
          continue;
        }
        if (best == nullptr || slot.state == SlotState::kEmpty ||
            (best->state != SlotState::kEmpty && slot.used < best->used)) {
          best = &slot;
          if (slot.state == SlotState::kEmpty) break;
        }
      }
    }
    return best;
  }

  void Assign(Slot& slot, uint64_t first, uint64_t count) {
    slot.state = SlotState::kEmpty;
    slot.first = first;
    slot.count = count;
    slot.used = ++tick;
    slot.failure = Failure::kNone;
    slot.problem.clear();
    slot.bytes.resize(static_cast<size_t>(count * hunk_bytes));
  }

  // With the lock held: queues the runs after the one of `index` for the
  // threads, as many as are free to take.
  void QueueAhead(uint64_t index) {
    const uint64_t run = index / run_hunks;
    bool queued = false;
    for (uint64_t ahead = run + 1; ahead <= run + runs_ahead; ++ahead) {
      const uint64_t first = ahead * run_hunks;
      if (first >= hunk_count) break;
      if (Find(first) != nullptr) continue;
      Slot* slot = Claim(index, false);
      if (slot == nullptr) break;
      Assign(*slot, first, std::min(run_hunks, hunk_count - first));
      slot->state = SlotState::kQueued;
      queued = true;
    }
    if (queued) monitor.NotifyAll();
  }

  // Stored hunks of an uncompressed image that follow each other in the
  // file, from the one at `offset`: read straight into the reader's
  // buffer, up to `count` bytes; 0 when that hunk is not such a one.
  size_t DirectBytes(uint64_t offset, size_t count) const {
    uint64_t index = offset / hunk_bytes;
    const ChdHunk& first = layout.hunks[static_cast<size_t>(index)];
    if (first.kind != ChdHunkKind::kStored || first.checked) return 0;
    const uint64_t end = offset + count;
    uint64_t reach = (index + 1) * hunk_bytes;
    while (reach < end && index + 1 < hunk_count) {
      const ChdHunk& next = layout.hunks[static_cast<size_t>(index + 1)];
      if (next.kind != ChdHunkKind::kStored || next.checked ||
          next.offset != layout.hunks[static_cast<size_t>(index)].offset + hunk_bytes) {
        break;
      }
      ++index;
      reach += hunk_bytes;
    }
    return static_cast<size_t>(std::min(reach, end) - offset);
  }

  bool Fail(Failure kind, const std::string& text, uint32_t code = 0) {
    failure = kind;
    problem = text;
    error_code = code;
    return false;
  }

  // Reads `count` bytes at `offset`, all inside the data.
  bool Serve(uint64_t offset, unsigned char* out, size_t count) {
    monitor.Lock();
    const bool in_order = !as_parent && workers > 0 && offset + hunk_bytes >= last_end &&
                          offset <= last_end + kLongestSkip;
    last_end = offset + count;
    const uint64_t last_hunk = (offset + count - 1) / hunk_bytes;
    for (size_t done = 0; done < count;) {
      const uint64_t at = offset + done;
      const uint64_t index = at / hunk_bytes;
      if (const size_t direct = DirectBytes(at, count - done); direct != 0) {
        monitor.Unlock();
        const ReadResult result = ReadStoredBytes(at, out + done, direct);
        monitor.Lock();
        if (result != ReadResult::kRead) {
          monitor.Unlock();
          return false;
        }
        done += direct;
        continue;
      }
      if (in_order) QueueAhead(index);
      Slot* slot = Find(index);
      if (slot == nullptr) {
        slot = Claim(index, true);
        if (slot == nullptr) {
          monitor.Wait();
          continue;
        }
        // Read in order, a whole run, which the threads would have
        // decoded; else only what this read needs.
        const uint64_t first = in_order ? index / run_hunks * run_hunks : index;
        const uint64_t end = in_order ? first + run_hunks : last_hunk + 1;
        Assign(*slot, first, std::min({end, first + run_hunks, hunk_count}) - first);
      }
      if (slot->state == SlotState::kEmpty || slot->state == SlotState::kQueued) {
        std::unique_ptr<Context> context;
        if (spare_contexts.empty()) {
          context = std::make_unique<Context>();
        } else {
          context = std::move(spare_contexts.back());
          spare_contexts.pop_back();
        }
        DecodeInto(*slot, *context);
        spare_contexts.push_back(std::move(context));
        continue;
      }
      if (slot->state == SlotState::kDecoding) {
        monitor.Wait();
        continue;
      }
      if (slot->state == SlotState::kFailed) {
        // Forgotten once told: a later read tries again.
        Fail(slot->failure, slot->problem, slot->error_code);
        slot->state = SlotState::kEmpty;
        monitor.Unlock();
        return false;
      }
      const uint64_t within = at - slot->first * hunk_bytes;
      const size_t part =
          static_cast<size_t>(std::min<uint64_t>(count - done, slot->count * hunk_bytes - within));
      std::memcpy(out + done, slot->bytes.data() + within, part);
      slot->used = ++tick;
      done += part;
    }
    monitor.Unlock();
    return true;
  }

  ReadResult ReadStoredBytes(uint64_t offset, unsigned char* out, size_t count) {
    const uint64_t index = offset / hunk_bytes;
    const uint64_t from = layout.hunks[static_cast<size_t>(index)].offset + offset % hunk_bytes;
    size_t delivered = 0;
    if (!file->ReadAt(from, out, count, &delivered)) {
      const uint32_t code = SystemErrorCode();
      const std::string reason = SystemErrorText();
      Locked locked(monitor);
      Fail(Failure::kReadFailed, reason, code);
      return ReadResult::kReadFailed;
    }
    if (delivered == count) return ReadResult::kRead;
    Locked locked(monitor);
    Fail(Failure::kDamaged, "it has become shorter while it was read");
    return ReadResult::kRefused;
  }

  // Adds what a read gave to the SHA-1 of the data in order, with what lay
  // between it and the read before; checks the SHA-1 at the end.
  bool Hash(uint64_t offset, const unsigned char* bytes, size_t count) {
    Locked locked(hash_monitor);
    if (sha1_check != Sha1Check::kNotYet || offset > hashed_to + kLongestSkip ||
        offset + count <= hashed_to) {
      return true;
    }
    {
      Locked reading(monitor);
      if (as_parent) return true;
    }
    if (hashed_to < offset) {
      gap.resize(static_cast<size_t>(offset - hashed_to));
      if (!Serve(hashed_to, gap.data(), gap.size())) return false;
      sha1.Add(gap.data(), gap.size());
      hashed_to = offset;
    }
    const size_t skip = static_cast<size_t>(hashed_to - offset);
    sha1.Add(bytes + skip, count - skip);
    hashed_to = offset + count;
    if (hashed_to < size) return true;
    ChdSha1 digest{};
    std::string reason;
    if (!sha1.Finish(digest.data(), &reason)) {
      sha1_check = Sha1Check::kUnavailable;
      return true;
    }
    if (digest == layout.header.raw_sha1) {
      sha1_check = Sha1Check::kMatched;
      return true;
    }
    sha1_check = Sha1Check::kMismatched;
    Locked failing(monitor);
    return Fail(Failure::kDamaged, "its data does not match its SHA-1: it is damaged");
  }

  bool Read(uint64_t offset, void* buffer, size_t count, size_t* delivered) {
    *delivered = 0;
    {
      Locked locked(hash_monitor);
      if (sha1_check == Sha1Check::kMismatched) {
        Locked failing(monitor);
        return Fail(Failure::kDamaged, "its data does not match its SHA-1: it is damaged");
      }
    }
    if (offset >= size || count == 0) return true;
    const auto wanted = static_cast<size_t>(std::min<uint64_t>(count, size - offset));
    auto* out = static_cast<unsigned char*>(buffer);
    if (!Serve(offset, out, wanted) || !Hash(offset, out, wanted)) return false;
    *delivered = wanted;
    return true;
  }

  // Checks the metadata against the image's own SHA-1: the SHA-1 of the
  // data's SHA-1, then, sorted, a record of each entry that counts (its
  // tag and the SHA-1 of its payload). Refused when they differ.
  ReadResult CheckMetadata(std::string* text) {
    const ChdHeader& header = layout.header;
    std::vector<std::array<unsigned char, 24>> records;
    std::vector<unsigned char> payload;
    SystemHash hash(HashAlgorithm::kSha1);
    std::string reason;
    for (const ChdMetadata& entry : layout.metadata) {
      if (!entry.hashed()) continue;
      payload.resize(entry.length);
      size_t delivered = 0;
      if (!payload.empty() &&
          !file->ReadAt(entry.offset, payload.data(), payload.size(), &delivered)) {
        return ReadResult::kReadFailed;
      }
      if (delivered != payload.size()) {
        *text = "it has become shorter while it was read";
        return ReadResult::kRefused;
      }
      std::array<unsigned char, 24> record{};
      for (int i = 0; i < 4; ++i)
        record[static_cast<size_t>(i)] = static_cast<unsigned char>(entry.tag >> (24 - 8 * i));
      if (!hash.Start(&reason)) return ReadResult::kRead;  // no SHA-1 to check with
      hash.Add(payload.data(), payload.size());
      if (!hash.Finish(record.data() + 4, &reason)) return ReadResult::kRead;
      records.push_back(record);
    }
    std::sort(records.begin(), records.end());
    if (!hash.Start(&reason)) return ReadResult::kRead;
    hash.Add(header.raw_sha1.data(), header.raw_sha1.size());
    for (const auto& record : records) hash.Add(record.data(), record.size());
    ChdSha1 digest{};
    if (!hash.Finish(digest.data(), &reason)) return ReadResult::kRead;
    if (digest == header.sha1) return ReadResult::kRead;
    *text = "its metadata does not match its SHA-1: it is damaged";
    return ReadResult::kRefused;
  }
};

ChdSource::ChdSource() = default;

ChdSource::~ChdSource() = default;

ReadResult ChdSource::Open(ChdLayout taken, ByteSource& file, ChdSource* parent, unsigned threads,
                           std::string* problem) {
  engine_.reset();
  auto engine = std::make_unique<Engine>();
  Engine& e = *engine;
  e.layout = std::move(taken);
  const ChdLayout& layout = e.layout;
  const ChdHeader& header = layout.header;
  e.file = std::make_unique<SharedSource>(file);
  e.size = header.logical_bytes;
  e.hunk_bytes = header.hunk_bytes;
  e.hunk_count = header.hunk_count();
  e.run_hunks = std::max<uint64_t>(1, kRunBytes / header.hunk_bytes);
  auto refuse = [&](const std::string& text) {
    *problem = text;
    return ReadResult::kRefused;
  };
  if (parent == nullptr && layout.NeedsParent()) {
    return refuse("it needs its parent, the CHD image whose SHA-1 is " +
                  Sha1Text(header.parent_sha1));
  }
  if (parent != nullptr && !parent->engine_) return refuse("its parent could not be opened");
  if (parent != nullptr) {
    const ChdHeader& theirs = parent->layout().header;
    if (theirs.sha1 != header.parent_sha1) {
      return refuse("its parent must be the CHD image whose SHA-1 is " +
                    Sha1Text(header.parent_sha1) + ", not " + Sha1Text(theirs.sha1));
    }
    if (theirs.unit_bytes != header.unit_bytes) {
      return refuse("its parent's sectors are " + DecimalText(theirs.unit_bytes) + " bytes, not " +
                    DecimalText(header.unit_bytes) + " as its own");
    }
    for (size_t index = 0; index < layout.hunks.size(); ++index) {
      const ChdHunk& hunk = layout.hunks[index];
      if (hunk.kind != ChdHunkKind::kParent) continue;
      // What the child needs of it: its last hunk ends with its data.
      const uint64_t needed = std::min(e.hunk_bytes, e.size - index * e.hunk_bytes);
      if (hunk.offset > theirs.logical_bytes / theirs.unit_bytes ||
          hunk.offset * theirs.unit_bytes + needed > theirs.logical_bytes) {
        return refuse(ChdHunkName(layout, index) + " lies past the end of its parent");
      }
    }
    e.parent = parent;
    Locked locked(parent->engine_->monitor);
    parent->engine_->as_parent = true;
  }
  if (header.has_sha1()) {
    const ReadResult checked = e.CheckMetadata(problem);
    if (checked != ReadResult::kRead) return checked;
    std::string reason;
    e.sha1_check = e.sha1.Start(&reason) ? Sha1Check::kNotYet : Sha1Check::kUnavailable;
  }
  if (threads == 0) threads = ProcessorCount();
  threads = std::min(threads, kMostThreads);
  const unsigned wanted_workers = threads > 1 ? threads : 0;
  e.slots.resize(kRunsAheadPerThread * wanted_workers + 3);
  e.runs_ahead = kRunsAheadPerThread * wanted_workers;
  e.workers = e.threads.Start(wanted_workers, &Engine::Work, &e);
  if (e.workers < wanted_workers) e.runs_ahead = kRunsAheadPerThread * e.workers;
  engine_ = std::move(engine);
  return ReadResult::kRead;
}

uint64_t ChdSource::size() const { return engine_ ? engine_->size : 0; }

const ChdLayout& ChdSource::layout() const { return engine_->layout; }

bool ChdSource::Read(uint64_t offset, void* buffer, size_t count, size_t* delivered) {
  *delivered = 0;
  if (!engine_ || engine_->Read(offset, buffer, count, delivered)) return true;
  uint32_t code = 0;
  {
    Locked locked(engine_->monitor);
    if (engine_->failure != Failure::kReadFailed) return false;
    code = engine_->error_code;
  }
  // The read may have failed on one of the threads: its reason is set
  // again here, where the caller asks for it.
  SetSystemErrorCode(code);
  return false;
}

ChdSource::Failure ChdSource::failure() const {
  if (!engine_) return Failure::kNone;
  Locked locked(engine_->monitor);
  return engine_->failure;
}

std::string ChdSource::problem() const {
  if (!engine_) return std::string();
  Locked locked(engine_->monitor);
  return engine_->problem;
}

ChdSource::Sha1Check ChdSource::sha1_check() const {
  if (!engine_) return Sha1Check::kNotStored;
  Locked locked(engine_->hash_monitor);
  return engine_->sha1_check;
}

bool ChdSource::ReadRest() {
  if (!engine_) return true;
  std::vector<unsigned char> buffer(kRestStep);
  uint64_t before = UINT64_MAX;
  for (;;) {
    uint64_t from = 0;
    {
      Locked locked(engine_->hash_monitor);
      // Not read in order any more (a parent): nothing to check.
      if (engine_->sha1_check != Sha1Check::kNotYet || engine_->hashed_to == before) return true;
      from = before = engine_->hashed_to;
    }
    size_t delivered = 0;
    if (!ReadAt(from, buffer.data(), buffer.size(), &delivered)) return false;
  }
}
