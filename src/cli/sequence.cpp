// Each input surveyed on its own (each page of a document), the surveys kept in input order
// (a few hundred bytes each), and the choice made from them all.
#include "cli/sequence.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "cli/documents.h"
#include "cli/grey_image.h"
#include "cli/job_workers.h"
#include "cli/memory_limit.h"
#include "files/image_files.h"

namespace decolorize {
namespace {

// The first pass over one frame's pixels, which it lets go of once read.
FrameSurvey SurveyImage(Image& image, const std::string& name, const Settings& settings, int threads) {
  CheckMemoryFor(name, image.cols, image.rows, threads);
  Options options;
  options.threads = threads;
  options.tone = settings.tone;
  options.chromaWeights = settings.weights;
  options.sourceRead = [&image] { image.release(); };
  return SurveyFrame(ImageView{image.data, image.cols, image.rows, image.step, 3, ChannelOrder::kBgr}, options);
}

// The surveys of one input: one for an image, one for each page of a document (or the page
// that --page names), one page held at a time; none when it fails in any way.
std::vector<FrameSurvey> SurveysOf(const FileJob& job, const Settings& settings, int threads,
                                   std::mutex& standardError) {
  // A frame whose result is there still has its say, so that the frames converted now get the
  // choice those got; another input's result is no frame.
  if (job.anotherResult) return {};
  std::vector<FrameSurvey> surveys;
  try {
    const std::vector<unsigned char> bytes = ReadImageBytes(job.input);
    if (const std::unique_ptr<PagedDocument> document = OpenDocument(bytes, job.input, settings.dpi)) {
      const int count = document->PageCount();
      const int first = settings.page > 0 ? settings.page - 1 : 0;
      const int last = settings.page > 0 ? std::min(settings.page, count) - 1 : count - 1;
      for (int page = first; page <= last; ++page) {
        const std::string name = job.input + " page " + std::to_string(page + 1);
        const PageSize size = document->SizeOf(page);
        CheckMemoryFor(name, size.width, size.height, threads);
        Image image = document->Read(page);
        surveys.push_back(SurveyImage(image, name, settings, threads));
      }
      return surveys;
    }
    Image image;
    std::string decoderSaid;
    {
      // What a decoder prints is caught on standard error, which is the whole process's.
      const std::lock_guard<std::mutex> oneAtATime(standardError);
      image = DecodeNamingDecoderWords(bytes, job.input, &decoderSaid);
    }
    if (settings.strict && (!decoderSaid.empty() || IsTruncatedJpeg(bytes))) return {};
    surveys.push_back(SurveyImage(image, job.input, settings, threads));
  } catch (...) {
    return {};
  }
  return surveys;
}

}  // namespace

std::optional<SequenceChoice> SurveySequence(const std::vector<FileJob>& jobs, const Settings& settings,
                                             int threadsPerFile) {
  std::vector<std::vector<FrameSurvey>> surveys(jobs.size());
  std::mutex standardError;
  ForEachFile(jobs.size(), settings.jobs, [&](size_t index) {
    surveys[index] = SurveysOf(jobs[index], settings, threadsPerFile, standardError);
  });
  std::vector<FrameSurvey> surveyed;
  for (const std::vector<FrameSurvey>& ofInput : surveys) surveyed.insert(surveyed.end(), ofInput.begin(), ofInput.end());
  if (surveyed.empty()) return std::nullopt;
  return ChooseForSequence(surveyed.data(), surveyed.size(), settings.weights);
}

}  // namespace decolorize
