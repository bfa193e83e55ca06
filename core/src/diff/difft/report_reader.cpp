/*
 * Turns the structural engine's JSON text into a FileReport in one pass, giving up at the first
 * thing that does not fit. The JSON parser calls the handler for keys, values and brackets; the
 * handler keeps a stack of open containers, and the top frame with its last key decides where the
 * next value goes. Rows, sides, pairs and changes are added to the report as they open, and the
 * scalars that follow are written into the newest one. A refusal stores a message and returns
 * false, which stops the parser, and read_difft_report makes that message its error.
 */
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "diff/difft/difft.hpp"

// The report is read event by event, so that what a tree would hide (a key given twice, the way
// a number was written) is seen and refused.

namespace drevik::diff {

namespace {

using json = nlohmann::json;

// Where the reader stands: one frame per open object or array of the report.
enum class Frame {
  Report,
  AlignedLines,
  AlignedPair,
  Chunks,
  Chunk,
  Row,
  Side,
  Changes,
  Change,
  // Covers a whole unknown value: containers nested in it raise the frame's depth and get no frame
  // of their own.
  Skip
};

struct Open {
  Frame frame;
  // Bit k stands for entry k of the frame's field table.
  unsigned seen = 0;      // bits of the known keys met so far
  // Cleared as soon as the value is claimed, so one key cannot serve two values.
  int key = -1;           // the known key whose value comes next; -1 for an unknown key
  unsigned elements = 0;  // elements of an aligned pair
  unsigned depth = 0;     // nesting of a skipped value
};

// A key that is in no table is not an error; its value is skipped, so the engine may add keys
// without breaking the reader.
struct Field {
  const char* name;
  bool required;
};

// The order counts: a key's index here is its bit in `seen` and its place in the target choice of
// value_target, so a new key must be added at the same position in both.
constexpr Field report_fields[] = {
    {"language", true}, {"status", true}, {"aligned_lines", false}, {"chunks", false}};
constexpr Field row_fields[] = {{"lhs", false}, {"rhs", false}};
constexpr Field side_fields[] = {{"line_number", true}, {"changes", false}};
constexpr Field change_fields[] = {{"start", true}, {"end", true}, {"highlight", true}};

// Gives an empty span for arrays and skipped values, which callers use as the test for a frame
// that is not an object with keys.
std::span<const Field> fields_of(Frame frame) {
  switch (frame) {
    case Frame::Report:
      return report_fields;
    case Frame::Row:
      return row_fields;
    case Frame::Side:
      return side_fields;
    case Frame::Change:
      return change_fields;
    default:
      return {};
  }
}

// A value as the reader met it, for messages.
struct Value {
  // Unsigned fills `number`, Bool puts 0 or 1 there, and Negative, Float and String fill `text`;
  // the other kinds use neither.
  enum Kind { Null, Bool, Negative, Unsigned, Float, String, Object, Array } kind;
  std::uint64_t number = 0;
  std::string text;

  [[nodiscard]] std::string describe() const {
    switch (kind) {
      case Null:
        return "null";
      case Bool:
        return fmt::format("boolean `{}`", number != 0);
      case Negative:
        return fmt::format("integer `{}`", text);
      case Unsigned:
        return fmt::format("integer `{}`", number);
      case Float:
        return fmt::format("floating point `{}`", text);
      // The debug form quotes and escapes the text, so control characters do not enter the message
      // raw.
      case String:
        return fmt::format("string {:?}", text);
      case Object:
        return "map";
      case Array:
        return "sequence";
    }
    return "value";
  }
};

// True from a callback lets the parser go on, false stops it. One handler reads one report, since
// nothing resets the stack, the report or the error.
class ReportHandler {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  FileReport report;
  std::string error;

