// The stub's own telemetry clients on the command line, for the services' tests:
//   telemetry_probe token SERVICE_URL URL   exchanges URL as the jobs do and prints the address
//                                           they would download from; 0 when it was exchanged
//   telemetry_probe send BASE VERB PATH     sends standard input as a report body as the
//                                           reports do; 0 when the whole request went out
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "stub/telemetry/messageclient.h"
#include "stub/telemetry/tokenizer.h"

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "token" && argc == 4) {
    std::string url = argv[3];
    const bool exchanged = stubframework::core::TokenizeUrl(url, argv[2]);
    std::printf("%s\n", url.c_str());
    return exchanged ? 0 : 1;
  }
  if (command == "send" && argc == 5) {
    const std::string body{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    bool answered = false;
    const bool sent = stubframework::core::MessageClient(argv[2]).Send(body, argv[4], argv[3], &answered);
    return sent && answered ? 0 : 1;
  }
  std::fputs("Usage: telemetry_probe token SERVICE_URL URL | send BASE VERB PATH < BODY\n", stderr);
  return 2;
}
