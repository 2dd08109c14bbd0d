// A worker process of the concurrency test: runs RunStressWorker on the
// database the descriptor names and writes its record to a file.
//   fastatus_stress_worker DSN CONNECT_STRING WORKER SEED SECONDS OUT_FILE
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "StressRecord.h"
#include "components/DefaultComponents.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::cerr << "usage: " << argv[0] << " DSN CONNECT_STRING WORKER SEED SECONDS OUT_FILE\n";
    return 2;
  }
  try {
    fa::DefaultComponents::Register();
    const fa::test::StressRecord record =
        fa::test::RunStressWorker(argv[1], argv[2], std::stoi(argv[3]),
                                  static_cast<unsigned>(std::stoul(argv[4])), std::stod(argv[5]));
    std::ofstream out(argv[6]);
    record.Save(out);
    return out ? 0 : 1;
  } catch (const std::exception& error) {
    // Anything but a refusal by the component ends the worker: the test
    // reports the exit status and this message.
    std::cerr << "worker " << argv[3] << ": " << error.what() << "\n";
    return 1;
  }
}
