// vor: the command-line front end. Errors end as one line on stderr with
// status 1 (input or file) or 2 (usage); a cancelled calculation with 130.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/text.h"
#include "cli/commands.h"

namespace vor::cli {

namespace {
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}
}  // namespace

bool RegisterCommand(std::string name, std::string description, CommandSetup setup) {
  Registry().push_back({std::move(name), std::move(description), std::move(setup)});
  return true;
}

const std::vector<Command>& Commands() {
  // Registration order depends on link order; listing by name keeps --help stable.
  std::sort(Registry().begin(), Registry().end(),
            [](const Command& a, const Command& b) { return a.Name < b.Name; });
  return Registry();
}

// A message as a terminal shows it: its own line breaks kept, control
// characters from a quoted file escaped.
std::string ShownMessage(std::string_view message) {
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t end = message.find('\n', start);
    out += vor::EscapeControls(message.substr(start, end - start));
    if (end == std::string_view::npos) return out;
    out += '\n';
    start = end + 1;
  }
}

}  // namespace vor::cli

int main(int argc, char** argv) {
  using namespace vor::cli;
  CLI::App app{"Vor: fits positron annihilation lifetime spectra.", "vor"};
  app.set_version_flag("--version", std::string("vor ") + VOR_VERSION);
  app.require_subcommand(0, 1);

  std::vector<std::pair<CLI::App*, std::function<int()>>> runs;
  for (const Command& c : Commands()) {
    CLI::App* sub = app.add_subcommand(c.Name, c.Description);
    runs.emplace_back(sub, c.Setup(*sub));
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? kOk : kUsageError;
  }

  for (auto& [sub, run] : runs) {
    if (!sub->parsed()) continue;
    try {
      const int status = run();
      // A report lost to a full disk is no success. A flush after a failed write
      // tries the rest again, so errno then tells why.
      errno = 0;
      std::cout.flush();
      if (status == kOk && (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout))) {
        std::cerr << "vor " << sub->get_name() << ": standard output: "
                  << (errno != 0 ? std::strerror(errno) : "write failed") << '\n';
        return kInputError;
      }
      return status;
    } catch (const UsageError& e) {
      std::cerr << "vor " << sub->get_name() << ": " << e.what() << '\n';
      return kUsageError;
    } catch (const vor::CancelledError&) {
      std::cerr << "vor " << sub->get_name() << ": cancelled\n";
      return 130;  // as a shell reports an interrupted command
    } catch (const std::exception& e) {
      // A message may quote a key or a title from the user's file.
      std::cerr << "vor " << sub->get_name() << ": " << ShownMessage(e.what()) << '\n';
      return kInputError;
    }
  }
  std::cout << app.help();
  return kUsageError;
}
