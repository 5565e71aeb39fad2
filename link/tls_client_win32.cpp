// TlsClient on Schannel, the system's TLS, so that the Windows build needs no library of its own.
// Schannel only does the handshake and the records; the server's certificate is checked here
// with the system's chain engine, against the system's roots or the --tls-ca file.
#include "link/tls_client.h"

#include "link/tls_error.h"
#include "link/windows_text.h"

#define SECURITY_WIN32
#include <windows.h>

#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kReceiveChunk = 16 * 1024 + 512; // a whole TLS record and its framing
constexpr std::string_view kPemBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kPemEnd = "-----END CERTIFICATE-----";
// SECURITY_FLAG_IGNORE_UNKNOWN_CA of the SSL chain policy (declared in wininet.h).
constexpr DWORD kIgnoreUnknownCa = 0x00000100;

// The cast to unsigned keeps a negative status at eight digits: SEC_E_INVALID_TOKEN gives
// "0x80090308", which fits the 16 characters with its terminator.
std::string StatusText(SECURITY_STATUS status) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%08lX", static_cast<unsigned long>(status));
    return text.data();
}

// Flag 0 gives up this reference without forcing the store away: certificate contexts still held
// from it stay valid until they are freed.
struct StoreCloser {
    void operator()(void* store) const { CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreCloser>;

struct CertificateFreer {
    void operator()(const CERT_CONTEXT* certificate) const {
        CertFreeCertificateContext(certificate);
    }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFreer>;

struct ChainFreer {
    void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFreer>;

// The certificates of a PEM file in a store of their own; null when the file holds none.
Store LoadPemCertificates(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A memory store exists in this process alone, so the file's certificates do not enter the
    // system's stores.
    Store store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!in || !store) {
        return nullptr;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int added = 0;
    // Each turn takes one block from its BEGIN line to the next END line. Text between blocks is
    // skipped, and the search resumes one character after the last BEGIN found.
    for (std::size_t at = text.find(kPemBegin); at != std::string::npos;
         at = text.find(kPemBegin, at + 1)) {
        const std::size_t end = text.find(kPemEnd, at);
        // Without an END after this BEGIN there can be none after a later one either, so the
        // search stops and keeps what it has.
        if (end == std::string::npos) {
            break;
        }
        const std::string block = text.substr(at, end + kPemEnd.size() - at);
        DWORD size = 0;
        // The first call, with no buffer, only asks for the decoded size; the second one decodes.
        // A block that is not valid base64 is skipped without giving up the rest of the file.
        if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                                  CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
            continue;
        }
        std::vector<BYTE> der(size);
        // REPLACE_EXISTING lets a certificate that appears twice in the file be added again
        // without an error. It then counts twice in added, which does no harm, as only zero or
        // more than zero matters.
        if (CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                                 CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr) &&
            CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(), size,
                                             CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
            ++added;
        }
    }
    return added > 0 ? std::move(store) : nullptr;
}

// Compares the leaf's validity period with the present time: -1 is before it, 1 after it, 0 within
// it. A leaf valid from tomorrow gives -1 and CertificateNotYetValid. When the leaf is within its
// period and another certificate of the chain is not, the result is 0 and the error
// CertificateExpired.
std::error_code TimeFailure(const CERT_CONTEXT* leaf) {
    return CertVerifyTimeValidity(nullptr, leaf->pCertInfo) < 0
               ? make_error_code(TlsError::CertificateNotYetValid)
               : make_error_code(TlsError::CertificateExpired);
}

std::error_code PolicyFailure(DWORD policyError, const CERT_CONTEXT* leaf) {
    switch (policyError) {
    case static_cast<DWORD>(CERT_E_EXPIRED):
        return TimeFailure(leaf);
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
    case static_cast<DWORD>(CERT_E_CHAINING):
        return TlsError::UnknownIssuer;
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
        return TlsError::NameMismatch;
    default:
        return TlsError::CertificateInvalid;
    }
}

// Checks the server's certificate as a browser does: a chain for server authentication to a
// trusted root (the trust store's, or only those of caStore when there is one), valid today,
// for host.
std::error_code VerifyServer(const CERT_CONTEXT* leaf, const std::string& host, void* caStore,
                             const TlsClient::Note& note) {
    // A collection joins several stores for one lookup without copying them. The chain engine
    // searches it for the certificates between the leaf and a root; being found there does not
    // make a certificate trusted.
    Store extra(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
    if (!extra) {
        return TlsError::Unavailable;
    }
    CertAddStoreToCollection(extra.get(), leaf->hCertStore, 0, 0); // what the server sent
    if (caStore != nullptr) {
        CertAddStoreToCollection(extra.get(), caStore, 0, 0);
    }
    LPSTR serverAuth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    // The chain must allow server authentication. A certificate issued for client use only is
    // marked in the trust status and ends below as CertificateInvalid.
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = &serverAuth;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    // Failure here means that no chain could be built at all. A chain that is untrusted or out of
    // date still counts as success, and its problems are read from TrustStatus.
    if (!CertGetCertificateChain(nullptr, leaf, nullptr, extra.get(), &para, 0, nullptr, &built)) {
        return TlsError::CertificateInvalid;
    }
    const Chain chain(built);
    DWORD errors = chain->TrustStatus.dwErrorStatus;
    DWORD ignore = 0;
    if (caStore != nullptr) {
        // Only a root of the file is trusted; it is one the system need not know.
        const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
        // The last element is the highest certificate the engine reached, which is not a root if
        // the chain is partial. When the file holds just an intermediate and the chain stops
        // there, the lookup succeeds, but the partial-chain bit stays set and the result is
        // UnknownIssuer.
        const CERT_CONTEXT* root = simple->rgpElement[simple->cElement - 1]->pCertContext;
        const Certificate inFile(CertFindCertificateInStore(caStore, X509_ASN_ENCODING, 0,
                                                            CERT_FIND_EXISTING, root, nullptr));
        if (!inFile) {
            note("the server's chain ends in a certificate that the --tls-ca file does not hold");
            return TlsError::UnknownIssuer;
        }
        // Drops the untrusted-root bit alone, so that the other problems still count: an untrusted
        // root with an expired certificate is 0x21, becomes 0x01 and goes on to TimeFailure. The
        // policy check further down needs the same exception through ignore, or it would refuse
        // the root again.
        errors &= ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT);
        ignore = kIgnoreUnknownCa;
    }
    // The chain's own verdict first: not every chain policy looks at all of it.
    if ((errors & (CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT)) != 0) {
        return TlsError::UnknownIssuer;
    }
    // Comes after the issuer check, so a chain that is both untrusted and expired is reported as
    // UnknownIssuer.
    if ((errors & CERT_TRUST_IS_NOT_TIME_VALID) != 0) {
        return TimeFailure(leaf);
    }
    // Whatever bit is left, such as a bad signature or a wrong usage, refuses the server. The note
    // carries the bits because the error code does not tell them apart.
    if (errors != 0) {
        note("the server's chain: trust status " +
             StatusText(static_cast<SECURITY_STATUS>(errors)));
        return TlsError::CertificateInvalid;
    }
    // The policy parameters keep just a pointer to this string, so it has to live until the policy
    // call has returned.
    std::wstring serverName = WideOf(host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = ignore;
    ssl.pwszServerName = serverName.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    // This step compares the certificate with the host name, which the chain engine was not given.
    // The return value says only whether the policy could be evaluated; the verdict itself is in
    // status.dwError, so both are tested.
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status)) {
        return TlsError::CertificateInvalid;
    }
    if (status.dwError != 0) {
        note("the server's certificate: " +
             StatusText(static_cast<SECURITY_STATUS>(status.dwError)));
        return PolicyFailure(status.dwError, leaf);
    }
    return {};
}

// The client's credentials, held by every connection made with them for as long as it lives.
class Credentials {
  public:
    // Takes over the handle and frees it in the destructor. Copying is deleted because a second
    // owner would free it again.
    explicit Credentials(CredHandle handle) : m_handle(handle) {}
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;
    ~Credentials() { FreeCredentialsHandle(&m_handle); }

