#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace qv::test {

// A real SMTP server on 127.0.0.1 (aiosmtpd from Debian's python3-aiosmtpd), started by the test
// and ended with it. It asks for a login (AUTH PLAIN or LOGIN) once the connection is protected,
// and keeps each message it takes, its subject decoded by Python's own mail parser.
class SmtpServer {
public:
    enum class Tls {
        startTls,  // STARTTLS offered and required before anything else
        implicit,  // TLS from the first byte
        none,      // no TLS at all; the login is then offered in the clear
    };
    struct Options {
        Tls tls = Tls::startTls;
        std::string user = "bot@example.com";
        std::string password = "auth-code-1";
        std::string rejectedRecipient;  // RCPT TO this address is answered 550
    };
    struct Received {
        std::string from;             // the envelope sender
        std::vector<std::string> to;  // the envelope recipients
        std::string login;            // the user name that logged in
        std::string subject;          // decoded, UTF-8
        std::string body;             // decoded, UTF-8
        std::string raw;              // the message as it came
    };

    explicit SmtpServer(Options options);
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    bool started() const { return m_started; }
    int port() const { return m_port; }
    std::string address() const;  // "127.0.0.1:<port>"
    // The certificate the server shows, to trust.
    std::string caFile() const;
    std::vector<Received> received() const;
    // True once `count` messages have come; false when `limit` passes first.
    bool waitForMessages(std::size_t count, std::chrono::milliseconds limit) const;

private:
    bool start(const Options& options);

    TempDir m_dir;
    std::filesystem::path m_inbox;
    int m_port = 0;
    bool m_started = false;
    ChildProcess m_process;
};

}  // namespace qv::test
