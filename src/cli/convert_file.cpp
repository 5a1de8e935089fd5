// The conversion of one file and the one line about each way it can fail. The input is read
// once; its bytes serve the decoder and the metadata alike.
#include "cli/convert_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <new>
#include <string>
#include <vector>

#include "cli/compare.h"
#include "cli/documents.h"
#include "cli/dump.h"
#include "cli/grey_image.h"
#include "cli/heap_reuse.h"
#include "cli/memory_limit.h"
#include "cli/output_set.h"
#include "cli/score_line.h"
#include "decolorize/analysis.h"
#include "files/decoded_image.h"
#include "files/image_files.h"
#include "files/image_header.h"
#include "files/metadata.h"
#include "files/metadata_blocks.h"
#include "files/result_path.h"

namespace decolorize {
namespace {

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Thrown for a failure whose one line has already been given to the console.
struct AlreadyReported {};

// The text of an exception from the library, whose own messages start with the tool's name.
const char* ReasonOf(const char* what) {
  const char ownPrefix[] = "decolorize: ";
  return std::strncmp(what, ownPrefix, sizeof ownPrefix - 1) == 0 ? what + sizeof ownPrefix - 1 : what;
}

class FileRun {
 public:
  FileRun(const FileJob& job, size_t index, const FileContext& context)
      : job_(job), index_(index), context_(context), console_(*context.console) {}

  void Run() {
    Echo();
    if (!job_.fromStandardInput() && IsFolder(job_.input)) {
      throw IoError("decolorize: cannot read '" + job_.input + "' as an image: it is a folder");
    }
    const std::string resultName = job_.toStandardOutput() ? "standard output" : SingleImagePath(job_.result);
    if (!WritesPdf()) CheckResultFormat(resultName, job_.format);
    Image image;
    InputMetadata metadata;
    ResultFormat format = job_.format;
    format.threads = context_.threads;
    {
      std::vector<unsigned char> bytes =
          job_.fromStandardInput() ? ReadImageBytesFrom(STDIN_FILENO, "-") : ReadImageBytes(job_.input);
      if (std::unique_ptr<PagedDocument> document = OpenDocument(bytes, InputName(), context_.settings->dpi)) {
        RunPages(*document, bytes);
        return;
      }
      if (context_.settings->page > 1) {
        throw IoError("decolorize: cannot convert '" + InputName() + "': it has 1 page, not " +
                      std::to_string(context_.settings->page));
      }
      PrepareFor(bytes);
      image = Decode(bytes);
      if (!context_.settings->strip) {
        // Exiv2 serves one file at a time.
        std::lock_guard<std::mutex> oneAtATime(*context_.writeLock);
        metadata = InputMetadata::Read(std::move(bytes), InputName());
      }
    }
    for (const std::string& block : metadata.dropped) {
      Report("decolorize: '" + InputName() + "': its " + block + " is not carried (a block of metadata may take " +
             std::to_string(kLargestMetadataBlock >> 20) + " MiB at most)");
    }
    if (metadata.resolution) {
      format.dotsPerInchX = static_cast<int>(std::lround(metadata.resolution->x));
      format.dotsPerInchY = static_cast<int>(std::lround(metadata.resolution->y));
    }
    // The greys of --compare-with, read and checked before any work, so that one missing or
    // of another size fails the file before anything of it is written.
    const std::vector<Image> otherGreys = ReadComparisonGreys(image.cols, image.rows);
    const uint64_t otherGreysMemory = static_cast<uint64_t>(otherGreys.size()) * kCompareWithBytesPerPixel *
                                      static_cast<uint64_t>(image.total());
    const Settings& settings = *context_.settings;
    const bool dumps = !settings.dumpFolder.empty();
    const bool looksInside = dumps || !settings.comparePath.empty() || settings.score;
    // A look inside needs the input until it is done; the dump needs the analysis (every map
    // of the conversion, whose grey is the conversion's own), the comparison picture and the
    // scores only the grey and the report.
    std::optional<Analysis> analysis;
    decolorize::Report report;
    Image grey;
    if (dumps) {
      analysis = Analyse(image, metadata.memoryNeed + otherGreysMemory);
      grey = GrayOf(analysis->gray);
      report.chromaWeightA = analysis->chromaWeightA;
      report.chromaWeightB = analysis->chromaWeightB;
    } else {
      // An image the memory cannot hold, with the metadata carried, is refused with one line
      // before any work.
      CheckMemoryFor(InputName(), image.cols, image.rows, context_.threads, metadata.memoryNeed + otherGreysMemory,
                     MemoryUse::kConversion);
      grey = Convert(image, InputName(), &report, !looksInside);
    }
    // The result, the comparison picture and the dump are put in place together once all are
    // complete; the result for standard output goes out just before.
    OutputSet outputs(context_.writeDelayMilliseconds);
    std::vector<unsigned char> encoded = Encode(resultName, format, grey, ImagePageSize(grey, format));
    {
      // Exiv2 serves one file at a time.
      std::lock_guard<std::mutex> oneAtATime(*context_.writeLock);
      if (!WritesPdf()) encoded = metadata.AddTo(std::move(encoded), resultName);
    }
    if (!job_.toStandardOutput()) {
      outputs.Add(SingleImagePath(job_.result), encoded);
      encoded = std::vector<unsigned char>();
    }
    std::optional<ContrastScores> scores;
    if (looksInside) scores = LookInside(image, grey, otherGreys, analysis ? &*analysis : nullptr, report, outputs);
    if (job_.toStandardOutput()) WriteStandardOutput(encoded);
    outputs.Commit();
    if (scores) Report(ScoreLine(InputName(), *scores));
    if (context_.settings->verbose) Report(InputName() + " -> " + resultName);
  }

