#include "support/tinyproxy_server.h"

#include <unistd.h>
#include <chrono>

namespace qv::test {

TinyproxyServer& TinyproxyServer::open() {
    static TinyproxyServer server(false);
    return server;
}

TinyproxyServer& TinyproxyServer::withBasicAuth() {
    static TinyproxyServer server(true);
    return server;
}

TinyproxyServer::TinyproxyServer(bool basicAuth) {
    // A port taken by another program before tinyproxy binds it ends tinyproxy; try another.
    for (int attempt = 0; attempt < 5 && !m_started; ++attempt) m_started = launch(basicAuth);
}

bool TinyproxyServer::launch(bool basicAuth) {
    m_port = freeTcpPorts(1)[0];
    const std::string d = m_dir.path().string();
    std::string config = "Port " + std::to_string(m_port) +
                         "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\n"
                         "LogFile \"" +
                         d + "/tinyproxy.log\"\nLogLevel Info\nPidFile \"" + d + "/tinyproxy.pid\"\n";
    if (geteuid() == 0) config += "User root\nGroup root\n";
    if (basicAuth) config += "BasicAuth proxyuser proxypass\n";
    writeFile(m_dir.path() / "tinyproxy.conf", config);
    m_process = ChildProcess({"tinyproxy", "-d", "-c", d + "/tinyproxy.conf"}, d + "/stdout.log");
    if (waitForTcpPorts(m_process, {m_port}, std::chrono::seconds(20))) return true;
    m_process.stop();
    return false;
}

std::string TinyproxyServer::address() const { return "127.0.0.1:" + std::to_string(m_port); }

}  // namespace qv::test
