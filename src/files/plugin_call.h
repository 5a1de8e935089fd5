// What every call into a plug-in of the tool gives back, in plain C types: how it ended and,
// for a failure, the reason.
#pragma once

namespace decolorize {

// How a call ended: kCallFailed with the reason in its PluginMessage.
enum PluginCallStatus { kCallDone = 0, kCallFailed = 1, kCallOutOfMemory = 2 };

// The reason of a failure, as a line's end ("the PDF is damaged").
struct PluginMessage {
  char text[512];
};

}  // namespace decolorize
