#pragma once
// The operations of the sample page on the editor's rows (not on a record): delete,
// join, split, move to the source page, sort; and the complex-component window.
// Each operation reads every text it needs before changing anything, so a text
// that is not a number leaves the rows as they were and names the field.

#include <array>
#include <vector>

#include "params/edit_fields.h"
#include "params/record.h"

namespace vor {

inline constexpr int kMaxSampleRows = 8;   // components the editor allows
inline constexpr int kSampleRowPlaces = 10;
inline constexpr int kMaxSourceRows = 5;
inline constexpr int kMaxComplexItems = 5;

// The sample list: rows 1..count of `rows` (rows[0] is row 1).
struct SampleList {
  int Count = 0;
  std::array<ComponentRow, kSampleRowPlaces> Rows{};

  ComponentRow& row(int k) { return Rows[static_cast<std::size_t>(k - 1)]; }
  const ComponentRow& row(int k) const { return Rows[static_cast<std::size_t>(k - 1)]; }
};

// The source page: contribution, count and rows 1..count.
struct SourcePage {
  ValueField Contribution;
  int Count = 0;
  int ShownCount = 0;  // the last count in 0..5, which a count outside goes back to
  std::array<SourceRow, kMaxSourceRows> Rows{};

  SourceRow& row(int k) { return Rows[static_cast<std::size_t>(k - 1)]; }
  const SourceRow& row(int k) const { return Rows[static_cast<std::size_t>(k - 1)]; }
};

// The buttons of the sample page with their hints and the captions of their
// dialogs; the choosing dialogs group their boxes under "Select some Items"
// (delete, join, move) or their radio buttons under "Select an Item" (split).
struct ComponentOperationText {
  const char* Button;
  const char* Hint;
  const char* Dialog;
};
inline constexpr ComponentOperationText kDeleteText{"Del", "Delete a component", "Delete Components"};
inline constexpr ComponentOperationText kJoinText{"Join", "Join a few components into one mean component ",
                                                  "Join Components"};
inline constexpr ComponentOperationText kMoveText{"Move ", "Move selected components to the \"Source\" page",
                                                  "Move to Source"};
inline constexpr ComponentOperationText kSplitText{"Split", "Split a component into two", "Split a component"};
inline constexpr ComponentOperationText kSortText{"Sort", "Sort componets according to the lifetime", ""};
inline constexpr const char* kSelectSomeItems = "Select some Items";
inline constexpr const char* kSelectAnItem = "Select an Item";
inline constexpr const char* kComplexCaption = "The Complex Component";
inline constexpr const char* kComplexHelpPage = "Complex.rtf";

// `chosen` holds row numbers from 1; order and repeats do not matter.
EditorOutcome DeleteComponents(SampleList& list, const std::vector<int>& chosen);
// Chosen rows whose intensities sum to 0 are refused with a message.
EditorOutcome JoinComponents(SampleList& list, const std::vector<int>& chosen);
// A list already holding 8 rows is refused with a message (the window disables
// "Split" then), and so is a row with a lifetime of 0; `row` 0 means none selected.
EditorOutcome SplitComponent(SampleList& list, int row);
// Refused with the window's message when the source has components, and with a
// message when more than 5 rows are chosen or their intensities sum to 0.
EditorOutcome MoveToSource(SampleList& list, SourcePage& source, const std::vector<int>& chosen);
// A lifetime that is not a number sorts as 0.
void SortByLifetime(SampleList& list);

inline constexpr const char* kMoveForbiddenMessage =
    "The moving of the chosen components to \"source\" is forbidden because the source "
    "components already exist ";

// The complex-component window ("The Complex Component"): items 1..count, count 2..5.
struct ComplexDialog {
  int Count = 2;
  std::array<ComponentRow, kMaxComplexItems> Items{};  // intensity = fraction

  ComponentRow& item(int k) { return Items[static_cast<std::size_t>(k - 1)]; }
  const ComponentRow& item(int k) const { return Items[static_cast<std::size_t>(k - 1)]; }
};

// On showing: the record's sub-components; the caller keeps the result to put back
// on Cancel.
ComplexDialog FillComplexDialog(const TParamRecord& r);
// The window's refresh: the count kept in 2..5, the last fraction computed from the
// others (and emptied with the one before it when that leaves exactly 0); items
// beyond the count keep their texts.
void ApplyComplexRules(ComplexDialog& d);
// What item k (1..5) of the window shows: items up to the count; the last
// fraction is the rest of 100 %, read-only with its fixed box disabled; the
// dispersion field and its box only for a dispersed item.
struct ComplexItemControls {
  bool Shown = false;
  bool FractionEditable = true;
  bool FixFractionEnabled = true;
  bool DispersionShown = false;
};
ComplexItemControls ComplexItemControlsOf(const ComplexDialog& d, int k);
// The dispersion headings are shown while an item up to the count is dispersed.
bool ComplexShowsDispersion(const ComplexDialog& d);

// The window's OK checks.
EditorOutcome CheckComplexDialog(const ComplexDialog& d);
inline constexpr const char* kLastContributionMessage = "Value of the last contribution<0";

}  // namespace vor