  bool null() { return scalar({Value::Null}); }
  bool boolean(bool v) { return scalar({Value::Bool, v ? 1u : 0u}); }
  // Called only for a number written with a minus sign, so -0 is refused as well.
  bool number_integer(number_integer_t v) {
    // A written -0 arrives as 0, and to_string would drop its sign from the message.
    return scalar({Value::Negative, 0, v == 0 ? "-0" : std::to_string(v)});
  }
  bool number_unsigned(number_unsigned_t v) { return scalar({Value::Unsigned, v}); }
  // An integer too large for 64 bits comes here too, because the parser falls back to floating
  // point. No known field takes a Float, so it is refused just like 1.5.
  bool number_float(number_float_t, const string_t& text) {
    return scalar({Value::Float, 0, text});
  }
  bool string(string_t& v) { return scalar({Value::String, 0, v}); }
  bool binary(binary_t&) { return refuse("binary data is not JSON"); }

  // The skip test has to come first: it counts the bracket of an ignored value, while value_target
  // would claim a place in the report for it.
  bool start_object(std::size_t) {
    if (skipping()) return true;
    const auto target = value_target();
    if (!target) return false;
    switch (*target) {
      case Target::Report:
        return open(Frame::Report);
      case Target::RowElement:
        // The row exists before its members are read, so an empty object still leaves a row with
        // neither side.
        chunk().emplace_back();
        return open(Frame::Row);
      case Target::Lhs:
        row().lhs.emplace();
        // The pointer holds while the side is open, because rows and chunks are appended only when
        // an outer frame is on top again.
        side_ = &*row().lhs;
        return open(Frame::Side);
      case Target::Rhs:
        row().rhs.emplace();
        side_ = &*row().rhs;
        return open(Frame::Side);
      case Target::ChangeElement:
        side_->changes.emplace_back();
        return open(Frame::Change);
      default:
        return mismatch(*target, {Value::Object});
    }
  }

  bool key(string_t& name) {
    Open& top = stack_.back();
    if (top.frame == Frame::Skip) return true;
    const auto fields = fields_of(top.frame);
    // Stays -1 for an unknown key, which tells skipping and scalar to ignore the value.
    top.key = -1;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (name == fields[k].name) {
        // Without this a second `chunks` would add its chunks to those of the first. Unknown keys
        // may repeat.
        if (top.seen & (1u << k)) return refuse(fmt::format("duplicate field `{}`", name));
        top.seen |= 1u << k;
        top.key = static_cast<int>(k);
      }
    }
    return true;
  }

  bool end_object() {
    if (end_skip()) return true;
    const Open top = stack_.back();
    const auto fields = fields_of(top.frame);
    for (std::size_t k = 0; k < fields.size(); ++k) {
      // A change with only `start` and `highlight` has bits 0 and 2 set, so `seen` is 5, bit 1 is
      // clear and the message names `end`.
      if (fields[k].required && !(top.seen & (1u << k))) {
        return refuse(fmt::format("missing field `{}`", fields[k].name));
      }
    }
    stack_.pop_back();
    return true;
  }

  bool start_array(std::size_t) {
    if (skipping()) return true;
    const auto target = value_target();
    if (!target) return false;
    switch (*target) {
      case Target::AlignedLines:
        return open(Frame::AlignedLines);
      case Target::AlignedElement:
        report.aligned_lines.emplace_back();
        return open(Frame::AlignedPair);
      case Target::Chunks:
        return open(Frame::Chunks);
      case Target::ChunkElement:
        report.chunks.emplace_back();
        return open(Frame::Chunk);
      case Target::Changes:
        return open(Frame::Changes);
      default:
        return mismatch(*target, {Value::Array});
    }
  }

  bool end_array() {
    if (end_skip()) return true;
    // Only a pair that is too short gets this far, since value_target refuses the third element at
    // once.
    if (stack_.back().frame == Frame::AlignedPair && stack_.back().elements != 2) {
      return refuse(
          fmt::format("invalid length {}, expected a tuple of size 2", stack_.back().elements));
    }
    stack_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const json::exception& e) {
    if (error.empty()) {
      std::string_view what = e.what();
      if (const auto close = what.find("] ");
          what.starts_with("[json.exception") && close != what.npos) {
        what.remove_prefix(close + 2);
      }
      error = what;
    }
    return false;
  }

