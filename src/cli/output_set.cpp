// Staging, committing and removing the files of one input.
#include "cli/output_set.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace decolorize {

namespace fs = std::filesystem;

OutputSet::~OutputSet() {
  if (committed_) return;
  staged_.clear();  // each staged file removes its temporary
  RemoveMadeFolders();
}

void OutputSet::AddFolder(const std::string& folder) {
  // The folders from the outermost missing one in: the ones this call makes.
  std::vector<std::string> missing;
  std::error_code error;
  for (fs::path path = fs::path(folder).lexically_normal(); !path.empty() && !fs::exists(path, error);
       path = path.parent_path()) {
    if (path == path.parent_path()) break;
    missing.insert(missing.begin(), path.string());
  }
  fs::create_directories(folder, error);
  for (const std::string& made : missing) {
    if (fs::is_directory(made)) madeFolders_.push_back(made);
  }
  if (error) throw IoError("decolorize: cannot create the folder '" + folder + "': " + error.message());
}

void OutputSet::Add(const std::string& path, const std::vector<unsigned char>& bytes) {
  Staged staged;
  staged.tracking = std::make_unique<TrackedTemporaryFile>(writeDelayMilliseconds_);
  staged.file = std::make_unique<StagedFile>(path, bytes, staged.tracking.get());
  staged_.push_back(std::move(staged));
}

void OutputSet::AddImage(const std::string& path, const Image& image) { Add(path, EncodeImage(path, image)); }

void OutputSet::Commit() {
  for (size_t i = 0; i < staged_.size(); ++i) {
    try {
      staged_[i].file->Commit();
    } catch (...) {
      for (size_t done = 0; done < i; ++done) ::unlink(staged_[done].file->Path().c_str());
      throw;
    }
  }
  committed_ = true;
  staged_.clear();
}

void OutputSet::RemoveMadeFolders() noexcept {
  // Innermost first; a folder that holds something else by now stays.
  for (auto folder = madeFolders_.rbegin(); folder != madeFolders_.rend(); ++folder) ::rmdir(folder->c_str());
  madeFolders_.clear();
}

}  // namespace decolorize