    CredHandle* Handle() { return &m_handle; }

  private:
    CredHandle m_handle;
};

// One connection with two buffers: m_encrypted holds what came from the socket, m_plain what was
// decrypted from it. Handshake must succeed before Send or Receive, because it creates the context
// and fills in m_sizes. Once m_broken is set it stays set, and both directions report the stream
// as closed.
class SchannelStream final : public ByteStream {
  public:
    SchannelStream(TcpSocket socket, std::shared_ptr<Credentials> credentials, std::wstring target)
        : m_socket(std::move(socket)), m_credentials(std::move(credentials)),
          m_target(std::move(target)) {}

    SchannelStream(const SchannelStream&) = delete;
    SchannelStream& operator=(const SchannelStream&) = delete;

    ~SchannelStream() override {
        // The context is deleted before the members go, and so before this stream's hold on the
        // credentials it was made with is released.
        if (m_hasContext) {
            DeleteSecurityContext(&m_context);
        }
    }

    // The handshake up to the point where records can pass; leftover bytes stay for Receive.
    std::error_code Handshake(SerialDeadline deadline, const TlsClient::Note& note) {
        if (const std::error_code failure = Negotiate(deadline, note)) {
            return failure;
        }
        // The sizes depend on the cipher agreed on, so they can be asked for only after the
        // negotiation. Send lays out its records by them.
        if (QueryContextAttributesW(&m_context, SECPKG_ATTR_STREAM_SIZES, &m_sizes) != SEC_E_OK) {
            return TlsError::Unavailable;
        }
        return {};
    }

