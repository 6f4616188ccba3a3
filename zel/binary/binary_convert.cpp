// Conversion between the text, binary and divided-record forms, batch options, output names, and
// the appending of records in binary form for the internal file handle.
#include "zel/binary/binary_convert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "zel/binary/convert_read_record.h"
#include "zel/define/master_cache_maker.h"
#include "zel/manager/cache_manager.h"
#include "zel/reader/zel_parser.h"
#include "zel/stream/cache_export_manager.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/structure/structure_operation.h"
#include "zel/util/checked_io.h"
#include "zel/util/durable_file.h"
#include "zel/util/file_utility.h"
#include "zel/util/string_helpers.h"

namespace {

namespace fs = std::filesystem;

// Parse mode of the reader that reads header, units and definitions only.
constexpr EPARSE_TYPE kParseDefinitionsOnly = 4;

MasterCacheMaker* makeSink(CacheManager& m) {
  return new MasterCacheMaker(m.getEventController(), m.getFileStream(), m.getDefineCache(), m.getAttrCache(),
                              m.getStructureCache(), m.getUnitInterface());
}

// Takes over a message of the reader (a malloc'd text or null).
void takeMessage(char* text, std::string& message) {
  message = text ? text : "";
  std::free(text);
}

// Two names of one existing file (other spellings, links): converting a file onto itself would
// truncate the input while it is read.
bool sameFile(const char* a, const char* b) {
  if (!a || !b) return false;
  std::error_code ec;
  return std::string(a) == b || std::filesystem::equivalent(a, b, ec);
}

std::string sameFileMessage(const char* out) {
  return std::string("Input and output are the same file name: ") + out + ".\n";
}

bool fileOf(CacheManager& m, const char* path) {
  bool lock = false;
  return path && m.file(path, lock, false, nullptr);
}

// The record folder of a divided output ("<output>.directory"). A conversion writes its record
// files into a scratch folder named after the output's scratch file; once the conversion is
// complete, that folder takes the record folder's place just before the new output replaces the old
// one. A record folder already there is set aside until then, so that it can be put back; once the
// new output is in place, its files that the new folder does not hold move over (as when the
// record files were written into it) and the old versions of the others are removed.
class RecordFolder {
 public:
  explicit RecordFolder(const char* output) : target_(std::string(output) + ".directory") {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(target_, ec))) {
      const fs::path real = fs::canonical(target_, ec);
      if (!ec) target_ = real.string();
    }
  }
  RecordFolder(const RecordFolder&) = delete;
  RecordFolder& operator=(const RecordFolder&) = delete;
  ~RecordFolder() { drop(); }

  // Makes the scratch folder of the output's scratch file; its name is then the scratch file's
  // record folder.
  bool claim(const std::string& scratchFile) {
    const std::string folder = scratchFile + ".directory";
    errno = 0;
    if (fzel_scratch_claim(folder, true) != 1) {
      if (errno == 0) errno = EEXIST;
      return false;
    }
    scratch_ = folder;
    return true;
  }

  // Syncs the record files and puts the scratch folder in place of the record folder. A conversion
  // that wrote no record file leaves the record folder as it is.
  bool moveIn() {
    std::error_code ec;
    bool empty = true;
    for (const auto& entry : fs::directory_iterator(scratch_, ec)) {
      empty = false;
      if (!fzel_sync_path(entry.path().c_str())) return false;
    }
    if (ec) {
      errno = ec.value();
      return false;
    }
    if (empty) {
      drop();
      return true;
    }
    if (!fzel_sync_folder_of((scratch_ + "/.").c_str())) return false;
    const int state = fcache_directory(target_.c_str());
    if (state != 0 && state != 2) {
      std::fprintf(stderr, "Can not create directory:%s\n", target_.c_str());
      errno = state < 0 ? ENOTDIR : EACCES;
      return false;
    }
    // The new folder takes the access of the old one, or that of a folder made as usual.
    struct stat info {};
    if (state == 2 && stat(target_.c_str(), &info) == 0) {
      chmod(scratch_.c_str(), info.st_mode & 07777);
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      chmod(scratch_.c_str(), 0777 & ~mask);
    }
    if (state == 2 && !setAside()) return false;
    if (std::rename(scratch_.c_str(), target_.c_str()) != 0) {
      const int error = errno;
      putBack();
      errno = error;
      return false;
    }
    moved_ = true;
    return true;
  }

  // The new output did not replace the old one: the old record folder goes back in place.
  void moveBack() {
    const int error = errno;
    if (moved_ && std::rename(target_.c_str(), scratch_.c_str()) == 0) moved_ = false;
    if (!moved_) putBack();
    errno = error;
  }

  // The new output is in place: the files of the old record folder that the new one does not
  // hold move over, the rest go with the set-aside folder. A file that can not be moved stays there.
  void finish() {
    if (!moved_) return;
    fzel_scratch_forget(scratch_);
    scratch_.clear();
    moved_ = false;
    if (aside_.empty()) return;
    std::error_code ec;
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(aside_, ec)) entries.push_back(entry.path());
    for (const fs::path& old : entries) {
      const fs::path now = fs::path(target_) / old.filename();
      if (!fs::exists(fs::symlink_status(now, ec))) {
        std::rename(old.c_str(), now.c_str());
      } else {
        fzel_unlink(old.c_str());
      }
    }
    if (rmdir(aside_.c_str()) == 0) fzel_sync_folder_of(target_.c_str());
    aside_.clear();
  }

 private:
  // Moves the record folder onto a new empty folder beside it ("<folder>~", "~~", ...).
  bool setAside() {
    std::string name = target_;
    for (int i = 0; i < 64; ++i) {
      name += "~";
      if (mkdir(name.c_str(), 0700) == 0) {
        if (std::rename(target_.c_str(), name.c_str()) == 0) {
          aside_ = name;
          return true;
        }
        const int error = errno;
        rmdir(name.c_str());
        errno = error;
        return false;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  void putBack() {
    if (!aside_.empty() && std::rename(aside_.c_str(), target_.c_str()) == 0) aside_.clear();
  }

  // Removes the scratch folder with the record files in it.
  void drop() {
    if (scratch_.empty() || moved_) return;
    const int error = errno;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(scratch_, ec)) fzel_unlink(entry.path().c_str());
    if (rmdir(scratch_.c_str()) == 0 || errno == ENOENT) fzel_scratch_forget(scratch_);
    scratch_.clear();
    errno = error;
  }

  std::string target_;
  std::string scratch_;
  std::string aside_;
  bool moved_ = false;
};

}  // namespace

