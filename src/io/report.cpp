/*
 * Renders one fit record as text lines in fixed columns, writes them to a file and reads that file
 * back for display. ReportLines builds the report from top to bottom and picks EtlaBlock or
 * ComponentBlock by the model kind; the row helpers lay their cells through Field, and Fd formats
 * a value with its deviation. ShowResults runs the whole path: it copies the working record to
 * Previous, writes the report from it, loads the file into the view and sets the names for the
 * caption.
 */
#include "io/report.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/error.h"
#include "base/text.h"
#include "io/file_bytes.h"

namespace vor {

namespace {

// Lines are laid out in characters; stored texts arrive as UTF-8 (ShortString::text).
std::u32string Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = 1;
    char32_t cp = b0;
    // The lead byte gives the length and the top bits of the character: for 0xC3 0xA9, 0xC3 & 0x1F
    // = 3, and the loop below makes (3 << 6) | 0x29 = 0xE9.
    if (b0 >= 0xF0) len = 4, cp = b0 & 0x07;
    else if (b0 >= 0xE0) len = 3, cp = b0 & 0x0F;
    else if (b0 >= 0xC0) len = 2, cp = b0 & 0x1F;
    // A sequence cut short by the end of the text is taken as a one-byte character, so the loop
    // below does not read past the end.
    if (i + len > s.size()) len = 1, cp = b0;
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += len;
  }
  return out;
}

std::string Encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) AppendUtf8(out, cp);
  return out;
}

// A field of blanks onto which texts are laid, left to right: a text at column p
// (from 1) replaces as many characters as it has; one reaching past the end
// lengthens the line. A text that would land on the characters of one laid before
// it (a value too wide for its column, a background of thousands of counts) moves
// right to one blank after them instead: overwriting hid digits of the earlier
// value or of its deviation, so the report showed numbers that were not the fit's.
class Field {
 public:
  explicit Field(std::size_t width) : line_(width, U' ') {}

  Field& At(long long column, std::string_view text) {
    const std::u32string t = Decode(text);
    // Columns below 1 count as 1; EndingAt passes such a column when its text is longer than the
    // space before `last`.
    auto start = static_cast<std::size_t>(std::max(column, 1LL) - 1);
    const std::size_t ink = t.find_first_not_of(U' ');
    const std::size_t used = line_.find_last_not_of(U' ');
    // Both positions count from 0: `ink` is the first visible character of the new text, `used`
    // the last one on the line. With used = 27, a text for column 26 starts at 25 and is moved to
    // 29, which is column 30, leaving column 29 blank. Here ink <= used holds, so the unsigned
    // subtraction cannot wrap. Blank texts are not moved.
    if (ink != std::u32string::npos && used != std::u32string::npos && start + ink <= used) {
      start = used + 2 - ink;
    }
    if (start + t.size() > line_.size()) line_.resize(start + t.size(), U' ');
    line_.replace(start, t.size(), t);
    return *this;
  }
  // The text right-aligned so that it ends at column `last`.
  Field& EndingAt(long long last, std::string_view text) {
    // The length is taken in characters, not bytes, so accented letters do not shift the right
    // edge. Ten characters ending at column 39 start at column 30.
    return At(last - static_cast<long long>(Decode(text).size()) + 1, text);
  }
  std::string str() const { return Encode(line_); }

 private:
  std::u32string line_;
};

std::string Centred(std::string_view text) {
  const auto length = static_cast<long long>(Decode(text).size());
  // A text of 50 characters starts at column (79 - 50) / 2 = 14. From 78 characters on the column
  // comes out below 1, and the text goes out from the left edge with 79 blanks after it.
  const long long column = (79 - length) / 2;
  if (column < 1) return std::string(text) + std::string(79, ' ');
  return Field(79).At(column, text).str();
}

std::string LabelValue(std::string_view label, std::string_view value, std::string_view right = {}) {
  Field f(76);
  f.At(1, std::string(label) + std::string(value));
  if (!right.empty()) f.EndingAt(75, right);
  return f.str();
}