 private:
  // What the next value is to become.
  enum class Target {
    Report,
    Language,
    Status,
    AlignedLines,
    AlignedElement,
    PairElement,
    Chunks,
    ChunkElement,
    RowElement,
    Lhs,
    Rhs,
    LineNumber,
    Changes,
    ChangeElement,
    Start,
    End,
    Highlight,
    Ignored,
  };

  // The first message wins. The false result lets a callback refuse and stop the parser in one
  // return.
  bool refuse(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }

  bool open(Frame frame) {
    stack_.push_back({frame});
    return true;
  }

  // Called once for each opening bracket, because it changes state as well as answering. Arrays
  // also have key -1, so the test for a non-empty field table is what keeps their elements from
  // being skipped.
  [[nodiscard]] bool skipping() {
    if (!stack_.empty() && stack_.back().frame == Frame::Skip) {
      stack_.back().depth++;
      return true;
    }
    if (!stack_.empty() && stack_.back().key == -1 && !fields_of(stack_.back().frame).empty()) {
      // For an unknown key with the value [{"a": 1}] the first bracket pushes this frame at depth
      // 1, the brace raises it to 2, and the two closing brackets bring it to 0.
      stack_.push_back({Frame::Skip, 0, -1, 0, 1});
      return true;
    }
    return false;
  }

  bool end_skip() {
    if (stack_.back().frame != Frame::Skip) return false;
    if (--stack_.back().depth == 0) {
      // Something is left on the stack, since a skip frame is pushed only on top of an open
      // object.
      stack_.pop_back();
      stack_.back().key = -1;
    }
    return true;
  }

  // Must run exactly once per value: it uses up the key, counts pair elements and marks the root
  // as read. None means that a refusal has already been stored.
  std::optional<Target> value_target() {
    if (stack_.empty()) {
      if (done_) {
        refuse("trailing characters");
        return std::nullopt;
      }
      done_ = true;
      return Target::Report;
    }
    Open& top = stack_.back();
    const int key = top.key;
    top.key = -1;
    switch (top.frame) {
      case Frame::Report: {
        constexpr Target t[] = {Target::Language, Target::Status, Target::AlignedLines,
                                Target::Chunks};
        return key < 0 ? Target::Ignored : t[key];
      }
      case Frame::AlignedLines:
        return Target::AlignedElement;
      case Frame::AlignedPair:
        // Counted before the value is stored, so scalar finds 1 for the old index and 2 for the
        // new one.
        if (++top.elements > 2) {
          refuse("invalid length 3, expected a tuple of size 2");
          return std::nullopt;
        }
        return Target::PairElement;
      case Frame::Chunks:
        return Target::ChunkElement;
      case Frame::Chunk:
        return Target::RowElement;
      case Frame::Row:
        return key < 0 ? Target::Ignored : key == 0 ? Target::Lhs : Target::Rhs;
      case Frame::Side:
        return key < 0 ? Target::Ignored : key == 0 ? Target::LineNumber : Target::Changes;
      case Frame::Changes:
        return Target::ChangeElement;
      case Frame::Change: {
        constexpr Target t[] = {Target::Start, Target::End, Target::Highlight};
        return key < 0 ? Target::Ignored : t[key];
      }
      case Frame::Skip:
        return Target::Ignored;
    }
    return Target::Ignored;
  }

  // "or null" stands just where scalar accepts null, so the two must change together.
  static const char* expected_of(Target target) {
    switch (target) {
      case Target::Report:
        return "struct FileReport";
      case Target::Language:
      case Target::Status:
      case Target::Highlight:
        return "a string";
      case Target::AlignedLines:
      case Target::Chunks:
        return "a sequence or null";
      case Target::AlignedElement:
        return "a tuple of size 2";
      case Target::PairElement:
        return "u32 or null";
      case Target::ChunkElement:
      case Target::Changes:
        return "a sequence";
      case Target::RowElement:
        return "struct Row";
      case Target::Lhs:
      case Target::Rhs:
        return "struct SideLine or null";
      case Target::ChangeElement:
        return "struct Change";
      case Target::LineNumber:
        return "u32";
      case Target::Start:
      case Target::End:
        return "u64";
      case Target::Ignored:
        return "any value";
    }
    return "a value";
  }

