#include <csignal>

#include "entry/entry.hpp"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  return drevik::entry::run(argc, argv);
}