// Columns start 25 characters apart. Omitted cells are empty texts and leave the blanks as they
// are, so shorter rows keep the full width of 76.
std::string ThreeColumns(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  return Field(76).At(1, a).At(26, b).At(51, c).str();
}

std::string EtlaColumns(std::string_view a, std::string_view b = {}, std::string_view c = {},
                        std::string_view d = {}) {
  return Field(76).At(1, a).At(21, b).At(41, c).At(61, d).str();
}

std::string ZeroBackground(std::string_view zero, std::string_view background) {
  return Field(76)
      .At(1, "ZERO CHAN.  ")
      .At(16, zero)
      .EndingAt(51, "BACKGROUND")
      .At(56, background)
      .EndingAt(75, "[Counts]")
      .str();
}

std::string Resolution(std::string_view a, std::string_view b, std::string_view c, std::string_view d,
                       std::string_view e) {
  // Headings and values share these right edges, 20 columns apart. The last edge lies beyond the
  // initial width of 96, so a filled fifth cell lengthens the row to 99.
  return Field(96).EndingAt(19, a).EndingAt(39, b).EndingAt(59, c).EndingAt(79, d).EndingAt(99, e).str();
}

// The narrowest column (ETLA's, the resolution's) holds 19 characters and a
// space. A value it cannot hold in fixed point (a run-off's 1e29 ns, printed
// as 30 digits) goes in exponent form instead of pushing the line apart.
constexpr std::size_t kWidestCell = 19;

std::string Fd(double value, double dev) {
  std::string text = FormatWithDeviation(value, dev);
  if (text.size() <= kWidestCell) return text;
  // A deviation is added only when it is finite and above 0.0001. NaN fails the comparison, so it
  // too falls through to the value alone, which then gets one more digit.
  if (dev > 0.0001 && std::isfinite(dev)) return ScientificNumber(value, 3) + "(" + ScientificNumber(dev, 1) + ")";
  return ScientificNumber(value, 4);
}

// A count read from a base may be anything; loops never leave the 15 array slots.
int Clamped(int n, int most) { return std::clamp(n, 0, most); }
bool IsSlot(long long s) { return s >= 1 && s <= 15; }

using Lines = std::vector<std::string>;

void ComplexBlock(const TParamRecord& r, Lines& out) {
  out.emplace_back();
  out.push_back(ThreeColumns("SAMPLE COMPLEX COMPONENT:"));
  out.push_back(ThreeColumns("contribution", Fd(r.CompxContr, r.DevCompxContr)));
  out.push_back(ThreeColumns("fractions [%]", "lifetimes [ns]", "dispersions [ns]"));
  // Clamping the count means a negative NbCompx prints the headings without rows, and one above 15
  // stops at the last slot.
  for (int k = 1; k <= Clamped(r.NbCompx, 15); ++k) {
    out.push_back(ThreeColumns(Fd(r.CompxFract[k], r.DevCompxFract[k]), Fd(r.CompxTau[k], r.DevCompxTau[k]),
                               Fd(r.CompxSigma[k], r.DevCompxSigma[k])));
  }
}

// The intensity column of row k: the model's fractions replace the fitted intensities.
std::string IntensityCell(const TParamRecord& r, ModelKind kind, int k) {
  switch (kind) {
    // The factor 100 turns a stored fraction such as 0.25 into the 25 that the percent heading
    // calls for.
    case ModelKind::Stm: return Fd(100 * r.TrapFract1, 0);
    case ModelKind::Dtm:
    case ModelKind::ThreeStm: return k == 1 ? Fd(100 * r.TrapFract1, 0) : Fd(100 * r.TrapFract2, r.DevInts[k]);
    default: return Fd(r.Ints[k], r.DevInts[k]);
  }
}

