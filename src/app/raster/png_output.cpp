#include "app/raster/png_output.hpp"

#include <QIODevice>
#include <QImageWriter>

#include "io/output_file.hpp"

namespace wireview {
namespace {

// Qt's image writer streams the PNG straight into an output.
class OutputDevice final : public QIODevice {
 public:
  explicit OutputDevice(OutputFile& out) : out_(out) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
  int error() const { return error_; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  // A failed write is kept, not passed on: the PNG library would print its
  // own message on standard error. The rest of the picture is not written.
  qint64 writeData(const char* data, qint64 size) override {
    if (error_ == 0) error_ = out_.Write(data, static_cast<std::size_t>(size));
    return size;
  }

 private:
  OutputFile& out_;
  int error_ = 0;
};

}  // namespace

std::optional<std::string> WritePng(const QImage& image, OutputFile& out) {
  OutputDevice device(out);
  QImageWriter writer(&device, "PNG");
  const bool encoded = writer.write(image);
  if (device.error() != 0) return ErrorText(device.error());
  if (!encoded) return std::string("cannot encode the picture");
  return std::nullopt;
}

std::optional<std::string> WritePng(const QImage& image, const std::string& path) {
  OutputFile out;
  if (const int error = out.Open(path); error != 0) return ErrorText(error);
  if (auto reason = WritePng(image, out)) return reason;
  if (const int error = out.Commit(); error != 0) return ErrorText(error);
  return std::nullopt;
}

}  // namespace wireview
