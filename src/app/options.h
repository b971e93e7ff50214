#ifndef VARNOCK_APP_OPTIONS_H_
#define VARNOCK_APP_OPTIONS_H_

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnock {

// A long option a command takes, "--name".
struct OptionSpec {
  std::string_view name;
  bool takes_value;
};

// A command's arguments after ParseOptions.
struct ParsedArgs {
  std::map<std::string, std::string, std::less<>> options;  // name to value ("" for a flag)
  std::vector<std::string> operands;

  bool Has(std::string_view name) const { return options.find(name) != options.end(); }
  // The option's value; empty when it was not given.
  std::string Value(std::string_view name) const;
};

// Parses args by the usual conventions of command-line tools: "--name
// VALUE" or "--name=VALUE", a flag without a value, "--" ends the options,
// "-" and every word not beginning with "-" are operands. An unknown
// option, a missing or unwanted value and an option given twice give an
// error message that names the option.
struct OptionsResult {
  ParsedArgs args;
  std::optional<std::string> error;
};
OptionsResult ParseOptions(std::span<const std::string_view> args,
                           std::span<const OptionSpec> specs);

}  // namespace varnock

#endif  // VARNOCK_APP_OPTIONS_H_
