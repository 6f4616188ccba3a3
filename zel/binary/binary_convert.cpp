// Conversion between the text, binary and divided-record forms, batch options, output names, and
// the appending of records in binary form for the internal file handle.
#include "zel/binary/binary_convert.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

#include "zel/binary/convert_read_record.h"
#include "zel/define/master_cache_maker.h"
#include "zel/manager/cache_manager.h"
#include "zel/reader/zel_parser.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/structure/structure_operation.h"
#include "zel/util/file_utility.h"

namespace {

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
  // A conversion that fails takes away the output it began, which would read as a whole file.
  const bool outputExisted = fcache_file_exist(out) > 0;
  const auto dropOutput = [&] {
    if (!keep && !outputExisted && fcache_file_exist(out) > 0) std::remove(out);
  };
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
      fsm->setOutputFile(out);
    }
    if (!keep) fsm->useRecTemporary(2);

    std::unique_ptr<MasterCacheMaker> sink(makeSink(*manager));
    // Public numbering plus the record shift; the largest int stands for "every record stays text".
    const unsigned first = static_cast<unsigned>(record) + 1u;
    std::unique_ptr<ConvertBinaryReadZELRecord> strategy(
        ConvertBinaryReadZELRecord::create(sink.get(), first, out, mode));
    char* text = nullptr;
    const int result = ZELParser(sink.get()).read_zel_file(strategy.get(), &text);
    takeMessage(text, message);
    strategy.reset();
    sink.reset();
    if (keep) *keep = manager.release();
    if (result != 0) dropOutput();
    return result == 0;
  } catch (const std::exception& e) {
    message = e.what();
    dropOutput();
    return false;
  }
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
