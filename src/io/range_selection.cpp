/*
 * Chooses the limits a new spectrum starts with and moves them by scroll bar or typed text,
 * holding each inside the bar its neighbour leaves. Type follows the keystrokes and remembers the
 * limit from before the first one; Finish ends that typing and may go back to it. Clicks only
 * return a proposal and change nothing.
 */
#include "io/range_selection.h"

#include <algorithm>
#include <charconv>

namespace vor {

RangeStart StartRange(const Workspace& ws, int n) {
  const TParamRecord& prev = ws.Previous;
  const int first = prev.FirstChan;
  const int last = prev.LastChan;
  if (!ws.HasPrevious || last < first) return {{1, n}, {}};
  const int right = std::min(last, n);
  const int left = std::clamp(first, 1, std::max(1, n - 1));
  // 100..800 has 701 channels. On 500 channels 401 remain and 802 >= 701 keeps them; on 400 only
  // 301 remain and 602 falls short.
  if (2 * (right - left + 1) >= last - first + 1 && left < right) return {{left, right}, {}};
  return {{1, n},
          "The previous range " + std::to_string(first) + ".." + std::to_string(last) +
              " does not fit this spectrum of " + std::to_string(n) + " channels: the whole spectrum is proposed."};
}

std::optional<int> ParseInteger(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // from_chars takes a leading minus but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses "7a" and "700.5", where parsing stops early; a number too large for int
  // sets ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

RangeSelection::RangeSelection(int n, ChannelRange start) : n_(std::max(2, n)) {
  // Left comes first because the lower bound of right is built from it: {900, 950} on 600 channels
  // becomes 599..600.
  left_ = std::clamp(start.First, 1, n_ - 1);
  right_ = std::clamp(start.Last, left_ + 1, n_);
}

void RangeSelection::MoveLeft(int position) { left_ = std::clamp(position, LeftBar().Min, LeftBar().Max); }

void RangeSelection::MoveRight(int position) {
  right_ = std::clamp(position, RightBar().Min, RightBar().Max);
}

namespace {

bool Within(std::optional<int> v, ScrollRange r) { return v && *v >= r.Min && *v <= r.Max; }

}  // namespace

bool RangeSelection::Type(std::string_view text, int& limit, ScrollRange bar, Typing& typing) {
  // Only the first keystroke stores the limit, so later ones cannot replace the value to go back
  // to.
  if (!typing.Active) typing = {true, limit};
  const std::optional<int> v = ParseInteger(text);
  if (!Within(v, bar)) return false;
  limit = *v;
  return true;
}

std::string RangeSelection::Finish(std::string_view text, int& limit, bool left, Typing& typing) {
  const bool wasTyping = typing.Active;
  typing.Active = false;
  const std::optional<int> v = ParseInteger(text);
  if (!v || Within(v, left ? LeftBar() : RightBar())) return std::string(text);
  // The limit refers to the member that the move sets, so the text returned below shows the
  // restored value.
  if (wasTyping) left ? MoveLeft(typing.Start) : MoveRight(typing.Start);
  return std::to_string(limit);
}

bool RangeSelection::TypeLeft(std::string_view text) { return Type(text, left_, LeftBar(), typingLeft_); }

bool RangeSelection::TypeRight(std::string_view text) { return Type(text, right_, RightBar(), typingRight_); }

std::string RangeSelection::FinishLeft(std::string_view text) { return Finish(text, left_, true, typingLeft_); }

std::string RangeSelection::FinishRight(std::string_view text) {
  return Finish(text, right_, false, typingRight_);
}

std::optional<int> RangeSelection::LeftClick(int channel) const {
  const int proposed = channel + 1;
  if (proposed < right_ && proposed >= 1) return proposed;
  return std::nullopt;
}

std::optional<int> RangeSelection::RightClick(int channel) const {
  const int proposed = channel + 1;
  if (proposed > left_ && proposed <= n_) return proposed;
  return std::nullopt;
}

}  // namespace vor
