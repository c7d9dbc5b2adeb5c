// tokenize_probe SERVICE_URL URL: exchanges URL at the token service exactly as the stub's jobs
// do and prints the address they would download from. Exit code 0 when it was exchanged.
#include <cstdio>
#include <string>

#include "stub/telemetry/tokenizer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("Usage: tokenize_probe SERVICE_URL URL\n", stderr);
    return 2;
  }
  std::string url = argv[2];
  const bool exchanged = stubframework::core::TokenizeUrl(url, argv[1]);
  std::printf("%s\n", url.c_str());
  return exchanged ? 0 : 1;
}
