#pragma once

namespace imcalc {

// The line numbers that an error box names ("Line: 3010 (in main module)") for the steps
// that can raise one: each is the number of the program line that holds the step, by
// thousands the review (1000), the screen listing (2000), a result row (3000), the page
// heading (4000) and the printed report (5000). Unnumbered steps pass 0.
namespace step_line {

// The review's value of item 1 to 8.
constexpr unsigned review_value(int item) {
  return 1010 + 10 * static_cast<unsigned>(item);
}

inline constexpr unsigned listing_clear = 2010;
inline constexpr unsigned listing_header = 2020;
inline constexpr unsigned listing_header_gap = 2030;
inline constexpr unsigned page_pause_gap = 2040;
inline constexpr unsigned page_pause_prompt = 2050;
inline constexpr unsigned page_clear = 2060;
inline constexpr unsigned listing_no_products = 2090;

inline constexpr unsigned row_im = 3010;
inline constexpr unsigned row_multiplier_m = 3020;
inline constexpr unsigned row_first = 3030;
inline constexpr unsigned row_multiplier_n = 3040;
inline constexpr unsigned row_second = 3050;
inline constexpr unsigned row_order = 3060;

inline constexpr unsigned heading_top = 4000;  // the heading's first four lines: 4000 to 4003
// The page's value of item 1 to 8.
constexpr unsigned heading_value(int item) {
  return 4000 + 10 * static_cast<unsigned>(item);
}
inline constexpr unsigned heading_bottom = 4090;  // its last four lines: 4090 to 4093

inline constexpr unsigned report_start = 5010;
inline constexpr unsigned report_screen_clear = 5020;
inline constexpr unsigned report_form_feed = 5030;
inline constexpr unsigned report_next_sheet = 5031;
inline constexpr unsigned report_no_products = 5050;
inline constexpr unsigned report_end_mark = 5060;
inline constexpr unsigned report_end_clear = 5070;
inline constexpr unsigned report_no_products_prompt = 5080;

}  // namespace step_line

}  // namespace imcalc
