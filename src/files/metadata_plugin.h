// The interface between the image-file layer and its metadata plug-in
// (plugin/metadata_plugin.cpp), which links Exiv2 and is opened only when a run has metadata
// to read or write through it, so that other runs never load Exiv2 and the libraries it
// links. Only plain C types cross it: sizes, byte pointers, a handle the plug-in owns and the
// text of a failure.
#pragma once

#include <stddef.h>

#include "files/plugin_call.h"

namespace decolorize {

// The file name of the plug-in and the name of the one symbol it exports, a function that
// gives its MetadataPlugin table.
constexpr const char* kMetadataPluginFile = "decolorize-metadata.so";
constexpr const char* kMetadataPluginEntry = "decolorize_metadata_v1";

// What the plug-in holds: the EXIF, XMP and comment carried of an input.
struct MetadataTagsHandle;

// Each call but release and freeBytes gives a PluginCallStatus; neither read nor addTo fails
// but for memory (a file Exiv2 cannot read or write carries nothing).
struct MetadataPlugin {
  // The carried metadata of a file's bytes (its EXIF, with what describes the input's own
  // pixels left out and the orientation upright, its XMP and its comment), and the
  // resolution its EXIF states, in dots per inch (*hasResolution 0: none).
  int (*read)(const unsigned char* bytes, size_t size, MetadataTagsHandle** tags, int* hasResolution,
              double* dotsPerInchX, double* dotsPerInchY, PluginMessage* message);
  void (*release)(MetadataTagsHandle* tags);
  // The encoded result with the tags (null: none) added where its format holds them, the
  // resolution written into the EXIF when hasResolution: in *written (*writtenSize bytes),
  // which the caller gives back with freeBytes, or null when the result stays as it is.
  int (*addTo)(const MetadataTagsHandle* tags, const unsigned char* result, size_t size, int hasResolution,
               double dotsPerInchX, double dotsPerInchY, unsigned char** written, size_t* writtenSize,
               PluginMessage* message);
  void (*freeBytes)(unsigned char* bytes);
};

}  // namespace decolorize