  void Report(const std::string& line) { console_.Message(index_, line); }

 private:
  std::string InputName() const { return job_.fromStandardInput() ? "-" : job_.input; }

  // What the header states of the size, before the decoder allocates anything: an image the
  // memory cannot hold is refused with the one line now (a small file may state gigapixels),
  // and large pages are advised for the decoder's image and the conversion's buffers when
  // they will be allowed. The decoded image's own check follows; sizes no decoder takes are
  // left to the decoder to refuse.
  void PrepareFor(const std::vector<unsigned char>& bytes) const {
    const std::optional<StatedSize> size = StatedImageSize(bytes);
    if (!size || size->width == 0 || size->height == 0 || TooLargeToDecode(size->width, size->height)) return;
    const auto width = static_cast<int32_t>(size->width);
    const auto height = static_cast<int32_t>(size->height);
    const bool dumps = !context_.settings->dumpFolder.empty();
    CheckMemoryFor(InputName(), width, height, context_.threads, 0, dumps ? MemoryUse::kAnalysis : MemoryUse::kConversion);
    const MemoryNeed need = MemoryNeedFor(width, height, context_.threads);
    if (need.available && need.Fits() && need.needed <= SIZE_MAX) AdviseLargePagesAhead(static_cast<size_t>(need.needed));
  }

  void Echo() {
    if (context_.settings->quiet || job_.toStandardOutput()) return;
    // Standard output that carries a result carries nothing else.
    if (context_.echoToStandardError) {
      Report(job_.input);
      return;
    }
    if (const int error = console_.Echo(index_, job_.input)) {
      Report(std::string("decolorize: cannot write to standard output: ") + std::strerror(error));
      throw AlreadyReported();
    }
  }

