// The SLIC superpixel segmenter: cuts a PackedRgb image into compact, 4-connected regions of
// similar colour and hands back one label per pixel.
//
// Pixels are clustered in CIELAB colour (D65 white, full double precision) plus image position,
// starting from seeds on a regular grid; each seed only looks at a window of 2·step × 2·step
// pixels around it. Ten fixed iterations are followed by a connectivity pass that numbers every
// 4-connected piece and merges pieces of at most a quarter of the grid cell into a neighbour.
//
// Every floating-point operation is written in the order and precision the results are defined
// by, so the label map is reproducible to the byte; keep it that way when editing. The Lab
// conversion and the clustering rounds spread their work over the segmenter's threads in ways
// that leave every value untouched, so planes, labels and count do not depend on the thread
// count either. Those two stages and the connectivity pass keep their literal forms beside
// them (…Literal): one thread, the loops in the order the method is defined by, for reading
// and for the tests.
//
// Per-pixel arrays are row-major (index row × width + column); per-seed data are parallel arrays.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/colour_index.h"
#include "core/large_pages.h"
#include "core/thread_splitter.h"
#include "core/types.h"

namespace decolorize {

class SLIC {
 public:
  // Number of assignment/update rounds; there is no convergence test.
  static constexpr int32_t kClusterIterations = 10;

  // Told, on the thread that called Segment, the clustering rounds done so far: 0 as the first
  // begins, then 1 .. kClusterIterations as each ends. An exception it throws leaves Segment
  // as it is.
  using RoundDone = std::function<void(int32_t roundsDone)>;

  // threads: how the Lab conversion and the clustering rounds share out their work.
  // roundDone, when set, hears the rounds of Segment, SegmentReleasingInputs and SegmentBgr
  // (not of the literal form); it changes no label.
  explicit SLIC(const ThreadSplitter& threads = ThreadSplitter(), RoundDone roundDone = nullptr);
  virtual ~SLIC();

  // Segments the image.
  // pixels: width*height PackedRgb words (red bits 16-23, green 8-15, blue 0-7), row-major.
  // labels: resized and filled by Segment; caller owns it. Afterwards every label lies in
  //   0 .. superpixelCount - 1, except when no piece is larger than the merge limit: then every
  //   label is 0 and superpixelCount is 0.
  // superpixelSize: wanted pixels per superpixel (values below 1 count as 1).
  // compactness: weight of position against colour (20 in the program).
  // Requires width*height to fit in int32_t and pixels to hold width*height words; an image
  // with a side of 0 or less yields an empty map and count 0.
  void Segment(const std::vector<PackedRgb>& pixels, int32_t width, int32_t height,
               std::vector<int32_t>& labels, int32_t& superpixelCount,
               const int32_t& superpixelSize, const double& compactness);

  // The same segmentation, same labels and count, for a caller that hands its packed words
  // over: they are dropped as soon as the planes (or the colour index, where it pays) hold
  // their colours, and those as soon as the clustering is done, so that the words, the
  // colours and the two label maps of the connectivity pass never take memory at the same
  // time. Afterwards the planes and the colour index are empty.
  void SegmentReleasingInputs(std::vector<PackedRgb>&& pixels, int32_t width, int32_t height,
                              std::vector<int32_t>& labels, int32_t& superpixelCount,
                              const int32_t& superpixelSize, const double& compactness);

  // The same segmentation as SegmentReleasingInputs for the pixels of an image held as
  // width*height blue-green-red byte triples, row-major without gaps (a continuous three-channel
  // image): each pixel's packed word is formed where it is read, so no packed copy of the
  // image is ever held. The bytes are only read.
  void SegmentBgr(const uint8_t* bgr, int32_t width, int32_t height, std::vector<int32_t>& labels,
                  int32_t& superpixelCount, const int32_t& superpixelSize, const double& compactness);
  // The same, for a caller that has made the colour index of these bytes already
  // (IndexColoursOfBgr, empty where it made none) for conversions of its own: the segmenter
  // takes it over instead of making it again, and drops it when the clustering is done.
  void SegmentBgr(const uint8_t* bgr, ColourIndex&& colourIndex, int32_t width, int32_t height,
                  std::vector<int32_t>& labels, int32_t& superpixelCount, const int32_t& superpixelSize,
                  const double& compactness);

