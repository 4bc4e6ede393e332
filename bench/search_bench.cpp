/*
 * Times the intermodulation search at order 99 in four ways: into a sink that drops each row, once
 * with no product inside the window and once with all of them; as a bare loop of the same
 * arithmetic, which marks the floor; and as a listing drawn row by row on the headless screen.
 * Each counts 200,000 products per iteration, so their rates compare directly.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>

#include "calculator/calculator.h"
#include "calculator/im_search.h"
#include "tests/support/headless.h"

namespace imcalc {
namespace {

// Ten transmitter pairs, a sum and a difference for each, with m and n each from 0 to 99: 10 × 2 ×
// 100 × 100.
constexpr std::int64_t products_at_order_99 = 20 * 100 * 100;

SearchData order_99(float uplink_mhz, float window_mhz) {
  SearchData data;
  data.transmitter_mhz = {1, 2, 3, 4, 5};
  data.uplink_mhz = uplink_mhz;
  data.window_mhz = window_mhz;
  data.harmonic_order = 99;
  update_window_edges(data);
  return data;
}

// Every product of 1..5 MHz at order 99 lies between 0 and 990 MHz.
SearchData all_inside() {
  return order_99(5000, 10000);
}
SearchData none_inside() {
  return order_99(5000, 1);
}

class NullSink : public RowSink {
 public:
  void begin_listing() override {}
  void take_row(const ResultRow& row) override { benchmark::DoNotOptimize(row); }
  void end_listing() override {}
};

void search_into_null_sink(benchmark::State& state, const SearchData& data) {
  HeadlessConsole hc;
  NullSink sink;
  // One console serves every iteration; only run_im_search is inside the timed loop.
  for (auto _ : state) run_im_search(data, sink, hc.console);
  state.SetItemsProcessed(state.iterations() * products_at_order_99);
}

void BM_SearchNoneInside(benchmark::State& state) {
  search_into_null_sink(state, none_inside());
}
BENCHMARK(BM_SearchNoneInside);

void BM_SearchAllInsideNullSink(benchmark::State& state) {
  search_into_null_sink(state, all_inside());
}
BENCHMARK(BM_SearchAllInsideNullSink);

// The same products and window tests with no check point and no sink: the floor.
void BM_BareLoop(benchmark::State& state) {
  const SearchData data = all_inside();
  constexpr std::array<std::array<int, 2>, 10> pairs{
      {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}};
  for (auto _ : state) {
    std::uint32_t inside = 0;
    for (float m = 0; m <= data.harmonic_order; m += 1) {
      for (float n = 0; n <= data.harmonic_order; n += 1) {
        for (const auto& [i, j] : pairs) {
          const float a = m * data.transmitter_mhz[i];
          const float b = n * data.transmitter_mhz[j];
          for (const float v : {a + b, a - b}) {
            // The same sign-bit clear as the search, so 0 × 1 − 0 × 2, which is minus zero, tests
            // as plus zero.
            const float im = std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) & 0x7fffffffU);
            inside += (im >= data.window_low_mhz && im <= data.window_high_mhz) ? 1U : 0U;
          }
        }
      }
    }
    // Without a use of the count, the compiler could drop the whole loop.
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * products_at_order_99);
}
BENCHMARK(BM_BareLoop);

// Every product listed on the headless screen; "X" at the first pause lets the rest scroll.
void BM_ListAllInsideOnScreen(benchmark::State& state) {
  for (auto _ : state) {
    // Building the console and typing the keys ahead stay out of the time; only the listing is
    // measured.
    state.PauseTiming();
    auto hc = std::make_unique<HeadlessConsole>();
    Calculator calc{hc->console};
    calc.data = all_inside();
    hc->type("X\r");
    state.ResumeTiming();
    list_on_monitor(calc);
  }
  state.SetItemsProcessed(state.iterations() * products_at_order_99);
  state.SetLabel("items = listed rows");
}
BENCHMARK(BM_ListAllInsideOnScreen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace imcalc