  // The input decoded, with what the decoder printed on the way captured: folded into the one
  // message about a file it could not decode, or the sign that it recovered only part of one.
  Image Decode(const std::vector<unsigned char>& bytes) {
    std::string decoderSaid;
    Image image;
    {
      std::lock_guard<std::mutex> nothingElseOnStandardError(console_.StandardErrorLock());
      image = DecodeNamingDecoderWords(bytes, InputName(), &decoderSaid);
    }
    if (decoderSaid.empty() && IsTruncatedJpeg(bytes)) decoderSaid = "the JPEG data ends early";
    if (!decoderSaid.empty()) {
      if (context_.settings->strict) {
        Report("decolorize: cannot convert '" + InputName() + "': the file is damaged (" + decoderSaid + ")");
        throw AlreadyReported();
      }
      Report("decolorize: '" + InputName() + "' is damaged, converted what could be decoded (" + decoderSaid + ")");
    }
    return image;
  }

  // Each grey of --compare-with for this input, of the input's size. What a decoder prints
  // on the way is part of the one message, so other files' lines wait meanwhile.
  std::vector<Image> ReadComparisonGreys(int32_t width, int32_t height) {
    std::vector<Image> greys;
    for (const std::string& path : job_.comparisonGreys) {
      std::lock_guard<std::mutex> nothingElseOnStandardError(console_.StandardErrorLock());
      greys.push_back(ReadGreyImage(path, width, height, "the input '" + InputName() + "'"));
    }
    return greys;
  }

  // The conversion's options: the run's threads, tone, weights and stretch range, and its steps
  // shown on the console under the name (the input's, or a page of it).
  Options ConversionOptions(const std::string& name) const {
    Options options;
    options.threads = context_.threads;
    options.tone = ResultTone();
    options.chromaWeights = context_.settings->weights;
    options.stretchRange = context_.settings->stretchRange;
    BatchConsole* console = &console_;
    const size_t index = index_;
    options.progress = [console, index, name](const char* step, double fraction) {
      console->Step(index, name, step, fraction);
    };
    return options;
  }

  // The grey of the image, and what the conversion found into report. Unless the image is
  // kept for a look inside, it is let go of as soon as the conversion has read it for the last
  // time, which takes its size off the peak memory.
  // The memory check is the caller's, before any work.
  Image Convert(Image& image, const std::string& name, decolorize::Report* report, bool releaseImage) {
    Options options = ConversionOptions(name);
    if (releaseImage) options.sourceRead = [&image] { image.release(); };
    const ImageView view{image.data, image.cols, image.rows, image.step, 3, ChannelOrder::kBgr};
    // The result is kept by the run and only looked at through the image given back, not copied.
    gray_ = Decolorize(view, options, report);
    return GrayOf(gray_);
  }

  // A view of a grey the library gave, which must outlive it.
  static Image GrayOf(const GrayImage& gray) {
    return Image::Borrowed(gray.pixels.data(), gray.height, gray.width, 1, static_cast<size_t>(gray.width));
  }

  Analysis Analyse(const Image& image, uint64_t metadataMemory) const {
    // The same refusal, with the estimate of what an analysis keeps.
    CheckMemoryFor(InputName(), image.cols, image.rows, context_.threads, metadataMemory, MemoryUse::kAnalysis);
    const ImageView view{image.data, image.cols, image.rows, image.step, 3, ChannelOrder::kBgr};
    return Analyze(view, ConversionOptions(InputName()));
  }

  // The dump and the comparison picture staged among the outputs, and the scores, as asked
  // for; the dump from the analysis, the comparison's caption from the report.
  std::optional<ContrastScores> LookInside(const Image& image, const Image& grey,
                                           const std::vector<Image>& otherGreys, const Analysis* analysis,
                                           const decolorize::Report& report, OutputSet& outputs) {
    const std::string name = InputName();
    if (!job_.dumpFolder.empty() && analysis != nullptr) StageDump(outputs, job_.dumpFolder, name, image, *analysis);
    if (!job_.comparison.empty()) {
      StageComparison(outputs, job_.comparison, image, grey, otherGreys,
                      ComparisonCaption(name, report.chromaWeightA, report.chromaWeightB, job_.comparisonGreys));
    }
    if (!context_.settings->score) return std::nullopt;
    return ScoresOf(image, grey);
  }

