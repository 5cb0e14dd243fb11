#include "KLCliArguments.h"

#include <algorithm>

namespace {

bool contains(std::initializer_list<std::string_view> list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

bool looksLikeOption(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

}  // namespace

std::optional<KLCliArguments> KLCliArguments::parse(const std::vector<std::string>& args,
                                                    std::initializer_list<std::string_view> valueOptions,
                                                    std::initializer_list<std::string_view> flags,
                                                    std::string& error) {
  KLCliArguments result;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || !looksLikeOption(arg)) {
      result.positionals_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      result.help_ = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inlineValue;
    if (const auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    if (contains(valueOptions, name)) {
      if (inlineValue) {
        result.values_[name] = *inlineValue;
      } else if (i + 1 < args.size()) {
        result.values_[name] = args[++i];
      } else {
        error = "option " + name + " needs a value";
        return std::nullopt;
      }
    } else if (contains(flags, name) && !inlineValue) {
      result.flags_.push_back(name);
    } else {
      error = "unknown option " + arg;
      return std::nullopt;
    }
  }
  return result;
}

std::optional<std::string> KLCliArguments::value(std::string_view option) const {
  const auto found = values_.find(option);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

bool KLCliArguments::flag(std::string_view option) const {
  return std::find(flags_.begin(), flags_.end(), option) != flags_.end();
}
