#include "calculator/calculator.h"

namespace imcalc {
void list_on_monitor(Calculator&) {}
}  // namespace imcalc
