#pragma once

#include <string>

// What every user of libxml2 in this layer shares: the one-time set-up, and its error reports
// taken as values instead of lines on the standard error.
namespace qv {

// libxml2 must be set up once before threads use it.
void initLibxml();

// How pages are parsed, for the visible text and for selectors alike: repaired rather than given
// up on, quietly, offline, and as the UTF-8 they are by then whatever their meta tag says.
int htmlParseOptions();

// While it lives, libxml2's error reports on this thread are kept here, the first one whole;
// nothing reaches the standard error. libxml2 keeps its error handlers per thread, and nothing
// else in the program uses it, so no earlier handler needs restoring.
class LibxmlErrors {
public:
    LibxmlErrors();
    ~LibxmlErrors();
    LibxmlErrors(const LibxmlErrors&) = delete;
    LibxmlErrors& operator=(const LibxmlErrors&) = delete;

    bool any() const { return m_code != 0; }
    int code() const { return m_code; }                       // libxml2's xmlParserErrors value
    const std::string& message() const { return m_message; }  // its text, one line
    // For an XPath that does not compile, the byte of the expression where reading stopped; else -1.
    int xpathOffset() const { return m_xpathOffset; }

    void record(int code, const char* message, int xpathOffset);

private:
    int m_code = 0;
    std::string m_message;
    int m_xpathOffset = -1;
};

}  // namespace qv
