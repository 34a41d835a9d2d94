#include "io/spectrum.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/error.h"
#include "base/text.h"
#include "io/file_bytes.h"
#include "io/foreign_readers.h"
#include "io/resolution_estimate.h"

namespace vor {

namespace {

constexpr std::size_t kMaxTokenChars = 64;
constexpr std::size_t kTitleBytes = 255;

bool IsBlank(char c) { return static_cast<unsigned char>(c) < 33; }

SpectrumFileData ReadOwnFormat(const std::string& path, const std::string& text, ThirdHeader third);

// A decimal real (base/text.h): hex, "inf", "nan" and a comma are refused.
bool IsDecimalReal(std::string_view t) { return ParseDecimal(t).has_value(); }

// Reads a spectrum file's text by the rules of the format: CR, CR LF or LF end a
// line; numbers are tokens between characters below code 33.
class Scanner {
 public:
  Scanner(const std::string& path, std::string_view text) : path_(path), text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }

  // Returns the rest of the current line and moves past its end.
  std::string_view ReadLine() {
    const std::size_t start = pos_;
    while (!AtEnd() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
    const std::string_view line = text_.substr(start, pos_ - start);
    SkipLineEnd();
    return line;
  }

  // Moves past the end of the current line.
  void SkipLine() { ReadLine(); }

  // Reads one number; the end of the file reads as 0. `isValue` tells whether a
  // token was there.
  double ReadNumber(bool* isValue = nullptr) {
    while (!AtEnd() && IsBlank(text_[pos_])) Step();
    if (isValue) *isValue = !AtEnd();
    if (AtEnd()) return 0;
    const int line = line_;
    const std::size_t start = pos_;
    while (!AtEnd() && !IsBlank(text_[pos_])) ++pos_;
    std::string_view token = text_.substr(start, pos_ - start);
    // A longer token would be split into two numbers, adding a channel that is not
    // in the file; it is refused instead.
    const std::optional<double> v = token.size() > kMaxTokenChars ? std::nullopt : ParseDecimal(token);
    if (!v) Invalid(line);
    return *v;
  }

  // Reads one number and skips the rest of its line.
  double ReadNumberLine() {
    const double v = ReadNumber();
    SkipLine();
    return v;
  }

 private:
  [[noreturn]] void Invalid(int line) const {
    throw IoError(path_, "Invalid numeric input at line " + std::to_string(line));
  }

  void Step() {
    const char c = text_[pos_++];
    if (c == '\n' || (c == '\r' && (AtEnd() || text_[pos_] != '\n'))) ++line_;
  }

  void SkipLineEnd() {
    if (AtEnd()) return;
    if (text_[pos_] == '\r') {
      Step();
      if (!AtEnd() && text_[pos_] == '\n') Step();
    } else {
      Step();
    }
  }

  const std::string& path_;
  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Counts (count + 1) of channels 0..last followed by zeros up to `size` elements.
VecType SizedCounts(const std::vector<double>& values, int last, int size) {
  VecType counts(static_cast<std::size_t>(size), 0.0);
  std::copy(values.begin(), values.begin() + last + 1, counts.begin());
  return counts;
}

void PutSpectrum(Workspace& ws, VecType counts, int nbChannels, double varianceFactor) {
  ws.Spectrum.CountsCopy = counts;
  ws.Spectrum.Counts = std::move(counts);
  ws.Spectrum.NbChannels = nbChannels;
  ws.Spectrum.VarianceFactor = varianceFactor;
}

// Fills the vectors, the variance factor and the summary from a spectrum read;
// the record is left to the caller.
PendingSpectrum PutIntoWorkspace(Workspace& ws, SpectrumFileData data) {
  const int n = data.ValuesRead() - 1;  // the value read last is no channel
  VecType counts = SizedCounts(data.Values, n, n + 20);
  ws.Summary = Summarize(counts, n, data.Calibration);
  PutSpectrum(ws, std::move(counts), n, data.VarianceFactor);
  return {n, std::move(data.Title), data.Calibration, data.KeyValue, std::move(data.Source)};
}

PendingSpectrum ReadIntoWorkspace(Workspace& ws, const std::string& path, const ForeignReadOptions& foreign) {
  return PutIntoWorkspace(ws, ReadSpectrumFile(path, ThirdHeader::Number, foreign));
}

// The refusals every spectrum gets, read from a file or given as values.
void CheckSpectrumData(const std::string& path, const SpectrumFileData& data) {
  const int channels = data.ValuesRead() - 1;
  if (channels < kMinChannels) {
    throw IoError(path, "The spectrum has " + std::to_string(std::max(channels, 0)) +
                            " channels; at least " + std::to_string(kMinChannels) + " are needed");
  }
  // Every time of the fit is channels times the width, and every weight divides
  // by the variance factor: neither means anything at 0 or below.
  const auto refuseNotPositive = [&path](double value, const char* what) {
    if (value > 0) return;
    throw IoError(path, std::string("The ") + what + " must be above 0; the file gives " + GeneralNumber(value, 6));
  };
  refuseNotPositive(data.VarianceFactor, "variance factor");
  refuseNotPositive(data.Calibration, "calibration (ns per channel)");
  RefuseCalibrationOutsideLimits(path, data.Calibration);
}

// A file of another format as the own reader would give its converted file.
SpectrumFileData FromForeign(ForeignSpectrum s) {
  SpectrumFileData data;
  data.Title = std::move(s.Title);
  data.Calibration = s.Calibration;
  data.Values.reserve(s.Counts.size() + 2);
  data.Values.push_back(0.0);
  for (double c : s.Counts) data.Values.push_back(c + 1.0);
  data.Values.push_back(1.0);  // the empty value after the final line break
  data.Source = std::move(s.Description);
  return data;
}

}  // namespace

namespace {

// UTF-16 text, with or without its byte order mark: every other byte of ASCII
// text is 0. No reader would find a number in it.
bool IsUtf16(std::string_view bytes) {
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") return true;
  if (bytes.size() < 16) return false;
  const auto ascii = [](char c) { return c == '\t' || c == '\r' || c == '\n' || (c >= 32 && c < 127); };
  bool le = true, be = true;
  for (std::size_t i = 0; i < 16; i += 2) {
    le = le && ascii(bytes[i]) && bytes[i + 1] == 0;
    be = be && bytes[i] == 0 && ascii(bytes[i + 1]);
  }
  return le || be;
}

// The first lines of a text, without a UTF-8 byte order mark or trailing blanks.
std::vector<std::string_view> FirstLines(std::string_view text, std::size_t most) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size() && lines.size() < most) {
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    std::string_view line = text.substr(pos, end - pos);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    lines.push_back(line);
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    pos = end + 1;
  }
  return lines;
}

std::vector<std::string_view> BlankFields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > start) fields.push_back(text.substr(start, i - start));
  }
  return fields;
}

