#pragma once

#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace qv::test {

// A tinyproxy of its own on 127.0.0.1, started on first use and kept for the test program: one
// open, one that asks for Basic credentials (user "proxyuser", password "proxypass").
class TinyproxyServer {
public:
    static TinyproxyServer& open();
    static TinyproxyServer& withBasicAuth();

    bool started() const { return m_started; }
    int port() const { return m_port; }
    std::string address() const;  // "127.0.0.1:<port>", as a proxy setting names it

private:
    explicit TinyproxyServer(bool basicAuth);
    bool launch(bool basicAuth);

    TempDir m_dir;
    int m_port = 0;
    bool m_started = false;
    ChildProcess m_process;
};

}  // namespace qv::test
