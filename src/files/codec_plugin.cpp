// The codec plug-in, found and opened as every plug-in is.
#include "files/codec_plugin.h"

#include "files/plugins.h"

namespace decolorize {

const CodecPlugin* LoadCodecPlugin(std::string& whyNot) {
  return static_cast<const CodecPlugin*>(LoadPlugin(kCodecPluginFile, kCodecPluginEntry, whyNot));
}

}  // namespace decolorize