bool AllDecimal(const std::vector<std::string_view>& fields) {
  return !fields.empty() && std::all_of(fields.begin(), fields.end(), IsDecimalReal);
}

double DecimalValue(std::string_view t) { return ParseDecimal(t).value_or(0); }

std::string Quoted(std::string_view text) { return "\"" + DisplayText(CutUtf8(text, 60)) + "\""; }

}  // namespace

bool CalibrationWithinLimits(double calibration) {
  return calibration >= kMinCalibration && calibration <= kMaxCalibration;
}

std::string CalibrationLimitsText() {
  return "from " + GeneralNumber(kMinCalibration, 6) + " to " + GeneralNumber(kMaxCalibration, 6);
}

void RefuseCalibrationOutsideLimits(const std::string& path, double calibration) {
  if (CalibrationWithinLimits(calibration)) return;
  throw IoError(path, "The calibration (ns per channel) must be " + CalibrationLimitsText() + "; the file gives " +
                          GeneralNumber(calibration, 6));
}

std::vector<std::string> ForeignTextSigns(std::string_view bytes) {
  const std::vector<std::string_view> lines = FirstLines(bytes, 24);
  std::vector<std::string> signs;
  if (lines.empty()) return signs;
  const std::string_view title = lines[0];
  const std::string_view first = title.substr(std::min(title.find_first_not_of(" \t"), title.size()));
  if (!first.empty() && first.front() == '#') {
    signs.push_back("its first line begins with \"#\"");
  } else if (AllDecimal(BlankFields(title))) {
    signs.push_back("its first line holds numbers where a title belongs");
  } else if (foreign::IsColumnNameLine(title)) {
    signs.push_back("its first line names columns (" + Quoted(title) + ") where a title belongs");
  }
  // The header lines: the calibration, the key value and the third number.
  const std::size_t header = !title.empty() && title.front() == '_' ? 2 : 1;
  for (std::size_t i = header; i < header + 3 && i < lines.size(); ++i) {
    const std::vector<std::string_view> fields = BlankFields(lines[i]);
    if (fields.size() >= 2 && IsDecimalReal(fields[0]) && IsDecimalReal(fields[1])) {
      signs.push_back("its line " + std::to_string(i + 1) + " (" + Quoted(lines[i]) +
                      ") holds two numbers where one header number belongs");
      break;
    }
  }
  // The first rows of counts: a first column that counts by one is a channel column.
  std::vector<double> firsts;
  std::size_t firstRow = 0, columns = 0;
  for (std::size_t i = header + 3; i < lines.size(); ++i) {
    const std::vector<std::string_view> fields = BlankFields(lines[i]);
    if (fields.empty()) continue;
    if (!AllDecimal(fields) || fields.size() < 2 || (columns != 0 && fields.size() != columns)) {
      firsts.clear();
      break;
    }
    if (firsts.empty()) firstRow = i + 1;
    columns = fields.size();
    firsts.push_back(DecimalValue(fields[0]));
  }
  bool byOne = firsts.size() >= 3;
  for (std::size_t k = 1; k < firsts.size(); ++k) byOne = byOne && firsts[k] == firsts[k - 1] + 1;
  if (byOne)
    signs.push_back("its lines from " + std::to_string(firstRow) + " on begin with channel numbers counting by one");
  return signs;
}

