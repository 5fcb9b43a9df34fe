#include "support/smtp_server.h"

#include <algorithm>
#include <thread>

namespace qv::test {
namespace {

// The server: aiosmtpd with a handler that writes each message into a folder of its own (made
// aside and renamed into the inbox, so the test never reads half a message).
constexpr const char* kScript = R"PY(
import email, email.policy, os, signal, ssl, sys
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

port, inbox, mode, cert, key, user, password, rejected = sys.argv[1:9]
port = int(port)

class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address == rejected:
            return '550 5.1.1 mailbox unavailable'
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        count = len([n for n in os.listdir(inbox) if not n.startswith('.')])
        work = os.path.join(inbox, '.%d' % count)
        os.mkdir(work)
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        auth = session.auth_data
        login = auth.login if isinstance(auth, LoginPassword) else b''
        parts = {
            'from': envelope.mail_from.encode(),
            'to': '\n'.join(envelope.rcpt_tos).encode(),
            'login': login,
            'subject': str(message['subject']).encode(),
            'body': message.get_content().replace('\r\n', '\n').encode(),
            'raw': envelope.original_content,
        }
        for name, data in parts.items():
            with open(os.path.join(work, name), 'wb') as f:
                f.write(data)
        os.rename(work, os.path.join(inbox, '%d' % count))
        return '250 OK queued'

def authenticate(server, session, envelope, mechanism, auth_data):
    if (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
            and auth_data.password == password.encode()):
        return AuthResult(success=True, auth_data=auth_data)
    return AuthResult(success=False, handled=False)

context = None
if mode != 'none':
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
# aiosmtpd counts only STARTTLS as protection, so a connection that is TLS from the start offers the
# login as well.
smtp = dict(authenticator=authenticate, auth_required=True, auth_require_tls=(mode == 'starttls'))
if mode == 'starttls':
    controller = Controller(Handler(), hostname='127.0.0.1', port=port, tls_context=context,
                            require_starttls=True, **smtp)
elif mode == 'implicit':
    controller = Controller(Handler(), hostname='127.0.0.1', port=port, ssl_context=context, **smtp)
else:
    controller = Controller(Handler(), hostname='127.0.0.1', port=port, **smtp)
controller.start()
signal.sigwait({signal.SIGTERM, signal.SIGINT})
controller.stop()
)PY";

const char* modeName(SmtpServer::Tls tls) {
    switch (tls) {
        case SmtpServer::Tls::startTls:
            return "starttls";
        case SmtpServer::Tls::implicit:
            return "implicit";
        case SmtpServer::Tls::none:
            break;
    }
    return "none";
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

}  // namespace

SmtpServer::SmtpServer(Options options) : m_inbox(m_dir.path() / "inbox") {
    std::filesystem::create_directory(m_inbox);
    // A port taken between asking and binding ends the server: ask again.
    for (int attempt = 0; attempt < 3 && !m_started; ++attempt) m_started = start(options);
}

bool SmtpServer::start(const Options& options) {
    const std::string d = m_dir.path().string() + "/";
    const std::string log = d + "smtp.log";
    if (!std::filesystem::exists(d + "cert.pem")) {
        writeFile(d + "server.py", kScript);
        const bool made = runCommand(
            {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", d + "key.pem", "-out", d + "cert.pem", "-days", "3", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"},
            log);
        if (!made) return false;
    }
    m_port = freeTcpPorts(1).front();
    // Debian's own interpreter, where python3-aiosmtpd is installed, whatever else PATH offers.
    m_process = ChildProcess(
        {"/usr/bin/python3", d + "server.py", std::to_string(m_port), m_inbox.string(), modeName(options.tls),
         d + "cert.pem", d + "key.pem", options.user, options.password, options.rejectedRecipient},
        log);
    return waitForTcpPorts(m_process, {m_port}, std::chrono::seconds(20));
}

std::string SmtpServer::address() const { return "127.0.0.1:" + std::to_string(m_port); }

std::string SmtpServer::caFile() const { return (m_dir.path() / "cert.pem").string(); }

std::vector<SmtpServer::Received> SmtpServer::received() const {
    std::vector<std::pair<int, std::filesystem::path>> folders;
    for (const auto& entry : std::filesystem::directory_iterator(m_inbox)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.') folders.emplace_back(std::stoi(name), entry.path());
    }
    std::sort(folders.begin(), folders.end());
    std::vector<Received> out;
    for (const auto& [number, folder] : folders) {
        Received message;
        message.from = readFile(folder / "from");
        message.to = lines(readFile(folder / "to"));
        message.login = readFile(folder / "login");
        message.subject = readFile(folder / "subject");
        message.body = readFile(folder / "body");
        message.raw = readFile(folder / "raw");
        out.push_back(std::move(message));
    }
    return out;
}

bool SmtpServer::waitForMessages(std::size_t count, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (received().size() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace qv::test
