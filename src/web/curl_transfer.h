#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/curl_outcome.h"
#include "web/http_platform.h"

namespace qv {

// The libcurl side of a transfer, kept out of this header.
struct CurlTransferState;

// One HTTP exchange on a libcurl easy handle with its own connection: HTTP/1.1, the body exactly
// as it came (only chunks undone), no cookie engine, certificates verified, redirects followed
// unless switched off, the environment's proxy variables ignored. The whole transfer runs on the
// calling thread and ends within a fraction of a second once `abort` turns true.
class CurlTransfer {
public:
    struct Setup {
        std::string url;                   // scheme://ascii-host:port/object, already percent-encoded
        std::string proxy;                 // "host:port" of an HTTP proxy; empty means direct
        std::string caFile;                // trust anchors; empty means the system store
        std::vector<std::string> resolve;  // "host:port:address" entries that replace name resolution
        const std::atomic<bool>* abort = nullptr;
    };

    // Whether this libcurl can speak TLS.
    static bool tlsAvailable();
    // nullptr when libcurl cannot make a handle or refuses the address.
    static std::unique_ptr<CurlTransfer> open(const Setup& setup);

    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Resolve and connect share libcurl's connect limit; send and receive are idle limits of ours.
    void setTimeouts(const RequestTimeouts& timeouts);
    // Past the whole time the exchange ends as NoResponse; past the body size as BodyBroken.
    void setLimits(const RequestLimits& limits);
    bool setBasicCredentials(AuthTarget target, std::string_view userName, std::string_view password);
    bool disableRedirects();
    // One "Name: value" line without its line end; it adds the header or replaces libcurl's own.
    // False when the line names no header.
    bool addHeaderLine(std::string_view line);
    // Sends the request with `verb` and `data` and receives the whole response.
    TransferOutcome perform(std::string_view verb, std::string_view data);

    // The final response's body as far as it came; the caller may take it.
    std::string& body();
    // The final response's header block, status line first and an empty line last; nullopt when
    // that head never came whole or the transfer was aborted.
    std::optional<std::string> headerBlock() const;
    // The address of the last request when redirects led to it, without the scheme's own port;
    // nullopt when none was followed.
    std::optional<std::string> redirectedUrl() const;
    // Why the transfer did not end Complete; the Unknown kind when it did.
    PlatformFailure failure() const;

private:
    explicit CurlTransfer(std::unique_ptr<CurlTransferState> state);
    std::unique_ptr<CurlTransferState> m_state;
};

}  // namespace qv
