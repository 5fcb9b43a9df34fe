#include "web/curl_mail.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include <curl/curl.h>

namespace qv {
namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the callbacks of one submission share.
struct Submission {
    std::string_view message;
    std::size_t sent = 0;
    const std::atomic<bool>* abort = nullptr;
    bool aborted = false;
    std::string reply;      // the reply being received, its lines so far
    std::string lastReply;  // the last whole reply
    // The last refusal (4xx, 5xx): the goodbye to QUIT that follows a failure must not hide it.
    std::string lastRefusal;
};

std::size_t readMessage(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* submission = static_cast<Submission*>(user);
    const std::size_t room = size * count;
    const std::size_t left = submission->message.size() - submission->sent;
    const std::size_t n = std::min(room, left);
    std::memcpy(buffer, submission->message.data() + submission->sent, n);
    submission->sent += n;
    return n;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* submission = static_cast<Submission*>(user);
    if (submission->abort != nullptr && submission->abort->load(std::memory_order_relaxed)) {
        submission->aborted = true;
        return 1;
    }
    return 0;
}

// Keeps the server's replies: a reply ends with the line whose code stands before a space
// ("250 OK"); the lines before it have a hyphen there ("250-SIZE").
int debug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    if (type != CURLINFO_HEADER_IN) return 0;
    auto* submission = static_cast<Submission*>(user);
    std::string_view text(data, size);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (line.empty()) continue;
        if (!submission->reply.empty()) submission->reply += ' ';
        submission->reply.append(line);
        if (line.size() < 4 || line[3] != '-') {
            if (line[0] == '4' || line[0] == '5') submission->lastRefusal = submission->reply;
            submission->lastReply = std::move(submission->reply);
            submission->reply.clear();
        }
    }
    return 0;
}

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string angleAddress(const std::string& address) { return "<" + address + ">"; }

// The address with the scheme of the TLS mode: libcurl starts TLS at once only for smtps.
std::string urlFor(const MailRequest& request) {
    const std::size_t schemeEnd = request.url.find("://");
    const std::string rest = schemeEnd == std::string::npos ? request.url : request.url.substr(schemeEnd + 3);
    return (request.tls == MailTls::implicit ? "smtps://" : "smtp://") + rest;
}

MailFailure failureOf(CURLcode code, const char* errorBuffer, const Submission& submission, long smtpCode) {
    MailFailure failure;
    failure.curlCode = static_cast<int>(code);
    failure.curlText = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    failure.smtpCode = static_cast<int>(smtpCode);
    failure.smtpReply = submission.lastRefusal.empty() ? submission.lastReply : submission.lastRefusal;
    failure.aborted = submission.aborted;
    return failure;
}

}  // namespace

MailResult sendMail(const MailRequest& request) {
    initialiseCurl();
    MailResult result;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Submission submission;
    submission.message = request.message;
    submission.abort = request.abort;

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        result.failure = failureOf(CURLE_FAILED_INIT, errorBuffer, submission, 0);
        return result;
    }
    std::unique_ptr<curl_slist, SlistDeleter> recipients;
    for (const std::string& recipient : request.recipients) {
        curl_slist* list = curl_slist_append(recipients.get(), angleAddress(recipient).c_str());
        if (list == nullptr) {
            result.failure = failureOf(CURLE_OUT_OF_MEMORY, errorBuffer, submission, 0);
            return result;
        }
        recipients.release();
        recipients.reset(list);
    }
    const std::string url = urlFor(request);
    const std::string from = angleAddress(request.from);
    const long timeoutMs = request.timeoutSeconds > 0 ? request.timeoutSeconds * 1000L : 30000L;

    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Mail never goes through a proxy the environment names.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!request.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile.c_str());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    if (!request.userName.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, request.userName.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str());
    }
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.message.size()));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(h, CURLOPT_READDATA, &submission);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &submission);
    // The debug hook is the only way libcurl shows the server's reply text; verbose output goes
    // to it alone, and only the server's lines are kept (never what we send: the login).
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &submission);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        long smtpCode = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &smtpCode);
        result.failure = failureOf(code, errorBuffer, submission, smtpCode);
    }
    return result;
}

}  // namespace qv
