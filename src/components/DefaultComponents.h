// Registration of the default outside components.
#pragma once

namespace fa {

class DefaultComponents {
 public:
  // Registers the default security, log, profile, numbering, error
  // classifier, message loader and shared property components under their
  // program identifiers, each only where nothing is registered yet, so a
  // host's own components stay. Runs its work once per process.
  static void Register();
};

}  // namespace fa