// Prints the component table, then the parameters that belong to the trapping model, if the kind
// has any here, and last the complex block when the record has it switched on.
void ComponentBlock(const TParamRecord& r, ModelKind kind, Lines& out) {
  out.push_back(ThreeColumns("intensities [%]", "lifetimes [ns]", "dispersions [ns]"));
  for (int k = 1; k <= Clamped(r.NbComp, 15); ++k) {
    out.push_back(
        ThreeColumns(IntensityCell(r, kind, k), Fd(r.Tau[k], r.DevTau[k]), Fd(r.Sigma[k], r.DevSigma[k])));
  }
  // These three drop the sign: a value stored as -0.2 is reported as 0.2. They are formatted
  // before the switch because several kinds print them.
  const std::string freeTau = Fd(std::fabs(r.FreeTau), r.DevFreeTau());
  const std::string par1 = Fd(std::fabs(r.ModelPar1), r.DevModelPar1);
  const std::string par2 = Fd(std::fabs(r.ModelPar2), r.DevModelPar2);
  switch (kind) {
    case ModelKind::Stm:
      out.emplace_back();
      out.emplace_back();
      out.push_back(LabelValue("Free positron lifetime (ns) = ", freeTau));
      out.emplace_back();
      out.push_back(ThreeColumns("kappa1 (1/ns)"));
      out.push_back(ThreeColumns(par1));
      break;
    case ModelKind::Dtm:
      out.emplace_back();
      // KeyValue is halved for the radius, so a stored 6 is reported as 3.
      out.push_back(LabelValue("Grain Radius = ", Str(r.KeyValue / 2, 0, 4)));
      out.emplace_back();
      out.push_back(ThreeColumns("alfa x10^3", "L+ (nm)"));
      out.push_back(ThreeColumns(par1, par2));
      break;
    case ModelKind::ThreeStm:
      out.emplace_back();
      out.push_back(LabelValue("Free positron lifetime (ns) = ", freeTau));
      out.emplace_back();
      out.push_back(ThreeColumns("kappa1 (1/ns)", "kappa2 (1/ns)"));
      out.push_back(ThreeColumns(par1, par2));
      break;
    default: break;
  }
  if (r.ComplexOn) ComplexBlock(r, out);
}

