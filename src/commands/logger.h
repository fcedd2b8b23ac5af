// The printer through which every command writes its normal output to
// the stream its factory gives (standard output in the process): no
// prefix, no time stamp.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "base/output_stream.h"

namespace morva::commands {

class ConsoleLogger {
 public:
  explicit ConsoleLogger(OutputStream& out) : out_(&out) {}

  // The stream it writes to, for output streamed in pieces (tables).
  OutputStream& stream() const { return *out_; }

  // Writes text, then a newline unless text already ends in one.
  void Print(std::string_view text) const;
  // Print of a printf-style formatted text.
  void Printf(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // Writes the operands separated by single blanks, then a newline.
  // Println() writes an empty line.
  template <class... Operands>
  void Println(const Operands&... operands) const {
    std::string line;
    [[maybe_unused]] bool first = true;
    ((appendOperand(line, first, operands)), ...);
    line += '\n';
    write(line);
  }

 private:
  template <class T>
  static void appendOperand(std::string& line, bool& first, const T& operand) {
    if (!first) line += ' ';
    first = false;
    if constexpr (std::is_same_v<T, bool>) {
      line += operand ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
      static_assert(!std::is_same_v<T, char>, "print a character as a text");
      line += std::to_string(operand);
    } else {
      line += std::string_view(operand);
    }
  }
  // A failed write stays with the stream, which fails the command at its end.
  void write(std::string_view text) const { IgnoreError(out_->Write(text)); }

  OutputStream* out_;
};

}  // namespace morva::commands
