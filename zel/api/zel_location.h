// Names of values in a ZEL file as the public interface takes them: INDEX, a list of array
// subscripts, and Location, a dotted path whose bracket pairs are all written "[]" together with
// an INDEX that gives their subscripts from the left (Particles[3].R.x is the path Particles[].R.x
// with the index [3]). Neither type knows any file: nothing here checks that a path is defined.
#pragma once

#include <exception>
#include <ostream>
#include <string>
#include <vector>

#include "zel/define/path_hint.h"

// An ordered list of unsigned subscripts; usable wherever the library takes a subscript vector.
class INDEX : public std::vector<unsigned int> {
 public:
  INDEX() = default;
  explicit INDEX(unsigned int i0);
  INDEX(unsigned int i0, unsigned int i1);
  INDEX(unsigned int i0, unsigned int i1, unsigned int i2);
  INDEX(unsigned int i0, unsigned int i1, unsigned int i2, unsigned int i3);
  INDEX(unsigned int i0, unsigned int i1, unsigned int i2, unsigned int i3, unsigned int i4);
  explicit INDEX(const std::vector<unsigned int>& values);
};

// Writes "[", the values separated by "," and "]".
std::ostream& operator<<(std::ostream& out, const INDEX& index);

class Location {
 public:
  class LocationException : public std::exception {
   public:
    explicit LocationException(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

   private:
    std::string text_;
  };

  Location() = default;
  Location(const Location&) = default;
  Location& operator=(const Location&) = default;
  ~Location() = default;
  // The text's subscripts fill the index.
  Location(const std::string& text);  // NOLINT: path texts convert implicitly
  // A non-empty index wins over the numbers in the text; an empty one lets them through.
  Location(const std::string& text, const INDEX& given);

  // Full text with the subscripts written in. The result is one shared text that the next call of
  // str() on any Location overwrites: copy it to keep it.
  const std::string& str() const;

  Location& root();
  Location& seek(const std::string& text);
  Location& up();
  Location& down(const std::string& name);
  Location sub(const std::string& name) const;
  Location& next();
  Location& prev();
  Location array() const;

  // Normalises the path text and takes its subscripts (see zel_location.cpp).
  void analize();

  // Read directly by the library: the definition name and the subscript vector.
  std::string path;
  INDEX index;

  // Where the library keeps the definition it found for path, so that a Location read again (in
  // every record) is not looked up again; checked against path before use.
  PathHint& definitionHint() const { return hint_; }

 private:
  [[noreturn]] void illegal() const;

  mutable PathHint hint_;
};

std::ostream& operator<<(std::ostream& out, const Location& location);
