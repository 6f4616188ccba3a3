// Owners of the library's file streams, with open modes passed around as small integer codes.
#pragma once
#include <fstream>
#include <memory>

namespace fsshelter {

using FileStreamShelterMode = int;

// Owns one read-write file stream.
class FileStreamShelter {
 public:
  // The open flags of a mode code; none for an invalid code.
  static std::ios_base::openmode mode(FileStreamShelterMode code);
  static bool modeCheck(FileStreamShelterMode code);

  FileStreamShelter() : stream_(std::make_unique<std::fstream>()) {}
  FileStreamShelter(const char* path, std::ios_base::openmode flags) : FileStreamShelter() { open(path, flags); }
  void open(const char* path, std::ios_base::openmode flags);
  void close() { stream_->close(); }
  bool good() const { return stream_->good(); }
  bool bad() const { return stream_->bad(); }
  bool fail() const { return stream_->fail(); }
  void clear(std::ios_base::iostate state) { stream_->clear(state); }
  std::fstream* stream() const { return stream_.get(); }

 private:
  std::unique_ptr<std::fstream> stream_;
};

// Owns one write-only file stream.
class OutFileStreamShelter {
 public:
  OutFileStreamShelter() : stream_(std::make_unique<std::ofstream>()) {}
  OutFileStreamShelter(const char* path, std::ios_base::openmode flags) : OutFileStreamShelter() {
    open(path, flags);
  }
  void open(const char* path, std::ios_base::openmode flags);
  void close() { stream_->close(); }
  bool good() const { return stream_->good(); }
  bool bad() const { return stream_->bad(); }
  bool fail() const { return stream_->fail(); }
  std::ofstream* stream() const { return stream_.get(); }

 private:
  std::unique_ptr<std::ofstream> stream_;
};

}  // namespace fsshelter
