/*
 * Keeps folder reads off the caller's thread by passing numbered requests to one worker and taking
 * back its answers. SetFile and FileFailed go through Ask, which leaves a request in a single
 * slot; Run takes it, checks the stamp or lists the folder, and leaves an answer in another slot
 * for Poll. The two slots are guarded by mutex_, while listing_, target_ and the kept steps belong
 * to the caller's thread and are touched without a lock. Poll must therefore be called repeatedly,
 * or a new listing never reaches Step and PlaceOf.
 */
#include "app/folder_browser.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace wireview {
namespace {

std::int64_t WallClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

FolderBrowser::FolderBrowser()
    : FolderBrowser([](const std::string& folder,
                       const std::atomic<bool>& stop) { return ModelFilesIn(folder, &stop); },
                    StampOfFolder,
                    [](const std::string& path) {
                      // With an error code the check does not throw; a failed look gives false, so
                      // the folder is listed again.
                      std::error_code error;
                      return std::filesystem::exists(path, error);
                    },
                    WallClockNs) {}

FolderBrowser::FolderBrowser(Lister lister, Stamper stamper, Exists exists,
                             std::function<std::int64_t()> now_ns)
    : lister_(std::move(lister)),
      stamper_(std::move(stamper)),
      exists_(std::move(exists)),
      now_ns_(std::move(now_ns)) {}

FolderBrowser::~FolderBrowser() {
  {
    // Set under the mutex so that the worker cannot test its wait condition, miss the notification
    // and then sleep for good, which would hang the join below.
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void FolderBrowser::SetFile(std::string path) {
  // By value: the path may be the target's own, cleared here.
  file_ = std::move(path);
  target_.reset();
  kept_first_ = 0;
  kept_rest_ = 0;
  if (!file_.empty()) Ask(FolderOfFile(file_), std::string());
}

void FolderBrowser::FileFailed(const std::string& path) {
  const std::string folder = FolderOfFile(path);
  // Holds comes first because it also guards the dereference of listing_. A file that the listing
  // does not name gives no reason to read the folder again.
  if (Holds(folder) && PlaceInListing(*listing_, path)) Ask(folder, path);
}

std::optional<FolderPlace> FolderBrowser::Step(int step) {
  if (file_.empty() || step == 0) return std::nullopt;
  if (!Holds(FolderOfFile(file_))) {
    if (kept_first_ == 0) {
      kept_first_ = step;
    } else {
      kept_rest_ += step;
    }
    return std::nullopt;
  }
  const std::optional<FolderPlace> next = StepInListing(*listing_, target_ ? target_->path : file_, step);
  // A listing without names gives no place, and the earlier target then stays.
  if (next) target_ = next;
  return next;
}

bool FolderBrowser::Poll() {
  std::optional<Answer> answer;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    answer = std::exchange(answer_, std::nullopt);
  }
  if (!answer) return false;
  // Counted before the listing is looked at, so Waiting() ends even when the answer is dropped or
  // brings no listing.
  answered_ = std::max(answered_, answer->number);
  // Only a listing of the folder browsed now is of use; one of a folder left
  // meanwhile is dropped.
  if (!answer->listing || file_.empty() || answer->listing->folder != FolderOfFile(file_)) return false;
  listing_ = std::move(answer->listing);
  TakeKeptSteps();
  return true;
}

// The first step is taken apart because it may start from a file that is not listed. With names
// a.obj, c.obj, d.obj and the file b.obj, steps 1 and -1 lead to c.obj and then a.obj; their sum,
// 0, would stop at c.obj.
void FolderBrowser::TakeKeptSteps() {
  if (kept_first_ == 0) return;
  std::optional<FolderPlace> next = StepInListing(*listing_, file_, kept_first_);
  if (next && kept_rest_ != 0) next = StepInListing(*listing_, next->path, kept_rest_);
  target_ = next;
  kept_first_ = 0;
  kept_rest_ = 0;
}

std::optional<FolderPlace> FolderBrowser::PlaceOf(const std::string& path) const {
  if (!Holds(FolderOfFile(path))) return std::nullopt;
  return PlaceInListing(*listing_, path);
}

void FolderBrowser::Ask(const std::string& folder, std::string must_exist) {
  Request request;
  request.number = ++asked_;
  request.folder = folder;
  // Without a held stamp Run always lists, so an unreadable folder or an unsettled stamp is never
  // taken as unchanged.
  if (Holds(folder) && listing_->readable && !listing_->stamp_unsettled) request.held = listing_->stamp;
  request.must_exist = std::move(must_exist);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Replaces a request the worker has not yet taken. The later number covers the earlier one, so
    // Waiting() still ends though the replaced request gets no answer.
    request_ = std::move(request);
    // The thread starts with the first request; Run then waits for this lock before it reads the
    // slot.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_one();
}

FolderListing FolderBrowser::List(const std::string& folder) {
  FolderListing listing;
  listing.folder = folder;
  // The stamp first: a change while the names are read gives the folder a
  // later stamp than this one, and the next look lists it again.
  listing.stamp = stamper_(folder);
  listing.stamp_unsettled = !listing.stamp || listing.stamp->changed_ns > now_ns_() - kStampSettledNs;
  try {
    std::optional<std::vector<std::string>> names = lister_(folder, stop_);
    listing.readable = names.has_value();
    if (names) listing.names = std::move(*names);
  } catch (const std::exception&) {
    // Out of memory for the names, say: a folder that cannot be read.
    listing.readable = false;
    listing.names.clear();
  }
  return listing;
}

void FolderBrowser::Run() {
  for (;;) {
    Request request;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stop_.load() || request_.has_value(); });
      if (stop_) return;
      request = std::move(*request_);
      request_.reset();
    }
    Answer answer;
    answer.number = request.number;
    // The file is looked for only after the stamps match. A folder that has vanished has no stamp,
    // which differs from the held one, so it is listed and comes back unreadable.
    const bool keep = request.held && stamper_(request.folder) == request.held &&
                      (request.must_exist.empty() || exists_(request.must_exist));
    if (!keep) {
      answer.listing = List(request.folder);
      ++listings_;
    }
    // The lock is taken only now, so that Poll and Ask never wait while a folder is being read.
    const std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(answer);
  }
}

}  // namespace wireview
