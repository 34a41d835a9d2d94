#include "params/pdb.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

#include "base/error.h"
#include "base/text.h"
#include "params/workspace.h"

namespace vor {

namespace {

[[noreturn]] void Fail(const std::string& path) { throw IoError(path, SystemReason()); }

[[noreturn]] void NotABase(const std::string& path, const std::string& why) {
  throw IoError(path, "not a Parameters' Data Base (" + why + ")");
}

[[noreturn]] void NotARegularFile(const std::string& path) {
  throw IoError(path, "not a Parameters' Data Base (not a regular file)");
}

// A file descriptor that is closed on every path; Close() checks the close itself.
// Only a regular file is opened: a pipe would block the open or the first read
// for ever, and a device is no place for records.
class Fd {
 public:
  Fd(const std::string& path, int flags) : path_(path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) NotARegularFile(path);
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd_ < 0) Fail(path_);
    // Checked again on the open file: the name may have changed in between.
    if (::fstat(fd_, &st) != 0) Fail(path_);
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      Fail(path_);
    }
    if (!S_ISREG(st.st_mode)) NotARegularFile(path_);
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  void Close() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) Fail(path_);
  }

 private:
  std::string path_;
  int fd_;
};

long long FileSize(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) Fail(path);
  return static_cast<long long>(st.st_size);
}

int CountOf(long long size) { return static_cast<int>(size / kRecordBytes); }

// Reads exactly `bytes` bytes at `offset`; a short read is an error (the file shrank).
void ReadAt(int fd, const std::string& path, void* out, std::size_t bytes, long long offset) {
  auto* p = static_cast<char*>(out);
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::pread(fd, p + done, bytes - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(path);
    }
    if (n == 0) throw IoError(path, "Unexpected end of file");
    done += static_cast<std::size_t>(n);
  }
}

