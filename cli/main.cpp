/*
 * Passes the arguments after the program name to CommandLine and exits with its result.
 */
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return fa::cli::CommandLine(std::cout, std::cerr).Run(args);
}
