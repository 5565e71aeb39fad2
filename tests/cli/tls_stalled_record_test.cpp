// A TLS server that stops in the middle of a record: the read waits its time-out as for a
// server that sends nothing, and the connection goes on when the rest of the record comes.
#include "throwaway_ca.h"

#include "link/serial_backends.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <chrono>
#include <future>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const std::vector<std::uint8_t> kAnswer = {0x01, 0xC1, 0xEF, 0x8F, 0x4F};

// Serves one client on 127.0.0.1: the handshake, then one record that holds kAnswer, sent in two
// halves with a pause between them until the test lets the second go.
class StallingTlsServer {
  public:
    // The port is left at 0, so the kernel picks a free one and getsockname reads it back.
    // Listening starts before the thread does, so a client that connects early waits in the
    // backlog. The thread comes last because Serve uses the listener and the context.
    explicit StallingTlsServer(const KeyPair& server) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        m_port = ntohs(address.sin_port);
        m_context = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_chain_file(m_context, server.cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_context, server.key.c_str(), SSL_FILETYPE_PEM) != 1) {
            throw std::runtime_error("cannot load the server's certificate");
        }
        m_served = std::async(std::launch::async, [this] { Serve(); });
    }

    // SendRest comes first, or Serve could stay blocked on m_rest. The context and the listener
    // are released only after the wait, as Serve uses both. A connected client must be closed by
    // then, because Serve reads until its connection ends.
    ~StallingTlsServer() {
        SendRest();
        ::shutdown(m_listener, SHUT_RDWR); // ends an accept that no client came to
        m_served.wait();
        SSL_CTX_free(m_context);
        ::close(m_listener);
    }

    std::string PortName() const { return "socket+tls://127.0.0.1:" + std::to_string(m_port); }
    // May be called once per server: a second get_future on the same promise throws.
    void WaitUntilHalfSent() { m_halfSent.get_future().wait(); }
    void SendRest() {
        // The test and the destructor both call this, and setting a promise twice throws, so the
        // flag lets only the first call through.
        if (!m_restAllowed) {
            m_restAllowed = true;
            m_rest.set_value();
        }
    }

  private:
    void Serve() {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        SSL* session = SSL_new(m_context);
        SSL_set_fd(session, client);
        if (SSL_accept(session) == 1) {
            // The record is written into memory, so that its bytes can be sent in two parts.
            BIO* record = BIO_new(BIO_s_mem());
            // The handshake must be over by now, since its replies had to go to the socket. The
            // session takes ownership of the memory buffer, so SSL_free releases it; reading still
            // uses the socket.
            SSL_set0_wbio(session, record);
            SSL_write(session, kAnswer.data(), static_cast<int>(kAnswer.size()));
            char* bytes = nullptr;
            const long size = BIO_get_mem_data(record, &bytes);
            // Rounds down, and the second send takes the remainder: 27 bytes go out as 13 and 14.
            const std::size_t half = static_cast<std::size_t>(size) / 2;
            ::send(client, bytes, half, MSG_NOSIGNAL);
            m_halfSent.set_value();
            m_rest.get_future().wait();
            ::send(client, bytes + half, static_cast<std::size_t>(size) - half, MSG_NOSIGNAL);
            std::uint8_t ignored = 0;
            // Holds the connection open until the client closes it, so that the client's second
            // read does not meet an early end.
            while (::recv(client, &ignored, 1, 0) > 0) {
            }
        } else {
            // A failed handshake must release the waiting test too, or WaitUntilHalfSent would
            // block for good.
            m_halfSent.set_value();
        }
        SSL_free(session);
        ::close(client);
    }

    int m_listener = -1;
    std::uint16_t m_port = 0;
    SSL_CTX* m_context = nullptr;
    std::promise<void> m_halfSent;
    std::promise<void> m_rest;
    bool m_restAllowed = false;
    // Declared last and so destroyed first, before the promises that the thread uses.
    std::future<void> m_served;
};

TEST(TlsStalledRecord, IsWaitedForLikeSilenceAndTakenWhenItEnds) {
    if (!ThrowawayCa::Installed()) {
        GTEST_SKIP() << "openssl is not installed";
    }
    const ThrowawayCa ca;
    StallingTlsServer server(ca.Server());
    const std::unique_ptr<SerialApi> serial = MakeRawSocketSerial({});
    std::error_code error;
    const PortHandle port = ca.OpenTrusting(*serial, server.PortName(), error);
    ASSERT_NE(port, kInvalidPortHandle) << error.message();
    ASSERT_FALSE(serial->SetTimeouts(port, {.readInterByte = 0ms,
                                            .readPerByte = 0ms,
                                            .readConstant = 300ms,
                                            .writePerByte = 0ms,
                                            .writeConstant = 0ms}));
    server.WaitUntilHalfSent();

    std::vector<std::uint8_t> answer(kAnswer.size());
    const auto startedAt = std::chrono::steady_clock::now();
    // Half a record cannot be authenticated, so there is no plaintext to return: the read must
    // give 0 bytes and no error after its 300 ms. The rest is sent only afterwards, so a read that
    // insisted on the whole record would not return.
    std::size_t received = serial->ReadPort(port, answer.data(), answer.size(), error);
    const auto waited = std::chrono::steady_clock::now() - startedAt;
    EXPECT_EQ(received, 0U);
    EXPECT_FALSE(error) << error.message();
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 5s);

    server.SendRest();
    // The client must have kept the first half from the read that timed out; otherwise the second
    // half alone would not decrypt to the five bytes.
    received = serial->ReadPort(port, answer.data(), answer.size(), error);
    EXPECT_EQ(received, kAnswer.size()) << error.message();
    EXPECT_EQ(answer, kAnswer);
    // Also ends the receive loop in Serve, for which the server's destructor waits.
    serial->ClosePort(port);
}

} // namespace
