/*
 * Checks how ComponentRegistry makes objects from text identifiers. The tests register a factory
 * through a ScopedRegistration, which holds until its block ends and then brings back the factory
 * it replaced. CreateAs runs the factory and returns the object as the wanted type, or raises a
 * ComError.
 */
#include "runtime/ComponentRegistry.h"

#include <gtest/gtest.h>

namespace fa {
namespace {

class Greeter : public Object {
 public:
  virtual std::string Greet() const { return "default"; }
};
class LoudGreeter : public Greeter {
 public:
  std::string Greet() const override { return "LOUD"; }
};

TEST(ComponentRegistry, CreatesByIdentifierWithoutRegardToCase) {
  ScopedRegistration registration("Test.Greeter", [] { return std::make_shared<Greeter>(); });
  auto greeter = ComponentRegistry::Instance().CreateAs<Greeter>("TEST.greeter");
  EXPECT_EQ(greeter->Greet(), "default");
  EXPECT_NE(greeter, ComponentRegistry::Instance().CreateAs<Greeter>("Test.Greeter"))
      << "every creation gives a new object";
}

TEST(ComponentRegistry, ScopedRegistrationReplacesAndRestores) {
  ScopedRegistration outer("Test.Greeter2", [] { return std::make_shared<Greeter>(); });
  {
    ScopedRegistration inner("Test.Greeter2", [] { return std::make_shared<LoudGreeter>(); });
    EXPECT_EQ(ComponentRegistry::Instance().CreateAs<Greeter>("Test.Greeter2")->Greet(), "LOUD");
  }
  EXPECT_EQ(ComponentRegistry::Instance().CreateAs<Greeter>("Test.Greeter2")->Greet(), "default");
}

TEST(ComponentRegistry, MissingOrWrongComponentRaises429) {
  // "Test.Nothing" has no factory, while "Test.Greeter3" has one whose plain Object is no Greeter.
  // Both must give the same error number.
  for (const char* id : {"Test.Nothing", "Test.Greeter3"}) {
    ScopedRegistration registration("Test.Greeter3", [] { return std::make_shared<Object>(); });
    try {
      (void)ComponentRegistry::Instance().CreateAs<Greeter>(id);
      FAIL() << id;
    } catch (const ComError& error) {
      EXPECT_EQ(error.Number(), 429) << id;
    }
  }
}

}  // namespace
}  // namespace fa
