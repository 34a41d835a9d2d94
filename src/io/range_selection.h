#pragma once
// The range window's rules without the window: the two limits of the analysed
// channels, the ranges their scroll bars allow, what a typed field or a click
// on a channel proposes, and where a freshly read spectrum starts.
//
// The limits always keep 1 <= left < right <= n: every change goes through the
// bars' ranges, left 1..right - 1 and right left + 1..n.

#include <optional>
#include <string>
#include <string_view>

#include "io/spectrum.h"
#include "params/workspace.h"

namespace vor {

inline constexpr const char* kRangeCaption = "Select active range of the input spectrum ";
inline constexpr const char* kRangeHelpPage = "InputDat.rtf";

// Where a spectrum of n channels starts, and what the user must be told of it.
struct RangeStart {
  ChannelRange Range;
  std::string Note;  // empty unless a previous range was set aside
};

// The limits a spectrum of n channels starts with: after a calculation whose
// range is sound, the previous range cut to the new spectrum, when at least
// half of it lies inside; else 1..n, with a note when a previous range was
// set aside (a range of another kind of spectrum, cut to a few channels at its
// end, would be fitted without a word).
RangeStart StartRange(const Workspace& ws, int n);

// An integer as a field holds it: digits with an optional sign, blanks around
// them allowed; anything else is not one.
std::optional<int> ParseInteger(std::string_view text);

struct ScrollRange {
  int Min = 1;
  int Max = 1;
};

class RangeSelection {
 public:
  // n >= 2 channels; `start` is brought inside the rules.
  RangeSelection(int n, ChannelRange start);

  int Channels() const { return n_; }
  int Left() const { return left_; }
  int Right() const { return right_; }
  ChannelRange Range() const { return {left_, right_}; }
  bool InRange(int channel) const { return channel >= left_ && channel <= right_; }

  ScrollRange LeftBar() const { return {1, right_ - 1}; }
  ScrollRange RightBar() const { return {left_ + 1, n_}; }

  // A scroll bar moved; the position is held inside its range.
  void MoveLeft(int position);
  void MoveRight(int position);

  // A field typed in: the limit follows every integer within the bar's range
  // (true), so the bar moves while the user types; other texts change nothing.
  bool TypeLeft(std::string_view text);
  bool TypeRight(std::string_view text);

  // The user is done with a field: a text finished as an integer outside the
  // bar's range gives back the limit the typing started from (typing "2000"
  // passes "200" on its way) and its text; any other text stays as it is.
  std::string FinishLeft(std::string_view text);
  std::string FinishRight(std::string_view text);

  // A left click on the point of `channel` proposes channel + 1 as the left
  // limit while that stays below the right one; a right click proposes it as the
  // right limit while it stays above the left one (and inside the spectrum).
  std::optional<int> LeftClick(int channel) const;
  std::optional<int> RightClick(int channel) const;

 private:
  struct Typing {
    bool Active = false;
    int Start = 0;  // the limit when the typing began
  };
  bool Type(std::string_view text, int& limit, ScrollRange bar, Typing& typing);
  std::string Finish(std::string_view text, int& limit, bool left, Typing& typing);

  int n_;
  int left_;
  int right_;
  Typing typingLeft_, typingRight_;
};

}  // namespace vor
