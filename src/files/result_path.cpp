// Path splitting by the classic drive/directory/name/extension rules. In UTF-8 no byte of
// a multi-byte character is a slash, a backslash or a dot, so the bytes are taken singly.
#include "files/result_path.h"

#include <utility>

namespace decolorize {

PathParts SplitPath(const std::string& path) {
  PathParts parts;
  std::string::size_type restStart = 0;
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = path.substr(0, 2);
    restStart = 2;
  }
  const std::string rest = path.substr(restStart);

  const std::string::size_type lastSeparator = rest.find_last_of("/\\");
  const std::string::size_type fileStart =
      lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
  parts.directory = rest.substr(0, fileStart);

  const std::string file = rest.substr(fileStart);
  const std::string::size_type lastDot = file.rfind('.');
  if (lastDot == std::string::npos) {
    parts.baseName = file;
  } else {
    parts.baseName = file.substr(0, lastDot);
    parts.extension = file.substr(lastDot);
  }
  return parts;
}

std::string ResultPathFor(const PathParts& parts) {
  return parts.drive + parts.directory + parts.baseName + "_result" + parts.extension;
}

void ConversionPaths::SetInputPath(std::string path) {
  inputPath = std::move(path);
  const PathParts parts = SplitPath(inputPath);
  drive = parts.drive;
  directory = parts.directory;
  baseName = parts.baseName;
  extension = parts.extension;
  resultPath = ResultPathFor(parts);
}

}  // namespace decolorize