std::string ReadSpectrumBytes(const std::string& path) {
  return ReadFileBytes(path, kMaxSpectrumFileBytes,
                       "is larger than " + std::to_string(kMaxSpectrumFileBytes) +
                           " bytes; no spectrum file of at most " + std::to_string(kMaxChannels) +
                           " channels is so large");
}

namespace {

struct OwnReading {
  std::optional<SpectrumFileData> Data;
  std::string Fault;
};

OwnReading TryOwnFormat(const std::string& path, const std::string& bytes, ThirdHeader third) {
  try {
    return {ReadOwnFormat(path, bytes, third), {}};
  } catch (const IoError& e) {
    return {std::nullopt, e.reason()};
  }
}

std::string OwnDescription(const SpectrumFileData& data) {
  return "as a Vor spectrum file it is " + std::to_string(data.ValuesRead() - 1) + " channels of " +
         ShortNumber(data.Calibration) + " ns titled " + Quoted(data.Title);
}

// Reads `bytes` as `format` whatever their width: whether the content is one.
std::optional<ForeignSpectrum> TryForeign(const std::string& path, const std::string& bytes, SpectrumFormat format,
                                          const ForeignReadOptions& options, std::string* fault) {
  ForeignReadOptions probe = options;
  if (probe.Calibration <= 0) probe.Calibration = 1;
  try {
    return ReadForeignSpectrum(path, bytes, format, probe);
  } catch (const IoError& e) {
    *fault = e.reason();
    return std::nullopt;
  }
}

// The text format a file with signs of one would be in.
SpectrumFormat TextFormatOf(std::string_view bytes) {
  return foreign::CsvSeparatorOf(bytes) != 0 ? SpectrumFormat::Csv : SpectrumFormat::ColumnText;
}

// How many lines a text has, CR LF counted once.
std::size_t LineCount(std::string_view bytes) {
  const auto lf = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  const auto cr = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\r'));
  return std::max(lf, cr) + 1;
}

}  // namespace

