// Finding and opening the tool's plug-ins (shared objects of its own, each exporting one
// function that gives the table of its calls), which are opened only when a file needs one,
// so that other runs never load the libraries they link.
#pragma once

#include <string>

#include "files/plugin_call.h"

namespace decolorize {

// The table that the function named entry of the plug-in file gives, the plug-in opened on
// the first call for that file (from any thread) and kept open for the life of the process;
// nullptr when it cannot be, with the reason in whyNot (every later call gives the same).
const void* LoadPlugin(const char* file, const char* entry, std::string& whyNot);

// The reason in the line about a file that needs a plug-in which could not be loaded: what it
// gives ("PDF support"), the libraries it opens ("poppler and cairo") and why not.
std::string PluginNotLoaded(const std::string& what, const std::string& libraries, const char* file,
                            const std::string& whyNot);

// LoadPlugin for a file that needs the plug-in; when it cannot be loaded, throws IoError of the
// line's start and PluginNotLoaded.
const void* LoadPluginFor(const char* file, const char* entry, const std::string& lineStart,
                          const std::string& what, const std::string& libraries);

// Throws for a call that did not end kCallDone: std::bad_alloc when memory ran out, else
// IoError of the line's start and the plug-in's reason.
void CheckCall(int status, const PluginMessage& message, const std::string& lineStart);

}  // namespace decolorize