    // The query hands out a reference of its own, which the returned Certificate frees.
    Certificate ServerCertificate() {
        PCCERT_CONTEXT certificate = nullptr;
        if (QueryContextAttributesW(&m_context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) !=
            SEC_E_OK) {
            return nullptr;
        }
        return Certificate(certificate);
    }

    SocketSend Send(const std::uint8_t* data, std::size_t count, SerialDeadline deadline) override {
        std::size_t sent = 0;
        while (sent < count && !m_broken) {
            // Data larger than one record is split: with a maximum of 16384, 40000 bytes go out as
            // 16384, 16384 and 7232.
            const std::size_t piece = std::min<std::size_t>(count - sent, m_sizes.cbMaximumMessage);
            // EncryptMessage works in place, so the data is copied out of the caller's constant
            // buffer. Header, data and trailer lie next to each other, which lets one Send write
            // the whole record.
            std::vector<std::uint8_t> record(m_sizes.cbHeader + piece + m_sizes.cbTrailer);
            std::copy_n(data + sent, piece, record.begin() + m_sizes.cbHeader);
            std::array<SecBuffer, 4> buffers{{
                {m_sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                {static_cast<unsigned long>(piece), SECBUFFER_DATA,
                 record.data() + m_sizes.cbHeader},
                {m_sizes.cbTrailer, SECBUFFER_STREAM_TRAILER,
                 record.data() + m_sizes.cbHeader + piece},
                {0, SECBUFFER_EMPTY, nullptr},
            }};
            SecBufferDesc description{SECBUFFER_VERSION, 4, buffers.data()};
            if (EncryptMessage(&m_context, 0, &description, 0) != SEC_E_OK) {
                Break(TlsError::ConnectionBroken);
                break;
            }
            // The trailer may come out shorter than the room kept for it, so the length is summed
            // from the sizes EncryptMessage wrote back. Taking record.size() could send stray
            // bytes after the record.
            const std::size_t length =
                buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
            const SocketSend wrote = m_socket.Send(record.data(), length, deadline);
            // This holds even when nothing of the record was written: encrypting it has advanced
            // the record sequence, and the server would reject the next record.
            if (wrote.count < length) {
                // A record half written cannot be taken back: the stream cannot go on.
                Break(wrote.closed ? std::error_code()
                                   : make_error_code(TlsError::ConnectionBroken));
                break;
            }
            // Counts plain bytes, and only of records written whole. If the second record of the
            // 40000 bytes above fails, the caller gets a count of 16384 with closed set.
            sent += piece;
        }
        return {.count = sent, .closed = m_broken};
    }

    SocketReceive Receive(std::uint8_t* buffer, std::size_t capacity,
                          SerialDeadline deadline) override {
        while (!m_broken) {
            // Bytes already decrypted are handed out before the socket is touched. A record of 100
            // bytes read with a capacity of 40 is returned as 40, 40 and 20.
            if (m_plainAt < m_plain.size()) {
                const std::size_t taken = std::min(capacity, m_plain.size() - m_plainAt);
                std::copy_n(m_plain.begin() + static_cast<std::ptrdiff_t>(m_plainAt), taken,
                            buffer);
                m_plainAt += taken;
                return {.count = taken, .closed = false};
            }
            // One receive can bring several records, so those at hand are decrypted before any
            // wait; otherwise the call could wait out its deadline with data in m_encrypted. A
            // record may also hold no data, hence the return to the top of the loop instead of a
            // result.
            if (!m_encrypted.empty() && Decrypt(deadline)) {
                continue;
            }
            // Decrypt returns false both for an incomplete record and for the end of the stream;
            // m_broken tells which.
            if (m_broken) {
                break;
            }
            // A record that stops half-way is waited for like bytes that do not come.
            if (!ReceiveMore(deadline)) {
                return {.count = 0, .closed = m_broken};
            }
        }
        return {.count = 0, .closed = true};
    }

    std::error_code EndReason() const override { return m_endReason; }

  private:
    // InitializeSecurityContext until the handshake is done, sending what it asks to send and
    // feeding it what arrives. Also for what the server sends after the handshake (TLS 1.3
    // tickets, a key update), which Schannel hands back as a renegotiation.
    std::error_code Negotiate(SerialDeadline deadline, const TlsClient::Note& note) {
        // USE_SUPPLIED_CREDS keeps Schannel from choosing a client certificate by itself; a server
        // that asks for one shows up as SEC_I_INCOMPLETE_CREDENTIALS. ALLOCATE_MEMORY makes
        // Schannel allocate the output, which is why it is released with FreeContextBuffer.
        const unsigned long wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                     ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                                     ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                                     ISC_REQ_USE_SUPPLIED_CREDS;
        for (;;) {
            // Schannel turns the empty second buffer into an extra buffer when it leaves some of
            // the input unread.
            std::array<SecBuffer, 2> input{{
                {static_cast<unsigned long>(m_encrypted.size()), SECBUFFER_TOKEN,
                 m_encrypted.data()},
                {0, SECBUFFER_EMPTY, nullptr},
            }};
            SecBufferDesc inputDescription{SECBUFFER_VERSION, 2, input.data()};
            SecBuffer output{0, SECBUFFER_TOKEN, nullptr};
            SecBufferDesc outputDescription{SECBUFFER_VERSION, 1, &output};
            unsigned long granted = 0;
            // The first call has neither context nor input; it creates m_context and yields the
            // opening message. A call from Decrypt finds the context in place and starts with the
            // bytes received.
            const bool first = !m_hasContext;
            const SECURITY_STATUS status = InitializeSecurityContextW(
                m_credentials->Handle(), first ? nullptr : &m_context, m_target.data(), wanted, 0,
                0, first ? nullptr : &inputDescription, 0, &m_context, &outputDescription, &granted,
                nullptr);
            // Set only for results that leave a context behind, and not reset by a later failure,
            // so the destructor still deletes it.
            m_hasContext = m_hasContext || status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED ||
                           status == SEC_E_INCOMPLETE_MESSAGE;
            // Sent before the status is looked at: a call that succeeds can carry the last
            // handshake message, and one that fails can carry an alert for the server.
            if (output.pvBuffer != nullptr) {
                const SocketSend wrote = m_socket.Send(static_cast<std::uint8_t*>(output.pvBuffer),
                                                       output.cbBuffer, deadline);
                FreeContextBuffer(output.pvBuffer);
                if (wrote.count < output.cbBuffer) {
                    return wrote.closed ? make_error_code(TlsError::HandshakeRefused)
                                        : make_error_code(TlsError::HandshakeTimedOut);
                }
            }
            // Schannel needs the message from its start, so m_encrypted is left whole and the next
            // bytes are appended to it.
            if (status == SEC_E_INCOMPLETE_MESSAGE) {
                if (!ReceiveMore(deadline)) {
                    return HandshakeEnded();
                }
                continue;
            }
            // What remains can be the next handshake message or, after the last one, the first
            // records of data, which Decrypt takes up later.
            KeepExtra(first ? nullptr : &input[1]);
            if (status == SEC_E_OK) {
                return {};
            }
            if (status == SEC_I_CONTINUE_NEEDED) {
                // Waits only when nothing is left over, since the leftover may be the message
                // wanted next. If it is just a part of one, the next call reports it as incomplete
                // and the wait happens there.
                if (m_encrypted.empty() && !ReceiveMore(deadline)) {
                    return HandshakeEnded();
                }
                continue;
            }
            note("TLS handshake failed: Schannel " + StatusText(status));
            if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
                return TlsError::ClientCertificateRequired;
            }
            if (status == SEC_E_ILLEGAL_MESSAGE || status == SEC_E_INVALID_TOKEN) {
                return TlsError::NotTls;
            }
            return TlsError::HandshakeRefused;
        }
    }