SpectrumFormat ChooseSpectrumFormat(const std::string& path, const std::string& bytes,
                                    const ForeignReadOptions& options) {
  if (options.Format) return *options.Format;
  const bool binary = foreign::IsOrtecChn(path, bytes);
  if (!binary && IsUtf16(bytes)) throw IoError(path, "UTF-16 text: save it as UTF-8 or ASCII");
  // The readers keep a few words per line: a file of line ends alone must not fill the memory.
  if (!binary && LineCount(bytes) > kMaxTextLines) {
    throw IoError(path, "holds more than " + std::to_string(kMaxTextLines) + " lines; no spectrum file of at most " +
                            std::to_string(kMaxChannels) + " channels has so many");
  }
  OwnReading own = TryOwnFormat(path, bytes, ThirdHeader::Number);
  if (!own.Data) {
    OwnReading series = TryOwnFormat(path, bytes, ThirdHeader::SkipLine);
    if (series.Data) own.Data = std::move(series.Data);
  }
  const std::vector<std::string> signs = ForeignTextSigns(bytes);
  if (own.Data && signs.empty()) return SpectrumFormat::Native;
  const std::optional<SpectrumFormat> marked = MarkedForeignFormat(path, bytes);
  if (!own.Data) {
    if (marked || signs.empty()) return marked.value_or(SpectrumFormat::Native);
    // A foreign text that reads neither way: say what is wrong in it as a text.
    std::string fault;
    const SpectrumFormat text = TextFormatOf(bytes);
    TryForeign(path, bytes, text, options, &fault);
    throw IoError(path, "reads as no spectrum: " + signs.front() + ", as " + FormatName(text) + " has, but as " +
                            FormatName(text) + ": " + fault + "; as a Vor spectrum file: " + own.Fault);
  }
  std::string fault;
  const std::optional<ForeignSpectrum> other =
      marked ? TryForeign(path, bytes, *marked, options, &fault) : std::nullopt;
  const SpectrumFileData& data = *own.Data;
  // A whole calibration was a count or a channel number: no channel is a whole ns wide.
  if (other && data.Calibration == std::floor(data.Calibration)) return *marked;
  if (other) {
    throw IoError(path, "reads two ways: " + OwnDescription(data) + ", and as " + FormatName(*marked) + " " +
                            std::to_string(other->Counts.size()) + " channels (" + signs.front() +
                            "): give --format own or --format " + FormatKey(*marked));
  }
  const SpectrumFormat text = marked.value_or(TextFormatOf(bytes));
  if (!marked) TryForeign(path, bytes, text, options, &fault);
  throw IoError(path, signs.front() + ", as text of another program has, but as " + FormatName(text) + ": " + fault +
                          "; " + OwnDescription(data) + ": give --format own if it is one");
}

SpectrumFormat SpectrumFormatOf(const std::string& path, const std::string& bytes) {
  return ChooseSpectrumFormat(path, bytes, {});
}

SpectrumFileData ReadSpectrumFile(const std::string& path, ThirdHeader third, const ForeignReadOptions& foreign) {
  const std::string bytes = ReadSpectrumBytes(path);
  const SpectrumFormat format = ChooseSpectrumFormat(path, bytes, foreign);
  if (format == SpectrumFormat::Native) return ReadOwnFormat(path, bytes, third);
  SpectrumFileData data = FromForeign(ReadForeignSpectrum(path, bytes, format, foreign));
  RefuseCalibrationOutsideLimits(path, data.Calibration);
  return data;
}

