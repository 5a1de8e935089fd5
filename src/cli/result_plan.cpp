// The result names and the checks on them. Paths are compared as the system would resolve
// them: an input by the file it leads to, a result by the folder it lands in and its own name
// (a rename replaces a symbolic link there, not what it points to).
#include "cli/result_plan.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "files/result_path.h"

namespace decolorize {
namespace {

namespace fs = std::filesystem;

constexpr char kStandardStream[] = "-";
constexpr char kStreamFormat[] = ".png";

fs::path Resolved(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path, error);
  if (error) resolved = fs::absolute(path, error).lexically_normal();
  return resolved;
}

std::string InputKey(const std::string& input) { return Resolved(input).string(); }

std::string ResultKey(const std::string& result) {
  const fs::path path(result);
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return Resolved(path).string();
  return (Resolved(path.parent_path().empty() ? fs::path(".") : path.parent_path()) / name).string();
}

std::string QuotedPath(const std::string& path) { return path == kStandardStream ? "standard input" : "'" + path + "'"; }

// The result of one input by the settings, before any check.
FileJob JobFor(const std::string& input, const Settings& settings) {
  FileJob job;
  job.input = input;
  job.format.quality = settings.quality;
  const std::string chosenExtension = settings.format.empty() ? "" : "." + settings.format;
  const bool oneInput = settings.inputs.size() == 1;
  if (settings.output == kStandardStream || (input == kStandardStream && settings.output.empty())) {
    job.result = kStandardStream;
    const std::string ownExtension = input == kStandardStream ? "" : SplitPath(input).extension;
    job.format.extension = !chosenExtension.empty() ? chosenExtension
                           : ownExtension.size() > 1 ? ownExtension
                                                     : kStreamFormat;
    return job;
  }
  if (!settings.output.empty() && oneInput && !HasTemplateFields(settings.output)) {
    job.result = settings.output;
  } else {
    PathParts parts = input == kStandardStream ? PathParts{"", "", "stdin", ""} : SplitPath(input);
    if (!settings.folder.empty()) {
      parts.drive.clear();
      parts.directory = settings.folder;
      if (parts.directory.back() != '/') parts.directory += '/';
    }
    const std::string pattern = settings.output.empty() ? kDefaultResultTemplate : settings.output;
    job.result = ExpandResultTemplate(pattern, parts, chosenExtension.empty() ? parts.extension : chosenExtension);
  }
  job.format.extension = chosenExtension.empty() ? SplitPath(job.result).extension : chosenExtension;
  return job;
}

}  // namespace

std::vector<FileJob> PlanResults(const Settings& settings) {
  std::vector<FileJob> jobs;
  std::map<std::string, std::string> inputs;  // resolved path -> the input as given
  for (const std::string& input : settings.inputs) {
    const std::string key = input == kStandardStream ? kStandardStream : InputKey(input);
    if (input == kStandardStream && inputs.count(key) != 0) {
      throw PlanError("standard input ('-') is named more than once");
    }
    inputs.emplace(key, input);
    jobs.push_back(JobFor(input, settings));
  }
  if (settings.output == kStandardStream && jobs.size() > 1) {
    throw PlanError("-o - writes one result to standard output, but " + std::to_string(jobs.size()) +
                    " inputs are named");
  }
  std::map<std::string, std::string> results;  // resolved result path -> its input
  for (const FileJob& job : jobs) {
    if (job.toStandardOutput()) continue;
    const std::string key = ResultKey(job.result);
    const auto input = inputs.find(key);
    if (input != inputs.end()) {
      throw PlanError("the result '" + job.result + "' of " + QuotedPath(job.input) + " would replace the input " +
                      QuotedPath(input->second));
    }
    const auto earlier = results.emplace(key, job.input);
    if (!earlier.second) {
      throw PlanError(QuotedPath(earlier.first->second) + " and " + QuotedPath(job.input) +
                      " would both be written to '" + job.result + "'");
    }
  }
  return jobs;
}

}  // namespace decolorize
