// The edge of a plug-in: nothing thrown inside leaves it, each call ends in a status.
#pragma once

#include <cstdio>
#include <new>
#include <stdexcept>

#include "files/plugin_call.h"

namespace decolorize {

// A failure with its reason, which the call's message carries out of the plug-in.
class CallFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline void Say(PluginMessage* message, const char* text) {
  std::snprintf(message->text, sizeof message->text, "%s", text);
}

// Runs call, turning what it throws into a status and a message.
template <typename Call>
int GuardedCall(PluginMessage* message, Call call) {
  try {
    call();
    return kCallDone;
  } catch (const std::bad_alloc&) {
    return kCallOutOfMemory;
  } catch (const std::exception& e) {
    Say(message, e.what());
  } catch (...) {
    Say(message, "an unknown failure inside the plug-in");
  }
  return kCallFailed;
}

}  // namespace decolorize