  // The same segmentation, same labels and count, as the method is defined: the planes filled
  // pixel by pixel, the 32-bit label map, the literal forms of the clustering rounds and of
  // the connectivity pass, one thread.
  void SegmentLiteral(const std::vector<PackedRgb>& pixels, int32_t width, int32_t height,
                      std::vector<int32_t>& labels, int32_t& superpixelCount, const int32_t& superpixelSize,
                      const double& compactness);

  // --- Stages of Segment, public so that each can be exercised on its own. ----------------

  // Fills planeL/planeA/planeB (width*height each) from the packed words, using width and
  // height of the object.
  void ConvertToLab(const std::vector<PackedRgb>& pixels);
  void ConvertToLabLiteral(const std::vector<PackedRgb>& pixels);
  // ConvertToLab for width*height blue-green-red byte triples, row-major without gaps.
  void ConvertToLabFromBgr(const uint8_t* bgr);

  // sRGB channel values 0..255 to linear-light CIE XYZ (Y of white ≈ 1).
  static void SrgbToXyz(const int32_t& red, const int32_t& green, const int32_t& blue,
                        double& x, double& y, double& z);

  // Sizes the seed arrays to the grid and fills them with the grid positions and the colour of
  // the pixel under each seed. A side shorter than step gives no seeds at all.
  void PlaceSeeds(std::vector<double>& seedL, std::vector<double>& seedA,
                  std::vector<double>& seedB, std::vector<double>& seedX,
                  std::vector<double>& seedY, const int32_t& step);

  // kClusterIterations rounds of nearest-seed assignment within each seed's window, followed
  // by moving every seed to the mean of its pixels. labels (width*height) is updated in place;
  // a pixel that no window has reached yet keeps its label (−1 on the first call from Segment)
  // and is not counted in any mean.
  // The rounds are told to the roundDone given at construction.
  void ClusterPixels(std::vector<double>& seedL, std::vector<double>& seedA,
                     std::vector<double>& seedB, std::vector<double>& seedX,
                     std::vector<double>& seedY, std::vector<int32_t>& labels,
                     const int32_t& step, const double& compactness);
  // The same rounds on a 16-bit label map, for at most kNoCompactLabel seeds: kNoCompactLabel
  // stands for −1, every other value for itself. Half the memory of the 32-bit map, the same
  // labels.
  static constexpr uint16_t kNoCompactLabel = 0xFFFF;
  void ClusterPixelsCompact(std::vector<double>& seedL, std::vector<double>& seedA,
                            std::vector<double>& seedB, std::vector<double>& seedX,
                            std::vector<double>& seedY, large_pages::UninitialisedVector<uint16_t>& labels,
                            const int32_t& step, const double& compactness);
  void ClusterPixelsLiteral(std::vector<double>& seedL, std::vector<double>& seedA,
                            std::vector<double>& seedB, std::vector<double>& seedX,
                            std::vector<double>& seedY, std::vector<int32_t>& labels,
                            const int32_t& step, const double& compactness);

  // Numbers the 4-connected pieces of equal cluster value in row-major order of their first
  // pixel; pieces of at most MergeLimit pixels take the label of a neighbour instead.
  // connectedLabels is resized to width*height. expectedCount below 1 counts as 1.
  static void RelabelConnectedSegments(const std::vector<int32_t>& labels, int32_t width,
                                       int32_t height, std::vector<int32_t>& connectedLabels,
                                       int32_t& superpixelCount, const int32_t& expectedCount);
  static void RelabelConnectedSegmentsLiteral(const std::vector<int32_t>& labels, int32_t width,
                                              int32_t height, std::vector<int32_t>& connectedLabels,
                                              int32_t& superpixelCount, const int32_t& expectedCount);

  // --- Small rules of the stages. ------------------------------------------------------------

