#pragma once

#include <string_view>

namespace imcalc {

class Console;

// The print operation of one output: the text screen or the printer page. `line` names the
// step in an error box.
class LinePrinter {
 public:
  virtual ~LinePrinter() = default;
  virtual void print(std::string_view text, bool end_line, unsigned line) = 0;
};

// The print operation of the console's text screen or of its printer page.
class ConsolePrinter : public LinePrinter {
 public:
  enum class Output { screen, paper };
  ConsolePrinter(Console& console, Output output) : console_(console), output_(output) {}
  void print(std::string_view text, bool end_line, unsigned line) override;

 private:
  Console& console_;
  Output output_;
};

// One whole line of fixed text on the screen, moved to a fresh line first when it would run
// past column 80. An empty line is only a line end.
void print_fitted_line(Console& console, std::string_view text, unsigned line = 0);

}  // namespace imcalc
