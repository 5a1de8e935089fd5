// The files one input of a run writes (its result, its comparison picture, its dump) succeed
// or fail together: each is staged whole under a temporary name beside its place, known to
// the signal clean-up, and only once all of them are complete are they renamed into place.
// A failure on the way, or the end of the set without a commit, removes what was staged and
// the folders the set made, so that nothing of the input's outputs is left behind.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/image.h"

#include "cli/temporary_file_cleanup.h"
#include "files/image_files.h"

namespace decolorize {

class OutputSet {
 public:
  // writeDelayMilliseconds: the test hook of TrackedTemporaryFile.
  explicit OutputSet(int writeDelayMilliseconds = 0) : writeDelayMilliseconds_(writeDelayMilliseconds) {}
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Makes the folder and its missing parents now; those it made go again unless committed.
  // Throws IoError naming the folder and the reason.
  void AddFolder(const std::string& folder);
  // Stages the bytes, or the image encoded by its path's extension, as the file at path.
  // Throws IoError naming the path and the reason.
  void Add(const std::string& path, const std::vector<unsigned char>& bytes);
  void AddImage(const std::string& path, const Image& image);

  // Renames every staged file into place, in the order added. When one cannot be, the ones
  // already renamed are removed with the others, and its IoError is thrown.
  void Commit();

 private:
  struct Staged {
    std::unique_ptr<TrackedTemporaryFile> tracking;  // outlives the file, which reports to it
    std::unique_ptr<StagedFile> file;
  };

  void RemoveMadeFolders() noexcept;

  int writeDelayMilliseconds_;
  std::vector<Staged> staged_;
  std::vector<std::string> madeFolders_;  // outermost first
  bool committed_ = false;
};

}  // namespace decolorize