BinaryConvert::BinaryConvert() = default;

BinaryConvert::~BinaryConvert() = default;

// ---------------------------------------------------------------------------------------------
// Batch and single conversions

bool BinaryConvert::convertZEL(std::string& message, ConvertOption& option, bool overwrite) {
  if (option.mode > 0 && !option.record.empty()) {
    message = "incompatible option: -b and -t.\n";
    return false;
  }
  if (option.files.empty()) {
    message = "no input file.\n";
    return false;
  }
  if (option.files.size() > 1 && !option.files.front().output.empty()) {
    message = "Only one file is converted: " + option.files.front().input + " -> " + option.files.front().output +
              ".\n";
    option.files.resize(1);
  }
  if (!option.record.empty()) option.recordNumber = static_cast<int>(std::atol(option.record.c_str()));
  for (const ConvertIOfileName& pair : option.files) {
    if (fcache_file_exist(pair.input.c_str()) <= 0) {
      message = "file not found: " + pair.input + ".\n";
      return false;
    }
  }
  for (ConvertIOfileName& pair : option.files) {
    if (pair.output.empty()) {
      if (option.mode < 1) {
        normalBinaryName(pair.input.c_str(), pair.output);
      } else {
        normalTextName(pair.input.c_str(), pair.output, option.mode);
      }
    }
    if (!overwrite && fcache_file_exist(pair.output.c_str()) > 0) {
      message = "file existes: " + pair.output + ".\n";
      return false;
    }
    if (sameFile(pair.input.c_str(), pair.output.c_str())) {
      message = sameFileMessage(pair.output.c_str());
      return false;
    }
  }
  const int mode = option.mode == 2 ? 2 : (option.mode > 0 ? 1 : 0);
  for (const ConvertIOfileName& pair : option.files) {
    if (option.verbose) std::printf("%s -> %s\n", pair.input.c_str(), pair.output.c_str());
    std::string own;
    if (!convertZEL(own, pair.input.c_str(), pair.output.c_str(), mode, option.recordNumber,
                    option.key.c_str())) {
      message += own;
      return false;
    }
  }
  return true;
}