namespace {

SpectrumFileData ReadOwnFormat(const std::string& path, const std::string& bytes, ThirdHeader third) {
  std::string_view text = bytes;
  // Editors on some systems start a UTF-8 file with a byte order mark; it is no
  // part of the title.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Scanner in(path, text);
  SpectrumFileData data;
  data.Title = CutUtf8(in.ReadLine(), kTitleBytes);
  if (!data.Title.empty() && data.Title.front() == '_') data.VarianceFactor = in.ReadNumberLine();
  data.Calibration = in.ReadNumberLine();
  data.KeyValue = in.ReadNumberLine();
  if (third == ThirdHeader::Number) {
    in.ReadNumberLine();
  } else {
    in.SkipLine();
  }

  data.Values.reserve(std::min<std::size_t>(text.size() / 2 + 2, kMaxChannels + 2));
  data.Values.push_back(0.0);  // element 0 is no channel
  int countValues = 0;
  bool lastIsCount = false;
  const auto readOne = [&] {
    bool isValue = false;
    data.Values.push_back(in.ReadNumber(&isValue) + 1.0);
    lastIsCount = isValue;
    if (isValue && ++countValues > kMaxChannels) {
      throw IoError(path, "More than " + std::to_string(kMaxChannels) +
                              " count values; a spectrum has at most " + std::to_string(kMaxChannels) +
                              " channels");
    }
  };
  // A series file reads at least one value; the single-spectrum readers stop at once
  // at the end of the file. Both refuse what that difference could let through.
  if (third == ThirdHeader::SkipLine) readOne();
  while (!in.AtEnd()) readOne();
  // Without a final line break the last number read is a count, not the end's 0.
  if (lastIsCount) data.Values.push_back(1.0);

  CheckSpectrumData(path, data);
  return data;
}

}  // namespace

SpectrumFileData SpectrumFromValues(const std::string& name, std::string title, double varianceFactor,
                                    double calibration, double keyValue, const std::vector<double>& counts) {
  if (counts.size() > static_cast<std::size_t>(kMaxChannels)) {
    throw IoError(name, "More than " + std::to_string(kMaxChannels) + " count values; a spectrum has at most " +
                            std::to_string(kMaxChannels) + " channels");
  }
  // A file holds only decimal numbers; a value no file could hold is refused alike.
  const auto refuseNotFinite = [&name](double value, const std::string& what) {
    if (!std::isfinite(value)) throw IoError(name, "The " + what + " is not a finite number");
  };
  refuseNotFinite(varianceFactor, "variance factor");
  refuseNotFinite(calibration, "calibration (ns per channel)");
  refuseNotFinite(keyValue, "key value");
  if (title.find_first_of("\r\n") != std::string::npos) throw IoError(name, "The title must be one line");
  SpectrumFileData data;
  data.Title = CutUtf8(title, kTitleBytes);
  data.VarianceFactor = varianceFactor;
  data.Calibration = calibration;
  data.KeyValue = keyValue;
  data.Values.reserve(counts.size() + 2);
  data.Values.push_back(0.0);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    refuseNotFinite(counts[i], "count of channel " + std::to_string(i + 1));
    data.Values.push_back(counts[i] + 1.0);
  }
  data.Values.push_back(1.0);  // as the empty value after a file's last line break
  CheckSpectrumData(name, data);
  return data;
}

SpectrumSummary Summarize(const VecType& counts, int n, double calibration) {
  SpectrumSummary s;
  if (n < 1) return s;
  // The readers refuse spectra under 21 channels; other callers get the mean of
  // what there is rather than a read before channel 1.
  const int first = std::max(1, n - 19);
  double sum = 0;
  for (int k = first; k <= n; ++k) sum += counts[k];
  s.Background = sum / (n - first + 1);
  s.PeakChannel = 1;
  s.PeakCount = counts[1];
  for (int k = 2; k <= n; ++k) {
    if (counts[k] > s.PeakCount) {
      s.PeakCount = counts[k];
      s.PeakChannel = k;
    }
  }
  s.ZeroEstimate = s.PeakChannel - 2;
  s.BackgrLowerBound = -3 * s.Background;
  const ResolutionEstimate resolution = EstimateResolution(counts, n, calibration);
  s.FwhmEstimate = resolution.Fwhm;
  s.NoPeak = resolution.NoPeak;
  return s;
}

namespace {

// The previous calculation's background, zero and distortion stay when the same
// file is read again.
void ApplySameFileRule(Workspace& ws) {
  TParamRecord& r = ws.Working;
  const TParamRecord& prev = ws.Previous;
  const bool same = r.DataFile == prev.DataFile;
  r.BackgrFromPrev = r.ZeroFromPrev = same ? 1 : 0;
  if (same) {
    r.Backgr = prev.Backgr;
    r.Zero = prev.Zero;
    r.Distort = prev.Distort;
  }
  r.ResolFromPrev = 1;
}

}  // namespace

