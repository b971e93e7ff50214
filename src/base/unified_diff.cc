#include "base/unified_diff.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varnock {
namespace {

// Each line with its LF; only the last may lack one.
using Lines = std::vector<std::string_view>;

Lines SplitLines(std::string_view text) {
  Lines lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return lines;
}

// Lines [old_begin, old_end) of the old text give way to [new_begin,
// new_end) of the new one; either range may be empty.
struct Change {
  size_t old_begin, old_end, new_begin, new_end;
};

enum class Op : char { kKeep, kRemove, kAdd };

// The furthest old line reached on each diagonal k (old line less new
// line) after each count d of edits: trace[d][k + d].
using Trace = std::vector<std::vector<int>>;

// Whether the path to diagonal k after d edits comes by an added line
// (from diagonal k + 1) rather than a removed one (from k - 1).
bool ComesByAdding(const std::vector<int>& before, int d, int k) {
  return k == -d || (k != d && before[k - 1 + d - 1] < before[k + 1 + d - 1]);
}

// The edits of the path that trace found to (n, m), first to last.
std::vector<Op> PathOf(const Trace& trace, int n, int m) {
  std::vector<Op> ops;
  int x = n;
  int y = m;
  for (int d = static_cast<int>(trace.size()) - 1; d > 0; --d) {
    const std::vector<int>& before = trace[d - 1];
    const int k = x - y;
    const bool adding = ComesByAdding(before, d, k);
    const int from_k = adding ? k + 1 : k - 1;
    const int from_x = before[from_k + d - 1];
    for (const int snake_x = adding ? from_x : from_x + 1; x > snake_x; --x, --y) {
      ops.push_back(Op::kKeep);
    }
    ops.push_back(adding ? Op::kAdd : Op::kRemove);
    x = from_x;
    y = from_x - from_k;
  }
  ops.insert(ops.end(), x, Op::kKeep);
  std::reverse(ops.begin(), ops.end());
  return ops;
}

// The fewest edits turning a into b (Myers' greedy search), or nullopt when
// that takes more than kMaxDiffEdits.
std::optional<std::vector<Op>> ShortestEdits(const std::vector<int>& a, const std::vector<int>& b) {
  const int n = static_cast<int>(a.size());
  const int m = static_cast<int>(b.size());
  const int most = static_cast<int>(std::min(a.size() + b.size(), kMaxDiffEdits));
  Trace trace;
  for (int d = 0; d <= most; ++d) {
    std::vector<int> reach(2 * d + 1);
    for (int k = -d; k <= d; k += 2) {
      int x = d == 0                              ? 0
              : ComesByAdding(trace.back(), d, k) ? trace.back()[k + 1 + d - 1]
                                                  : trace.back()[k - 1 + d - 1] + 1;
      for (int y = x - k; x < n && y < m && a[x] == b[y]; ++x, ++y) {
      }
      reach[k + d] = x;
      if (x >= n && x - k >= m) {
        trace.push_back(std::move(reach));
        return PathOf(trace, n, m);
      }
    }
    trace.push_back(std::move(reach));
  }
  return std::nullopt;
}

// The changes that ops make, starting at those old and new lines.
std::vector<Change> ChangesOf(const std::vector<Op>& ops, size_t old_at, size_t new_at) {
  std::vector<Change> changes;
  for (size_t i = 0; i < ops.size();) {
    if (ops[i] == Op::kKeep) {
      ++old_at, ++new_at, ++i;
      continue;
    }
    Change change = {old_at, old_at, new_at, new_at};
    for (; i < ops.size() && ops[i] != Op::kKeep; ++i) {
      ++(ops[i] == Op::kRemove ? change.old_end : change.new_end);
    }
    old_at = change.old_end;
    new_at = change.new_end;
    changes.push_back(change);
  }
  return changes;
}

// The changes from a to b: the lines both begin and end with are passed
// over, those between are compared by numbers, one for each distinct line.
std::vector<Change> Diff(const Lines& a, const Lines& b) {
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  std::unordered_map<std::string_view, int> numbers;
  auto number = [&](const Lines& lines) {
    std::vector<int> out;
    for (size_t i = head; i < lines.size() - tail; ++i) {
      out.push_back(numbers.try_emplace(lines[i], static_cast<int>(numbers.size())).first->second);
    }
    return out;
  };
  const std::vector<int> old_numbers = number(a);
  const std::vector<int> new_numbers = number(b);
  if (const auto ops = ShortestEdits(old_numbers, new_numbers)) {
    return ChangesOf(*ops, head, head);
  }
  return {{head, a.size() - tail, head, b.size() - tail}};
}

// A hunk header's range: a start and a count, as diff -u writes them.
std::string Range(size_t begin, size_t count) {
  if (count == 1) return std::to_string(begin + 1);
  return std::to_string(count == 0 ? begin : begin + 1) + "," + std::to_string(count);
}

void WriteLines(std::string& out, char sign, const Lines& lines, size_t begin, size_t end) {
  for (size_t i = begin; i < end; ++i) {
    out += sign;
    out += lines[i];
    if (lines[i].back() != '\n') out += "\n\\ No newline at end of file\n";
  }
}

// One hunk of changes, with up to context kept lines before and after.
void WriteHunk(std::string& out, const Lines& a, const Lines& b, std::span<const Change> changes,
               size_t context) {
  const size_t before = std::min(context, changes.front().old_begin);
  const size_t after = std::min(context, a.size() - changes.back().old_end);
  const size_t old_begin = changes.front().old_begin - before;
  const size_t new_begin = changes.front().new_begin - before;
  const size_t old_end = changes.back().old_end + after;
  const size_t new_end = changes.back().new_end + after;
  out += "@@ -" + Range(old_begin, old_end - old_begin) + " +" +
         Range(new_begin, new_end - new_begin) + " @@\n";
  size_t kept_from = old_begin;
  for (const Change& change : changes) {
    WriteLines(out, ' ', a, kept_from, change.old_begin);
    WriteLines(out, '-', a, change.old_begin, change.old_end);
    WriteLines(out, '+', b, change.new_begin, change.new_end);
    kept_from = change.old_end;
  }
  WriteLines(out, ' ', a, kept_from, old_end);
}

}  // namespace

std::string UnifiedDiff(std::string_view old_text, std::string_view new_text,
                        std::string_view old_label, std::string_view new_label, int context) {
  const Lines a = SplitLines(old_text);
  const Lines b = SplitLines(new_text);
  const std::vector<Change> changes = Diff(a, b);
  if (changes.empty()) return {};
  std::string out;
  out.append("--- ").append(old_label).append("\n+++ ").append(new_label).append("\n");
  const size_t kept = static_cast<size_t>(std::max(context, 0));
  for (size_t first = 0; first < changes.size();) {
    size_t last = first;
    while (last + 1 < changes.size() &&
           changes[last + 1].old_begin - changes[last].old_end <= 2 * kept) {
      ++last;
    }
    WriteHunk(out, a, b, std::span(changes).subspan(first, last - first + 1), kept);
    first = last + 1;
  }
  return out;
}

}  // namespace varnock
