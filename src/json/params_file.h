#pragma once
// The JSON parameter file: what a user would type into the parameter editor. It is
// read into the editor's state and accepted by the editor's own OK, so the command
// line gets exactly the window's checks, messages and normalisation.
//
// A file that is not valid JSON, has a key the editor does not know, or a value of
// the wrong type is refused with an error naming the file and the key path (rows
// counted from 1, as the editor counts them); the workspace is not touched then.
// docs/parameters.md describes every key.

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "fit/statistic.h"
#include "params/editor.h"
#include "params/workspace.h"

namespace vor {

// "FILE: KEY.PATH: reason"; the key path alone is key() (empty for a file that is
// not JSON).
class ParamsFileError : public VorError {
 public:
  explicit ParamsFileError(const std::string& message, std::string key = {})
      : VorError(message), key_(std::move(key)) {}
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

// A parameter set the editor's OK refused: "SOURCE: refused: TEXT" (RefusalText),
// or a set the model cannot calculate. field() is the key path or editor field
// the refusal names, when it names one.
class ParamsRefusedError : public VorError {
 public:
  ParamsRefusedError(const std::string& message, std::string field)
      : VorError(message), field_(std::move(field)) {}
  const std::string& field() const { return field_; }

 private:
  std::string field_;
};

// The model names of the file: "none", "stm", "3stm", "dtm", "etla".
const char* ModelFileName(ModelKind model);
std::optional<ModelKind> ModelFromFileName(const std::string& name);

// Parses the text; raises ParamsFileError naming `path` when it is not JSON.
nlohmann::json ParseParamsText(const std::string& text, const std::string& path);
// Reads and parses the file; IoError when it cannot be read.
nlohmann::json ReadParamsFile(const std::string& path);

// The model the file asks for ("none" when it has no `model`).
ModelKind ParamsModel(const nlohmann::json& doc, const std::string& path);

// The fit statistic the file asks for with its top-level `statistic`
// ("neyman" or "poisson"), nothing when it has none. Raises ParamsFileError
// for any other value. The statistic is an option of the fit, not a field of
// the parameter set: the editor never sees it and no record stores it.
std::optional<FitStatistic> ParamsStatistic(const nlohmann::json& doc, const std::string& path);

// The statistic of a run: `given` (a front end's option), else the file's
// `statistic` (`doc` may be null: no file), else neyman. The file's value is
// checked either way.
FitStatistic ChooseStatistic(std::optional<FitStatistic> given, const nlohmann::json& doc, const std::string& path);

// Sets the fields the file gives in a state just shown, and the complex window's
// rows when the file has `complex` (as if the window had been shown and closed
// with OK). Raises ParamsFileError on an unknown key or a wrong type; `s` may then
// be half set, so callers apply to a copy.
// `r` is the record shown, for "from": "given" of the resolution.
void ApplyParamsToState(const nlohmann::json& doc, const std::string& path, EditorState& s,
                        const TParamRecord& r);

// Answers the editor's questions from the file (source.ignore_components).
class ParamsFileAnswers : public EditorQuestions {
 public:
  explicit ParamsFileAnswers(const nlohmann::json& doc);
  bool Confirm(const std::string& question) override;

 private:
  bool ignore_source_ = false;
};

struct ParamsFileResult {
  EditorOutcome outcome;
  TailSwitches tails;  // the fit's new tail flags, when accepted
};

// The whole road: the working record becomes a set of the file's model with the
// spectrum's estimates, the editor is shown on it, the file's values are typed in,
// the live rules run and OK is pressed. The resolution starts from the estimate
// unless the file's resolution says "from": "given". Only an accepted OK changes the workspace
// (its working record and current model). The spectrum must be loaded already.
ParamsFileResult ApplyParamsFile(Workspace& ws, const nlohmann::json& doc, const std::string& path);

inline constexpr const char* kNoComponentMessage = "At least one sample component is needed";

// The editor on the working record as it stands (a new set, or a stored set taken
// from a base) with nothing typed in: Show, the live rules, OK. Its model is the
// record's. A question is answered No. With `estimate_resolution` the resolution
// rows are the estimate's, as for a new set.
ParamsFileResult AcceptWorkingRecord(Workspace& ws, bool estimate_resolution);

// One line for the user: the editor's message, or the field it would focus.
std::string RefusalText(const EditorOutcome& outcome);

// Raises ParamsRefusedError "SOURCE: refused: TEXT" unless the outcome is accepted.
void ThrowIfRefused(const ParamsFileResult& result, const std::string& source);

// The starting set of a fit of the loaded spectrum, as `vor fit` takes it.
struct FitStart {
  const nlohmann::json* Params = nullptr;  // a parameter file's content, or none
  std::string ParamsPath;                  // the file's name in messages
  bool Auto = false;                       // "Auto": the search finds the sample components
  // Without Params: puts a stored set into the working record first (a base's
  // record); without it the working record is a new set with the estimates.
  std::function<void(Workspace&)> StoredSet;
};

// The working record's CalcMode becomes CalcMode::Auto or Main, the starting set passes
// the editor's OK (ApplyParamsFile, or AcceptWorkingRecord on the new or stored
// set), and a model that is not searched is fitted as the primary spectrum of a
// series would be (CalcMode::Primary). The result tells whether OK accepted.
ParamsFileResult AcceptFitStart(Workspace& ws, const FitStart& start);

}  // namespace vor
