// Finding and opening a plug-in: beside the library or Python module that holds this code, or
// beside the program, or in the library folder next to either (an installed tree, wherever it
// was moved), or where it was installed. The first one found is the one used.
#include "files/plugins.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "files/image_files.h"

namespace decolorize {
namespace {

std::string FolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos || slash == 0 ? "" : file.substr(0, slash);
}

// The folders of the file this code is part of (a shared library or a Python module, as the
// loader opened it; for the program itself the loader only knows argv[0]) and of the program.
std::vector<std::string> OwnFolders() {
  std::vector<std::string> folders;
  Dl_info info {};
  if (dladdr(reinterpret_cast<void*>(&FolderOf), &info) != 0 && info.dli_fname != nullptr &&
      info.dli_fname[0] == '/') {
    folders.push_back(FolderOf(info.dli_fname));
  }
  char program[4096];
  const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
  if (length > 0) {
    const std::string folder = FolderOf(std::string(program, static_cast<size_t>(length)));
    if (folders.empty() || folders.front() != folder) folders.push_back(folder);
  }
  return folders;
}

std::vector<std::string> Candidates() {
  std::vector<std::string> folders;
  for (const std::string& own : OwnFolders()) {
    if (own.empty()) continue;
    folders.push_back(own);
    folders.push_back(own + "/../" DECOLORIZE_INSTALL_LIBDIR "/decolorize");
  }
  folders.push_back(DECOLORIZE_INSTALL_FULL_LIBDIR "/decolorize");
  return folders;
}

struct Loaded {
  const void* table = nullptr;
  std::string whyNot;
};

// Each plug-in exports a function of this type by the name its caller gives.
using PluginEntry = const void* (*)();

Loaded Load(const std::string& file, const std::string& entryName) {
  Loaded loaded;
  std::string looked;
  for (const std::string& folder : Candidates()) {
    const std::string path = folder + "/" + file;
    if (::access(path.c_str(), F_OK) != 0) {
      looked += (looked.empty() ? "" : ", ") + folder;
      continue;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = dlerror();
      loaded.whyNot = reason != nullptr ? reason : path + ": cannot be opened";
      return loaded;
    }
    const auto entry = reinterpret_cast<PluginEntry>(dlsym(handle, entryName.c_str()));
    if (entry == nullptr || entry() == nullptr) {
      loaded.whyNot = path + " is not the plug-in of decolorize that was looked for (no " + entryName + ")";
      return loaded;
    }
    // Kept open for the life of the process.
    loaded.table = entry();
    return loaded;
  }
  loaded.whyNot = file + " is in none of " + looked;
  return loaded;
}

}  // namespace

const void* LoadPlugin(const char* file, const char* entry, std::string& whyNot) {
  static std::mutex mutex;
  static std::map<std::string, Loaded> loaded;
  const std::lock_guard<std::mutex> lock(mutex);
  auto found = loaded.find(file);
  if (found == loaded.end()) found = loaded.emplace(file, Load(file, entry)).first;
  whyNot = found->second.whyNot;
  return found->second.table;
}

std::string PluginNotLoaded(const std::string& what, const std::string& libraries, const char* file,
                            const std::string& whyNot) {
  return what + " (" + libraries + ", through " + file + ") could not be loaded: " + whyNot;
}

const void* LoadPluginFor(const char* file, const char* entry, const std::string& lineStart,
                          const std::string& what, const std::string& libraries) {
  std::string whyNot;
  const void* table = LoadPlugin(file, entry, whyNot);
  if (table == nullptr) throw IoError(lineStart + PluginNotLoaded(what, libraries, file, whyNot));
  return table;
}

void CheckCall(int status, const PluginMessage& message, const std::string& lineStart) {
  if (status == kCallDone) return;
  if (status == kCallOutOfMemory) throw std::bad_alloc();
  throw IoError(lineStart + message.text);
}

}  // namespace decolorize
