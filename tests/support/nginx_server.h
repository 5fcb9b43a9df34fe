#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace qv::test {

// An nginx of its own on 127.0.0.1, started on first use and kept for the whole test program:
// plain HTTP, HTTPS with a certificate of a test CA made by openssl at start, and a second HTTPS
// port whose certificate no trusted CA signed, and a third whose certificate of the test CA has expired.
// Tests drop their pages into docRoot().
//
// Files are served by their name's end as text/html (.html, .htm, and any other), text/plain (.txt),
// application/json (.json) or application/ld+json (.jsonld), none with a charset.
// Locations besides the plain files:
//   /cs-<charset>/...   served with "Content-Type: text/html; charset=<charset>"
//   /redirect?to=PATH   302 to PATH
//   /basic/...          Basic authentication, user "qvuser", password "qvpass"
class NginxServer {
public:
    static NginxServer& instance();

    bool started() const { return m_started; }
    std::string baseUrl() const;           // "http://127.0.0.1:<port>"
    std::string httpsBaseUrl() const;      // "https://127.0.0.1:<port>", signed by caFile()
    std::string untrustedBaseUrl() const;  // "https://127.0.0.1:<port>", self-signed
    std::string expiredBaseUrl() const;    // "https://127.0.0.1:<port>", of caFile() but expired
    int httpPort() const { return m_httpPort; }
    int httpsPort() const { return m_httpsPort; }
    const std::filesystem::path& docRoot() const { return m_docRoot; }
    std::string caFile() const;

    // Writes `bytes` to docRoot()/relativePath, making the folders on the way.
    void putFile(const std::string& relativePath, const std::string& bytes) const;

private:
    NginxServer();
    bool start();
    bool launch();

    TempDir m_dir;
    std::filesystem::path m_docRoot;
    int m_httpPort = 0;
    int m_httpsPort = 0;
    int m_untrustedPort = 0;
    int m_expiredPort = 0;
    bool m_started = false;
    ChildProcess m_process;
};

}  // namespace qv::test