PendingSpectrum ReadSpectrumForRange(Workspace& ws, const std::string& path, const ForeignReadOptions& foreign) {
  ws.SpectrumFile = path;
  ws.Working.DataFile = path;
  PendingSpectrum read = ReadIntoWorkspace(ws, path, foreign);
  ApplySameFileRule(ws);
  return read;
}

void AcceptSpectrumRange(Workspace& ws, const PendingSpectrum& read, const ChannelRange& range) {
  if (range.First < 1 || range.Last > read.NbChannels || range.First >= range.Last) {
    throw VorError(ws.SpectrumFile + ": the channel range " + std::to_string(range.First) + ".." +
                   std::to_string(range.Last) + " is not inside the spectrum's channels 1.." +
                   std::to_string(read.NbChannels));
  }
  // SpectrumFile keeps the full path: DataFile may be cut to 255 bytes.
  TParamRecord& r = ws.Working;
  r.NbChan = read.NbChannels;
  r.FirstChan = range.First;
  r.LastChan = range.Last;
  r.Calibr = read.Calibration;
  r.SpectrumTitle = read.Title;
  r.KeyValue = read.KeyValue;
}

void LoadSpectrumFile(Workspace& ws, const std::string& path, std::optional<ChannelRange> range,
                      const ForeignReadOptions& foreign) {
  const PendingSpectrum read = ReadSpectrumForRange(ws, path, foreign);
  AcceptSpectrumRange(ws, read, range.value_or(ChannelRange{1, read.NbChannels}));
}

void LoadSpectrumData(Workspace& ws, const std::string& path, SpectrumFileData data,
                      std::optional<ChannelRange> range) {
  ws.SpectrumFile = path;
  ws.Working.DataFile = path;
  const PendingSpectrum read = PutIntoWorkspace(ws, std::move(data));
  ApplySameFileRule(ws);
  AcceptSpectrumRange(ws, read, range.value_or(ChannelRange{1, read.NbChannels}));
}

void ReloadCurrentSpectrum(Workspace& ws) {
  TParamRecord& r = ws.Working;
  const TParamRecord& prev = ws.Previous;
  ws.SpectrumFile = prev.DataFile.raw();
  r.FirstChan = prev.FirstChan;
  r.LastChan = prev.LastChan;
  r.NbChan = prev.NbChan;
  r.Calibr = prev.Calibr;
  r.SpectrumTitle = prev.SpectrumTitle;
  r.KeyValue = prev.KeyValue;
  r.DataFile = prev.DataFile;

  ForeignReadOptions unstated;  // the width the previous reading had
  unstated.Calibration = prev.Calibr;
  ReadIntoWorkspace(ws, ws.SpectrumFile, unstated);

  r.ResolFromPrev = r.BackgrFromPrev = r.ZeroFromPrev = 1;
  r.Backgr = prev.Backgr;
  r.Zero = prev.Zero;
  r.Distort = prev.Distort;
}

void LoadSeriesFile(Workspace& ws, const std::string& path, const ForeignReadOptions& foreign) {
  LoadSeriesData(ws, path, ReadSpectrumFile(path, ThirdHeader::SkipLine, foreign));
}

void LoadSeriesData(Workspace& ws, const std::string& path, const SpectrumFileData& data) {
  TParamRecord& r = ws.Working;
  r.DataFile = path;
  r.SpectrumTitle = data.Title;
  r.Calibr = data.Calibration;
  r.KeyValue = data.KeyValue;

  const int m = data.ValuesRead();
  VecType counts = SizedCounts(data.Values, m, m + 20);
  // Channel m is the end's 0, no count: a range that reaches it stops before it.
  if (m - 1 < r.LastChan) r.LastChan = m - 1;
  double total = 0;
  for (int k = 1; k <= m - 1; ++k) total += counts[k];
  r.TotalCounts = total;
  PutSpectrum(ws, std::move(counts), m, data.VarianceFactor);
}

}  // namespace vor
