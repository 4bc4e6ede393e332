#pragma once

#include "calculator/result_row.h"
#include "calculator/search_data.h"

namespace imcalc {

class Console;

// Receives the rows of one search: begin_listing once, take_row for every product inside
// the window, in the order found, end_listing once.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void begin_listing() = 0;
  // May take as long as it needs (the screen listing waits for its page pause here).
  virtual void take_row(const ResultRow& row) = 0;
  virtual void end_listing() = 0;
};

// Forms every product of the search in single precision and hands each one inside the
// window to the sink at once, passing a check point between any two products.
void run_im_search(const SearchData& data, RowSink& sink, Console& console);

}  // namespace imcalc