bool BinaryConvert::convertZEL(std::string& message, const char* in, const char* out, int mode, int record,
                               const char* key) {
  if (!in || !*in || !out || !*out) return false;
  if (mode == 0) {
    if (record < -1) {
      message = "wrong record specification.";
      return false;
    }
  } else if (mode == 1 || mode == 2) {
    record = INT_MAX;
  } else {
    return false;
  }
  return convert(in, out, mode, message, record, key, nullptr);
}

bool BinaryConvert::convert(const char* in, const char* out, int mode, std::string& message, int record,
                            const char* key, CacheManager** keep) {
  if (sameFile(in, out)) {
    message = sameFileMessage(out);
    return false;
  }
  // The conversion writes into a scratch file beside the output (and the divided form its record
  // files into a scratch folder), which replaces the output only once complete: a conversion that
  // fails leaves every file as it was.
  std::unique_ptr<RecordFolder> records;
  if (mode == 2) records = std::make_unique<RecordFolder>(out);
  bool begun = false;
  bool converted = false;
  bool synced = false;
  const bool replaced = fcmgr_write_replacing(
      out,
      [&](const char* scratch) {
        if (records && !records->claim(scratch)) return false;
        begun = true;
        converted = convertInto(in, scratch, out, mode, message, record, key, keep) &&
                    headReads(scratch, out, message);
        return converted && (!records || records->moveIn());
      },
      synced);
  if (records) {
    if (replaced) {
      records->finish();
    } else {
      records->moveBack();
    }
  }
  if (!replaced && (!begun || converted)) {
    message = std::string(begun ? "Can not write " : "Can not create a new file beside ") + out + ": " +
              std::strerror(errno != 0 ? errno : EIO);
  }
  return replaced;
}

bool BinaryConvert::convertInto(const char* in, const char* scratch, const char* out, int mode,
                                std::string& message, int record, const char* key, CacheManager** keep) {
  try {
    auto manager = std::make_unique<CacheManager>();
    if (!fileOf(*manager, in)) {
      message = std::string("file not found:") + (in ? in : "");
      return false;
    }
    if (key && *key) manager->getStructureCache()->setInputKey(key);
    FileStreamManager* fsm = manager->getFileStream();
    if (mode == 1) {
      fsm->setDividedRecord(false);
    } else if (mode == 2) {
      fsm->setDividedRecord(true);
      fsm->setOutputFile(scratch);
    }
    if (!keep) fsm->useRecTemporary(2);

    std::unique_ptr<MasterCacheMaker> sink(makeSink(*manager));
    // Public numbering plus the record shift; the largest int stands for "every record stays text".
    const unsigned first = static_cast<unsigned>(record) + 1u;
    std::unique_ptr<ConvertBinaryReadZELRecord> strategy(
        ConvertBinaryReadZELRecord::create(sink.get(), first, scratch, mode));
    char* text = nullptr;
    const int result = ZELParser(sink.get()).read_zel_file(strategy.get(), &text);
    takeMessage(text, message);
    strategy->closeStream();
    const bool written = !strategy->writeFailed();
    if (result == 0 && !written) message = std::string("Can not write ") + out + ": " + std::strerror(errno);
    if (!strategy->unsetPlace().empty()) {
      message = std::string(out) + ": " + strategy->unsetPlace() +
                " holds no value, which this binary file can not keep; it is not written.";
      return false;
    }
    strategy.reset();
    sink.reset();
    // A kept manager names the output, where its record files will be.
    if (mode == 2) fsm->setOutputFile(out);
    if (keep) *keep = manager.release();
    return result == 0 && written;
  } catch (const std::exception& e) {
    message = e.what();
    return false;
  }
}

