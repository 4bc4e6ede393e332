#include "calculator/calculator.h"

namespace imcalc {
void print_report(Calculator&) {}
}  // namespace imcalc