// Writes `bytes` at `offset` (one write call unless the system splits it), then
// flushes them to the disk. When that fails and `undoSize` is not negative, the
// file is cut back to it, so that a full disk leaves no partial record behind.
void WriteAt(int fd, const std::string& path, const void* data, std::size_t bytes, long long offset,
             long long undoSize) {
  const auto* p = static_cast<const char*>(data);
  std::size_t done = 0;
  const auto fail = [&] {
    const int reason = errno;
    if (undoSize >= 0) (void)::ftruncate(fd, static_cast<off_t>(undoSize));
    errno = reason;
    Fail(path);
  };
  while (done < bytes) {
    const ssize_t n = ::pwrite(fd, p + done, bytes - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail();
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fdatasync(fd) != 0) fail();
}

// Two programs saving to one base at once would both take the same end, and one
// record would be lost. The lock is released when the file is closed. A signal
// (Ctrl-C, SIGTERM) that ends the wait for another program's write ends the
// save as well: going ahead unlocked could lose a record, waiting on would
// leave the user no way out. On a file system without locks (some cluster
// file systems) the save is refused: two tasks appending there at once would
// lose records without anyone knowing.
void LockBase(int fd, const std::string& path) {
  if (::flock(fd, LOCK_EX) == 0) return;
  if (errno == EINTR) throw IoError(path, "interrupted while waiting for another program's write to the base");
  throw IoError(path, std::string(kNoLockRefusal) + " (" + std::strerror(errno) + ")");
}

struct BaseLayout {
  int Records = 0;
  long long PartialBytes = 0;
};

BaseLayout LayoutOf(int fd, const std::string& path) {
  const long long size = FileSize(fd, path);
  const BaseLayout layout{CountOf(size), size % kRecordBytes};
  // An interrupted first save is told apart from a short file of anything else
  // by nothing at all; losing the one costs no record, losing the other a file.
  if (layout.Records == 0 && layout.PartialBytes > 0)
    NotABase(path, std::to_string(size) + " bytes, less than one record of " + std::to_string(kRecordBytes));
  return layout;
}

// Reads every whole record of the open base, a few hundred at a time, and
// sorts them into intact and damaged ones. A file of whole records none of
// which is intact is no base at all (a text, a picture): it is refused.
BaseContents ScanBase(int fd, const std::string& path) {
  const BaseLayout layout = LayoutOf(fd, path);
  BaseContents base;
  base.PartialBytes = layout.PartialBytes;
  base.Records.reserve(static_cast<std::size_t>(layout.Records));
  constexpr int kChunk = 256;
  std::vector<TParamRecord> chunk(kChunk);
  for (int first = 0; first < layout.Records; first += kChunk) {
    const int n = std::min(kChunk, layout.Records - first);
    ReadAt(fd, path, chunk.data(), static_cast<std::size_t>(n) * sizeof(TParamRecord),
           static_cast<long long>(first) * kRecordBytes);
    for (int i = 0; i < n; ++i) {
      const TParamRecord& r = chunk[static_cast<std::size_t>(i)];
      std::string fault = RecordFault(r);
      if (fault.empty()) {
        base.Records.push_back(r);
        base.Numbers.push_back(first + i + 1);
      } else {
        base.Damaged.push_back({first + i + 1, std::move(fault)});
      }
    }
  }
  if (base.Records.empty() && !base.Damaged.empty())
    NotABase(path, "record " + std::to_string(base.Damaged.front().Number) + ": " + base.Damaged.front().Reason);
  return base;
}

// Checks the first and the last whole record of the open base: enough to know
// that it is a base and where its records end, without reading all of it. Only
// when one of them is damaged is the whole base read, to find an intact one.
BaseLayout CheckBaseEnds(int fd, const std::string& path) {
  const BaseLayout layout = LayoutOf(fd, path);
  for (int n : {1, layout.Records}) {
    if (layout.Records == 0) break;
    TParamRecord r;
    ReadAt(fd, path, &r, sizeof r, static_cast<long long>(n - 1) * kRecordBytes);
    if (!RecordFault(r).empty()) {
      ScanBase(fd, path);
      break;
    }
  }
  return layout;
}

// A new record goes after the last whole one; bytes after that are what an
// interrupted save left, perhaps the only trace of a result. They are never
// written over: the append is refused, with the way out.
void RefusePartialRecord(const std::string& path, const BaseLayout& layout) {
  if (layout.PartialBytes == 0) return;
  throw IoError(path, PartialRecordRefusal(layout.Records, layout.PartialBytes));
}

TParamRecord InUserForm(const TParamRecord& r, EtlaForm form) {
  TParamRecord copy = r;
  if (form == EtlaForm::Internal && r.EtlaModel) EtlaToUser(copy);
  return copy;
}

}  // namespace

void CreateBase(const std::string& path) {
  Fd fd(path, O_WRONLY | O_CREAT | O_TRUNC);
  fd.Close();
}

std::string RecordFault(const TParamRecord& r) {
  switch (r.CalcMode) {
    case CalcMode::None: case CalcMode::Auto: case CalcMode::Main: case CalcMode::Primary:
    case CalcMode::Series: case CalcMode::SeriesFinished: break;
    default: return "CalcMode " + std::to_string(CalcModeByte(r.CalcMode)) + " is not a calculation mode";
  }
  const std::pair<const char*, std::int32_t> counts[] = {
      {"NbComp", r.NbComp}, {"NbCompx", r.NbCompx}, {"NbSource", r.NbSource}, {"NbESG", r.NbESG}};
  for (const auto& [name, n] : counts)
    if (n < 0 || n > 15) return std::string(name) + " " + std::to_string(n) + " is outside 0..15";
  if (!std::isfinite(r.Calibr)) return "the calibration is not a finite number";
  // A set never fitted has no range; one written without its channel count
  // (NbChan 0) is judged by the longest spectrum.
  const bool noRange = r.FirstChan == 0 && r.LastChan == 0 && r.NbChan == 0;
  const int channels = r.NbChan == 0 ? kMaxChannels : r.NbChan;
  if (!noRange && !(1 <= r.FirstChan && r.FirstChan <= r.LastChan && r.LastChan <= channels &&
                    channels <= kMaxChannels)) {
    return "the channel range " + std::to_string(r.FirstChan) + ".." + std::to_string(r.LastChan) +
           " is not inside its " + std::to_string(r.NbChan) + " channels";
  }
  // The texts' lengths need no check: a length byte cannot exceed 255.
  return {};
}

