#include "support/nginx_server.h"

#include <chrono>

namespace qv::test {
namespace {

const char* const kCharsets[] = {"utf-8", "gbk", "gb2312", "big5", "shift_jis"};

bool makeCertificates(const std::filesystem::path& dir) {
    const std::string d = dir.string() + "/";
    const std::string log = d + "openssl.log";
    writeFile(dir / "server.ext",
              "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"
              "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    return runCommand({"openssl",
                       "req",
                       "-x509",
                       "-newkey",
                       "ec",
                       "-pkeyopt",
                       "ec_paramgen_curve:prime256v1",
                       "-nodes",
                       "-keyout",
                       d + "ca.key",
                       "-out",
                       d + "ca.pem",
                       "-days",
                       "3",
                       "-subj",
                       "/CN=Quorvexa Test CA",
                       "-addext",
                       "basicConstraints=critical,CA:TRUE",
                       "-addext",
                       "keyUsage=critical,keyCertSign,cRLSign"},
                      log) &&
           runCommand(
               {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", d + "server.key", "-out", d + "server.csr", "-subj", "/CN=localhost"},
               log) &&
           runCommand({"openssl", "x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.pem", "-CAkey",
                       d + "ca.key", "-CAcreateserial", "-out", d + "server.pem", "-days", "3", "-extfile",
                       d + "server.ext"},
                      log) &&
           runCommand({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", d + "self.key", "-out", d + "self.pem", "-days", "3", "-subj",
                       "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"},
                      log) &&
           // Signed by the test CA for the right names, but it ran out yesterday.
           runCommand({"openssl", "x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.pem", "-CAkey",
                       d + "ca.key", "-CAcreateserial", "-out", d + "expired.pem", "-days", "-1", "-extfile",
                       d + "server.ext"},
                      log);
}

}  // namespace

NginxServer& NginxServer::instance() {
    static NginxServer server;
    return server;
}

NginxServer::NginxServer() : m_docRoot(m_dir.path() / "www") { m_started = start(); }

bool NginxServer::start() {
    const std::filesystem::path& dir = m_dir.path();
    std::filesystem::create_directories(m_docRoot);
    std::filesystem::create_directories(dir / "logs");
    std::filesystem::create_directories(dir / "temp");
    for (const char* charset : kCharsets)
        std::filesystem::create_directories(m_docRoot / ("cs-" + std::string(charset)));
    std::filesystem::create_directories(m_docRoot / "basic");
    if (!makeCertificates(dir)) return false;
    // qvuser:qvpass
    std::string hash;
    {
        const std::string out = (dir / "passwd.out").string();
        if (!runCommand({"openssl", "passwd", "-apr1", "qvpass"}, out)) return false;
        hash = readFile(out);
        while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
    }
    writeFile(dir / "htpasswd", "qvuser:" + hash + "\n");

    // A port can be taken by another program between our asking and nginx's binding: nginx then
    // gives up and ends, and a new set of ports is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (launch()) return true;
    }
    return false;
}

bool NginxServer::launch() {
    const std::filesystem::path& dir = m_dir.path();
    const std::vector<int> ports = freeTcpPorts(4);
    m_httpPort = ports[0];
    m_httpsPort = ports[1];
    m_untrustedPort = ports[2];
    m_expiredPort = ports[3];
    const std::string d = dir.string();
    std::string charsetLocations;
    for (const char* charset : kCharsets) {
        charsetLocations += "        location /cs-" + std::string(charset) + "/ { charset " + charset +
                            "; charset_types text/html text/plain; }\n";
    }
    const std::string server = "        root " + m_docRoot.string() + ";\n" + charsetLocations +
                               "        location = /redirect { return 302 $arg_to; }\n"
                               "        location /basic/ { auth_basic \"qv\"; auth_basic_user_file " +
                               d + "/htpasswd; }\n";
    const std::string config = "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + d +
                               "/nginx.pid;\n"
                               "error_log " +
                               d +
                               "/logs/error.log warn;\n"
                               "events { worker_connections 256; }\n"
                               "http {\n"
                               "    access_log off;\n"
                               "    default_type text/html;\n"
                               "    types { text/html html htm; text/plain txt;\n"
                               "            application/json json; application/ld+json jsonld; }\n"
                               "    client_body_temp_path " +
                               d +
                               "/temp/body;\n"
                               "    proxy_temp_path " +
                               d +
                               "/temp/proxy;\n"
                               "    fastcgi_temp_path " +
                               d +
                               "/temp/fastcgi;\n"
                               "    uwsgi_temp_path " +
                               d +
                               "/temp/uwsgi;\n"
                               "    scgi_temp_path " +
                               d +
                               "/temp/scgi;\n"
                               "    keepalive_timeout 5;\n"
                               "    server {\n        listen 127.0.0.1:" +
                               std::to_string(m_httpPort) + ";\n" + server +
                               "    }\n"
                               "    server {\n        listen 127.0.0.1:" +
                               std::to_string(m_httpsPort) +
                               " ssl;\n"
                               "        ssl_certificate " +
                               d + "/server.pem;\n        ssl_certificate_key " + d + "/server.key;\n" +
                               server +
                               "    }\n"
                               "    server {\n        listen 127.0.0.1:" +
                               std::to_string(m_untrustedPort) +
                               " ssl;\n"
                               "        ssl_certificate " +
                               d + "/self.pem;\n        ssl_certificate_key " + d + "/self.key;\n" + server +
                               "    }\n"
                               "}\n";
    const std::string expired = "    server {\n        listen 127.0.0.1:" + std::to_string(m_expiredPort) +
                                " ssl;\n        ssl_certificate " + d + "/expired.pem;\n" +
                                "        ssl_certificate_key " + d + "/server.key;\n" + server + "    }\n";
    // The last server block goes in before the closing brace of "http".
    writeFile(dir / "nginx.conf", config.substr(0, config.size() - 2) + expired + "}\n");
    m_process = ChildProcess({"nginx", "-p", d, "-e", d + "/logs/error.log", "-c", d + "/nginx.conf"},
                             d + "/logs/stdout.log");
    if (waitForTcpPorts(m_process, ports, std::chrono::seconds(20))) return true;
    m_process.stop();
    return false;
}

std::string NginxServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_httpPort); }

std::string NginxServer::httpsBaseUrl() const { return "https://127.0.0.1:" + std::to_string(m_httpsPort); }

std::string NginxServer::untrustedBaseUrl() const {
    return "https://127.0.0.1:" + std::to_string(m_untrustedPort);
}

std::string NginxServer::expiredBaseUrl() const {
    return "https://127.0.0.1:" + std::to_string(m_expiredPort);
}

std::string NginxServer::caFile() const { return (m_dir.path() / "ca.pem").string(); }

void NginxServer::putFile(const std::string& relativePath, const std::string& bytes) const {
    const std::filesystem::path path = m_docRoot / relativePath;
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, bytes);
}

}  // namespace qv::test
