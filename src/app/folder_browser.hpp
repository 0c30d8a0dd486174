#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/folder_files.hpp"

namespace wireview {

// Browsing the model files of a folder one file after another (PageDown and
// PageUp in the window), without ever reading the folder on the caller's
// thread: the folder is listed once, on a thread of its own, and the caller
// steps through the listing it holds. The folder is listed again only when
// it has changed: another folder now has its name, its entries changed (its
// stamp, looked at each time a file of it is asked for), or a file the
// listing holds was found gone when it was opened.
//
// Steps taken before the listing has come are kept and taken once it comes;
// steps taken one after another only move the file they lead to (target()),
// so that a burst of them opens one file, the last. Like the background load,
// nothing here calls back into the front end: it polls (Poll). A plain
// thread, as for the background load: one call at a time kept off the
// caller's thread, no work spread over threads.
class FolderBrowser {
 public:
  // The model files of a folder (ModelFilesIn); it may give up, with any
  // answer, once `stop` becomes true.
  using Lister = std::function<std::optional<std::vector<std::string>>(const std::string& folder,
                                                                       const std::atomic<bool>& stop)>;
  // The stamp of a folder now (StampOfFolder).
  using Stamper = std::function<std::optional<FolderStamp>(const std::string& folder)>;
  // Whether a file is there (to tell a file gone from one that cannot be
  // read).
  using Exists = std::function<bool(const std::string& path)>;

  // The file system's own, unless tests give others. `now_ns` gives the wall
  // clock in nanoseconds since 1970, as file times are kept.
  FolderBrowser();
  FolderBrowser(Lister lister, Stamper stamper, Exists exists, std::function<std::int64_t()> now_ns);
  ~FolderBrowser();
  FolderBrowser(const FolderBrowser&) = delete;
  FolderBrowser& operator=(const FolderBrowser&) = delete;

  // The file asked for now (opened, or about to be): steps go on from it,
  // and the target is cleared. Its folder is listed unless the listing held
  // is of that folder and its stamp is unchanged and settled, which is
  // looked at on the browser's thread.
  void SetFile(std::string path);
  // The file asked for last could not be opened: when it is gone from its
  // folder, the folder is listed again.
  void FileFailed(const std::string& path);

  // PageDown (1) and PageUp (-1): the model file `step` places on from the
  // target, or from the file asked for when there is none, wrapping around
  // at the ends (StepInListing). It becomes the target. None while the
  // listing of the folder is still to come (the step is kept for it), for a
  // folder without model files or one that cannot be read, and before any
  // file was asked for.
  std::optional<FolderPlace> Step(int step);
  // Where the steps lead that were taken since the file asked for last;
  // none when there were none, or while they wait for the listing.
  const std::optional<FolderPlace>& target() const { return target_; }

  // Takes the answer of the browser's thread, if one has come: true when the
  // listing held changed. Steps kept for it are taken then (target()).
  bool Poll();
  // An answer is still to come (Poll takes it).
  bool Waiting() const { return asked_ > answered_; }
  // Where `path` stands in the listing held of its folder; none when it is
  // not among its names, or that folder has not been listed yet.
  std::optional<FolderPlace> PlaceOf(const std::string& path) const;
  // How many times a folder has been listed.
  long listings() const { return listings_.load(); }

 private:
  struct Request {
    long number = 0;
    std::string folder;
    // The stamp of the listing held of the same folder, when it vouches for
    // its names: an unchanged stamp keeps the listing.
    std::optional<FolderStamp> held;
    // A file the listing held has that must still be there for it to stay.
    std::string must_exist;
  };
  struct Answer {
    long number = 0;
    // None: the listing held stays.
    std::optional<FolderListing> listing;
  };

  void Ask(const std::string& folder, std::string must_exist);
  void Run();
  FolderListing List(const std::string& folder);
  bool Holds(const std::string& folder) const { return listing_ && listing_->folder == folder; }
  void TakeKeptSteps();

  Lister lister_;
  Stamper stamper_;
  Exists exists_;
  std::function<std::int64_t()> now_ns_;

  // The caller's side.
  std::string file_;
  std::optional<FolderListing> listing_;
  std::optional<FolderPlace> target_;
  // Steps taken while the listing was still to come: the first (which, from
  // a file not among the names, lands on its neighbour) and the sum of the
  // rest.
  int kept_first_ = 0;
  long long kept_rest_ = 0;
  long asked_ = 0;
  long answered_ = 0;

  // Shared with the browser's thread.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Request> request_;
  std::optional<Answer> answer_;
  std::atomic<bool> stop_{false};
  std::atomic<long> listings_{0};
  std::thread thread_;
};

}  // namespace wireview