std::string PartialRecordRefusal(int records, long long partialBytes) {
  return "the base ends in a partial record (" + std::to_string(records) + " whole records, then " +
         std::to_string(partialBytes) +
         " bytes of an interrupted save); nothing is written to it. \"vor records\" shows the whole records; "
         "\"vor repair BASE -o NEW.PDB\" copies them to a new base";
}

std::string DamagedRecordText(const DamagedRecord& d) {
  return "record " + std::to_string(d.Number) + " is damaged (" + d.Reason + ")";
}

int RecordCount(const std::string& path) {
  Fd fd(path, O_RDONLY);
  const int count = LayoutOf(fd.get(), path).Records;
  ScanBase(fd.get(), path);
  fd.Close();
  return count;
}

const char* ModelClassWording(ModelKind current) {
  switch (current) {
    case ModelKind::Etla: return "<ETLA>";
    case ModelKind::Stm:
    case ModelKind::ThreeStm: return "<Trapping>";
    case ModelKind::Dtm: return "<DTM>";
    case ModelKind::None: break;
  }
  return "<None Model>";
}

CompatibilityCheck CheckCompatible(const std::string& path, ModelKind current) {
  Fd fd(path, O_RDONLY);
  const BaseContents base = ScanBase(fd.get(), path);
  fd.Close();
  if (base.Records.empty()) return {};
  // A damaged first record has no model; the first intact one speaks for the base.
  const TParamRecord& first = base.Records.front();

  bool ok = false;
  switch (current) {
    case ModelKind::Etla: ok = first.EtlaModel != 0; break;
    case ModelKind::Stm:
    case ModelKind::ThreeStm: ok = first.TrapModel != 0; break;
    case ModelKind::Dtm: ok = first.DtmModel != 0 && first.TrapModel == 0; break;
    case ModelKind::None: ok = !first.EtlaModel && !first.TrapModel && !first.DtmModel; break;
  }
  if (ok) return {};
  return {false, std::string("Not compatible Data Base (") + BaseWording(ModelKindOf(first)) +
                     "). It should be of " + ModelClassWording(current) + " type." +
                     "Choose a compatible Data Base or create a new one."};
}

void PdbBlock::Write(const std::vector<TParamRecord>& records, EtlaForm form) {
  std::vector<TParamRecord> out;
  out.reserve(records.size());
  for (const TParamRecord& r : records) out.push_back(InUserForm(r, form));
  const int n = static_cast<int>(out.size());
  if (start_ >= 0 && n != count_) throw IoError(path_, "the series' block of records cannot change its size");

  Fd fd(path_, O_RDWR);
  LockBase(fd.get(), path_);
  const BaseLayout base = CheckBaseEnds(fd.get(), path_);
  const std::size_t bytes = out.size() * sizeof(TParamRecord);
  if (start_ < 0) {
    RefusePartialRecord(path_, base);
    const long long end = static_cast<long long>(base.Records) * kRecordBytes;
    WriteAt(fd.get(), path_, out.data(), bytes, end, end);
    start_ = base.Records;
    count_ = n;
  } else {
    if (base.Records < start_ + count_) {
      throw IoError(path_, "the base holds " + std::to_string(base.Records) + " records, no longer the series' " +
                               std::to_string(start_ + 1) + ".." + std::to_string(start_ + count_));
    }
    WriteAt(fd.get(), path_, out.data(), bytes, static_cast<long long>(start_) * kRecordBytes, -1);
  }
  fd.Close();
}

