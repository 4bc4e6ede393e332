#include "calculator/calculator.h"

namespace imcalc {
void show_banner(Calculator&) {}
void show_introduction(Calculator&) {}
}  // namespace imcalc
