/*
 * Takes an optional --sheets directory, reads the whole key script from standard input and runs a
 * TranscriptDriver that writes to standard output; a bad argument, a missing directory or a
 * ScriptError each give exit status 2.
 */
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "tools/transcript_driver.h"

int main(int argc, char** argv) {
  std::optional<std::filesystem::path> sheets_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A trailing --sheets with no value fails the i + 1 check and ends with the usage message.
    if (arg == "--sheets" && i + 1 < argc) {
      sheets_dir = argv[++i];
    } else {
      std::cerr << "usage: imcalc-transcript [--sheets DIR] < keys.txt > transcript.txt\n";
      return 2;
    }
  }
  if (sheets_dir && !std::filesystem::is_directory(*sheets_dir)) {
    std::cerr << "imcalc-transcript: " << sheets_dir->string() << " is not a directory\n";
    return 2;
  }
  std::ios::sync_with_stdio(false);
  const std::string script{std::istreambuf_iterator<char>(std::cin), {}};
  try {
    imcalc::TranscriptDriver driver(script, std::cout, sheets_dir);
    return driver.run();
  } catch (const imcalc::ScriptError& error) {
    // The transcript written so far goes out before the error message.
    std::cout.flush();
    std::cerr << "imcalc-transcript: " << error.what() << "\n";
    return 2;
  }
}