bool BinaryConvert::headReads(const char* file, const char* shownAs, std::string& message) {
  std::string reason;
  try {
    CacheManager check;
    if (fileOf(check, file)) {
      std::unique_ptr<MasterCacheMaker> sink(makeSink(check));
      char* text = nullptr;
      const int result = ZELParser(sink.get()).read_zel_file(kParseDefinitionsOnly, &text);
      takeMessage(text, reason);
      if (result == 0) return true;
    }
  } catch (const std::exception& e) {
    reason = e.what();
  }
  // The first complaint is the cause; what follows it (undefined items) is its consequence.
  reason = reason.substr(0, reason.find('\n'));
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  message = futl_file_message(shownAs, "the new file would not read there" +
                                           (reason.empty() ? std::string() : " (" + reason + ")") +
                                           "; it is not written.\n");
  return false;
}

// ---------------------------------------------------------------------------------------------
// Output names

bool BinaryConvert::normalBinaryName(const char* in, std::string& out) {
  return postfixFileExtension(in, ".zlb", out, 0);
}

bool BinaryConvert::normalTextName(const char* in, std::string& out, int mode) {
  return postfixFileExtension(in, mode == 2 ? ".lez" : ".zel", out, 0);
}

bool BinaryConvert::postfixFileExtension(const char* in, const char* extension, std::string& out, int tries) {
  const std::string name = in ? in : "";
  const std::string ext = extension ? extension : "";
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.find_last_of("/\\");
  if (dot != std::string::npos && dot != 0 && (slash == std::string::npos || dot > slash)) {
    out = name.substr(0, dot) + ext;
  } else {
    out = name + ext;
  }
  if (tries <= 0) return true;
  for (int i = 0; fcache_file_exist(out.c_str()) > 0; ++i) {
    if (i >= tries) return false;
    out += ext;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Appending records in binary form

bool BinaryConvert::setupConvert(const char* dataFile, std::string& message) {
  manager_.reset();
  try {
    manager_ = std::make_unique<CacheManager>();
    if (!fileOf(*manager_, dataFile)) {
      manager_.reset();
      message = std::string("file not found:") + (dataFile ? dataFile : "");
      return false;
    }
    manager_->getFileName(dataFile_);
    std::unique_ptr<MasterCacheMaker> sink(makeSink(*manager_));
    char* text = nullptr;
    const int result = ZELParser(sink.get()).read_zel_file(kParseDefinitionsOnly, &text);
    if (text) takeMessage(text, message);
    if (result == 0) sink->clearCache();
    return result == 0;
  } catch (const std::exception& e) {
    message = e.what();
    return false;
  }
}

bool BinaryConvert::execConvert(const char* textFile, std::string& message) {
  if (!manager_) return false;
  try {
    if (sameFile(textFile, dataFile_.c_str())) {
      message = sameFileMessage(dataFile_.c_str());
      return false;
    }
    FileStreamManager* fsm = manager_->getFileStream();
    if (!textFile || !fsm->setFile(textFile, 0)) {
      message = std::string("file not found:") + (textFile ? textFile : "");
      return false;
    }
    fsm->useRecTemporary(2);
    // A failed append must not leave part of a block behind: the data file is cut back to its
    // size before the call.
    std::error_code ec;
    const auto before = std::filesystem::file_size(dataFile_, ec);
    if (ec) {
      message = std::string("file not found:") + dataFile_;
      return false;
    }
    const bool wasBinary = fsm->isBinaryMode();
    std::unique_ptr<MasterCacheMaker> sink(makeSink(*manager_));
    std::unique_ptr<ConvertBinaryReadZELRecord> strategy(
        ConvertBinaryReadZELRecord::create(sink.get(), dataFile_.c_str(), 0));
    char* text = nullptr;
    const int result = ZELParser(sink.get()).read_zel_file(strategy.get(), &text);
    strategy.reset();  // closes the data file
    takeMessage(text, message);
    sink->clearCache();
    if (result != 0) {
      std::filesystem::resize_file(dataFile_, before, ec);
      if (!wasBinary) fsm->clearBinary();
    }
    return result == 0;
  } catch (const std::exception& e) {
    message = e.what();
    return false;
  }
}