    std::error_code HandshakeEnded() const {
        return m_broken ? make_error_code(TlsError::HandshakeRefused)
                        : make_error_code(TlsError::HandshakeTimedOut);
    }

    // Keeps the bytes that Schannel did not consume (an extra buffer), else none.
    void KeepExtra(const SecBuffer* extra) {
        // Schannel consumes from the front, so the unread bytes are the last cbBuffer ones: of
        // 1000 bytes with 300 extra, the first 700 are erased. This moves the rest, and pointers
        // into m_encrypted are invalid afterwards.
        if (extra != nullptr && extra->BufferType == SECBUFFER_EXTRA && extra->cbBuffer > 0) {
            m_encrypted.erase(m_encrypted.begin(),
                              m_encrypted.end() - static_cast<std::ptrdiff_t>(extra->cbBuffer));
        } else {
            m_encrypted.clear();
        }
    }

    // One record from m_encrypted into m_plain; false when it is incomplete or the stream ended.
    bool Decrypt(SerialDeadline deadline) {
        // DecryptMessage decrypts in place and relabels these four buffers as header, data,
        // trailer and extra. The loop below therefore goes by type, not by position.
        std::array<SecBuffer, 4> buffers{{
            {static_cast<unsigned long>(m_encrypted.size()), SECBUFFER_DATA, m_encrypted.data()},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr},
        }};
        SecBufferDesc description{SECBUFFER_VERSION, 4, buffers.data()};
        const SECURITY_STATUS status = DecryptMessage(&m_context, &description, 0, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            return false;
        }
        if (status == SEC_I_CONTEXT_EXPIRED) {
            Break({}); // the server closed the stream in order
            return false;
        }
        if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) {
            Break(TlsError::ConnectionBroken);
            return false;
        }
        // Receive calls this once m_plain has been read to its end, so this empties it and keeps
        // it from growing with the connection.
        m_plain.erase(m_plain.begin(), m_plain.begin() + static_cast<std::ptrdiff_t>(m_plainAt));
        m_plainAt = 0;
        const SecBuffer* extra = nullptr;
        for (const SecBuffer& buffer : buffers) {
            if (buffer.BufferType == SECBUFFER_DATA && buffer.cbBuffer > 0) {
                const auto* bytes = static_cast<const std::uint8_t*>(buffer.pvBuffer);
                m_plain.insert(m_plain.end(), bytes, bytes + buffer.cbBuffer);
            } else if (buffer.BufferType == SECBUFFER_EXTRA) {
                extra = &buffer;
            }
        }
        // Has to follow the copy into m_plain, because the data buffer points into m_encrypted. It
        // has to precede Negotiate, which feeds Schannel from the bytes kept here.
        KeepExtra(extra);
        if (status == SEC_I_RENEGOTIATE && Negotiate(deadline, [](std::string_view /*note*/) {})) {
            Break(TlsError::ConnectionBroken);
            return false;
        }
        return true;
    }

    // Waits for more bytes from the server; false when the deadline passed or the connection
    // ended (then m_broken is set).
    bool ReceiveMore(SerialDeadline deadline) {
        // New bytes go behind those already held, so a partial record is completed where it
        // stands.
        std::array<std::uint8_t, kReceiveChunk> chunk{};
        const SocketReceive received = m_socket.Receive(chunk.data(), chunk.size(), deadline);
        m_encrypted.insert(m_encrypted.end(), chunk.begin(),
                           chunk.begin() + static_cast<std::ptrdiff_t>(received.count));
        // A close that arrives together with bytes is not acted on yet: the bytes are processed
        // first, and a later call that receives none ends the stream.
        if (received.closed && received.count == 0) {
            Break({});
        }
        return received.count > 0;
    }

    // An empty reason stands for an end without an error. A later call replaces the reason: a
    // close during Negotiate is first stored as empty, then Decrypt makes it ConnectionBroken.
    void Break(std::error_code reason) {
        m_broken = true;
        m_endReason = reason;
    }

    TcpSocket m_socket;
    // Shared, so that a stream can outlive the client that made it.
    std::shared_ptr<Credentials> m_credentials;
    // The name Schannel is told to connect to. The certificate is not judged by it here;
    // VerifyServer gets the host itself.
    std::wstring m_target;
    CtxtHandle m_context{};
    bool m_hasContext = false;
    SecPkgContext_StreamSizes m_sizes{};
    std::vector<std::uint8_t> m_encrypted; // received, not yet decrypted
    std::vector<std::uint8_t> m_plain;     // decrypted, taken from m_plainAt on
    std::size_t m_plainAt = 0;
    bool m_broken = false;
    std::error_code m_endReason;
};

