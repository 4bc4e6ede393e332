#include "calculator/calculator.h"

namespace imcalc {
void review_inputs(Calculator&) {}
}  // namespace imcalc