  void WriteStandardOutput(const std::vector<unsigned char>& encoded) {
    std::fflush(stdout);
    if (!WriteAllBytes(STDOUT_FILENO, encoded.data(), encoded.size())) {
      Report(std::string("decolorize: cannot write to standard output: ") + std::strerror(errno));
      throw AlreadyReported();
    }
  }

  // The tone of the results: PDF results are for print, so white paper stays white unless
  // --tone says otherwise.
  Tone ResultTone() const {
    const Settings& settings = *context_.settings;
    return !settings.toneGiven && WritesPdf() ? Tone::kFixed : settings.tone;
  }

  bool WritesPdf() const { return HasPdfSupport() && IsPdfExtension(job_.format.extension); }

  // The printed size of an image: its pixels at its stated resolution, else at 72 dots per
  // inch, a point a pixel.
  static PageSize ImagePageSize(const Image& grey, const ResultFormat& format) {
    PageSize size;
    size.width = grey.cols;
    size.height = grey.rows;
    size.dotsPerInchX = format.dotsPerInchX > 0 ? format.dotsPerInchX : 72.0;
    size.dotsPerInchY = format.dotsPerInchY > 0 ? format.dotsPerInchY : 72.0;
    size.widthPoints = grey.cols * 72.0 / size.dotsPerInchX;
    size.heightPoints = grey.rows * 72.0 / size.dotsPerInchY;
    return size;
  }

  std::vector<unsigned char> Encode(const std::string& path, const ResultFormat& format, const Image& grey,
                                    const PageSize& size) const {
    if (!WritesPdf()) return EncodeResult(path, format, grey);
    std::unique_ptr<PagedResult> pdf = NewPagedResult(format.extension, path, 1);
    pdf->Add(grey, size);
    return pdf->Finish();
  }

  // Every page of a document, or the one --page names, converted one at a time: into one
  // result when its format holds pages, else into a file per page (the page number joined to
  // the name, or in place of {page}), each echoed. The page files are staged and put in place
  // together once the last is done, so a document gives all its results or none. A TIFF's
  // metadata is carried into each file of one page; a result of several pages gets each
  // page's resolution alone.
  void RunPages(PagedDocument& document, const std::vector<unsigned char>& bytes) {
    const uint64_t documentBytes = bytes.size();
    const Settings& settings = *context_.settings;
    const int count = document.PageCount();
    if (count < 1) throw IoError("decolorize: cannot convert '" + InputName() + "': it has no pages");
    int first = 0;
    int last = count - 1;
    if (settings.page > 0) {
      if (settings.page > count) {
        throw IoError("decolorize: cannot convert '" + InputName() + "': it has " + std::to_string(count) +
                      " pages, not " + std::to_string(settings.page));
      }
      first = last = settings.page - 1;
    }
    if (!settings.dumpFolder.empty() || !settings.comparePath.empty() || settings.score) {
      throw IoError("decolorize: cannot look inside '" + InputName() + "': --dump, --compare and --score take " +
                    "images of one page, and it is a document of " + std::to_string(count) + " pages");
    }
    const int pages = last - first + 1;
    const std::string& extension = job_.format.extension;
    const std::string resultName = job_.toStandardOutput() ? "standard output" : SingleImagePath(job_.result);
    std::unique_ptr<PagedResult> whole;
    const bool carriesMetadata = !settings.strip && !IsPdf(bytes) && !IsPdfExtension(extension) &&
                                 !(HoldsPages(extension) && pages > 1);
    InputMetadata metadata;
    if (carriesMetadata) {
      // Exiv2 serves one file at a time; it reads a copy, since the pages are read from the bytes.
      std::lock_guard<std::mutex> oneAtATime(*context_.writeLock);
      metadata = InputMetadata::Read(std::vector<unsigned char>(bytes), InputName());
    }
    if (HoldsPages(extension) && (pages > 1 || IsPdfExtension(extension))) {
      whole = NewPagedResult(extension, resultName, pages);
    } else if (pages > 1 && job_.toStandardOutput()) {
      throw IoError("decolorize: cannot write the " + std::to_string(pages) + " pages of '" + InputName() +
                    "' to standard output as " + extension + ": name a file, or one page with --page");
    }
    OutputSet outputs(context_.writeDelayMilliseconds);
    std::vector<std::string> written;
    for (int page = first; page <= last; ++page) {
      const std::string pageName = InputName() + " page " + std::to_string(page + 1);
      const PageSize size = document.SizeOf(page);
      CheckPageMemory(page, size, documentBytes + metadata.memoryNeed);
      Image image = document.Read(page);
      const Image grey = Convert(image, pageName, nullptr, true);
      if (whole) {
        whole->Add(grey, size);
        continue;
      }
      const std::string path = pages > 1 ? PagePath(job_.result, page + 1) : resultName;
      ResultFormat format = job_.format;
      format.dotsPerInchX = static_cast<int>(std::lround(size.dotsPerInchX));
      format.dotsPerInchY = static_cast<int>(std::lround(size.dotsPerInchY));
      std::vector<unsigned char> encoded = EncodeResult(path, format, grey);
      if (carriesMetadata) {
        std::lock_guard<std::mutex> oneAtATime(*context_.writeLock);
        encoded = metadata.AddTo(std::move(encoded), path);
      }
      if (job_.toStandardOutput()) {
        WriteStandardOutput(encoded);
        continue;
      }
      outputs.Add(path, encoded);
      written.push_back(path);
    }
    if (whole) {
      const std::vector<unsigned char> encoded = whole->Finish();
      if (job_.toStandardOutput()) {
        WriteStandardOutput(encoded);
      } else {
        outputs.Add(resultName, encoded);
      }
    }
    outputs.Commit();
    if (pages > 1) {
      for (const std::string& path : written) EchoPage(path);
    }
    if (settings.verbose) Report(InputName() + " -> " + resultName);
  }