class SchannelClient final : public TlsClient {
  public:
    SchannelClient(std::shared_ptr<Credentials> credentials, Store caStore)
        : m_credentials(std::move(credentials)), m_caStore(std::move(caStore)) {}

  protected:
    std::unique_ptr<ByteStream> Handshake(TcpSocket socket, const std::string& host,
                                          SerialDeadline deadline, const Note& note,
                                          std::error_code& error) override {
        auto stream =
            std::make_unique<SchannelStream>(std::move(socket), m_credentials, WideOf(host));
        error = stream->Handshake(deadline, note);
        if (error) {
            return nullptr;
        }
        const Certificate certificate = stream->ServerCertificate();
        // The handshake has ended by now, but the stream is not handed out until this check
        // passes, so no data of the caller can reach a server that fails it. A refusal destroys
        // the stream and its context.
        error = certificate ? VerifyServer(certificate.get(), host, m_caStore.get(), note)
                            : make_error_code(TlsError::CertificateInvalid);
        if (error) {
            return nullptr;
        }
        note("TLS (Schannel), the server's certificate verified for " + host);
        return stream;
    }

  private:
    std::shared_ptr<Credentials> m_credentials;
    Store m_caStore; // null: the system's trust store
};

} // namespace

std::unique_ptr<TlsClient> TlsClient::Make(const TlsClientSettings& settings,
                                           std::error_code& error) {
    // Either file alone is enough to refuse. This and the CA file come before the credentials are
    // acquired, so these returns have no handle to free.
    if (!settings.certFile.empty() || !settings.keyFile.empty()) {
        error = TlsError::ClientCertificateUnsupported;
        return nullptr;
    }
    Store caStore;
    if (!settings.caFile.empty()) {
        caStore = LoadPemCertificates(settings.caFile);
        // A named file without usable certificates must fail here: a null store passed on would
        // mean the system's trust store instead.
        if (!caStore) {
            error = TlsError::CaFileUnreadable;
            return nullptr;
        }
    }
    SCHANNEL_CRED credentials{};
    credentials.dwVersion = SCHANNEL_CRED_VERSION;
    // Names the one version offered; a server that does not speak it fails the handshake.
    credentials.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    // The certificate is checked above, not by Schannel, so that each refusal has its reason.
    credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    CredHandle handle{};
    TimeStamp expiry{};
    if (AcquireCredentialsHandleW(nullptr, const_cast<LPWSTR>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND,
                                  nullptr, &credentials, nullptr, nullptr, &handle,
                                  &expiry) != SEC_E_OK) {
        error = TlsError::Unavailable;
        return nullptr;
    }
    // error is not written on success, so the pointer tells the outcome.
    return std::make_unique<SchannelClient>(std::make_shared<Credentials>(handle),
                                            std::move(caStore));
}
