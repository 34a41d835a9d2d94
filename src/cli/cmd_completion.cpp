// vor completion bash: the bash completion script of vor, made from the
// commands' own option lists, so that it never lags behind them. The
// installation puts it in bash-completion's folder.

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace vor::cli {
namespace {

// The words of a value check such as IsMember, which CLI11 shows in the type
// name as "TEXT:{neyman,poisson}"; empty when the value is free (a file, say).
std::string Choices(const CLI::Option& option) {
  const std::string type = option.get_type_name();
  // From the first { to the last }: in "TEXT:{neyman,poisson}" they stand at 5 and 20, so the 14
  // characters between become "neyman poisson", the blank-separated list compgen -W takes.
  const auto open = type.find('{'), close = type.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  std::string words = type.substr(open + 1, close - open - 1);
  for (char& c : words)
    if (c == ',') c = ' ';
  return words;
}

// Each name is put after a blank, as in " -o --output", so lists can be joined as they are;
// whoever uses one drops the leading blank with substr(1).
std::string Names(const CLI::Option& option) {
  std::string names;
  for (const std::string& s : option.get_snames()) names += " -" + s;
  for (const std::string& l : option.get_lnames()) names += " --" + l;
  return names;
}

std::string BashScript(const CLI::App& vor) {
  std::ostringstream out;
  // The filter that accepts everything is needed: without one CLI11 returns only the subcommands
  // parsed on this command line.
  const auto commands = vor.get_subcommands([](const CLI::App*) { return true; });
  std::string names;
  for (const CLI::App* c : commands) names += " " + c->get_name();
  // In the script, the first word before the cursor that does not begin with a dash is the
  // command; while there is none, the command names are offered.
  out << "# bash completion of vor, written by `vor completion bash`.\n"
         "_vor() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} command= i\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    case ${COMP_WORDS[i]} in -*) ;; *) command=${COMP_WORDS[i]}; break ;; esac\n"
         "  done\n"
         "  local options= valued=\n"
         "  case $command in\n"
         "    '') COMPREPLY=($(compgen -W '--help --version"
      << names
      << "' -- \"$cur\")); return ;;\n";
  for (const CLI::App* c : commands) {
    std::string options, valued;
    std::ostringstream choices;
    for (const CLI::Option* o : c->get_options([](const CLI::Option* o) { return o->nonpositional(); })) {
      const std::string n = Names(*o);
      if (n.empty()) continue;
      options += n;
      if (o->get_expected_max() == 0) continue;  // a flag
      // Options with fixed choices go in here too. Their own case is written earlier and bash
      // takes the first pattern that matches, so the file-name case does not reach them.
      valued += n;
      const std::string words = Choices(*o);
      if (words.empty()) continue;
      // As a case pattern, " -o --output" becomes "-o|--output".
      std::string pattern = n.substr(1);
      for (char& ch : pattern)
        if (ch == ' ') ch = '|';
      choices << "        " << pattern << ") COMPREPLY=($(compgen -W '" << words << "' -- \"$cur\")); return ;;\n";
    }
    out << "    " << c->get_name() << ")\n"
        << "      case $prev in\n"
        << choices.str();
    // With no valued option there is nothing to match, and substr(1) of an empty string would
    // throw.
    if (!valued.empty()) {
      std::string pattern = valued.substr(1);
      for (char& ch : pattern)
        if (ch == ' ') ch = '|';
      out << "        " << pattern << ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
    }
    // Needs at least one named option in every command, for the same substr(1).
    out << "      esac\n"
        << "      options='" << options.substr(1) << "' ;;\n";
  }
  out << "    *) return ;;\n"
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
         "  else\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "complete -o filenames -o bashdefault -F _vor vor\n";
  return out.str();
}

struct CompletionOptions {
  std::string Shell;
  std::string Output = kStdoutPath;
};

const bool registered = RegisterCommand(
    "completion", "Writes the shell completion of vor (bash), made from the commands' options", [](CLI::App& sub) {
      // The options are bound to these fields by reference; the returned callback shares
      // ownership, so they live until the command has run.
      auto o = std::make_shared<CompletionOptions>();
      sub.add_option("SHELL", o->Shell, "the shell: bash")->required()->check(CLI::IsMember({"bash"}));
      sub.add_option("-o,--output", o->Output, "file to write (default \"-\": stdout)");
      CLI::App* parent = sub.get_parent();
      // The parent is walked only when the command runs, so commands registered after this one are
      // in the script too.
      return [o, parent] {
        WriteOutput(o->Output, BashScript(*parent));
        return static_cast<int>(kOk);
      };
    });

}  // namespace
}  // namespace vor::cli