  // A page the memory cannot hold is refused before it is read or rendered: its conversion,
  // with the document's bytes and the page as the renderer gives it besides.
  void CheckPageMemory(int page, const PageSize& size, uint64_t documentBytes) const {
    const uint64_t rendered = 4 * static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height);
    const MemoryNeed need = MemoryNeedFor(size.width, size.height, context_.threads, documentBytes + rendered);
    if (need.Fits()) return;
    std::string line = MemoryRefusal(InputName(), need.needed, *need.available);
    const std::string convert = "convert '";
    line.replace(line.find(convert), convert.size(), "convert page " + std::to_string(page + 1) + " of '");
    throw IoError(line);
  }

  void EchoPage(const std::string& path) {
    if (context_.settings->quiet) return;
    if (const int error = console_.Echo(index_, path)) {
      Report(std::string("decolorize: cannot write to standard output: ") + std::strerror(error));
      throw AlreadyReported();
    }
  }

  const FileJob& job_;
  const size_t index_;
  const FileContext& context_;
  BatchConsole& console_;
  GrayImage gray_;  // the conversion's grey, which Convert's image shows
};

}  // namespace

bool ConvertFile(const FileJob& job, size_t index, const FileContext& context) {
  FileRun run(job, index, context);
  if (!job.skipped.empty()) {
    if (context.settings->verbose) run.Report("decolorize: " + job.skipped);
    return true;
  }
  // On Linux a path is a byte string: used and echoed exactly as given.
  const std::string path = job.fromStandardInput() ? "-" : job.input;
  try {
    run.Run();
    return true;
  } catch (const AlreadyReported&) {
  } catch (const IoError& error) {
    run.Report(error.what());
  } catch (const std::bad_alloc&) {
    run.Report("decolorize: not enough memory to convert '" + path + "'");
  } catch (const std::exception& error) {
    run.Report("decolorize: cannot convert '" + path + "': " + ReasonOf(error.what()));
  } catch (...) {
    run.Report("decolorize: cannot convert '" + path + "': an unexpected failure");
  }
  return false;
}

}  // namespace decolorize
