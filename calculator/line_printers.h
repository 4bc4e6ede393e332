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

class ScreenPrinter : public LinePrinter {
 public:
  explicit ScreenPrinter(Console& console) : console_(console) {}
  void print(std::string_view text, bool end_line, unsigned line) override;

 private:
  Console& console_;
};

class PaperPrinter : public LinePrinter {
 public:
  explicit PaperPrinter(Console& console) : console_(console) {}
  void print(std::string_view text, bool end_line, unsigned line) override;

 private:
  Console& console_;
};

// One whole line of fixed text on the screen, moved to a fresh line first when it would run
// past column 80. An empty line is only a line end.
void print_fitted_line(Console& console, std::string_view text, unsigned line = 0);

}  // namespace imcalc
