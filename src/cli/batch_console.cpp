// The ordered lines and the progress line. Lines of the first unfinished file are written at
// once, those of later files are kept until every file before them has finished. A ticker
// thread redraws the progress line a few times a second, so that the clock and the step of a
// long file move between the conversion's own reports.
#include "cli/batch_console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/image_files.h"

namespace decolorize {
namespace {

using Clock = std::chrono::steady_clock;

// A file's step is shown once it has taken this long, so that quick files never flicker.
constexpr auto kStepShownAfter = std::chrono::milliseconds(500);
constexpr auto kTickInterval = std::chrono::milliseconds(200);
constexpr char kEraseLine[] = "\r\033[K";

std::string Duration(Clock::duration duration) {
  const long seconds = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
  return text;
}

bool WriteText(int fd, const std::string& text) {
  return WriteAllBytes(fd, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace

BatchConsole::BatchConsole(size_t files, bool showProgress, bool batch)
    : files_(files), showProgress_(showProgress), batch_(batch), start_(Clock::now()) {
  if (!showProgress_) return;
  std::lock_guard<std::mutex> hold(lock_);
  Redraw(true);
  ticker_ = std::thread([this] { Tick(); });
}

BatchConsole::~BatchConsole() { Close(); }

void BatchConsole::Close() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_) return;
    stopping_ = true;
    Erase();
  }
  tick_.notify_all();
  if (ticker_.joinable()) ticker_.join();
}

int BatchConsole::Echo(size_t index, const std::string& line) { return Emit(index, Line{false, line + "\n"}); }

void BatchConsole::Message(size_t index, const std::string& line) { Emit(index, Line{true, line + "\n"}); }

void BatchConsole::Step(size_t index, const std::string& name, const char* step, double fraction) {
  std::lock_guard<std::mutex> hold(lock_);
  FileState& file = files_[index];
  if (!file.started) {
    file.started = true;
    file.startedAt = Clock::now();
  }
  file.name = name;
  file.step = step;
  file.fraction = fraction;
  Redraw(false);
}

void BatchConsole::Finish(size_t index, bool converted) {
  std::lock_guard<std::mutex> hold(lock_);
  files_[index].finished = true;
  ++(converted ? converted_ : failed_);
  FlushFinished();
  Redraw(true);
}

int BatchConsole::Emit(size_t index, Line line) {
  std::lock_guard<std::mutex> hold(lock_);
  if (index != head_) {
    files_[index].pending.push_back(std::move(line));
    return 0;
  }
  Erase();
  const int error = Write(line);
  Redraw(true);
  return error;
}

int BatchConsole::Write(const Line& line) {
  if (line.toStandardError) {
    std::fflush(stderr);
    WriteText(STDERR_FILENO, line.text);
    return 0;
  }
  std::fflush(stdout);
  return WriteText(STDOUT_FILENO, line.text) ? 0 : errno;
}

// Writes what the files after a finished head kept, up to the next one still running.
void BatchConsole::FlushFinished() {
  while (head_ < files_.size() && files_[head_].finished) {
    ++head_;
    if (head_ == files_.size()) break;
    FileState& next = files_[head_];
    if (next.pending.empty()) continue;
    Erase();
    for (const Line& line : next.pending) {
      const int error = Write(line);
      if (error != 0 && !outputFailed_) {
        outputFailed_ = true;
        WriteText(STDERR_FILENO,
                  std::string("decolorize: cannot write to standard output: ") + std::strerror(error) + "\n");
      }
    }
    next.pending.clear();
  }
}

std::string BatchConsole::ProgressText(Clock::time_point now) const {
  std::string text;
  const size_t done = converted_ + failed_;
  if (batch_) {
    text = std::to_string(done) + "/" + std::to_string(files_.size()) + " files, " + Duration(now - start_) +
           " elapsed";
    if (done > 0 && done < files_.size()) {
      text += ", about " + Duration((now - start_) / done * (files_.size() - done)) + " left";
    }
  }
  // The step of the first file still running, once it has run a while.
  for (size_t index = head_; index < files_.size(); ++index) {
    const FileState& file = files_[index];
    if (file.finished || !file.started) continue;
    if (now - file.startedAt >= kStepShownAfter) {
      if (!text.empty()) text += " | ";
      text += file.name + ": " + file.step + " (" + std::to_string(static_cast<int>(file.fraction * 100)) + "%)";
    }
    break;
  }
  return text;
}

void BatchConsole::Redraw(bool force) {
  if (!showProgress_ || stopping_) return;
  const Clock::time_point now = Clock::now();
  const std::string text = ProgressText(now);
  if (!force && text == lastDrawn_) return;
  if (text.empty()) {
    Erase();
    return;
  }
  WriteText(STDERR_FILENO, kEraseLine + text);
  drawn_ = true;
  lastDrawn_ = text;
  lastDraw_ = now;
}

void BatchConsole::Erase() {
  if (!drawn_) return;
  WriteText(STDERR_FILENO, kEraseLine);
  drawn_ = false;
  lastDrawn_.clear();
}

void BatchConsole::Tick() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stopping_) {
    tick_.wait_for(hold, kTickInterval);
    if (!stopping_) Redraw(false);
  }
}

}  // namespace decolorize