// This model reads the shared arrays under other headings: Tau is the lifetime at (inf), CompxTau
// the one at (0), and Sigma stands under 1/gamma. A change to what CompxTau holds therefore
// touches both this block and ComplexBlock. The slots run in order: the Ps ones, then the
// localizing ones, then the plain ones.
void EtlaBlock(const TParamRecord& r, Lines& out) {
  const long long ps = EtlaPsSlots(r);
  const long long localizing = EtlaLocalizingSlots(r);
  const long long plain = EtlaPlainSlots(r);
  const int kind = r.EtlaKind();
  // Kind 4 prints no Ps rows, yet `ps` still counts in the slot offsets further down.
  if (kind != 4) {
    out.push_back(EtlaColumns("Ps Ints. [%]", "Ps L-T(inf)", "Ps L-T(0)", "1/gamma [ns]"));
    out.push_back(EtlaColumns(Fd(r.Ints[1], r.DevInts[1]), Fd(r.Tau[1], r.DevTau[1]),
                              Fd(r.CompxTau[1], r.DevCompxTau[1]), Fd(r.Sigma[1], r.DevSigma[1])));
    out.push_back(EtlaColumns("etha(inf)", "etha(0)", "I-o/I-p"));
    out.push_back(EtlaColumns(Fd(r.EthaInf(), r.DevEthaInf()), Fd(r.Etha0(), r.DevEtha0()),
                              Fd(r.IoIp(), r.DevIoIp())));
    if (ps == 2) {
      // With two Ps slots, kinds 0 and 2 print just the second intensity, headed as constrained;
      // the others add the 2-phase values derived from the record.
      if (kind != 0 && kind != 2) {
        out.push_back(EtlaColumns("Ie+[%](LT=Ps LT(0))", "Ps fract. 2-phase", "Ps L-T 2-phase"));
        out.push_back(EtlaColumns(Fd(r.Ints[2], r.DevInts[2]), Fd(r.SecondPhase(), r.DevSecondPhase()),
                                  Fd(r.SecondPhaseTau(), r.DevSecondPhaseTau())));
      } else {
        out.push_back(EtlaColumns("Ie+ [%] (constr.)"));
        out.push_back(EtlaColumns(Fd(r.Ints[2], r.DevInts[2])));
      }
    }
  }
  for (long long f = 1; f <= localizing; ++f) {
    const long long s = ps + f;
    // Slots only grow, so the first one past 15 ends the loop: with ps = 14 and three localizing
    // slots, 15 is printed and 16 stops it. A slot below 1 is merely skipped, since a later one
    // may still be in range.
    if (s > 15) break;
    if (!IsSlot(s)) continue;
    const int k = static_cast<int>(s);
    out.push_back(EtlaColumns("e+ Ints. [%] ETLA", "e+ L-T(inf)[ns]", "e+ L-T(0)[ns]", "1/gamma [ns]"));
    out.push_back(EtlaColumns(Fd(r.Ints[k], r.DevInts[k]), Fd(r.Tau[k], r.DevTau[k]),
                              Fd(r.CompxTau[k], r.DevCompxTau[k]), Fd(r.Sigma[k], r.DevSigma[k])));
  }
  for (long long h = 1; h <= plain; ++h) {
    // Plain slots follow both other groups: with ps = 2 and localizing = 1 the first plain one is
    // 4.
    const long long s = localizing + ps + h;
    if (s > 15) break;
    if (!IsSlot(s)) continue;
    const int k = static_cast<int>(s);
    out.push_back(EtlaColumns("e+ Ints. ", "e+ L-T [ns]"));
    out.push_back(EtlaColumns(Fd(r.Ints[k], r.DevInts[k]), Fd(r.Tau[k], r.DevTau[k])));
  }
}

}  // namespace

// The order of the push_back calls is the order on paper, and each emplace_back without arguments
// is a blank line. Adding a section means inserting its rows at the right place here.
std::vector<std::string> ReportLines(const TParamRecord& r) {
  Lines out;
  out.push_back(Centred(r.SpectrumTitle.text()));
  out.push_back(Centred("Analysed between channels " + Str(r.FirstChan, 4) + " and " + Str(r.LastChan, 4) +
                        ".  Calibration=" + Str(r.Calibr, 4, 5) + " ns/chann."));
  out.push_back(Centred("Total counts=" + Str(r.TotalCounts, 0, 0) + "                      Bkgr./signal=" +
                        Str(100 * r.BkgrToSignal, 0, 2) + "%          "));
  out.emplace_back();
  out.push_back(LabelValue("Fit's variance =", Str(r.FitVariance, 1, 4),
                           "Date:      " + r.CalcDate.text() + "     " + r.CalcTime.text()));
  // The distortion appears only when it is not zero, right-aligned to column 75 like the date
  // above it.
  if (r.Distort != 0) out.push_back(LabelValue("", "", " Scale distortion = " + Str(r.Distort, 0, 4)));
  out.emplace_back();
  out.push_back("SAMPLE: ");
  const ModelKind kind = ModelKindOf(r);
  if (kind == ModelKind::Etla) {
    EtlaBlock(r, out);
  } else {
    ComponentBlock(r, kind, out);
  }
  out.emplace_back();
  // Without source components the whole block is left out, but the blank lines around it stay, so
  // two of them separate the sample from the zero channel.
  if (r.NbSource > 0) {
    out.push_back(ThreeColumns("SOURCE :"));
    out.push_back(ThreeColumns("contribution", Fd(r.SourceContr, r.DevSourceContr) + " [%]"));
    out.push_back(ThreeColumns("intensities [%]", "lifetimes [ns]"));
    for (int k = 1; k <= Clamped(r.NbSource, 15); ++k) {
      out.push_back(ThreeColumns(Fd(r.SourceInts[k], r.DevSourceInts[k]), Fd(r.SourceTau[k], r.DevSourceTau[k])));
    }
  }
  out.emplace_back();
  out.push_back(ZeroBackground(Fd(r.Zero, r.DevZero), Fd(r.Backgr, r.DevBackgr)));
  out.emplace_back();
  out.push_back("RESOLUTION CURVE : ");
  out.push_back(Resolution("ESG fract. (%)", "Shift (chnns)", "FWHM (ns)", "tau(left) (ns)", "tau(right) (ns)"));
  // The tails live in elements 10..15, so at most six components have a place.
  for (int k = 1; k <= Clamped(r.NbESG, 6); ++k) {
    out.push_back(Resolution(Fd(r.ESGFract[k], r.DevESGFract[k]), Fd(r.ESGShift[k], r.DevESGShift[k]),
                             Fd(r.FWHM[k], r.DevFWHM[k]), Fd(r.TauLeft(k), r.DevTauLeft(k)),
                             Fd(r.TauRight(k), r.DevTauRight(k))));
  }
  return out;
}

