# OpenCV's core library as the imported target decolorize::opencv_core, and its image
# processing library (for the area reduction of the contrast scores) as decolorize::opencv_imgproc.
#
# Debian's per-module OpenCV packages (libopencv-core-dev and the like) ship headers and
# libraries but neither a CMake package nor a pkg-config file, so the library is found
# directly.
if(TARGET decolorize::opencv_core)
  return()
endif()

find_path(DECOLORIZE_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
find_library(DECOLORIZE_OPENCV_CORE_LIBRARY opencv_core)
if(NOT DECOLORIZE_OPENCV_INCLUDE_DIR OR NOT DECOLORIZE_OPENCV_CORE_LIBRARY)
  message(FATAL_ERROR "OpenCV's core library was not found (Debian: libopencv-core-dev)")
endif()
add_library(decolorize::opencv_core UNKNOWN IMPORTED)
set_target_properties(decolorize::opencv_core PROPERTIES
  IMPORTED_LOCATION "${DECOLORIZE_OPENCV_CORE_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${DECOLORIZE_OPENCV_INCLUDE_DIR}")

find_library(DECOLORIZE_OPENCV_IMGPROC_LIBRARY opencv_imgproc)
if(NOT DECOLORIZE_OPENCV_IMGPROC_LIBRARY)
  message(FATAL_ERROR "OpenCV's image processing library was not found (Debian: libopencv-imgproc-dev)")
endif()
add_library(decolorize::opencv_imgproc UNKNOWN IMPORTED)
set_target_properties(decolorize::opencv_imgproc PROPERTIES
  IMPORTED_LOCATION "${DECOLORIZE_OPENCV_IMGPROC_LIBRARY}"
  INTERFACE_LINK_LIBRARIES decolorize::opencv_core)
