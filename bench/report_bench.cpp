/*
 * Times one full printed report at order 99. The console and its virtual devices are built fresh
 * in each iteration, so no state carries over between runs. The calculator writes its rows through
 * PrinterPage into a spooler that only counts them, and the items reported are sheets, summed over
 * all iterations.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "calculator/calculator.h"
#include "platform/printer_page.h"
#include "tests/support/headless.h"

namespace imcalc {
namespace {

// Counts the sheets it is handed and keeps none, so memory stays flat over a long report.
class CountingSpooler : public Spooler {
 public:
  // Answers taken for every sheet, so the page never meets a refusal or a retry and the time is
  // the report's own.
  PrintResult send_sheet(const Sheet& sheet, std::string_view) override {
    ++sheets;
    benchmark::DoNotOptimize(sheet.lines.data());
    return PrintOutcome::taken;
  }
  std::int64_t sheets = 0;
};

// Order 99 with every product inside: 200,000 rows, 5,000 sheets of 40 rows.
void BM_ReportFiveThousandSheets(benchmark::State& state) {
  std::int64_t sheets = 0;
  for (auto _ : state) {
    Requests requests;
    KeyBuffer keys;
    SharedScreen shared_screen;
    VirtualClock clock;
    KeyWaits key_waits;
    CountingBeeper beeper;
    PresetBoxes boxes;
    ThrowingProcessEnd process_end;
    CountingSpooler spooler;
    PrinterPage printer_page{clock, spooler};
    Console console(ConsoleDevices{requests,
                                   clock,
                                   {keys, key_waits},
                                   shared_screen,
                                   printer_page,
                                   beeper,
                                   boxes,
                                   process_end});
    Calculator calc{console};
    calc.data.transmitter_mhz = {1, 2, 3, 4, 5};
    calc.data.uplink_mhz = 5000;
    calc.data.window_mhz = 10000;
    calc.data.harmonic_order = 99;
    update_window_edges(calc.data);
    print_report(calc);
    // The last sheet may still be pending when the listing ends; sending it here makes the count
    // whole, 5,000 per run.
    printer_page.send_if_pending();
    sheets += spooler.sheets;
  }
  state.SetItemsProcessed(sheets);
  state.SetLabel("items = sheets");
}
BENCHMARK(BM_ReportFiveThousandSheets)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace imcalc