std::string ReportText(const TParamRecord& r) {
  std::string text;
  for (const std::string& line : ReportLines(r)) {
    text += line;
    // The last line is terminated too, so the text ends with a line break.
    text += "\r\n";
  }
  return text;
}

void WriteReport(const TParamRecord& r, const std::string& path) { WriteFileBytes(path, ReportText(r)); }

void LoadReportIntoOutput(const std::string& path, std::vector<std::string>& area) {
  const std::string bytes = ReadFileBytes(path);
  // Lines are collected here first and appended to `area` at the end: an exception while reading
  // or decoding leaves the area as it was, and lines already in it are kept.
  std::vector<std::string> lines;
  for (const std::string_view line : SplitLines(bytes)) {
    if (!IsValidUtf8(line)) {
      lines.emplace_back(line.substr(0, kReportLineLimit));  // 8-bit text: one byte, one character
    } else {
      std::u32string chars = Decode(line);
      // The limit is applied to decoded characters, because cutting the bytes could split a
      // character of several bytes.
      if (chars.size() > kReportLineLimit) chars.resize(kReportLineLimit);
      lines.push_back(Encode(chars));
    }
  }
  area.insert(area.end(), lines.begin(), lines.end());
}

std::string ResultsCaption(const std::string& spectrumFile, const std::string& activeBase) {
  return "ANALYSED SPECTRUM:  " + FileNamePart(spectrumFile) + "   /ACTIVE DATA BASE: " + FileNamePart(activeBase);
}

// HasPrevious has to be set before the call, since it decides between showing the fit and showing
// "None". Besides returning the view, this changes the workspace: its file names and either
// Previous or the working record's DataBase.
ResultsView ShowResults(Workspace& ws, const std::string& tempFolder) {
  ResultsView view;
  if (ws.HasPrevious) {
    // The copy comes first because the report and both names below are taken from Previous.
    // StartRange also reads its channel limits from there when the next spectrum is opened.
    ws.Previous = ws.Working;
    // Folder and file name are joined as they stand, so the separator must already be part of one
    // of them.
    const std::string path = tempFolder + kReportFileName;
    WriteReport(ws.Previous, path);
    // The view is filled from the file just written, so its lines are cut to kReportLineLimit
    // while the file keeps them whole.
    LoadReportIntoOutput(path, view.Lines);
    ws.SpectrumFile = ws.Previous.DataFile.text();
    ws.ActiveBase = ws.Previous.DataBase.text();
  } else {
    // Without a fit no file is written, view.Lines stays empty and the caption shows "None" for
    // both names.
    ws.SpectrumFile = "None";
    ws.ActiveBase = "None";
    ws.Working.DataBase = "None";
  }
  view.Caption = ResultsCaption(ws.SpectrumFile, ws.ActiveBase);
  return view;
}

}  // namespace vor