int AppendRecord(const std::string& path, const TParamRecord& r, EtlaForm form) {
  const TParamRecord out = InUserForm(r, form);
  Fd fd(path, O_RDWR);
  LockBase(fd.get(), path);
  const BaseLayout layout = CheckBaseEnds(fd.get(), path);
  RefusePartialRecord(path, layout);
  const int index = layout.Records;
  const long long end = static_cast<long long>(index) * kRecordBytes;
  WriteAt(fd.get(), path, &out, sizeof out, end, end);
  fd.Close();
  return index;
}

TParamRecord ReadRecord(const std::string& path, int n, const std::string& currentSpectrumFile) {
  Fd fd(path, O_RDONLY);
  const int count = LayoutOf(fd.get(), path).Records;
  const BaseContents base = ScanBase(fd.get(), path);
  fd.Close();
  if (n < 1 || n > count) {
    throw IoError(path, "Record " + std::to_string(n) + " does not exist (the base holds " +
                            std::to_string(count) + ")");
  }
  for (const DamagedRecord& d : base.Damaged)
    if (d.Number == n) throw IoError(path, DamagedRecordText(d) + "; it cannot be read");
  const auto at = std::find(base.Numbers.begin(), base.Numbers.end(), n);
  TParamRecord r = base.Records[static_cast<std::size_t>(at - base.Numbers.begin())];
  ApplyReadRules(r, currentSpectrumFile);
  return r;
}

void ApplyReadRules(TParamRecord& r, const std::string& currentSpectrumFile) {
  r.ResolFromPrev = 1;
  const bool same = FileNamePart(r.DataFile.raw()) == FileNamePart(currentSpectrumFile);
  r.BackgrFromPrev = r.ZeroFromPrev = same ? 1 : 0;
}

BaseContents ReadBaseContents(const std::string& path) {
  Fd fd(path, O_RDONLY);
  BaseContents base = ScanBase(fd.get(), path);
  fd.Close();
  return base;
}

void CheckAppendable(const std::string& path) {
  if (!std::filesystem::exists(path)) return;
  Fd fd(path, O_RDONLY);
  RefusePartialRecord(path, LayoutOf(fd.get(), path));
  fd.Close();
}

std::vector<TParamRecord> ReadAllRecords(const std::string& path) { return ReadBaseContents(path).Records; }

void TakeStoredSetWithItsModel(TParamRecord& working, const TParamRecord& stored) {
  SetModelFlags(working, ModelKindOf(stored));
  TakeStoredSet(working, stored);
}

void TakeStoredSet(TParamRecord& working, const TParamRecord& stored) {
  const TParamRecord kept = working;
  working = stored;
  working.CalcMode = kept.CalcMode;
  working.NbChan = kept.NbChan;
  working.FirstChan = kept.FirstChan;
  working.LastChan = kept.LastChan;
  working.DataFile = kept.DataFile;
  working.SpectrumTitle = kept.SpectrumTitle;
  working.DataBase = kept.DataBase;
  working.FitVariance = kept.FitVariance;
  working.KeyValue = kept.KeyValue;
  working.TotalCounts = kept.TotalCounts;
  working.BkgrToSignal = kept.BkgrToSignal;
  working.Calibr = kept.Calibr;
  working.TrapModel = kept.TrapModel;
  working.DtmModel = kept.DtmModel;
  working.EtlaModel = kept.EtlaModel;
}

void CheckBaseCompatible(const std::string& base, ModelKind model) {
  if (!std::filesystem::exists(base)) return;
  const CompatibilityCheck check = CheckCompatible(base, model);
  if (!check.Compatible) throw VorError(base + ": " + check.Message);
  CheckAppendable(base);
}

}  // namespace vor
