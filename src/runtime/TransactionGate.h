// A check that a call's transaction must see passed before anything read
// in it is handed out: the call's access check, whose question goes out
// with the call's first statements and whose answer is judged before any
// other answer is looked at.
#pragma once

namespace fa {

class TransactionGate {
 public:
  virtual ~TransactionGate() = default;
  // Whether the gate's answer has come back. Answers come in the order
  // their statements were held, so until it has, nothing held after it
  // has been answered either, and there is nothing to keep back yet.
  [[nodiscard]] virtual bool Answered() const = 0;
  // Judges the answer, sending what is held up to it if it has not come
  // back yet. Raises the refusal when the gate stays shut.
  virtual void Pass() = 0;
};

}  // namespace fa
