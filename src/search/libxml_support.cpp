#include "search/libxml_support.h"

#include <mutex>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace qv {

namespace {

void keepError(void* context, xmlErrorPtr error) {
    if (context != nullptr && error != nullptr) {
        static_cast<LibxmlErrors*>(context)->record(error->code, error->message,
                                                    error->domain == XML_FROM_XPATH ? error->int1 : -1);
    }
}

void dropError(void*, xmlErrorPtr) {}

}  // namespace

void initLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

int htmlParseOptions() {
    return HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
           HTML_PARSE_IGNORE_ENC;
}

LibxmlErrors::LibxmlErrors() {
    initLibxml();
    xmlSetStructuredErrorFunc(this, keepError);
}

LibxmlErrors::~LibxmlErrors() { xmlSetStructuredErrorFunc(nullptr, dropError); }

void LibxmlErrors::record(int code, const char* message, int xpathOffset) {
    if (m_code != 0 || code == 0) return;
    m_code = code;
    m_xpathOffset = xpathOffset;
    m_message = message != nullptr ? message : "";
    while (!m_message.empty() && (m_message.back() == '\n' || m_message.back() == ' ')) m_message.pop_back();
}

}  // namespace qv
