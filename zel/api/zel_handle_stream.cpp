// ZELhandle streaming writer: appends records to the data file's text directly. newRecord writes
// the record head (or the common data block head), outRowData the values of the current record as
// a raw value stream, endRecord the closing lines; a binary file's record is collected in the
// buffer file and converted into the file at its end, a divided record gets a link line.
#include <cstdio>
#include <string>

#include "zel/api/ks_exception.h"
#include "zel/api/zel_handle.h"
#include "zel/manager/cache_manager.h"
#include "zel/manager/core_library_exception.h"
#include "zel/stream/cache_output.h"
#include "zel/stream/value_stream.h"
#include "zel/util/file_utility.h"

void ZELhandle::releaseWriter() {
  delete dataController;  // deletes the format it was given
  dataController = nullptr;
  streamFormat = nullptr;
  delete writer;
  writer = nullptr;
  dropConverter();
}

bool ZELhandle::outputDivideRecordFile() const {
  return binary != 1 && currentRecord >= 0 && cacheManager != nullptr && cacheManager->isDivideMode();
}

const char* ZELhandle::newRecord(const char* base) {
  const char* name = makeRecordName(base);
  if (headerChanged) {
    setHeader();
    bool saved = false;
    try {
      saved = cacheManager->saveAs(fileName.c_str());
    } catch (const CoreLibraryException& e) {
      throw KSException(KS_INTERNAL_ERROR, std::string("Kestrine core library Error:at saveAs:") + e.what());
    }
    if (!saved) throw KSException(KS_USER_ERROR, "ZELManager Can't write :" + fileName);
  }
  const bool toBuffer = binary == 1 && currentRecord >= 0;
  if (toBuffer) {
    if (bufferName.empty()) makeBufferFile();
    prepareConverter();
  }
  std::ofstream out(getBufferName(), toBuffer ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app);
  if (!out) throw ZELhandleException("can't open append zel file in ZELhandle::newRecord().");
  if (currentRecord < 0) {
    out << "\\begin{data}\n";
  } else {
    out << "\\begin{record}{\"" << name << "\"}\n";
    ++recordCount;
    if (outputDivideRecordFile()) {
      if (!writeLinkLine(out)) throw ZELhandleException("can't create divided record file in ZELhandle::newRecord().");
    } else {
      out << "\\begin{data}\n";
    }
  }
  out.close();
  if (out.fail()) throw ZELhandleException("can't write zel file in ZELhandle::newRecord().");
  inRecordFlag = true;
  return name;
}

void ZELhandle::outRowData(std::ofstream* stream, const char* name) {
  if (name != nullptr && *name == '\0') name = nullptr;
  try {
    if (writer == nullptr)
      writer = new ZEL_WRITE_CLASS(cacheManager->getFileStream(), cacheManager->getDefineCache(),
                                   cacheManager->getStructureCache());
    if (streamFormat == nullptr) streamFormat = new KSSteamDataFormat(KSSteamDataFormat::RAW);
    if (dataController == nullptr) dataController = new KSSteamDataController();
    streamFormat->setStream(stream);
    if (!writer->outDataFormat(static_cast<unsigned int>(currentRecord + 1), name, dataController, streamFormat, 4))
      throw KSException(KS_INTERNAL_ERROR, "unexpected cache status.");
  } catch (const KSException&) {
    throw;
  } catch (...) {
    throw KSException(KS_INTERNAL_ERROR,
                      "Kestrine core library Error:at ZEL_WRITE_CLASS:outDataFormat:" + std::to_string(currentRecord));
  }
}

void ZELhandle::endRecord() {
  std::ofstream out(getBufferName(), std::ios::out | std::ios::app);
  if (!out) throw ZELhandleException("can't open append zel file in ZELhandle::endRecord().");
  if (currentRecord < 0) {
    out << "\\end{data}\n";
  } else {
    if (!outputDivideRecordFile()) out << "\\end{data}\n";
    out << "\\end{record}\n";
  }
  out.close();
  if (out.fail()) throw ZELhandleException("can't write zel file in ZELhandle::endRecord().");
  if (binary == 1 && converter != nullptr && currentRecord >= 0) convertBuffer();
  inRecordFlag = false;
  ++currentRecord;
}

// The link line of a divided record, after making sure that the record files' directory exists
// and can be written.
bool ZELhandle::writeLinkLine(std::ofstream& stream) {
  std::string directory;
  std::string path;
  std::string link;
  if (!CacheManager::makeDividedRecordItem(directory, path, link, static_cast<unsigned int>(recordCount),
                                           fileName.c_str()))
    return false;
  recordFilePath = path;
  const int state = fcache_directory(directory.c_str());
  if (state == 0) {
    fcache_dir_create(directory.c_str(), 0777);
  } else if (state != 2) {
    std::fprintf(stderr, "Can not create directory:%s\n", directory.c_str());
    return false;
  }
  stream << "\\link{\"" << link << "\"}\n";
  return true;
}
