#include "params/pdb.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "base/error.h"
#include "base/text.h"

namespace vor {

namespace {

[[noreturn]] void Fail(const std::string& path) { throw IoError(path, SystemReason()); }

// A file descriptor that is closed on every path; Close() checks the close itself.
class Fd {
 public:
  Fd(const std::string& path, int flags) : path_(path) {
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd_ < 0) Fail(path_);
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
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    Fail(path);
  }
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

// Writes the whole record at `offset` (one write call unless the system splits it),
// then flushes it to the disk.
void WriteRecordAt(int fd, const std::string& path, const TParamRecord& r, long long offset) {
  const auto* p = reinterpret_cast<const char*>(&r);
  std::size_t done = 0;
  while (done < sizeof r) {
    const ssize_t n = ::pwrite(fd, p + done, sizeof r - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(path);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fdatasync(fd) != 0) Fail(path);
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

int RecordCount(const std::string& path) {
  Fd fd(path, O_RDONLY);
  const int count = CountOf(FileSize(fd.get(), path));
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
  if (CountOf(FileSize(fd.get(), path)) == 0) {
    fd.Close();
    return {};
  }
  TParamRecord first;
  ReadAt(fd.get(), path, &first, sizeof first, 0);
  fd.Close();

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

PdbFile::PdbFile(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) Fail(path_);
}

PdbFile::~PdbFile() {
  if (fd_ >= 0) ::close(fd_);
}

PdbFile::PdbFile(PdbFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), position_(other.position_) {}

int PdbFile::RecordCount() const {
  if (fd_ < 0) throw IoError(path_, "File not open");
  return CountOf(FileSize(fd_, path_));
}

void PdbFile::SeekRecord(int index) {
  if (fd_ < 0) throw IoError(path_, "File not open");
  if (index < 0) throw IoError(path_, "Seek before the first record");
  position_ = static_cast<long long>(index) * kRecordBytes;
}

void PdbFile::Write(const TParamRecord& r) {
  if (fd_ < 0) throw IoError(path_, "File not open");
  WriteRecordAt(fd_, path_, r, position_);
  position_ += kRecordBytes;
}

void PdbFile::Close() {
  if (fd_ < 0) return;
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) Fail(path_);
}

void AppendRecord(const std::string& path, const TParamRecord& r, EtlaForm form) {
  const TParamRecord out = InUserForm(r, form);
  Fd fd(path, O_RDWR);
  // Two programs saving to one base at once would both take the same end, and
  // one record would be lost. A file system without locks still gets the write.
  (void)::flock(fd.get(), LOCK_EX);
  const long long end = static_cast<long long>(CountOf(FileSize(fd.get(), path))) * kRecordBytes;
  WriteRecordAt(fd.get(), path, out, end);
  fd.Close();
}

void AppendRecord(PdbFile& file, const TParamRecord& r, EtlaForm form) {
  file.Write(InUserForm(r, form));
}

TParamRecord ReadRecord(const std::string& path, int n, const std::string& currentSpectrumFile) {
  Fd fd(path, O_RDONLY);
  const int count = CountOf(FileSize(fd.get(), path));
  if (n < 1 || n > count) {
    throw IoError(path, "Record " + std::to_string(n) + " does not exist (the base holds " +
                            std::to_string(count) + ")");
  }
  TParamRecord r;
  ReadAt(fd.get(), path, &r, sizeof r, static_cast<long long>(n - 1) * kRecordBytes);
  fd.Close();

  r.ResolFromPrev = 1;
  const bool same = FileNamePart(r.DataFile.raw()) == FileNamePart(currentSpectrumFile);
  r.BackgrFromPrev = r.ZeroFromPrev = same ? 1 : 0;
  return r;
}

std::vector<TParamRecord> ReadAllRecords(const std::string& path) {
  Fd fd(path, O_RDONLY);
  const int count = CountOf(FileSize(fd.get(), path));
  std::vector<TParamRecord> records(static_cast<std::size_t>(count));
  if (count > 0) ReadAt(fd.get(), path, records.data(), records.size() * sizeof(TParamRecord), 0);
  fd.Close();
  return records;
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
}

}  // namespace vor
