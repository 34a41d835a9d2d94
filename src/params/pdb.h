#pragma once
// Parameter Data Base files: a headerless sequence of 4448-byte TParamRecord blocks.
//
// Record n (from 1) starts at byte (n - 1) x 4448; the number of records is the file
// size divided by 4448, so a trailing partial record (an interrupted write) is never
// read, and the next append writes over it. Every failed open, read, seek, write or
// close raises IoError naming the file and the system's reason.

#include <string>
#include <vector>

#include "params/record.h"

namespace vor {

inline constexpr int kRecordBytes = static_cast<int>(sizeof(TParamRecord));

// The filter of the base open and save dialogs.
inline constexpr const char* kPdbDialogFilter = "Parameters' Data Base|*.PDB";

// Which form the ETLA parameters of a record being written are in. A record is in the
// internal form only while a calculation with the ETLA model runs.
enum class EtlaForm { User, Internal };

// Creates the file, or truncates an existing one, to zero length.
void CreateBase(const std::string& path);

// Returns the number of whole records in the base.
int RecordCount(const std::string& path);

// The outcome of CheckCompatible: when not compatible, Message is the text to show.
struct CompatibilityCheck {
  bool Compatible = true;
  std::string Message;
};

// The class wording of the current model: "<ETLA>", "<Trapping>" (STM or 3STM),
// "<DTM>" or "<None Model>".
const char* ModelClassWording(ModelKind current);

// Returns whether the base at `path` may receive results of the `current` model: an
// empty base always may; otherwise the first record decides (ETLA: its EtlaModel;
// STM, 3STM: its TrapModel; DTM: DtmModel with TrapModel clear; none: no flag set).
CompatibilityCheck CheckCompatible(const std::string& path, ModelKind current);

// Refuses (VorError "BASE: message") a base that holds sets of another model than
// the one about to be stored; a missing base is fine (it is created once there is
// a result).
void CheckBaseCompatible(const std::string& base, ModelKind model);

// A base opened for reading and writing, for writing records at a chosen position
// (the simultaneous series overwrites its block each time it stores results).
// Closed when destroyed; Close() reports a failed close, the destructor cannot.
class PdbFile {
 public:
  // Opens an existing base for reading and writing, positioned at its start.
  explicit PdbFile(const std::string& path);
  ~PdbFile();
  PdbFile(const PdbFile&) = delete;
  PdbFile& operator=(const PdbFile&) = delete;
  PdbFile(PdbFile&& other) noexcept;
  PdbFile& operator=(PdbFile&& other) = delete;

  const std::string& path() const { return path_; }
  // Returns the number of whole records now in the file.
  int RecordCount() const;
  // Positions the file at record index `index` (0-based: byte index x 4448).
  void SeekRecord(int index);
  // Writes the 4448 bytes at the current position in one write, flushes them to the
  // disk and advances by one record.
  void Write(const TParamRecord& r);
  // Closes the file; raises IoError when the system reports a failure.
  void Close();

 private:
  std::string path_;
  int fd_ = -1;
  long long position_ = 0;
};

// Appends one record after the last whole record of the base at `path` (which must
// exist), then closes the file. A record in the internal ETLA form is written in the
// user form (EtlaToUser on a copy); `r` itself is never changed.
void AppendRecord(const std::string& path, const TParamRecord& r, EtlaForm form);
// Writes one record at the current position of an open base (overwriting a record
// if one is there); the file stays open. The same ETLA rule applies.
void AppendRecord(PdbFile& file, const TParamRecord& r, EtlaForm form);

// Reads record n (from 1) and applies the read rules: ResolFromPrev := 1, and
// BackgrFromPrev and ZeroFromPrev := 1 exactly when the file name part of the stored
// DataFile equals that of `currentSpectrumFile` (case-sensitive, folders ignored).
// A record number outside 1..RecordCount raises IoError.
TParamRecord ReadRecord(const std::string& path, int n, const std::string& currentSpectrumFile);

// Reads every whole record from the start of the base, as stored.
std::vector<TParamRecord> ReadAllRecords(const std::string& path);

// Replaces the working record by a stored set, keeping the fields that describe the
// current spectrum and calculation: CalcMode, NbChan, FirstChan, LastChan, DataFile,
// SpectrumTitle, DataBase, FitVariance, KeyValue, TotalCounts, BkgrToSignal, Calibr,
// TrapModel, DtmModel and EtlaModel.
void TakeStoredSet(TParamRecord& working, const TParamRecord& stored);

}  // namespace vor
