// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Firmware/DependencyExpression.h"

#include "Core/Hex.h"

#include <algorithm>
#include <cstring>

namespace vb {
namespace {

// Error prefix with a zero-based offset: offset 5 gives "byte 5: ".
std::string At(size_t offset) {
  return "byte " + std::to_string(offset) + ": ";
}

} // namespace

std::optional<DependencyExpression> DependencyExpression::Decode(const std::vector<uint8_t> &bytes,
                                                                 std::string &error) {
  DependencyExpression expression;
  // Counting stack height while decoding lets Holds and Text pop without checks, since every
  // operator is known to find its operands.
  size_t depth = 0; // values on the stack
  for (size_t at = 0; at < bytes.size(); at++) {
    const uint8_t code = bytes[at];
    switch (code) {
    case kBefore:
    case kAfter:
      error = At(at) + (code == kBefore ? "BEFORE" : "AFTER") +
              " orders the driver against another of its firmware volume, which this board's "
              "dispatcher does not do";
      return std::nullopt;
    case kSor:
      error = At(at) + "SOR holds the driver until it is asked for, which this board's "
                       "dispatcher does not do";
      return std::nullopt;
    case kPush: {
      Op op{code, {}};
      // The bytes after the PUSH opcode: in 10 bytes with PUSH at 0, 9 are left, fewer than 16,
      // giving "9 bytes are left".
      const size_t left = bytes.size() - at - 1;
      if (left < sizeof op.guid) {
        error = At(at) + "PUSH needs the 16 bytes of a GUID after it, " + std::to_string(left) +
                (left == 1 ? " byte is" : " bytes are") + " left";
        return std::nullopt;
      }
      std::memcpy(&op.guid, &bytes[at + 1], sizeof op.guid);
      expression.ops_.push_back(op);
      // Skips the GUID so that the loop's own increment lands on the next opcode.
      at += sizeof op.guid;
      depth++;
      break;
    }
    case kTrue:
    case kFalse:
      expression.ops_.push_back({code, {}});
      depth++;
      break;
    case kAnd:
    case kOr:
    case kNot: {
      const size_t needs = code == kNot ? 1 : 2;
      if (depth < needs) {
        error = At(at) +
                (code == kAnd  ? "AND"
                 : code == kOr ? "OR"
                               : "NOT") +
                " needs " + std::to_string(needs) + (needs == 1 ? " value" : " values") +
                ", the stack holds " + std::to_string(depth);
        return std::nullopt;
      }
      // AND and OR take two values and leave one, so the depth drops by one, while NOT leaves it
      // unchanged; PUSH PUSH AND goes 1, 2, 1.
      depth -= needs - 1;
      expression.ops_.push_back({code, {}});
      break;
    }
    case kEnd:
      if (depth != 1) {
        error = At(at) + "END with " + std::to_string(depth) +
                " values on the stack, where the expression leaves one";
        return std::nullopt;
      }
      // The first byte after END is the one named, so trailing bytes are reported where they
      // begin.
      if (at + 1 != bytes.size()) {
        const size_t after = bytes.size() - at - 1;
        error = At(at + 1) + std::to_string(after) + (after == 1 ? " byte" : " bytes") +
                " after END, which closes the expression";
        return std::nullopt;
      }
      // END itself is not stored, so ops_ holds only the operations that Holds and Text evaluate.
      return expression;
    default:
      error = At(at) + Hex(code, 2) + " is not an opcode of a dependency expression";
      return std::nullopt;
    }
  }
  // Reached only when the loop runs out of bytes without meeting END.
  error = bytes.empty() ? "empty: not even END" : "no END after the last opcode";
  return std::nullopt;
}

// Decode left exactly one value at the end and never let an operator run short, so back() is
// always valid here; `installed` is called once per PUSH, repeats included.
bool DependencyExpression::Holds(const std::function<bool(const EFI_GUID &)> &installed) const {
  std::vector<bool> stack;
  for (const Op &op : ops_) {
    switch (op.code) {
    case kPush:
      stack.push_back(installed(op.guid));
      break;
    case kTrue:
    case kFalse:
      stack.push_back(op.code == kTrue);
      break;
    case kNot:
      stack.back() = !stack.back();
      break;
    default: { // AND, OR: Decode made sure of two values
      const bool right = stack.back();
      stack.pop_back();
      // The earlier value is the left operand; both were already evaluated at their PUSH, so
      // nothing is short-circuited.
      stack.back() = op.code == kAnd ? stack.back() && right : stack.back() || right;
      break;
    }
    }
  }
  return stack.back();
}

std::string
DependencyExpression::Text(const std::function<std::string(const EFI_GUID &)> &name) const {
  // The stack machine is replayed over strings: A B OR C AND gives "(A OR B) AND C", and A B AND C
  // AND gives "(A AND B) AND C".
  struct Term {
    std::string text;
    bool joined; // an AND or OR, which needs parentheses inside another term
  };
  auto inner = [](const Term &term) { return term.joined ? "(" + term.text + ")" : term.text; };
  std::vector<Term> stack;
  for (const Op &op : ops_) {
    switch (op.code) {
    case kPush:
      stack.push_back({name(op.guid), false});
      break;
    case kTrue:
    case kFalse:
      stack.push_back({op.code == kTrue ? "TRUE" : "FALSE", false});
      break;
    case kNot:
      // A NOT counts as unjoined, so NOT NOT A reads "NOT NOT A" with no parentheses.
      stack.back() = {"NOT " + inner(stack.back()), false};
      break;
    default: {
      const Term right = stack.back();
      stack.pop_back();
      stack.back() = {inner(stack.back()) + (op.code == kAnd ? " AND " : " OR ") + inner(right),
                      true};
      break;
    }
    }
  }
  return stack.back().text;
}

std::vector<EFI_GUID> DependencyExpression::Protocols() const {
  std::vector<EFI_GUID> protocols;
  for (const Op &op : ops_) {
    // GUIDs are compared byte for byte; the search is linear over the protocols found so far.
    const bool seen = std::any_of(protocols.begin(), protocols.end(), [&op](const EFI_GUID &g) {
      return std::memcmp(&g, &op.guid, sizeof g) == 0;
    });
    if (op.code == kPush && !seen) {
      protocols.push_back(op.guid);
    }
  }
  return protocols;
}

} // namespace vb
