/*
 * Turns stored fit records into a table of text cells, and that table into aligned text.
 * BuildCompactTable takes its headings from the first record, fills one row of 186 cells per
 * record through RowOf, then copies over the columns worth keeping. Headings and cells meet only
 * through fixed position numbers, so a catalogue and the function that fills its rows must change
 * together. The keep test reads the finished cell text back rather than the stored doubles, so a
 * value counts as zero when it is displayed as zero.
 */
#include "params/compact_table.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "base/text.h"

namespace vor {

namespace {

using Row = std::array<std::string, kCompactPositions>;

// Six decimals behind one leading blank, e.g. 70 gives " 70.000000". CellValue strips that blank
// again when the column is summed.
std::string NumberCell(double v) { return " " + Str(v, 0, 6); }

// Headings and cells come in value/"dev." pairs from position 7 on.
void PutPair(std::vector<std::string>& h, int pos, const std::string& heading) {
  h[static_cast<std::size_t>(pos)] = heading;
  h[static_cast<std::size_t>(pos) + 1] = "dev.";
}

void PutPair(Row& row, int pos, double value, double dev) {
  row[static_cast<std::size_t>(pos)] = NumberCell(value);
  row[static_cast<std::size_t>(pos) + 1] = NumberCell(dev);
}

// Empty text marks a value that cannot be determined, unlike the written zero of PutZeroPair. Both
// add 0 to the column sum.
void PutEmptyPair(Row& row, int pos) {
  row[static_cast<std::size_t>(pos)].clear();
  row[static_cast<std::size_t>(pos) + 1].clear();
}

void PutZeroPair(Row& row, int pos) { PutPair(row, pos, 0, 0); }

void PutPair(Row& row, int pos, const D15& values, const D15& devs, int k) {
  // The parameter arrays are used from index 1 to 15, so a slot number outside that range gives
  // blanks instead of a read past the array.
  if (k < 1 || k > 15) return PutEmptyPair(row, pos);
  PutPair(row, pos, values[k], devs[k]);
}

std::string N(const char* prefix, int k, const char* suffix = "") {
  return prefix + std::to_string(k) + suffix;
}

// The display copy of a record: a trapping record shows the model's intensities, and
// model parameters that its model does not use are cleared.
TParamRecord DisplayCopy(const TParamRecord& stored) {
  TParamRecord r = stored;
  // Tested before TrapModel because a three-state record sets both flags and needs both fractions.
  // Fractions become percentages, so 0.85 shows as 85, and the fitted deviations are zeroed
  // because they belong to the replaced intensities.
  if (r.DtmModel) {
    r.Ints[1] = 100 * r.TrapFract1;
    r.Ints[2] = 100 * r.TrapFract2;
    r.DevInts[1] = r.DevInts[2] = 0;
  } else if (r.TrapModel) {
    // With TrapModel alone the second intensity stays as stored, together with its deviation.
    r.Ints[1] = 100 * r.TrapFract1;
    r.DevInts[1] = 0;
  }
  // Leftovers from an earlier fit would otherwise reach the column sum and could keep a
  // meaningless column or cancel a real one.
  if (!r.TrapModel && !r.DtmModel) {
    r.ModelPar1 = r.ModelPar2 = r.DevModelPar1 = r.DevModelPar2 = 0;
  } else if (r.TrapModel && !r.DtmModel) {
    r.ModelPar2 = r.DevModelPar2 = 0;
  }
  return r;
}

void OrdinaryParameters(const TParamRecord& r, Row& row) {
  // Value positions are odd here: k = 1..8 lands on 7..21 with deviations on 8..22. The lifetimes
  // follow on 23..37 and the dispersions on 41..57.
  for (int k = 1; k <= 8; ++k) PutPair(row, 5 + 2 * k, r.Ints[k], r.DevInts[k]);
  for (int k = 1; k <= 8; ++k) PutPair(row, 21 + 2 * k, r.Tau[k], r.DevTau[k]);
  PutPair(row, 39, r.FreeTau, r.DevFreeTau());
  for (int k = 1; k <= 9; ++k) PutPair(row, 39 + 2 * k, r.Sigma[k], r.DevSigma[k]);
}

// Slots of the ETLA layout; counts outside 0..2 (a corrupt base) give empty cells.
void EtlaParameters(const TParamRecord& r, Row& row) {
  // The counts are stored as floating-point numbers, so they are rounded before they serve as slot
  // offsets.
  const long ps = std::lround(r.StoredPsSlots());
  const long nl = std::lround(r.StoredLocalizingSlots());
  const bool psOk = ps >= 0 && ps <= 2;
  // Localizing slots start after the Ps slots, so a bad Ps count also makes every later offset
  // meaningless.
  const bool nlOk = psOk && nl >= 0 && nl <= 2;
  const int p = static_cast<int>(ps);
  const int l = static_cast<int>(nl);

  // A column that shows slot k when `shown`, a 0 when not, nothing when the counts are corrupt.
  auto slot = [&row](int pos, bool valid, bool shown, const D15& v, const D15& d, int k) {
    if (!valid) return PutEmptyPair(row, pos);
    if (!shown) return PutZeroPair(row, pos);
    PutPair(row, pos, v, d, k);
  };

  slot(7, psOk, p >= 1, r.Ints, r.DevInts, 1);
  slot(9, psOk, p == 2, r.Ints, r.DevInts, 2);
  slot(11, nlOk, l >= 1, r.Ints, r.DevInts, p + 1);
  slot(13, nlOk, l == 2, r.Ints, r.DevInts, p + 2);
  // Plain e+ components follow the p + l special slots. With p = 1 and l = 1, j = 1 reads Ints[3]
  // into position 15 and j = 2 reads Ints[4] into position 17. The highest slot reached is 2 + 2 +
  // 4 = 8.
  for (int j = 1; j <= 4; ++j) slot(13 + 2 * j, nlOk, true, r.Ints, r.DevInts, p + l + j);
  slot(23, psOk, p >= 1, r.Tau, r.DevTau, 1);
  PutZeroPair(row, 25);  // the constrained lifetime is not a stored parameter
  slot(27, nlOk, l >= 1, r.Tau, r.DevTau, p + 1);
  slot(29, nlOk, l == 2, r.Tau, r.DevTau, p + 2);
  for (int j = 1; j <= 4; ++j) slot(29 + 2 * j, nlOk, true, r.Tau, r.DevTau, p + l + j);
  PutPair(row, 39, r.FreeTau, r.DevFreeTau());
  slot(41, psOk, p >= 1, r.Sigma, r.DevSigma, 1);
  // Zero in every row of an ETLA table, so the column whose catalogue heading is empty is dropped
  // by the sum test.
  PutZeroPair(row, 43);
  slot(45, nlOk, l >= 1, r.Sigma, r.DevSigma, p + 1);
  slot(47, nlOk, l == 2, r.Sigma, r.DevSigma, p + 2);
  PutPair(row, 49, r.EthaInf(), r.DevEthaInf());
  PutPair(row, 51, r.Etha0(), r.DevEtha0());
  PutPair(row, 53, r.IoIp(), r.DevIoIp());
  PutPair(row, 55, r.SecondPhase(), r.DevSecondPhase());
  PutPair(row, 57, r.SecondPhaseTau(), r.DevSecondPhaseTau());
}

void CommonColumns(const TParamRecord& r, Row& row) {
  PutPair(row, 59, r.ModelPar1, r.DevModelPar1);
  PutPair(row, 61, r.ModelPar2, r.DevModelPar2);
  PutPair(row, 63, r.CompxContr, r.DevCompxContr);
  for (int k = 1; k <= 5; ++k) {
    PutPair(row, 63 + 2 * k, r.CompxFract[k], r.DevCompxFract[k]);
    PutPair(row, 73 + 2 * k, r.CompxTau[k], r.DevCompxTau[k]);
    PutPair(row, 83 + 2 * k, r.CompxSigma[k], r.DevCompxSigma[k]);
  }
  PutPair(row, 95, r.SourceContr, r.DevSourceContr);
  for (int k = 1; k <= 5; ++k) {
    PutPair(row, 95 + 2 * k, r.SourceInts[k], r.DevSourceInts[k]);
    PutPair(row, 105 + 2 * k, r.SourceTau[k], r.DevSourceTau[k]);
  }
  for (int c = 1; c <= 6; ++c) {
    // Each of the six blocks takes ten positions, five value and deviation pairs: c = 1 starts at
    // 117 and c = 6 at 167, ending at 176.
    const int pos = 117 + 10 * (c - 1);
    PutPair(row, pos, r.ESGFract[c], r.DevESGFract[c]);
    PutPair(row, pos + 2, r.ESGShift[c], r.DevESGShift[c]);
    PutPair(row, pos + 4, r.FWHM[c], r.DevFWHM[c]);
    PutPair(row, pos + 6, r.TauLeft(c), r.DevTauLeft(c));
    PutPair(row, pos + 8, r.TauRight(c), r.DevTauRight(c));
  }
  PutPair(row, 177, r.Backgr, r.DevBackgr);
  PutPair(row, 179, r.Zero, r.DevZero);
  PutPair(row, 181, r.Distort, r.DevDistort);
  // The last three positions hold single values without a deviation column.
  row[183] = NumberCell(r.FirstChan);
  row[184] = NumberCell(r.LastChan);
  row[185] = NumberCell(r.TotalCounts);
}

// The layout is chosen by the table's flag and not by the record's own EtlaModel, so that every
// row fits the one set of headings.
Row RowOf(const TParamRecord& stored, bool etlaCatalogue) {
  Row row;
  row[0] = FileNamePart(stored.DataFile.text());
  row[1] = stored.CalcDate.text();
  row[2] = stored.CalcTime.text();
  row[3] = NumberCell(stored.KeyValue);
  row[4] = NumberCell(stored.FitVariance);
  row[5] = TableWording(ModelKindOf(stored));
  row[6] = stored.SpectrumTitle.text();
  const TParamRecord r = DisplayCopy(stored);
  if (etlaCatalogue) {
    EtlaParameters(r, row);
  } else {
    OrdinaryParameters(r, row);
  }
  CommonColumns(r, row);
  return row;
}

// A cell's value is its text read as a number; an empty cell counts as 0.
double CellValue(const std::string& cell) {
  if (cell.empty()) return 0;
  // The cells are written by the table itself, in the C convention whatever the locale.
  std::string_view t = cell;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  // Text that does not parse counts as 0 too, so it cannot keep a column alive.
  return ParseDecimal(t).value_or(0);
}

// Widths count characters, so a UTF-8 letter takes one column as in an 8-bit file.
std::size_t CharCount(const std::string& s) {
  if (!IsValidUtf8(s)) return s.size();
  std::size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). For C3 A9 the first byte
  // counts and the second does not, giving one character.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::vector<std::string> OrdinaryCatalogue() {
  std::vector<std::string> h(kCompactPositions);
  const char* firsts[] = {"Data File", "Date", "Time", "KeyValue", "FitVariance", "Option of analysis",
                          "Spectrum Title"};
  for (int i = 0; i < 7; ++i) h[static_cast<std::size_t>(i)] = firsts[i];
  for (int k = 1; k <= 8; ++k) PutPair(h, 5 + 2 * k, N("Intensity", k));
  for (int k = 1; k <= 8; ++k) PutPair(h, 21 + 2 * k, N("Lifetime", k));
  PutPair(h, 39, "LT_Free");
  for (int k = 1; k <= 9; ++k) PutPair(h, 39 + 2 * k, N("Dispers.", k));
  PutPair(h, 59, "1000xalfa");
  PutPair(h, 61, "kappa2_(ns^-1)");
  PutPair(h, 63, "Cpx.Contr.");
  for (int k = 1; k <= 5; ++k) {
    PutPair(h, 63 + 2 * k, N("Fraction", k));
    PutPair(h, 73 + 2 * k, N("LT_Comp.", k));
    PutPair(h, 83 + 2 * k, N("Disp_Comp.", k));
  }
  PutPair(h, 95, "SourContr.");
  for (int k = 1; k <= 5; ++k) {
    PutPair(h, 95 + 2 * k, N("Fract.Sour.", k));
    PutPair(h, 105 + 2 * k, N("LT_Sour.", k));
  }
  for (int c = 1; c <= 6; ++c) {
    const int pos = 117 + 10 * (c - 1);
    // The dot changes place after the fourth component: "Fract4." but "Fract.5".
    PutPair(h, pos, c <= 4 ? N("Fract", c, ".") : N("Fract.", c));
    PutPair(h, pos + 2, N("Shift", c));
    PutPair(h, pos + 4, N("fwhm", c));
    PutPair(h, pos + 6, N("tau", c, "(left)"));
    PutPair(h, pos + 8, N("tau", c, "(right)"));
  }
  PutPair(h, 177, "Background");
  PutPair(h, 179, "Zero_Chann.");
  PutPair(h, 181, "Scale_Dist.");
  h[183] = "Start ch.";
  h[184] = "Stop ch.";
  h[185] = "Tot. counts";
  return h;
}

std::vector<std::string> EtlaCatalogue() {
  // Starts from the ordinary headings, so positions not overwritten below keep the same wording in
  // both catalogues.
  std::vector<std::string> h = OrdinaryCatalogue();
  const char* pairs[] = {"Ps Ints.",    "Ie+(constr.)", "Ie+(ETLA)",  "Ie+(ETLA)",   "e+Ints1",
                         "e+Ints2",     "e+Ints3",      "e+Ints4",    "Ps L-T(inf)", "LT e+(constr.)",
                         "LT e+(ETLA)", "LT e+(ETLA)",  "LT e+",      "LT e+",       "LT e+",
                         "LT e+",       "LT_Free",      "Ps gamma",   "",            "e+gamma",
                         "e+gamma",     "etha(inf)",    "etha(0)",    "I-o/I-p",     "I Ps 2-ph.",
                         "Ps LT 2ph."};
  static_assert(std::size(pairs) == 26);  // positions 7..58
  for (int i = 0; i < 26; ++i) PutPair(h, 7 + 2 * i, pairs[i]);
  h[61] = "kappa1 (ns^-1)";
  h[75] = "Ps L-T(0)";
  h[77] = "e+ L-T(0)";
  // The trailing blank is part of the heading: it sets this one apart from position 77 and counts
  // towards the column width.
  h[79] = "e+ L-T(0) ";
  return h;
}

std::optional<CompactTable> BuildCompactTable(const std::vector<TParamRecord>& records) {
  if (records.empty()) return std::nullopt;
  const TParamRecord& first = records.front();
  const bool etla = first.EtlaModel != 0;
  std::vector<std::string> headings = etla ? EtlaCatalogue() : OrdinaryCatalogue();
  if (!etla) {
    // TrapModel goes first here, the reverse of DisplayCopy: a three-state record sets both flags
    // and must get kappa1 while position 61 keeps its kappa2 heading.
    if (first.TrapModel) {
      headings[59] = "kappa1(ns^-1)";
    } else if (first.DtmModel) {
      headings[61] = "L+_(nm)";
    }
  }

  std::vector<Row> rows;
  rows.reserve(records.size());
  for (const TParamRecord& r : records) rows.push_back(RowOf(r, etla));

  CompactTable table;
  for (int pos = 0; pos < kCompactPositions; ++pos) {
    const auto p = static_cast<std::size_t>(pos);
    // Positions 0 to 6 identify the record and stay even when zero or empty.
    if (pos >= 7) {
      double sum = 0;
      for (const Row& row : rows) sum += CellValue(row[p]);
      // Opposite signs cancel, so 1 and -1 drop the column. The smallest nonzero cell is 0.000001,
      // far above this limit, which leaves room for rounding in the sum. A value and its deviation
      // are judged separately.
      if (std::fabs(sum) <= 1e-8) continue;
    }
    CompactColumn column;
    column.Position = pos;
    column.Heading = headings[p];
    for (const Row& row : rows) column.Cells.push_back(row[p]);
    table.Columns.push_back(std::move(column));
  }
  return table;
}

std::string CompactText(const CompactTable& table) {
  std::vector<std::size_t> widths;
  for (const CompactColumn& c : table.Columns) {
    std::size_t w = CharCount(c.Heading);
    // Taking the maximum over the heading and all cells keeps the padding subtraction below from
    // wrapping around in its unsigned type.
    for (const std::string& cell : c.Cells) w = std::max(w, CharCount(cell));
    widths.push_back(w);
  }
  std::string text;
  // Row 0 is the heading row. The row count comes from the first column, so all columns must hold
  // equally many cells. A table without columns still yields one bare line end.
  for (int row = 0; row <= table.RowCount(); ++row) {
    for (std::size_t i = 0; i < table.Columns.size(); ++i) {
      const CompactColumn& c = table.Columns[i];
      const std::string& cell = row == 0 ? c.Heading : c.Cells[static_cast<std::size_t>(row - 1)];
      text.append(widths[i] - CharCount(cell), ' ');
      text += cell;
      text += "  ";
    }
    text += "\r\n";
  }
  return text;
}

std::string CompactFileName(const std::string& basePath) {
  std::string name = FileNamePart(basePath);
  const auto dot = name.find_last_of('.');
  // The folder is already gone, so a dot in a folder name cannot be taken for the extension. Only
  // the last dot cuts: "run.2.pdb" leaves "run.2".
  if (dot != std::string::npos) name.erase(dot);
  return name + "_Compact";
}

}  // namespace vor