  // "value" means a number outside the range, "type" a wrong kind: 5000000000 as a line number is
  // an invalid value, a string there an invalid type. A negative number is reported as a value
  // whatever the target.
  bool mismatch(Target target, const Value& value) {
    const bool wrong_value = value.kind == Value::Negative ||
                             (value.kind == Value::Unsigned &&
                              (target == Target::PairElement || target == Target::LineNumber));
    return refuse(fmt::format("invalid {}: {}, expected {}", wrong_value ? "value" : "type",
                              value.describe(), expected_of(target)));
  }

  // Stores the value and returns true, or breaks out of the switch to the mismatch at the end. An
  // ignored scalar needs no skip frame, as no closing event follows it.
  bool scalar(const Value& value) {
    if (!stack_.empty() && stack_.back().frame == Frame::Skip) return true;
    if (!stack_.empty() && stack_.back().key == -1 && !fields_of(stack_.back().frame).empty()) {
      return true;  // the value of an unknown key
    }
    const auto target = value_target();
    if (!target) return false;
    const bool is_null = value.kind == Value::Null;
    // Tested before the casts below, which would turn 4294967296 into 0.
    const bool is_u32 = value.kind == Value::Unsigned && value.number <= 0xFFFFFFFFu;
    switch (*target) {
      case Target::Language:
        if (value.kind != Value::String) break;
        report.language = value.text;
        return true;
      case Target::Status:
        if (value.kind != Value::String) break;
        report.status = value.text;
        return true;
      // Null leaves the list empty, the same as a missing key.
      case Target::AlignedLines:
      case Target::Chunks:
        if (!is_null) break;
        return true;
      case Target::PairElement: {
        if (!is_null && !is_u32) break;
        auto& pair = report.aligned_lines.back();
        auto& slot = stack_.back().elements == 1 ? pair.old_index : pair.new_index;
        if (is_u32) slot = static_cast<std::uint32_t>(value.number);
        return true;
      }
      case Target::Lhs:
      case Target::Rhs:
        if (!is_null) break;
        return true;
      case Target::LineNumber:
        if (!is_u32) break;
        side_->line_number = static_cast<std::uint32_t>(value.number);
        return true;
      case Target::Start:
      case Target::End:
        if (value.kind != Value::Unsigned) break;
        (*target == Target::Start ? side_->changes.back().start : side_->changes.back().end) =
            value.number;
        return true;
      case Target::Highlight:
        if (value.kind != Value::String) break;
        side_->changes.back().highlight = value.text;
        return true;
      case Target::Ignored:
        return true;
      default:
        break;
    }
    return mismatch(*target, value);
  }

  std::vector<ReportRow>& chunk() { return report.chunks.back(); }
  ReportRow& row() { return report.chunks.back().back(); }

  std::vector<Open> stack_;
  // Null until the first side opens; read only for values inside a side or its changes.
  SideLine* side_ = nullptr;
  bool done_ = false;
};

}  // namespace

Result<FileReport> read_difft_report(std::string_view output) {
  // The JSON reader would skip a byte order mark; only white space may come before the value.
  if (output.starts_with("\xEF\xBB\xBF")) {
    return fail("a byte order mark before the report");
  }
  ReportHandler handler;
  bool ok = false;
  try {
    // The last argument makes the parser demand the end of input after the value. Malformed text
    // comes back through parse_error as false; the catch is for what still throws, such as a
    // failed allocation.
    ok = json::sax_parse(output.begin(), output.end(), &handler, json::input_format_t::json, true);
  } catch (const std::exception& e) {
    return fail("{}", e.what());
  }
  if (!ok) {
    return fail(
        "{}", handler.error.empty() ? std::string("the report could not be read") : handler.error);
  }
  return std::move(handler.report);
}

}  // namespace drevik::diff
