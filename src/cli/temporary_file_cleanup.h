// A result is written to a hidden temporary file beside it and renamed into place. Stopped by
// SIGINT, SIGTERM or SIGHUP half-way, the process would leave that file behind; while a
// TemporaryFileCleanup lives, those signals remove it first and then end the process as
// they would have. A signal that was ignored when it was set up (nohup) stays ignored.
#pragma once

#include <signal.h>

#include <string>

#include "files/image_files.h"

namespace decolorize {

class TemporaryFileCleanup : public TemporaryFileObserver {
 public:
  // A positive writeDelayMilliseconds holds every write that long once its temporary file
  // exists, so that a test can stop the process while it does.
  explicit TemporaryFileCleanup(int writeDelayMilliseconds = 0);
  ~TemporaryFileCleanup() override;
  TemporaryFileCleanup(const TemporaryFileCleanup&) = delete;
  TemporaryFileCleanup& operator=(const TemporaryFileCleanup&) = delete;

  void MayExist(const std::string& path) noexcept override;
  void Created() noexcept override;
  void Gone() noexcept override;

  static constexpr int kSignalCount = 3;  // SIGINT, SIGTERM, SIGHUP

 private:
  int writeDelayMilliseconds_;
  struct sigaction previous_[kSignalCount];
  bool installed_[kSignalCount] = {};
};

}  // namespace decolorize
