/*
 * Splits a command's words into options and operands in one pass, checking each option against the
 * table the command hands in. The first mistake ends the pass, so args then holds only what came
 * before it. Options are stored under the spelling typed and looked up by it.
 */
#include "app/options.h"

#include <algorithm>

namespace varnock {
namespace {

const OptionSpec* Find(std::span<const OptionSpec> specs, std::string_view name) {
  const auto known =
      std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.name == name; });
  return known == specs.end() ? nullptr : &*known;
}

std::string Quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

}  // namespace

std::string ParsedArgs::Value(std::string_view name) const {
  const auto option = options.find(name);
  return option == options.end() ? std::string() : option->second;
}

OptionsResult ParseOptions(std::span<const std::string_view> args,
                           std::span<const OptionSpec> specs) {
  OptionsResult result;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_end || arg == "-" || !arg.starts_with('-')) {
      result.args.operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    const size_t equals = arg.find('=');
    // Only the first "=" parts name and value: "--file=a=b" gives "a=b". Without one, npos makes
    // substr take the whole word.
    const std::string_view name = arg.substr(0, equals);
    const OptionSpec* known = Find(specs, name);
    if (known == nullptr) {
      result.error = "unknown option " + Quoted(name);
      return result;
    }
    std::string value;
    if (equals != std::string_view::npos) {
      if (!known->takes_value) {
        result.error = "option " + Quoted(name) + " takes no value";
        return result;
      }
      value = arg.substr(equals + 1);
    } else if (known->takes_value) {
      if (i + 1 >= args.size()) {
        result.error = "option " + Quoted(name) + " needs a value";
        return result;
      }
      // The next word is taken whatever it looks like: in "--file --" the "--" is the value and
      // does not end the options.
      value = args[++i];
    }
    // emplace keeps the value already there and gives false when the name is a repeat.
    if (!result.args.options.emplace(std::string(name), std::move(value)).second) {
      result.error = "option " + Quoted(name) + " given twice";
      return result;
    }
  }
  return result;
}

}  // namespace varnock
