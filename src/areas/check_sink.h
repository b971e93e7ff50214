#ifndef VARNOCK_AREAS_CHECK_SINK_H_
#define VARNOCK_AREAS_CHECK_SINK_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "areas/control_check.h"
#include "areas/findings.h"

namespace varnock {

// Where the units of the check put their findings: each is counted and
// handed to the caller's report at once.
class FindingSink {
 public:
  explicit FindingSink(const std::function<void(const Finding&)>& report) : report_(report) {}

  // The kind of areas the file turned out to be of: the units make their
  // findings as file areas' unless they say otherwise, and every finding of
  // a message-area file is of message areas.
  void Settle(AreaKind kind) { settled_ = kind; }

  // finding at line of the file.
  void Report(Finding finding, long line) {
    finding.line = line;
    if (settled_ != AreaKind::kFile) finding.area_kind = settled_;
    ++(finding.warning() ? counts_.warnings : counts_.problems);
    report_(finding);
  }
  void Report(FindingCode code, Severity severity, long line, Dialect dialect,
              KeywordId keyword = kNoKeyword, std::vector<std::string> values = {}) {
    Report(Finding{code, severity, line, keyword, dialect, std::move(values)}, line);
  }

  const CheckCounts& counts() const { return counts_; }

 private:
  const std::function<void(const Finding&)>& report_;
  AreaKind settled_ = AreaKind::kFile;
  CheckCounts counts_;
};

}  // namespace varnock

#endif  // VARNOCK_AREAS_CHECK_SINK_H_
