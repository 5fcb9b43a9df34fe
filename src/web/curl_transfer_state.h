#pragma once

// The libcurl side of a CurlTransfer, shared by its two .cpp files: curl_transfer.cpp sets the
// handle up and reads the results, curl_transfer_loop.cpp takes the response in and drives the
// transfer. It holds curl.h, so no other file includes it.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "web/curl_outcome.h"
#include "web/http_platform.h"

namespace qv {

struct CurlDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A list that libcurl reads while the handle lives (headers, resolve entries); freed with it.
class CurlList {
public:
    // False when libcurl could not add the line; the list then stays as it was.
    bool append(const std::string& line);
    curl_slist* get() const { return m_list.get(); }

private:
    std::unique_ptr<curl_slist, SlistDeleter> m_list;
};

struct CurlTransferState {
    std::unique_ptr<CURL, CurlDeleter> easy;
    CurlList headers;
    std::vector<std::string> headerNames;  // lower-cased names of the lines we added
    CurlList resolve;
    RequestTimeouts timeouts;
    RequestLimits limits;
    const std::atomic<bool>* abort = nullptr;

    std::string headerBlock;  // of the latest response
    bool headersComplete = false;
    long blockRedirects = 0;  // redirects followed when the latest response began
    std::string body;
    std::chrono::steady_clock::time_point lastActivity;

    // How the transfer ended: the callbacks and the loop fill in what they see, the loop the rest
    // once the transfer is over.
    TransferFacts facts;
    TransferOutcome outcome = TransferOutcome::NotSent;
    char errorText[CURL_ERROR_SIZE] = {};
    char callbackError[256] = {};
};

long redirectCount(CURL* easy);
// Points libcurl's header, body and progress callbacks at `state`.
void setReceivers(CurlTransferState& state);
// Runs the whole transfer, `dataSize` bytes of request body included, and fills in `state.facts`.
void runTransfer(CurlTransferState& state, std::size_t dataSize);

}  // namespace qv
