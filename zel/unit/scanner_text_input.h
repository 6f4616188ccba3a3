// A text that a scanner reads in place of its input stream. The text is copied, so the caller's text need
// not outlive the scan.
#pragma once

#include <string>

class ScannerTextInput {
public:
    // Reads `text` from its start; null goes back to the stream.
    void set(const char* text) {
        position_ = 0;
        active_ = text != nullptr;
        text_ = text ? text : "";
    }
    bool active() const { return active_; }
    // Copies up to `size` characters from the read position; 0 at the end of the text.
    int read(char* buffer, int size) {
        int n = 0;
        while (n < size && position_ < text_.size()) buffer[n++] = text_[position_++];
        return n;
    }

private:
    bool active_ = false;
    std::string text_;
    std::size_t position_ = 0;
};
