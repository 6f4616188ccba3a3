// Warnings the library tells on the standard error stream as it reads (a record cut short left out).
// A caller that may refuse the file it reads holds them while it checks it, and tells them only when
// it goes on: a refusal then says, in its own one line, what the warning would have told.
#pragma once

#include <string>
#include <vector>

// Tells the warning line (its text without the newline), or holds it while a FzelHeldWarnings lives.
void fzel_warn(const std::string& line);

class FzelHeldWarnings {
 public:
  FzelHeldWarnings();
  // Drops what it holds that release() did not tell.
  ~FzelHeldWarnings();
  FzelHeldWarnings(const FzelHeldWarnings&) = delete;
  FzelHeldWarnings& operator=(const FzelHeldWarnings&) = delete;

  // Tells the warnings held, in their order, and holds no more.
  void release();

 private:
  bool held_ = true;
};