  // Seed interval: sqrt(superpixelSize) rounded to the nearest integer (at least 1).
  static int32_t StepFromSize(const int32_t& superpixelSize);
  // Number of superpixels the seed grid implies: (width*height) / (step*step), truncated.
  static int32_t ExpectedCount(int32_t width, int32_t height, const int32_t& step);
  // Largest piece that gets merged: a quarter of the pixels per expected superpixel.
  static int32_t MergeLimit(int32_t width, int32_t height, const int32_t& expectedCount);
  // Weight of the squared pixel distance against the squared colour distance.
  static double PositionWeight(const int32_t& step, const double& compactness);
  // Search range [low, high) along one axis of a seed at `centre`, clipped to [0, limit).
  static void SearchWindow(const double& centre, const int32_t& step, int32_t limit,
                           int32_t& low, int32_t& high);

  // --- The planes' values, as the clustering reads them. -----------------------------------

  // The three values of one colour.
  struct LabColour {
    double l;
    double a;
    double b;
  };
  // Pointers to one row's L*, a* and b*, width values each.
  struct LabRow {
    const double* l;
    const double* a;
    const double* b;
  };

  // Instead of the planes, where a colour index is made (a large image with few distinct
  // colours, as every photo is): the image's colour index, in colourIndex, and each distinct
  // colour's values once, in colourTable by rank; 4 bytes a pixel instead of the planes' 24.
  // Where no index is made, the planes are filled instead, pixel by pixel, and false is
  // returned. The values are those the planes hold, to the bit.
  bool ConvertToColourIndex(const std::vector<PackedRgb>& pixels);
  bool ConvertToColourIndexFromBgr(const uint8_t* bgr);
  // The same with the index of the bytes given (and taken over), not made again.
  bool ConvertToColourIndexFromBgr(const uint8_t* bgr, ColourIndex&& index);

  // Row y's values: a row of the planes where they are held, else the row filled in from the
  // colour index into l, a and b (width values each), which the row then points to.
  LabRow RowOfLab(int32_t y, double* l, double* a, double* b) const;
  // The values of pixel i, from the planes or the colour index.
  LabColour LabAt(size_t i) const;

  // --- State. ----------------------------------------------------------------------------------
  int32_t width = 0;   // columns; set by Segment
  int32_t height = 0;  // rows; set by Segment
  // Sized without initial values: SizePlanes clears them over the threads.
  large_pages::UninitialisedVector<double> planeL;  // L* of every pixel
  large_pages::UninitialisedVector<double> planeA;  // a* of every pixel
  large_pages::UninitialisedVector<double> planeB;  // b* of every pixel
  // The colour index, which stands in for the planes when it is not empty, and the values of
  // its colours. A segmenter of one thread ranks the colours anew in the order in which the
  // pixels first use them (the order only decides where an entry is kept).
  ColourIndex colourIndex;
  large_pages::UninitialisedVector<LabColour> colourTable;

 private:
  // Takes index as the colour index and fills the table of its colours; false, keeping
  // nothing, for an empty index.
  bool KeepColourIndex(ColourIndex&& index);
  // Gives the three planes count values each, old contents not kept.
  void SizePlanes(size_t count);
  // Segment's sequence: sizes the planes, calls convert() to fill them (and drop the caller's
  // pixels when they are its to drop), then clusters; releases the planes early when asked.
  void SegmentImage(const std::function<void()>& convert, bool releasePlanes, int32_t width, int32_t height,
                    std::vector<int32_t>& labels, int32_t& superpixelCount, const int32_t& superpixelSize,
                    const double& compactness);

  // The connectivity pass over the runs along the rows, into connectedLabels, which may be
  // labels itself. Returns false, having written nothing, for an empty map or one broken into
  // too many runs for it.
  static bool RelabelFromRuns(const int32_t* labels, int32_t width, int32_t height, int32_t* connectedLabels,
                              int32_t& superpixelCount, const int32_t& expectedCount);
  // RelabelConnectedSegments with the new map in place of the cluster map.
  static void RelabelConnectedSegmentsInPlace(std::vector<int32_t>& labels, int32_t width, int32_t height,
                                              int32_t& superpixelCount, const int32_t& expectedCount);

  ThreadSplitter threads_;
  RoundDone roundDone_;
};

}  // namespace decolorize
