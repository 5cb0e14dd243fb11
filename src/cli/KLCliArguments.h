#pragma once

// Command-line arguments of one (sub)command: options with values
// ("--format NAME" or "--format=NAME"), flags ("--force") and positional
// arguments, in any order. "--" ends the options. "-h" and "--help" ask for
// help. An argument that starts with "-" and a digit ("-5", "-1:00:00:00") is
// a positional argument, so negative frame counts and timecodes need no "--".

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KLCliArguments {
 public:
  // Parses `args`; on failure returns nothing and sets `error` to a sentence
  // naming the problem.
  static std::optional<KLCliArguments> parse(const std::vector<std::string>& args,
                                             std::initializer_list<std::string_view> valueOptions,
                                             std::initializer_list<std::string_view> flags, std::string& error);

  bool help() const { return help_; }
  std::optional<std::string> value(std::string_view option) const;
  bool flag(std::string_view option) const;
  const std::vector<std::string>& positionals() const { return positionals_; }

 private:
  bool help_ = false;
  std::map<std::string, std::string, std::less<>> values_;
  std::vector<std::string> flags_;
  std::vector<std::string> positionals_;
};
