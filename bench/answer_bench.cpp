#include <benchmark/benchmark.h>

#include <string>

#include "platform/answer_reader.h"
#include "tests/support/headless.h"

namespace imcalc {
namespace {

// The cost of one key of an answer: poll, take, echo, check the whole entry, set the value.
void answer_keys(benchmark::State& state, std::string_view keys) {
  HeadlessConsole hc;
  float value = 0;
  for (auto _ : state) {
    hc.type(keys);
    hc.console.locate_cursor(1, 1);
    read_input_value(hc.console, value);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
  state.SetLabel("items = keys");
}

void BM_AnswerAcceptedKeys(benchmark::State& state) {
  answer_keys(state, "146.94005\r");
}
BENCHMARK(BM_AnswerAcceptedKeys);

// Each refused key takes the redraw through the two copies of the screen.
void BM_AnswerRefusedKeys(benchmark::State& state) {
  answer_keys(state, "1+ ,.E5D\r");
}
BENCHMARK(BM_AnswerRefusedKeys);

}  // namespace
}  // namespace imcalc
