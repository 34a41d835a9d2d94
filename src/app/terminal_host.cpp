// Terminal host: calculation lines to a stream, answers from options.

#include "app/terminal_host.h"

#include "base/text.h"

namespace vor {

void TerminalHost::PostLine(std::string_view text) {
  if (quiet_) return;
  const std::string line = CutUtf8(text, kProgressLineLimit);
  std::lock_guard lock(mutex_);
  lines_ << line << '\n' << std::flush;
}

}  // namespace vor
