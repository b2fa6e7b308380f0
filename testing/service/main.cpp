// kandro-test-service: the loopback service as a program, for tests that run
// a client in another process. Usage:
//   kandro-test-service TOKEN=USER [TOKEN=USER ...]
// Prints "ws 127.0.0.1:<port>" on one line, then serves until standard input
// closes.
#include <iostream>
#include <string>

#include "testing/service/test_service.h"

int main(int argc, char** argv) {
  kandro::testing::ServiceOptions opts;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::cerr << "usage: kandro-test-service TOKEN=USER [TOKEN=USER ...]\n";
      return 2;
    }
    opts.tokens[arg.substr(0, eq)] = arg.substr(eq + 1);
  }
  kandro::testing::TestService service(std::move(opts));
  std::cout << "ws " << service.wsAddr() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
