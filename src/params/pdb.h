#pragma once
// Parameter Data Base files: a headerless sequence of 4448-byte TParamRecord blocks.
//
// Record n (from 1) starts at byte (n - 1) x 4448; the number of records is the file
// size divided by 4448, so a trailing partial record (an interrupted write) is never
// read, and an append refuses to write over it. Every failed open, read, seek,
// write or close raises IoError naming the file and the system's reason.
//
// Any file can be named as a base, so every operation that reads or appends first
// makes sure that it is one: a regular file (a pipe would hang the reader) with at
// least one whole record that passes RecordFault (or none at all), and not a
// non-empty file shorter than one record. Anything else raises IoError "not a
// Parameters' Data Base (...)" naming the record that failed, and nothing is
// written to it. In a base, a record that fails RecordFault is damaged: readers
// skip it and name it, and every intact record stays readable.

#include <string>
#include <utility>
#include <vector>

#include "params/record.h"

namespace vor {

inline constexpr int kRecordBytes = static_cast<int>(sizeof(TParamRecord));

// The filter of the base open and save dialogs.
inline constexpr const char* kPdbDialogFilter = "Parameters' Data Base|*.PDB";

// Which form the ETLA parameters of a record being written are in. A record is in the
// internal form only while a calculation with the ETLA model runs.
enum class EtlaForm { User, Internal };

// Creates the file, or truncates an existing one, to zero length. Refuses what is
// not a regular file.
void CreateBase(const std::string& path);

// Returns the reason why `r` cannot be a record of a base ("CalcMode 109 is not a
// calculation mode"), or "" when it passes: a known CalcMode, the four counts
// within their arrays, a finite calibration, and a channel range inside the
// record's channel count (or no range at all, for a set never fitted; without a
// count, inside the longest spectrum).
std::string RecordFault(const TParamRecord& r);

// Why a save is refused where the base's file system has no locks.
inline constexpr const char* kNoLockRefusal =
    "the file system cannot lock the base, so saves from several programs at once could lose records; nothing "
    "was saved. Save to a base on a local disk, or give each task a base of its own and join them with vor merge";

// Returns the number of whole records in the base, damaged ones included (the
// number the next append gets is this plus 1).
int RecordCount(const std::string& path);

// A whole record that fails RecordFault, by its number (from 1) and the reason.
struct DamagedRecord {
  int Number = 0;
  std::string Reason;
};

// "record 7 is damaged (CalcMode 109 is not a calculation mode)".
std::string DamagedRecordText(const DamagedRecord& d);

// The reason an append to a base that ends in a partial record is refused: the
// counts, and how to recover.
std::string PartialRecordRefusal(int records, long long partialBytes);

// A base as read: its intact records in file order with their numbers (from 1),
// the damaged ones, and the bytes after the last whole one (what an interrupted
// save left; never read, never written over).
struct BaseContents {
  std::vector<TParamRecord> Records;
  std::vector<int> Numbers;  // Numbers[i] is the record number of Records[i]
  std::vector<DamagedRecord> Damaged;
  long long PartialBytes = 0;
};
BaseContents ReadBaseContents(const std::string& path);

// Refuses (IoError) a base that ends in a partial record before a calculation
// runs for it; a missing base is fine.
void CheckAppendable(const std::string& path);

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
// a result). A file that is not a base is refused as CheckCompatible refuses it.
void CheckBaseCompatible(const std::string& base, ModelKind model);

// The block of records that a simultaneous series rewrites each time it stores
// results. The first Write places it after the last whole record the base has
// then, later ones write it at the same place; the base is locked from reading
// its end to the last byte written, so records that other programs append in the
// meantime come after the block and are never written over.
class PdbBlock {
 public:
  explicit PdbBlock(std::string path) : path_(std::move(path)) {}

  // Writes `records` as the block (ETLA records in `form` are stored in the user
  // form). A first write that fails leaves the base at its former whole records.
  // Raises IoError when the base is no longer what the block was written into.
  void Write(const std::vector<TParamRecord>& records, EtlaForm form);

  // Index (from 0) of the block's first record; -1 before the first Write.
  int Start() const { return start_; }
  int Count() const { return count_; }

 private:
  std::string path_;
  int start_ = -1;
  int count_ = 0;
};

// Appends one record after the last whole record of the base at `path` (which must
// exist), then closes the file. A record in the internal ETLA form is written in the
// user form (EtlaToUser on a copy); `r` itself is never changed. The base's first
// and last records are checked before (enough to know the file is a base and where
// its end is, without reading all of it for every append). A write that fails
// (a full disk) truncates the base back to its whole records. Returns the index
// (from 0) the record took, which other programs' saves may have moved.
int AppendRecord(const std::string& path, const TParamRecord& r, EtlaForm form);

// Reads record n (from 1) and applies the read rules: ResolFromPrev := 1, and
// BackgrFromPrev and ZeroFromPrev := 1 exactly when the file name part of the stored
// DataFile equals that of `currentSpectrumFile` (case-sensitive, folders ignored).
// A record number outside 1..RecordCount, or a damaged record, raises IoError
// (the damaged one by its number and reason).
TParamRecord ReadRecord(const std::string& path, int n, const std::string& currentSpectrumFile);

// The read rules themselves, for a stored set that comes from elsewhere than a
// base (a Python result seeding the next fit): without them the editor would
// estimate the resolution, zero and background afresh, and the next fit would
// not start where this one ended.
void ApplyReadRules(TParamRecord& r, const std::string& currentSpectrumFile);

// Reads every intact whole record from the start of the base, as stored
// (damaged ones are left out: ReadBaseContents names them).
std::vector<TParamRecord> ReadAllRecords(const std::string& path);

// Replaces the working record by a stored set, keeping the fields that describe the
// current spectrum and calculation: CalcMode, NbChan, FirstChan, LastChan, DataFile,
// SpectrumTitle, DataBase, FitVariance, KeyValue, TotalCounts, BkgrToSignal, Calibr,
// TrapModel, DtmModel and EtlaModel.
void TakeStoredSet(TParamRecord& working, const TParamRecord& stored);

// TakeStoredSet for a front end without model commands (vor fit --from, a
// Python result seeding the next fit): the stored set's own model becomes the
// working record's.
void TakeStoredSetWithItsModel(TParamRecord& working, const TParamRecord& stored);

}  // namespace vor
